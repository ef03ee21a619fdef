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

// The part of `picture` that is drawn (alpha of half and more), placed at `at`.
QRegion Opaque(const QPixmap& picture, QPoint at);

// A rectangle with corners rounded by `radius`, as a style sheet draws it.
QRegion Rounded(const QRect& rect, qreal radius);

// Cuts `window` (a top-level, see-through, frameless window) to the region
// `shape` gives when nothing composes it, and takes such a cut away again when
// something does. An empty shape leaves the window whole.
void Fit(QWidget* window, const std::function<QRegion()>& shape);

} // namespace WindowShape
