#include "WindowShape.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <qpa/qplatformnativeinterface.h>

#include <algorithm>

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
    // A raster pixmap hands its image over without a copy; one without an
    // alpha channel is drawn whole.
    QImage image = picture.toImage();
    if (!image.hasAlphaChannel()) {
        return QRegion(QRect(at, picture.size()));
    }
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_ARGB32) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // Row by row from its first to its last drawn pixel (a window's picture
    // has no holes), rows alike joined: a rounded picture gives one band per
    // corner row and one for the straight part between them. Only the ends of
    // a row are read.
    const auto drawn = [](QRgb pixel) { return qAlpha(pixel) >= 128; };
    const int w = image.width();
    QVector<QRect> bands;
    int bandLeft = -1;
    int bandRight = -1;
    int bandTop = 0;
    const auto close = [&](int y) {
        if (bandLeft >= 0 && y > bandTop) {
            bands.append(QRect(bandLeft, bandTop, bandRight - bandLeft + 1, y - bandTop).translated(at));
        }
    };
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int left = 0;
        while (left < w && !drawn(row[left])) {
            ++left;
        }
        int right = w - 1;
        while (right > left && !drawn(row[right])) {
            --right;
        }
        if (left == w) {
            left = right = -1; // nothing drawn in this row
        }
        if (left != bandLeft || right != bandRight) {
            close(y);
            bandLeft = left;
            bandRight = right;
            bandTop = y;
        }
    }
    close(image.height());
    QRegion region;
    region.setRects(bands.constData(), bands.size());
    return region;
}

bool NinePatchOpaque(const QPixmap& source, int a, int b, QSize size, QPoint at, QRegion& region)
{
    const int W = source.width();
    const int H = source.height();
    const int tw = size.width();
    const int th = size.height();
    // Only where ScaleNinePatchPixmap() keeps the corners (and the source has
    // rows between them for the target's).
    if (source.isNull() || a <= 0 || b <= 0 || W < 2 * a || H < 2 * b || tw < 2 * a || th < 2 * b
        || (H == 2 * b && th > 2 * b)) {
        return false;
    }
    QImage image = source.toImage();
    if (!image.hasAlphaChannel()) {
        region = QRegion(QRect(at, size));
        return true;
    }
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_ARGB32) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // A row's first drawn pixel within its left corner piece and its last
    // within its right one, as columns cut away on either side; false when
    // either lies elsewhere.
    const auto ends = [&](int y, int& left, int& right) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        left = 0;
        while (left < a && qAlpha(row[left]) < 128) {
            ++left;
        }
        int last = W - 1;
        while (last >= W - a && qAlpha(row[last]) < 128) {
            --last;
        }
        right = W - 1 - last;
        return left < a && right < a;
    };
    QVector<QRect> bands;
    const auto add = [&](int top, int height, int left, int right) {
        const QRect band(at.x() + left, at.y() + top, tw - left - right, height);
        if (!bands.isEmpty() && bands.last().left() == band.left() && bands.last().right() == band.right()) {
            bands.last().setBottom(band.bottom());
        } else {
            bands.append(band);
        }
    };
    int left = 0;
    int right = 0;
    for (int y = 0; y < b; ++y) { // the top corners, as they are
        if (!ends(y, left, right)) {
            return false;
        }
        add(y, 1, left, right);
    }
    if (th > 2 * b) { // the rows between, stretched: alike in the source, alike here
        if (!ends(b, left, right)) {
            return false;
        }
        for (int y = b + 1; y < H - b; ++y) {
            int l = 0;
            int r = 0;
            if (!ends(y, l, r) || l != left || r != right) {
                return false;
            }
        }
        add(b, th - 2 * b, left, right);
    }
    for (int y = H - b; y < H; ++y) { // the bottom corners, as they are
        if (!ends(y, left, right)) {
            return false;
        }
        add(th - (H - y), 1, left, right);
    }
    region = QRegion();
    region.setRects(bands.constData(), bands.size());
    return true;
}

QRegion DrawnCorners(QWidget* window, int side)
{
    const QRect rect = window->rect();
    if (rect.isEmpty()) {
        return QRegion();
    }
    side = std::min({ side, rect.width() / 2, rect.height() / 2 });
    QRegion region(rect);
    if (side <= 0) {
        return region;
    }
    const QPoint corners[] = { rect.topLeft(), QPoint(rect.right() + 1 - side, rect.top()),
        QPoint(rect.left(), rect.bottom() + 1 - side), QPoint(rect.right() + 1 - side, rect.bottom() + 1 - side) };
    for (const QPoint& at : corners) {
        const QRect square(at, QSize(side, side));
        // Drawn as the window draws itself: see-through where nothing is drawn.
        region -= QRegion(square) - Opaque(window->grab(square), at);
    }
    return region;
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
