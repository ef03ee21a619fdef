// The fan speed rule of the cooler pages: a fan percentage (10..100) and the
// speed the cooler takes (1200..4000 rpm), both ways, and the factory presets
// of the four cooling modes computed from it.
#pragma once

#include "Qlc31Packet.h"

#include <array>
#include <cstdint>

// Percent (clamped to 10..100; not a number counts as 10) to rpm, rounded up.
int PercentToRpm(float percent);
// Rpm (clamped to 0..4000) to percent; callers truncate toward zero.
float RpmToPercent(int rpm);

constexpr int kCoolingModeCount = 4;

// Fixed speed of each mode (index = mode number - 1), filled by InitFanPresets.
extern std::array<uint16_t, kCoolingModeCount> FixedSpeedPresets;
// Four curve points of each mode (temperature, rpm), filled by InitFanPresets.
extern std::array<std::array<structQlc31CurvePoint, 4>, kCoolingModeCount> CurvePresets;

// Fills both tables; once at start-up, before any window exists (repeating it
// gives the same tables).
void InitFanPresets();

// The reset's records of a mode number (1..4): reference CPU, form 0 with the
// fixed preset, or form 1 with the curve preset.
structQlc31CoolingConfig FixedPresetRecord(int modeNumber);
structQlc31CoolingConfig CurvePresetRecord(int modeNumber);
