// Captured audio is outside data: any samples, any count, must be analysed
// within bounds to a frequency inside the analysed band.
#include "AudioSpectrum.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CAudioSpectrumAnalyser analyser;
    const size_t frames = size / 4;
    std::vector<int16_t> samples(frames * 2);
    if (frames > 0) {
        std::memcpy(samples.data(), data, frames * 4);
    }
    const float f = analyser.Analyse(samples.data(), static_cast<int>(frames), 123.0f);
    if (!(f >= 0.0f && f <= CAudioSpectrumAnalyser::kSampleRate / 2.0f)) {
        __builtin_trap();
    }
    return 0;
}
