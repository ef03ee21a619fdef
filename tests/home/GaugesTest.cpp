// Dial, bar and wave chart: geometry for in-range and out-of-range values.
#include "Gauges.h"
#include "GuiTestEnv.h"

#include <QImage>
#include <QTest>
#include <QVBoxLayout>

class GaugesTest : public GuiTest { };

TEST_F(GaugesTest, DialAndBarClampTheirValues)
{
    const struct {
        int value, angle, fill;
    } cases[] = { { 0, -72, 5 }, { 50, 18, 113 }, { 100, 108, 226 }, { -7, -72, 5 }, { 250, 108, 226 }, { 1, -71, 2 } };
    for (const auto& c : cases) {
        EXPECT_EQ(FanPercentage::PointerAngle(c.value), c.angle) << c.value;
        EXPECT_EQ(HPercentage::FillWidth(c.value, 236), c.fill) << c.value;
    }
    FanPercentage dial;
    HPercentage bar;
    EXPECT_EQ(dial.size(), QSize(168, 87));
    EXPECT_EQ(bar.size(), QSize(236, 37));
    for (int v : { -50, 0, 100, 1000 }) {
        dial.slot_SetValue(v);
        bar.slot_SetValue(v);
        EXPECT_FALSE(dial.grab().isNull());
        EXPECT_FALSE(bar.grab().isNull());
    }
}

TEST_F(GaugesTest, WaveChartPoints)
{
    auto heights = [](const QVector<QPoint>& points) {
        QVector<int> h;
        for (const QPoint& p : points) {
            h << p.y();
        }
        return h;
    };
    const QVector<QPoint> three = WaveChart::Points({ 100, 200, 400 });
    ASSERT_EQ(three.size(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(three[i].x(), i * 26);
    }
    EXPECT_EQ(heights(three), (QVector<int> { 0, 0, 0, 0, 0, 0, 0, 40, 80, 160 }));
    EXPECT_EQ(heights(WaveChart::Points({ 7 })), (QVector<int> { 0, 0, 0, 0, 0, 0, 0, 0, 0, 160 }));
    // All zero (a quiet network): a flat line, no division by zero.
    EXPECT_EQ(heights(WaveChart::Points({ 0, 0, 0 })), QVector<int>(10, 0));
    EXPECT_EQ(heights(WaveChart::Points({})), QVector<int>(10, 0));

    WaveChart chart;
    for (int i = 1; i <= 11; ++i) {
        chart.slot_SetValue(i);
    }
    EXPECT_EQ(chart.Samples(), (QList<int> { 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
    EXPECT_EQ(WaveChart::Points(chart.Samples()).last(), QPoint(234, 160));

    WaveChart flat;
    for (int i = 0; i < 12; ++i) {
        flat.slot_SetValue(0);
    }
    const QImage quiet = flat.grab().toImage();
    chart.slot_SetValue(20);
    const QImage busy = chart.grab().toImage();
    EXPECT_FALSE(quiet.isNull());
    // A busy chart shows its fill image; a quiet one shows (almost) none of it.
    const QRgb ground = quiet.pixel(quiet.width() / 2, 10);
    auto filled = [ground](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); y += 4)
            for (int x = 0; x < img.width(); x += 4)
                n += img.pixel(x, y) != ground ? 1 : 0;
        return n;
    };
    EXPECT_LT(filled(quiet), 80);
    EXPECT_GT(filled(busy), 800);
}

namespace {
// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        count += e->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};
} // namespace

// A figure that leaves the drawing as it was draws nothing again: the dial
// and the bar only when the pointer or the filling moves, the chart only
// when its line changes shape (a quiet network's stays flat).
TEST_F(GaugesTest, DrawnAgainOnlyWhenTheDrawingChanges)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* dial = new FanPercentage(&window);
    auto* bar = new HPercentage(&window);
    auto* chart = new WaveChart(&window);
    layout->addWidget(dial);
    layout->addWidget(bar);
    layout->addWidget(chart);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    PaintCounter dialPaints(dial), barPaints(bar), chartPaints(chart);
    auto paintsAfter = [](PaintCounter& counter, auto&& change) {
        counter.count = 0;
        change();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return counter.count;
    };

    EXPECT_EQ(paintsAfter(dialPaints, [&] { dial->slot_SetValue(-5); }), 0); // still no reading: no pointer
    EXPECT_GT(paintsAfter(dialPaints, [&] { dial->slot_SetValue(0); }), 0); // the pointer appears
    EXPECT_EQ(paintsAfter(dialPaints, [&] { dial->slot_SetValue(0); }), 0);
    EXPECT_GT(paintsAfter(dialPaints, [&] { dial->slot_SetValue(40); }), 0);
    EXPECT_EQ(dial->Value(), 40);
    EXPECT_GT(paintsAfter(dialPaints, [&] { dial->slot_SetValue(100); }), 0);
    EXPECT_EQ(paintsAfter(dialPaints, [&] { dial->slot_SetValue(250); }), 0); // clamped: the same angle
    EXPECT_EQ(paintsAfter(barPaints, [&] { bar->slot_SetValue(0); }), 0);
    EXPECT_GT(paintsAfter(barPaints, [&] { bar->slot_SetValue(70); }), 0);
    EXPECT_EQ(paintsAfter(barPaints, [&] { bar->slot_SetValue(70); }), 0);

    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(paintsAfter(chartPaints, [&] { chart->slot_SetValue(0); }), 0) << i;
    }
    EXPECT_GT(paintsAfter(chartPaints, [&] { chart->slot_SetValue(300); }), 0);
    // The peak moves left one step at a time, then drops out: each a new line.
    for (int i = 0; i < 10; ++i) {
        EXPECT_GT(paintsAfter(chartPaints, [&] { chart->slot_SetValue(0); }), 0) << i;
    }
    EXPECT_EQ(paintsAfter(chartPaints, [&] { chart->slot_SetValue(0); }), 0);
}
