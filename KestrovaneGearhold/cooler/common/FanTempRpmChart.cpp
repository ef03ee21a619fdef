/*
 * Converts between chart values and pixels, and paints and edits a fan setting with those
 * conversions. One cached plot rectangle, renewed at each resize, serves painting, hit tests and
 * dragging, so what is drawn and what can be grabbed stay aligned. A press stores what was grabbed
 * in m_dragged, a move turns the pointer into a value and limits it, and a release stores -1
 * again. Edits are not announced by a signal; the owner reads them back through the getters.
 */
#include "FanTempRpmChart.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace FanChart {

// A widget 80 pixels wide or high leaves a plot of size 0 in that direction, and a smaller one a
// negative size; PixelToValue guards against both.
QRect PlotRect(const QRect& widgetRect)
{
    return widgetRect.adjusted(kPlotMargin, kPlotMargin, -kPlotMargin, -kPlotMargin);
}

// With a plot at left 40, top 40, 400 wide and 200 high, bottom() is 239, so (20, 85) lands at x =
// 40 + 80 = 120 and y = 239 - 170 = 69. The y axis is turned round because pixel rows grow
// downward.
QPoint ValueToPixel(const QRect& plot, double temperature, double percent)
{
    const int x = plot.left() + static_cast<int>(plot.width() * temperature / 100.0);
    const int y = plot.bottom() - static_cast<int>(plot.height() * percent / 100.0);
    return QPoint(x, y);
}

QPointF PixelToValue(const QRect& plot, const QPoint& pixel)
{
    // Keeps the divisions below away from a zero size and from a negative one, which would mirror
    // the axes.
    if (plot.width() <= 0 || plot.height() <= 0) {
        return QPointF(0, 0);
    }
    const double t = (pixel.x() - plot.left()) * 100.0 / plot.width();
    const double p = 100.0 - (pixel.y() - plot.top()) * 100.0 / plot.height();
    return QPointF(std::clamp(t, 0.0, 100.0), std::clamp(p, 0.0, 100.0));
}

int RoundHalfUp(double value)
{
    // Adding 0.5 before floor sends halves up for negative numbers too: 12.5 gives 13 and -12.5
    // gives -12, where std::round would give -13.
    return static_cast<int>(std::floor(value + 0.5));
}

// The x of the pixel doesn't matter here, so the left edge is used. In a plot with top 40 and
// height 200, row 140 gives 50, and row 230 gives 5, which is raised to 10.
int FixedValueAt(const QRect& plot, int y)
{
    const double p = PixelToValue(plot, QPoint(plot.left(), y)).y();
    return std::clamp(RoundHalfUp(p), kFixedMin, kFixedMax);
}

// Between (20, 20) and (60, 50), a pointer at (70, 10) becomes (60, 20). The neighbours are
// applied with max and then min because SetInnerPoints doesn't sort: std::clamp is undefined when
// its lower bound exceeds the upper, whereas here the next point simply wins.
QPointF ClampBetween(const QPointF& value, const QPointF& previous, const QPointF& next)
{
    double t = std::clamp(value.x(), 0.0, 100.0);
    double p = std::clamp(value.y(), 0.0, 100.0);
    p = std::max(p, previous.y());
    p = std::min(p, next.y());
    t = std::max(t, previous.x());
    t = std::min(t, next.x());
    return QPointF(t, p);
}

} // namespace FanChart

// The curve's first and last points, at 0 and 100 degrees, are fixed: the setter and the dragging
// reach just the indices between them, which also guarantees a dragged point a neighbour on both
// sides.
FanTempRpmChart::FanTempRpmChart(QWidget* parent)
    : QWidget(parent)
    , m_points { { 0, 10 }, { 20, 20 }, { 40, 30 }, { 60, 50 }, { 80, 70 }, { 100, 100 } }
{
    setObjectName("FanTempRpmChart");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // Without tracking, Qt sends moves only while a button is held, and the tool tips would not
    // appear on hovering.
    setMouseTracking(true);
    m_plot = FanChart::PlotRect(rect());
}

void FanTempRpmChart::SetMode(int mode)
{
    m_mode = mode;
    // The index means something else in each mode, 0 being the slider handle and 1 to 4 the curve
    // points, so a drag can't carry over.
    m_dragged = -1;
    update();
}

void FanTempRpmChart::SetFixedValue(int percent)
{
    m_fixedValue = std::clamp(percent, FanChart::kFixedMin, FanChart::kFixedMax);
    update();
}

QVector<QPoint> FanTempRpmChart::GetInnerPoints() const
{
    QVector<QPoint> out;
    for (int i = 1; i + 1 < m_points.size(); ++i) {
        out.append(QPoint(FanChart::RoundHalfUp(m_points[i].x()), FanChart::RoundHalfUp(m_points[i].y())));
    }
    return out;
}

void FanTempRpmChart::SetInnerPoints(const QVector<QPoint>& points)
{
    // Three given points replace indices 1 to 3 and leave index 4 as it was; extra points are
    // ignored.
    const int n = std::min(points.size(), m_points.size() - 2);
    for (int i = 0; i < n; ++i) {
        m_points[i + 1] = QPointF(std::clamp(points[i].x(), 0, 100), std::clamp(points[i].y(), 0, 100));
    }
    update();
}

void FanTempRpmChart::SetCurrentTemperature(int celsius)
{
    // Zero counts as a reading. A negative value is stored as 0, so the flag alone tells "no
    // reading" from 0 degrees.
    m_hasTemperature = celsius >= 0;
    m_currentTemperature = std::clamp(celsius, 0, 100);
    update();
}

void FanTempRpmChart::SetCurrentSpeedPercent(int percent)
{
    m_currentPercent = std::clamp(percent, 0, 100);
    update();
}

QPoint FanTempRpmChart::GetFixedHandlePos() const
{
    return FanChart::ValueToPixel(m_plot, 0, m_fixedValue);
}

QPoint FanTempRpmChart::PointPos(int index) const
{
    // An index outside the curve gives the null point (0, 0), which is a pixel position like any
    // other to the caller.
    if (index < 0 || index >= m_points.size()) {
        return QPoint();
    }
    return FanChart::ValueToPixel(m_plot, m_points[index].x(), m_points[index].y());
}

QPoint FanTempRpmChart::GetFirstInnerPointPos() const
{
    return PointPos(1);
}

QString FanTempRpmChart::ToolTipAt(const QPoint& pos) const
{
    const QPoint a = FanChart::ValueToPixel(m_plot, 0, kRedLinePercent);
    const QPoint b = FanChart::ValueToPixel(m_plot, 100, kRedLinePercent);
    // The red line is tested first, so its text wins where the operating point lies within 5
    // pixels of it.
    if (std::abs(pos.y() - a.y()) <= 5 && pos.x() >= a.x() && pos.x() <= b.x()) {
        return QCoreApplication::translate("FanTempRpmChart",
            "转速高于红线，QLC31将进入狂暴模式。\n适用于极端情况下的迅速降温，此时将会产生较大噪音。");
    }
    const QPoint marker = FanChart::ValueToPixel(m_plot, m_currentTemperature, m_currentPercent);
    const QPoint d = pos - marker;
    // The 6 pixel limit equals the radius the marker is painted with. At 60 degrees and 45 percent
    // the tip reads "60℃" above "45%".
    if (m_hasTemperature && std::hypot(d.x(), d.y()) <= 6.0) {
        return QString("%1℃\n%2%").arg(m_currentTemperature).arg(m_currentPercent);
    }
    return QString();
}

void FanTempRpmChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect& plot = m_plot;
    auto px = [&plot](double t, double p) { return FanChart::ValueToPixel(plot, t, p); };

    // Grid and axes.
    const QPen grid(QColor(100, 100, 100), 1, Qt::SolidLine);
    painter.setPen(grid);
    for (int v = 0; v <= 100; v += 10) {
        painter.drawLine(px(v, 0).x(), plot.top(), px(v, 0).x(), plot.bottom());
        painter.drawLine(plot.left(), px(0, v).y(), plot.right(), px(0, v).y());
    }
    painter.drawLine(px(0, 0), px(100, 0));
    painter.drawLine(px(0, 0), px(0, 100));

    // Labels and lines in the skin's text colour (white on the black skin).
    const QColor ink = palette().color(QPalette::WindowText);
    QFont small = font();
    small.setPointSize(8);
    painter.setFont(small);
    painter.setPen(ink);
    for (int v = 10; v <= 100; v += 10) {
        painter.drawText(QPoint(px(v, 0).x() - 5, plot.bottom() + 20), QString::number(v));
        // Fixed mode leaves the percent scale out, since it writes its own value in the same left
        // margin, beside the handle.
        if (m_mode == 1) {
            painter.drawText(QPoint(plot.left() - 25, px(0, v).y() + 5), QString::number(v));
        }
    }
    painter.setPen(grid);
    painter.drawText(QPoint(plot.left() + plot.width() + 10, plot.bottom()), QStringLiteral("(℃)"));
    painter.drawText(QPoint(plot.left() - 25, plot.top() - 15), QStringLiteral("RPM(%)"));

    // Red line.
    const int redWidth = 2;
    painter.setPen(QPen(Qt::red, redWidth, Qt::SolidLine));
    painter.drawLine(px(0, kRedLinePercent) + QPoint(redWidth, 0), px(100, kRedLinePercent) - QPoint(redWidth, 0));

    const QColor teal(0, 221, 170);
    if (m_mode == 0) {
        painter.setPen(QPen(ink, 2));
        painter.drawLine(px(0, m_fixedValue), px(100, m_fixedValue));
        painter.setPen(QPen(teal, 3));
        painter.drawLine(px(0, 0), px(0, m_fixedValue));
        painter.setPen(Qt::NoPen);
        painter.setBrush(teal);
        const QPoint handle = px(0, m_fixedValue);
        painter.drawEllipse(handle, 8, 8);
        QFont label = font();
        label.setPointSize(10);
        painter.setFont(label);
        painter.setPen(ink);
        painter.drawText(QPoint(plot.left() - 35, handle.y() + 5), QString::number(m_fixedValue));
    } else if (m_mode == 1) {
        QPainterPath path;
        for (int i = 0; i < m_points.size(); ++i) {
            const QPoint p = px(m_points[i].x(), m_points[i].y());
            if (i == 0) {
                path.moveTo(p);
            } else {
                path.lineTo(p);
            }
        }
        painter.setPen(QPen(ink, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        painter.setBrush(ink);
        // The end points get no knob because they can't be dragged.
        for (int i = 1; i + 1 < m_points.size(); ++i) {
            painter.drawEllipse(px(m_points[i].x(), m_points[i].y()), 6, 6);
        }
    }

    // The cooler's present operating point, once a temperature has been read.
    if (m_hasTemperature) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(teal);
        painter.drawEllipse(px(m_currentTemperature, m_currentPercent), 6, 6);
    }
}

void FanTempRpmChart::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->pos();
    auto near = [&pos](const QPoint& p) {
        const QPoint d = pos - p;
        return std::hypot(d.x(), d.y()) < FanChart::kPickDistance;
    };
    if (m_mode == 1) {
        // Where knobs overlap, the lowest index within reach is taken. The distance must be
        // strictly below kPickDistance, so exactly 10 pixels misses.
        for (int i = 1; i + 1 < m_points.size(); ++i) {
            if (near(PointPos(i))) {
                m_dragged = i;
                break;
            }
        }
    } else if (m_mode == 0 && near(GetFixedHandlePos())) {
        m_dragged = 0;
    }
    QWidget::mousePressEvent(event);
}

void FanTempRpmChart::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->pos();
    const QString tip = ToolTipAt(pos);
    if (tip.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(event->globalPos(), tip, this);
    }
    if (m_mode == 0 && m_dragged == 0) {
        m_fixedValue = FanChart::FixedValueAt(m_plot, pos.y());
        update();
    } else if (m_mode == 1 && m_dragged > 0 && m_dragged + 1 < m_points.size()) {
        // The limits are the neighbours' present values, read anew at each move, so points can
        // meet but a drag doesn't take one past another.
        m_points[m_dragged] = FanChart::ClampBetween(
            FanChart::PixelToValue(m_plot, pos), m_points[m_dragged - 1], m_points[m_dragged + 1]);
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void FanTempRpmChart::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragged = -1;
    QWidget::mouseReleaseEvent(event);
}

void FanTempRpmChart::resizeEvent(QResizeEvent* event)
{
    // Must follow the widget's size, or hit tests and painting would go on using the old
    // rectangle.
    m_plot = FanChart::PlotRect(rect());
    QWidget::resizeEvent(event);
}
