/*
 * Scales a picture to a target size, by a plain stretch or as nine pieces that a local helper
 * cuts, stretches and draws into a new pixmap. Null and non-positive sizes are settled first, then
 * the choice of plain stretch, so the nine-piece arithmetic starts with no negative size. The
 * corners are copied pixel for pixel, the edges stretch along one direction and the centre along
 * both.
 */
#include "NinePatch.h"

#include <QPainter>

QPixmap ScaleNinePatchPixmap(const QPixmap& source, int a, int b, int tw, int th)
{
    // A target without area, such as that of a window with no height yet, gives the source back
    // unscaled rather than a null pixmap, so the size of the result can differ from tw x th.
    if (source.isNull() || tw <= 0 || th <= 0) {
        return source.isNull() ? QPixmap() : source;
    }
    const int W = source.width();
    const int H = source.height();
    // One zero corner size alone does not make it plain: with a = 0 and b = 5 the corner pieces
    // have no width and are skipped, and the top and bottom strips run over the full width at
    // their own height.
    const bool plain = (a <= 0 && b <= 0) || a < 0 || b < 0 || W < 2 * a || H < 2 * b || tw < 2 * a || th < 2 * b;
    if (plain) {
        return source.scaled(tw, th, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }

    QPixmap result(tw, th);
    // A new pixmap has undefined content and the pieces are blended over it, so without this fill
    // stray pixels would show through the see-through parts of the picture. A skipped piece also
    // leaves its place transparent: a source 20 wide with a = 10 has no middle column, so at tw =
    // 50 the columns 10 to 39 stay empty.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Pieces of zero size (a picture exactly two corners wide, say) are skipped.
    auto piece = [&](int x, int y, int w, int h, int dx, int dy, int sw, int sh) {
        if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) {
            return;
        }
        QPixmap part = source.copy(x, y, w, h);
        // Corners come here with equal sizes and skip the scaling, which is what keeps their
        // pixels exact.
        if (sw != w || sh != h) {
            part = part.scaled(sw, sh, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        }
        painter.drawPixmap(dx, dy, part);
    };
    const int cw = W - 2 * a, ch = H - 2 * b; // source centre
    // For a 30 x 30 source, corners of 10 and a 100 x 50 target, the 10 x 10 centre grows to 80 x
    // 30 at (10, 10) and the right-hand corners land at x = 90. A target of exactly two corners
    // gives 0 here, so the stretched pieces drop out and the corners touch.
    const int tcw = tw - 2 * a, tch = th - 2 * b; // target centre
    piece(0, 0, a, b, 0, 0, a, b);
    piece(a, 0, cw, b, a, 0, tcw, b);
    piece(W - a, 0, a, b, tw - a, 0, a, b);
    piece(0, b, a, ch, 0, b, a, tch);
    piece(a, b, cw, ch, a, b, tcw, tch);
    piece(W - a, b, a, ch, tw - a, b, a, tch);
    piece(0, H - b, a, b, 0, th - b, a, b);
    piece(a, H - b, cw, b, a, th - b, tcw, b);
    piece(W - a, H - b, a, b, tw - a, th - b, a, b);
    // Painting has to finish before the pixmap is handed out, as the painter is still alive when
    // the return value is made.
    painter.end();
    return result;
}
