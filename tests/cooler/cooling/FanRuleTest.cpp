// The fan speed rule, the factory presets and the fan chart's geometry (value
// to pixel and back, the handle's value, the clamping of a dragged point).
#include "FanSpeedRule.h"
#include "FanTempRpmChart.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

// Between 10 and 100 percent the speed rises linearly from 1200 to 4000 and is rounded up: 11
// percent gives 1200 + 2800 / 90 = 1231.1, so 1232. Values outside that range end at the nearer
// limit, and NaN must give 1200 because converting it to an integer is undefined.
TEST(FanSpeedRule, PercentToRpmClampsAndRoundsUp)
{
    const struct {
        float percent;
        int rpm;
    } cases[] = { { 10, 1200 }, { 40, 2134 }, { 50, 2445 }, { 65, 2912 }, { 85, 3534 }, { 100, 4000 }, { 11, 1232 },
        { 5, 1200 }, { -3, 1200 }, { 150, 4000 }, { std::numeric_limits<float>::quiet_NaN(), 1200 },
        { std::numeric_limits<float>::infinity(), 4000 } };
    for (const auto& c : cases) {
        EXPECT_EQ(PercentToRpm(c.percent), c.rpm) << c.percent;
    }
}

// The inverse has two slopes: below 1200 it is rpm / 120, so 1199 gives 9.99 and truncates to 9,
// and above that it is 10 + (rpm - 1200) * 90 / 2800. Results stay within 0 to 100 even for -5 and
// 65535.
TEST(FanSpeedRule, RpmToPercentTruncatedByCallers)
{
    const struct {
        int rpm;
        int percent;
    } cases[] = { { 0, 0 }, { 120, 1 }, { 1199, 9 }, { 1200, 10 }, { 1231, 10 }, { 1232, 11 }, { 2445, 50 },
        { 3999, 99 }, { 4000, 100 }, { 65535, 100 }, { -5, 0 } };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(RpmToPercent(c.rpm)), c.percent) << c.rpm;
    }
}

// This depends on one direction rounding up and the other truncating. If 11 percent became 1231
// instead of 1232, it would come back as 10.99 and truncate to 10.
TEST(FanSpeedRule, EveryPercentSurvivesTheRoundTrip)
{
    // Starts at 10 because lower percentages all become 1200 and would come back as 10.
    for (int p = 10; p <= 100; ++p) {
        EXPECT_EQ(static_cast<int>(RpmToPercent(PercentToRpm(static_cast<float>(p)))), p) << p;
    }
}

TEST(FanSpeedRule, PresetsOfTheFourModes)
{
    // Runs before either preset table is read.
    InitFanPresets();
    const uint16_t fixed[4] = { 1200, 2134, 2912, 3534 };
    // Each row holds the speeds at 20, 40, 60 and 80 degrees. Neighbouring points may be equal, as
    // in the last row, but never fall.
    const uint16_t curve[4][4] = { { 1200, 1512, 2134, 2756 }, { 1512, 2134, 2756, 3378 }, { 1823, 2445, 3378, 4000 },
        { 2134, 3067, 4000, 4000 } };
    for (int m = 0; m < 4; ++m) {
        EXPECT_EQ(FixedSpeedPresets[m], fixed[m]);
        // Modes count from 1 while the tables are indexed from 0, hence m + 1.
        const structQlc31CoolingConfig f = FixedPresetRecord(m + 1);
        EXPECT_EQ(f.bySpeedForm, 0);
        EXPECT_EQ(f.byTemperatureRef, 0);
        EXPECT_EQ(f.byCoolingMode, m + 1);
        EXPECT_EQ(f.wFixedFanRpm, fixed[m]);
        const structQlc31CoolingConfig c = CurvePresetRecord(m + 1);
        EXPECT_EQ(c.bySpeedForm, 1);
        EXPECT_EQ(c.byCoolingMode, m + 1);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(CurvePresets[m][i].byTemperature, 20 * (i + 1));
            EXPECT_EQ(CurvePresets[m][i].wFanRpm, curve[m][i]) << m << " " << i;
            EXPECT_EQ(c.arrCurve[i].wFanRpm, curve[m][i]);
        }
    }
}

TEST(FanChartGeometry, ValuesToPixelsAndBack)
{
    // A 443 x 370 chart: plot from (40, 40), 363 x 290, bottom row 329.
    const QRect plot = FanChart::PlotRect(QRect(0, 0, 443, 370));
    EXPECT_EQ(plot, QRect(40, 40, 363, 290));
    const struct {
        double t, p;
        QPoint pixel;
    } cases[] = { { 0, 0, { 40, 329 } }, { 100, 100, { 403, 39 } }, { 50, 50, { 221, 184 } }, { 20, 85, { 112, 83 } },
        { 33.3, 10, { 160, 300 } } };
    for (const auto& c : cases) {
        EXPECT_EQ(FanChart::ValueToPixel(plot, c.t, c.p), c.pixel) << c.t << "," << c.p;
    }
    // Reading back measures height from row 330, so row 185 is (330 - 185) / 290 = 50 percent,
    // while drawing puts zero on row 329. Pixels outside the plot are held to 0 to 100 on each
    // axis.
    const struct {
        QPoint pixel;
        double t, p;
    } back[] = { { { 40, 40 }, 0, 100 }, { { 403, 330 }, 100, 0 }, { { 0, 0 }, 0, 100 }, { { 999, 999 }, 100, 0 },
        { { 221, 185 }, 181.0 * 100 / 363, 50 } };
    for (const auto& c : back) {
        const QPointF v = FanChart::PixelToValue(plot, c.pixel);
        EXPECT_NEAR(v.x(), c.t, 1e-9) << c.pixel.x();
        EXPECT_NEAR(v.y(), c.p, 1e-9) << c.pixel.y();
    }
}

TEST(FanChartGeometry, FixedHandleValueIsRoundedAndKeptWithin10To100)
{
    // Row 141 is 49.5 percent and rounds up to 50; row 139 is 50.5 and gives 51.
    const QRect plot(40, 40, 200, 200); // one percent per two pixels
    const struct {
        int y;
        int value;
    } cases[]
        = { { 40, 100 }, { -50, 100 }, { 140, 50 }, { 141, 50 }, { 139, 51 }, { 221, 10 }, { 400, 10 }, { 200, 20 } };
    for (const auto& c : cases) {
        EXPECT_EQ(FanChart::FixedValueAt(plot, c.y), c.value) << c.y;
    }
    EXPECT_EQ(FanChart::RoundHalfUp(50.5), 51);
    EXPECT_EQ(FanChart::RoundHalfUp(50.49), 50);
}

// Each axis is limited separately, so a drag past one neighbour's temperature keeps its percent.
// The limits are inclusive: a point may share a neighbour's temperature or percent, which keeps
// the curve from falling.
TEST(FanChartGeometry, DraggedPointStaysBetweenItsNeighbours)
{
    const QPointF prev(20, 20), next(60, 50);
    const struct {
        QPointF wanted, kept;
    } cases[] = {
        { { 40, 30 }, { 40, 30 } }, // free
        { { 70, 30 }, { 60, 30 } }, // past the next temperature
        { { 10, 30 }, { 20, 30 } }, // before the previous temperature
        { { 40, 90 }, { 40, 50 } }, // above the next percent
        { { 40, 5 }, { 40, 20 } }, // below the previous percent
        { { -10, 120 }, { 20, 50 } }, // out of range both ways
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FanChart::ClampBetween(c.wanted, prev, next), c.kept) << c.wanted.x() << "," << c.wanted.y();
    }
}
