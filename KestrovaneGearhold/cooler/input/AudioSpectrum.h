// The analysis behind the audio spectrum monitor: the dominant frequency of a
// block of 16-bit stereo frames, found with KISS FFT's real transform. No I/O.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

struct kiss_fftr_state;

class CAudioSpectrumAnalyser {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kMaxFrames = 2048;
    static constexpr int kMinFrames = 64;
    static constexpr double kLoudnessGate = 100.0;

    CAudioSpectrumAnalyser();
    ~CAudioSpectrumAnalyser();
    CAudioSpectrumAnalyser(const CAudioSpectrumAnalyser&) = delete;
    CAudioSpectrumAnalyser& operator=(const CAudioSpectrumAnalyser&) = delete;

    // frames: interleaved left/right samples, frameCount frames. Returns the new
    // dominant frequency in Hz: 0 for a packet below the loudness gate, the
    // previous value for a loud packet shorter than 64 frames, otherwise the
    // strongest bin's frequency (only the first 2048 frames are analysed; an odd
    // count drops its last frame, the real transform taking even sizes only).
    float Analyse(const int16_t* frames, int frameCount, float previous);

private:
    struct PlanDeleter {
        void operator()(kiss_fftr_state* plan) const;
    };
    // One plan per size, kept for the next packet of the same size.
    std::map<int, std::unique_ptr<kiss_fftr_state, PlanDeleter>> m_plans;
    std::vector<float> m_input;
    std::vector<float> m_output; // complex bins, re and im interleaved
};
