/*
 * Draws a text bubble whose arrow tip touches a given global point, either as a child of another
 * widget or as a window of its own. ShowTip stores the text and edge, takes size and place from
 * TipGeometry and shows the bubble. Painting repeats the same arrow offset and margins, so the two
 * must change together. While shown, it filters the whole application's events to close itself.
 */
#include "ArrowToolTip.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

ArrowToolTip::ArrowToolTip(QWidget* parent)
    : QWidget(parent, parent != nullptr ? Qt::Widget : Qt::ToolTip | Qt::FramelessWindowHint)
{
    setObjectName("ArrowToolTip");
    resize(400, 300);
    // An explicit hide keeps a child bubble from appearing along with its parent; only ShowTip
    // brings it up.
    hide();
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicks go through to what lies under the bubble.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(12);
    shadow->setColor(QColor(0, 0, 0, 150));
    shadow->setOffset(0, 2);
    setGraphicsEffect(shadow);
    setStyleSheet("#ArrowToolTip { background-color: #00DDAA; color: #000000; border-radius: 10px; "
                  "font-family: \"Microsoft YaHei UI\"; font-size: 16px; font-weight: 250; line-height: 21.22px; }");
}

ArrowToolTip::~ArrowToolTip()
{
    // Needed here because hiding during the base class destructor no longer reaches this class's
    // hideEvent.
    qApp->removeEventFilter(this);
}

QSize ArrowToolTip::hintFor(const QString& text) const
{
    const QFontMetrics metrics(font());
    const QStringList lines = text.split('\n');
    int widest = 0;
    for (const QString& line : lines) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    // The 40 is the 20 pixel text margin on both sides, which paintEvent takes off again.
    return QSize(widest + 40, metrics.lineSpacing() * lines.size() + kArrowHeight + 40);
}

QSize ArrowToolTip::sizeHint() const
{
    return hintFor(m_text);
}

QRect ArrowToolTip::TipGeometry(const QString& text, const QPoint& point, ArrowEdge edge) const
{
    // The style sheet's font must be applied before hintFor measures with it.
    const_cast<ArrowToolTip*>(this)->ensurePolished();
    const QSize hint = hintFor(text);
    // Keeps the 14 pixel arrow base inside a narrow bubble: at a width of 40 the offset is at most
    // 26.
    const int d = std::min(kArrowOffset, hint.width() - 14);
    const int top = edge == ArrowEdge::Top ? point.y() : point.y() - hint.height();
    // The tip lies 7 pixels into the arrow base, so with an offset of 20 the bubble starts 27
    // pixels left of the point.
    return QRect(QPoint(point.x() - d - 7, top), hint);
}

void ArrowToolTip::ShowTip(const QString& text, const QPoint& point, ArrowEdge edge)
{
    m_text = text;
    m_edge = edge;
    const QRect place = TipGeometry(text, point, edge);
    setFixedSize(place.size());
    // A child is positioned in its parent's coordinates, a top-level bubble in global ones.
    move(parentWidget() != nullptr ? parentWidget()->mapFromGlobal(place.topLeft()) : place.topLeft());
    show();
    raise();
    // A bubble already visible at the same size would otherwise keep its old text.
    update();
}

void ArrowToolTip::showEvent(QShowEvent* event)
{
    // Every click in the program closes the bubble; the click itself goes on.
    qApp->installEventFilter(this);
    QWidget::showEvent(event);
}

void ArrowToolTip::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

bool ArrowToolTip::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::TouchBegin:
        // Hiding leads to hideEvent, which takes the filter off again.
        hide();
        break;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            hide();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ArrowToolTip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int d = std::min(kArrowOffset, width() - 14);
    const bool top = m_edge == ArrowEdge::Top;
    const QRect body = top ? QRect(0, kArrowHeight, width(), height() - kArrowHeight)
                           : QRect(0, 0, width(), height() - kArrowHeight);
    QPainterPath path;
    path.addRoundedRect(QRectF(body), 10, 10);
    QPainterPath arrow;
    const int base = top ? kArrowHeight : height() - kArrowHeight;
    arrow.moveTo(d, base);
    arrow.lineTo(d + 7, top ? 0 : height());
    arrow.lineTo(d + 14, base);
    arrow.closeSubpath();
    painter.fillPath(path.united(arrow), palette().window());
    painter.setPen(palette().windowText().color());
    painter.drawText(body.adjusted(20, 20, -20, -20), Qt::AlignLeft | Qt::AlignTop, m_text);
}
