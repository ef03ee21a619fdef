#include "ArrowToolTip.h"

#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

ArrowToolTip::ArrowToolTip(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName("ArrowToolTip");
    resize(400, 300);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(12);
    shadow->setColor(QColor(0, 0, 0, 150));
    shadow->setOffset(0, 2);
    setGraphicsEffect(shadow);
    setStyleSheet("#ArrowToolTip { background-color: #00DDAA; color: #000000; border-radius: 10px; "
                  "font-family: \"Microsoft YaHei UI\"; font-size: 16px; font-weight: 250; line-height: 21.22px; }");
}

QSize ArrowToolTip::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QStringList lines = m_text.split('\n');
    int widest = 0;
    for (const QString& line : lines) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return QSize(widest + 40, metrics.lineSpacing() * lines.size() + kArrowHeight + 40);
}

void ArrowToolTip::ShowTip(const QString& text, const QPoint& point)
{
    m_text = text;
    ensurePolished();
    adjustSize();
    const QSize hint = sizeHint();
    const int d = std::min(kArrowOffset, hint.width() - 14);
    move(point.x() - d - 7, point.y());
    setFixedSize(hint);
    show();
    update();
}

void ArrowToolTip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int d = std::min(kArrowOffset, width() - 14);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, kArrowHeight, width(), height() - kArrowHeight), 10, 10);
    QPainterPath arrow;
    arrow.moveTo(d, kArrowHeight);
    arrow.lineTo(d + 7, 0);
    arrow.lineTo(d + 14, kArrowHeight);
    arrow.closeSubpath();
    painter.fillPath(path.united(arrow), palette().window());
    painter.setPen(palette().windowText().color());
    painter.drawText(QRect(0, kArrowHeight, width(), height() - kArrowHeight).adjusted(20, 20, -20, -20),
        Qt::AlignLeft | Qt::AlignTop, m_text);
}
