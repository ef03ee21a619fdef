// Vendor-defined frames of the mouse's settings and the values of their TLV
// entries: pure functions, no I/O. A frame is 0x01, L, tag, L, then L - 2 value
// bytes; a read sends the read tag (write tag + 1) with the one value byte 0x01.
// Encoders clamp every field to the range the mouse takes, so a control in an
// odd state never sends 0xFF or 0; decoders refuse entries too short for their
// layout and compute in 32 bits.
#pragma once

#include "TYK44JsonInfo.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Tyk44Frame {

enum : uint8_t {
    kTagReportRate = 0x40,
    kTagDpi = 0x44,
    kTagKeys = 0x48,
    kTagLiftOff = 0x4C,
    kTagDebounce = 0x4E,
    kTagTemperature = 0x60,
    kTagLight = 0x62,
    kTagAdvance = 0x64,
    kTagReset = 0x70,
};

constexpr int kReportRateCount = 7; // 125 .. 8000 Hz
constexpr int kDpiMin = 50;
constexpr int kDpiMax = 30000;
constexpr int kDpiStep = 50;
constexpr int kSleepMinSeconds = 60;
constexpr int kSleepMaxSeconds = 1800;
constexpr int kDebounceMax = 15;

// Generic frames. Write: empty when the value does not fit one frame.
std::vector<uint8_t> Write(uint8_t tag, const std::vector<uint8_t>& value);
std::vector<uint8_t> Read(uint8_t writeTag);
std::vector<uint8_t> ResetForUpdate();

// True when the entry carries writeTag or its read tag.
bool Is(const struct_tlv_JsonInfo& entry, uint8_t writeTag);
// Number of value bytes the entry says it holds (0 for a length below 2).
int ValueLength(const struct_tlv_JsonInfo& entry);
// Value byte i (0 past the entry's storage).
uint8_t Value(const struct_tlv_JsonInfo& entry, int i);

// Settings frames (values clamped).
std::vector<uint8_t> ReportRate(int index);
std::vector<uint8_t> LiftOff(int millimetres);
std::vector<uint8_t> Debounce(int milliseconds);

struct structDpi {
    int stage = 1; // 1..4
    std::array<int, 4> dpi { 800, 1200, 3200, 6400 };
};
std::vector<uint8_t> Dpi(const structDpi& d);
// False when the entry is too short; stage is passed on as received.
bool DecodeDpi(const struct_tlv_JsonInfo& entry, structDpi& d);

struct structAdvance {
    bool angleSnapping = true;
    bool motionSync = false;
    bool jitterControl = false;
    int sleepSeconds = 900;
};
std::vector<uint8_t> Advance(const structAdvance& a);
bool DecodeAdvance(const struct_tlv_JsonInfo& entry, structAdvance& a);

// Cooling level 0..2, warming level 0..3.
std::vector<uint8_t> Temperature(int coolingLevel, int warmingLevel);

struct structLightBlock {
    uint8_t brightness = 0;
    uint8_t speed = 0;
    uint32_t colour = 0; // 0xRRGGBB
};
struct structLight {
    std::array<int, 3> effects { 1, 1, 1 }; // normal, cold, warm: 0..4
    std::array<structLightBlock, 4> blocks {}; // effects 1..4
};
std::vector<uint8_t> Light(const structLight& l);
bool DecodeLight(const struct_tlv_JsonInfo& entry, structLight& l);
// The factory lighting the reset writes.
structLight FactoryLight();

int Clamp(int v, int lo, int hi);
// Sleep time in seconds of a sleep list index (one entry a minute, 1..30).
int SleepSecondsOfIndex(int index);
int SleepIndexOfSeconds(int seconds);

} // namespace Tyk44Frame
