/*
 * Converts between fan percent and rpm and derives the preset tables from percent values. The two
 * record builders look up those tables by mode number. InitFanPresets has to run before them:
 * until then the tables hold zeros and a preset record would carry 0 rpm.
 */
#include "FanSpeedRule.h"

#include <cmath>

std::array<uint16_t, kCoolingModeCount> FixedSpeedPresets {};
std::array<std::array<structQlc31CurvePoint, 4>, kCoolingModeCount> CurvePresets {};

int PercentToRpm(float percent)
{
    double p = percent;
    // Comparisons with a NaN are false, so without the isnan test it would pass both limits and
    // reach the cast to int.
    if (std::isnan(percent) || p < 10.0) {
        p = 10.0;
    } else if (p > 100.0) {
        p = 100.0;
    }
    // Rounding up lets 40 percent survive the way back: 2133.33 becomes 2134, which RpmToPercent
    // turns into 40.02, truncated to 40, while 2133 would come back as 39.
    return static_cast<int>(std::ceil((p - 10.0) / 90.0 * 2800.0 + 1200.0));
}

float RpmToPercent(int rpm)
{
    if (rpm < 0) {
        rpm = 0;
    } else if (rpm > 4000) {
        rpm = 4000;
    }
    // A separate slope covers 0 to 10 percent: 600 rpm gives 5, and both branches meet at 10 for
    // 1200 rpm.
    if (rpm < 1200) {
        const float q = static_cast<float>(rpm) / 1200.0f;
        return static_cast<float>(static_cast<double>(q) * 10.0);
    }
    const float q = static_cast<float>(rpm - 1200) / 2800.0f;
    return static_cast<float>(static_cast<double>(q) * 90.0 + 10.0);
}

void InitFanPresets()
{
    static const int kFixedPercent[kCoolingModeCount] = { 10, 40, 65, 85 };
    static const int kCurvePercent[kCoolingModeCount][4]
        = { { 10, 20, 40, 60 }, { 20, 40, 60, 80 }, { 30, 50, 80, 100 }, { 40, 70, 100, 100 } };
    static const uint8_t kCurveTemperature[4] = { 20, 40, 60, 80 };
    for (int m = 0; m < kCoolingModeCount; ++m) {
        FixedSpeedPresets[static_cast<size_t>(m)]
            = static_cast<uint16_t>(PercentToRpm(static_cast<float>(kFixedPercent[m])));
        for (int i = 0; i < 4; ++i) {
            auto& point = CurvePresets[static_cast<size_t>(m)][static_cast<size_t>(i)];
            point.byTemperature = kCurveTemperature[i];
            point.wFanRpm = static_cast<uint16_t>(PercentToRpm(static_cast<float>(kCurvePercent[m][i])));
        }
    }
}

namespace {
// Clamps instead of failing: 0 gives index 0 and 9 gives index 3, so the tables are not read out
// of range.
int presetIndex(int modeNumber)
{
    return modeNumber < 1 ? 0 : modeNumber > kCoolingModeCount ? kCoolingModeCount - 1 : modeNumber - 1;
}
} // namespace

structQlc31CoolingConfig FixedPresetRecord(int modeNumber)
{
    structQlc31CoolingConfig record;
    record.byTemperatureRef = 0;
    record.bySpeedForm = 0;
    record.byCoolingMode = static_cast<uint8_t>(presetIndex(modeNumber) + 1);
    record.wFixedFanRpm = FixedSpeedPresets[static_cast<size_t>(presetIndex(modeNumber))];
    return record;
}

structQlc31CoolingConfig CurvePresetRecord(int modeNumber)
{
    structQlc31CoolingConfig record;
    record.byTemperatureRef = 0;
    record.bySpeedForm = 1;
    record.byCoolingMode = static_cast<uint8_t>(presetIndex(modeNumber) + 1);
    record.arrCurve = CurvePresets[static_cast<size_t>(presetIndex(modeNumber))];
    return record;
}
