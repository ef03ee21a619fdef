/*
 * Paints the three gauges on one pattern: a slot stores the new figure and asks for a repaint when
 * the picture would change, and the paint event later draws from what is stored. The static
 * geometry functions serve both steps, so the redraw test and the drawing cannot disagree. A
 * change to a gauge's geometry therefore belongs in those functions, not in a paint event.
 */
#include "Gauges.h"

#include "CSkinSwitcher.h"
#include "Globals.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
int Clamp100(int value)
{
    return std::clamp(value, 0, 100);
}

QString SkinImage(const char* name)
{
    // The path is built from the current skin and language at each call, so the dial and the bar,
    // which load their images while painting, pick up a new skin at their next repaint.
    return QString(":/Pictures/%1/%2").arg(CSkinSwitcher::GetSkinDirName(g_enumSkin, g_enumLanguage), name);
}
} // namespace

FanPercentage::FanPercentage(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(168, 87);
    setWindowTitle(tr("FanPercentage"));
}

int FanPercentage::PointerAngle(int value)
{
    // Multiplying before dividing keeps the integer result exact enough: 50 gives 9000 / 100 - 72
    // = 18.
    return Clamp100(value) * 180 / 100 - 72;
}

void FanPercentage::slot_SetValue(int iPercentage)
{
    // The signs are compared as well, because clamping gives -1 and 0 the same angle although a
    // pointer is drawn for 0 and not for -1. A step from 100 to 120 repaints nothing.
    const bool moved = (iPercentage < 0) != (m_value < 0) || PointerAngle(iPercentage) != PointerAngle(m_value);
    m_value = iPercentage;
    if (moved) {
        update();
    }
}

void FanPercentage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect((width() - 168) / 2, 0, 168, 87), QPixmap(SkinImage("bg.FanPercentage.png")));
    if (m_value < 0) {
        return; // no reading: the card shows "--" and the dial points nowhere
    }
    const QPixmap pointer(SkinImage("FanPercentagePointer.png"));
    const int w = pointer.width(), h = pointer.height();
    // The three calls together turn the pointer about the point (w, h) of the widget, which comes
    // from the size of the skin's image.
    painter.translate(w, h);
    painter.rotate(PointerAngle(m_value));
    painter.translate(-w, -h);
    painter.drawPixmap(QRect(0, height() - h, w, h), pointer);
}

HPercentage::HPercentage(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(236, 37);
    setWindowTitle(tr("HPercentage"));
}

int HPercentage::FillWidth(int value, int widgetWidth)
{
    const int v = Clamp100(value);
    // In a widget 236 wide, 50 gives 50 * 226 / 100 = 113 and 100 gives 226, which leaves 5 pixels
    // free at either end.
    return v > 0 ? v * (widgetWidth - 10) / 100 : 5;
}

void HPercentage::slot_SetValue(int iPercentage)
{
    const bool moved = FillWidth(iPercentage, width()) != FillWidth(m_value, width());
    m_value = iPercentage;
    if (moved) {
        update();
    }
}

void HPercentage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect((width() - 236) / 2, 0, 236, 37), QPixmap(SkinImage("HPercentage.Backround.png")));
    const QPixmap fill(SkinImage("HPercentage.Forground.png"));
    const int h = fill.height();
    painter.drawPixmap(QRect(5, (height() - h) / 2, FillWidth(m_value, width()), h), fill);
}

WaveChart::WaveChart(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(236, kHeight);
    setWindowTitle(tr("WaveChart"));
    m_background = QPixmap(SkinImage("WaveChart.Backround.png"));
}

QVector<QPoint> WaveChart::Points(const QList<int>& samples)
{
    QVector<QPoint> points;
    const int n = std::min<int>(samples.size(), kSamples);
    const QList<int> last = samples.mid(samples.size() - n);
    // Starting both at 0 keeps zero inside the range. Samples 50 and 100 give a range of 100, so
    // heights 80 and 160 at x 208 and 234, behind eight fillers.
    long long top = 0, bottom = 0;
    for (int s : last) {
        top = std::max<long long>(top, s);
        bottom = std::min<long long>(bottom, s);
    }
    const long long range = top - bottom;
    for (int i = 0; i < kSamples - n; ++i) {
        points.append(QPoint(i * kStep, 0));
    }
    for (int j = 0; j < n; ++j) {
        // The product is taken in long long because a sample above about 13 million times 160 no
        // longer fits an int.
        const int height = range > 0 ? int(static_cast<long long>(last[j]) * kHeight / range) : 0;
        points.append(QPoint((kSamples - n + j) * kStep, height));
    }
    return points;
}

void WaveChart::slot_SetValue(int iValue)
{
    const QVector<QPoint> before = Points(m_samples);
    m_samples.append(iValue);
    while (m_samples.size() > kSamples) {
        m_samples.removeFirst();
    }
    // A quiet network keeps the line flat: nothing to draw again.
    if (Points(m_samples) != before) {
        update();
    }
}

void WaveChart::paintEvent(QPaintEvent*)
{
    if (m_background.isNull()) {
        return;
    }
    const QVector<QPoint> points = Points(m_samples);
    auto screen = [](const QPoint& p) { return QPointF(p.x(), kHeight - p.y()); };
    // Points returns kSamples entries even without a sample, so the first one exists.
    QPainterPath path(screen(points[0]));
    for (int i = 1; i < points.size(); ++i) {
        const QPointF previous = screen(points[i - 1]);
        // Each point is the control point of a curve that ends halfway to the next one, which
        // rounds the corners of the line.
        path.quadTo(previous, (previous + screen(points[i])) / 2);
    }
    path.lineTo(m_background.width(), m_background.height());
    path.lineTo(0, m_background.height());
    path.closeSubpath();
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setClipPath(path, Qt::ReplaceClip);
    painter.drawPixmap(0, 0, m_background);
}
