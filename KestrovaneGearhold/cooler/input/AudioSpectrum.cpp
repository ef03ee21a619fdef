/*
 * Reduces a block of stereo samples to one frequency: mix to mono, gate on loudness, run a real
 * FFT and pick the strongest bin. Plans and buffers are kept between calls, so one analyser must
 * not be used by two threads at once.
 */
#include "AudioSpectrum.h"

#include <kiss_fftr.h>

#include <cmath>

void CAudioSpectrumAnalyser::PlanDeleter::operator()(kiss_fftr_state* plan) const
{
    kiss_fftr_free(plan);
}

CAudioSpectrumAnalyser::CAudioSpectrumAnalyser() = default;
CAudioSpectrumAnalyser::~CAudioSpectrumAnalyser() = default;

float CAudioSpectrumAnalyser::Analyse(const int16_t* frames, int frameCount, float previous)
{
    if (frames == nullptr || frameCount <= 0) {
        return previous;
    }
    double sum = 0.0;
    for (int i = 0; i < frameCount; ++i) {
        const double m = (static_cast<double>(frames[2 * i]) + frames[2 * i + 1]) * 0.5;
        sum += m * m;
    }
    // Compares the RMS of the mono mix in raw sample units: a steady 50 counts as silence, a
    // steady 200 is analysed.
    if (std::sqrt(sum / frameCount) < kLoudnessGate) {
        return 0.0f;
    }
    int n = frameCount < kMaxFrames ? frameCount : kMaxFrames;
    n &= ~1;
    if (n < kMinFrames) {
        return previous;
    }
    auto& plan = m_plans[n];
    if (!plan) {
        plan.reset(kiss_fftr_alloc(n, 0, nullptr, nullptr));
        if (!plan) {
            m_plans.erase(n);
            return previous;
        }
    }
    m_input.resize(static_cast<size_t>(n));
    // A real transform of n samples gives n / 2 + 1 complex bins: 480 samples need 241 bins, or
    // 482 floats.
    m_output.resize(static_cast<size_t>(n + 2));
    for (int i = 0; i < n; ++i) {
        m_input[static_cast<size_t>(i)]
            = static_cast<float>((static_cast<double>(frames[2 * i]) + frames[2 * i + 1]) * 0.5 / 32768.0);
    }
    auto* bins = reinterpret_cast<kiss_fft_cpx*>(m_output.data());
    kiss_fftr(plan.get(), m_input.data(), bins);
    int best = 0;
    float peak = 0.0f;
    // Starts at 1 so that a constant offset in the signal, which lands in bin 0, cannot win.
    for (int k = 1; k < n / 2; ++k) {
        const float magnitude = std::sqrt(bins[k].r * bins[k].r + bins[k].i * bins[k].i);
        if (magnitude > peak) {
            peak = magnitude;
            best = k;
        }
    }
    // Bins lie kSampleRate / n apart: with n = 480 that is 100 Hz, so bin 10 means 1000 Hz.
    return (static_cast<float>(kSampleRate) / static_cast<float>(n)) * static_cast<float>(best);
}
