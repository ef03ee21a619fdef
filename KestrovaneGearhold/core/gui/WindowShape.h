// The shape of a rounded frameless window. A window manager without a
// compositor shows the see-through corners of such a window black and square;
// there the window is cut to the shape it draws instead.
#pragma once

#include <QRegion>

#include <functional>

class QPixmap;
class QWidget;

namespace WindowShape {

// Whether the window system blends the window's see-through parts with what
// lies beneath it: on X11 when a compositing manager runs on its screen, on
// every other platform (Wayland composes; offscreen shows nothing beneath).
bool Composited(const QWidget* window);

// Replaces the question to the window system (tests); an empty function restores it.
void SetCompositedQuery(std::function<bool(const QWidget*)> query);

// The part of `picture` that is drawn (alpha of half and more), placed at `at`:
// each row from its first to its last drawn pixel, so a picture with holes
// keeps them filled. Reads only the ends of the rows; a few bands for a
// rounded picture.
QRegion Opaque(const QPixmap& picture, QPoint at);

// The same for `source` as ScaleNinePatchPixmap() scales it to `size` with
// corners of a x b, read from the source alone (no scaled copy is made): the
// corners' rows as they are, the rows between them stretched. Only where that
// is exact: each row drawn from within its left corner piece to within its
// right one, and the rows between the corners alike (a rounded panel); false
// otherwise (the scaled picture is to be read then).
bool NinePatchOpaque(const QPixmap& source, int a, int b, QSize size, QPoint at, QRegion& region);

// The window's own drawing in its four corners (`side` square each): the
// drawn part there (as Opaque() takes it), the whole window between them. For
// a window whose style sheet rounds its corners, so the cut follows the
// drawing to the pixel.
QRegion DrawnCorners(QWidget* window, int side);

// Cuts `window` (a top-level, see-through, frameless window) to the region
// `shape` gives when nothing composes it, and takes such a cut away again when
// something does. An empty shape leaves the window whole.
void Fit(QWidget* window, const std::function<QRegion()>& shape);

} // namespace WindowShape
