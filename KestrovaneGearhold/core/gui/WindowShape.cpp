#include "WindowShape.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <qpa/qplatformnativeinterface.h>

namespace {

std::function<bool(const QWidget*)>& Query()
{
    static std::function<bool(const QWidget*)> query;
    return query;
}

// The property the shape is kept in, to tell our cut from one set elsewhere.
constexpr char kCutProperty[] = "kgWindowShapeCut";

} // namespace

namespace WindowShape {

bool Composited(const QWidget* window)
{
    if (Query()) {
        return Query()(window);
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return true;
    }
    // The X11 platform answers from the _NET_WM_CM_Sn selection of the screen,
    // as QX11Info::isCompositingManagerRunning() does.
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    QScreen* screen = window != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    return native != nullptr && screen != nullptr
        && native->nativeResourceForScreen(QByteArrayLiteral("compositingEnabled"), screen) != nullptr;
}

void SetCompositedQuery(std::function<bool(const QWidget*)> query)
{
    Query() = std::move(query);
}

QRegion Opaque(const QPixmap& picture, QPoint at)
{
    if (picture.isNull()) {
        return QRegion();
    }
    const QImage alpha = picture.toImage()
                             .convertToFormat(QImage::Format_ARGB32)
                             .createAlphaMask(Qt::ThresholdAlphaDither | Qt::AvoidDither);
    return QRegion(QBitmap::fromImage(alpha)).translated(at);
}

QRegion Rounded(const QRect& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

void Fit(QWidget* window, const std::function<QRegion()>& shape)
{
    if (window == nullptr || !window->isWindow() || !window->testAttribute(Qt::WA_TranslucentBackground)
        || !window->windowFlags().testFlag(Qt::FramelessWindowHint)) {
        return;
    }
    const bool cut = window->property(kCutProperty).toBool();
    const QRegion region = Composited(window) ? QRegion() : shape();
    if (region.isEmpty()) {
        if (cut) {
            window->clearMask();
            window->setProperty(kCutProperty, false);
        }
        return;
    }
    if (!cut || window->mask() != region) {
        window->setMask(region);
        window->setProperty(kCutProperty, true);
    }
}

} // namespace WindowShape
