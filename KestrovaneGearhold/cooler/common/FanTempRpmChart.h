// Painted chart of a cooling mode's fan speed: a slider handle on the percent
// axis (fixed speed) or a six-point temperature-to-percent curve whose four
// inner points are dragged (curve), the 85 % red line and a marker of the
// cooler's present operating point.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QVector>
#include <QWidget>

// The chart's geometry, pure: values (temperature, percent) to pixels and back.
namespace FanChart {
constexpr int kPlotMargin = 40;
constexpr int kPickDistance = 10;
constexpr int kFixedMin = 10;
constexpr int kFixedMax = 100;

// The widget's rectangle shrunk by the margin on every side.
QRect PlotRect(const QRect& widgetRect);
// Pixel of (t, p), each coordinate truncated toward zero.
QPoint ValueToPixel(const QRect& plot, double temperature, double percent);
// (t, p) of a pixel, each clamped to 0..100.
QPointF PixelToValue(const QRect& plot, const QPoint& pixel);
// Nearest integer, halves upward.
int RoundHalfUp(double value);
// Fixed value of a dragged handle at pixel row y: rounded, clamped to 10..100.
int FixedValueAt(const QRect& plot, int y);
// A dragged inner point at `value` kept within 0..100 and between its
// neighbours (never below the previous, never above the next, in both axes).
QPointF ClampBetween(const QPointF& value, const QPointF& previous, const QPointF& next);
} // namespace FanChart

class FanTempRpmChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRedLinePercent = 85;

    explicit FanTempRpmChart(QWidget* parent = nullptr);

    void SetMode(int mode); // 0 fixed speed, 1 curve
    int Mode() const { return m_mode; }
    int GetFixedValue() const { return m_fixedValue; }
    void SetFixedValue(int percent); // clamped to 10..100
    // The inner points rounded (halves upward).
    QVector<QPoint> GetInnerPoints() const;
    // The first min(size, 4) replace the inner points, each clamped to 0..100.
    void SetInnerPoints(const QVector<QPoint>& points);
    const QVector<QPointF>& Points() const { return m_points; }
    // A temperature below zero is no reading: the operating point goes away.
    void SetCurrentTemperature(int celsius);
    void SetCurrentSpeedPercent(int percent);
    int CurrentTemperature() const { return m_currentTemperature; }
    // False until a temperature has been read: no operating point is drawn.
    bool HasOperatingPoint() const { return m_hasTemperature; }
    int CurrentSpeedPercent() const { return m_currentPercent; }
    QPoint GetFixedHandlePos() const;
    QPoint GetFirstInnerPointPos() const;
    QPoint PointPos(int index) const;
    QRect Plot() const { return m_plot; }
    // The tool tip a pointer at `pos` would get (empty: none).
    QString ToolTipAt(const QPoint& pos) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_mode = 0;
    int m_fixedValue = 50;
    QVector<QPointF> m_points;
    int m_dragged = -1;
    QRect m_plot;
    int m_currentTemperature = 0;
    bool m_hasTemperature = false;
    int m_currentPercent = 0;
};
