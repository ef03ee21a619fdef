// Dragging and edge resizing shared by CMyWidget and CMyDialog. The areas,
// cursor shapes and switches come from the window's virtual operations, so the
// functions are templates over the window class.
#pragma once

#include <QCursor>
#include <QMouseEvent>
#include <QRect>
#include <QWidget>
#include <QWindow>

#include <functional>

struct structWindowFrameState {
    QPoint pressGlobal;
    QPoint pressLocal;
    bool moving = false;
    int resizeDirection = 0; // 1 left, 2 right, 3 top, 4 bottom, 5 top-left, 6 top-right, 7 bottom-left, 8 bottom-right
    bool resizing = false;
    QRect geometryAtPress;
};

enum enumFrameArea {
    FrameArea_None = 0,
    FrameArea_Left = 1,
    FrameArea_Right = 2,
    FrameArea_Top = 3,
    FrameArea_Bottom = 4,
    FrameArea_TopLeft = 5,
    FrameArea_TopRight = 6,
    FrameArea_BottomLeft = 7,
    FrameArea_BottomRight = 8,
    FrameArea_Move = 9,
};

// Border strips and corner squares reach w + 1 pixels in from the edge.
inline QRect FrameRightRect(const QRect& r, int w)
{
    QRect x = r;
    x.setLeft(r.right() - w);
    return x;
}
inline QRect FrameBottomRect(const QRect& r, int w)
{
    QRect x = r;
    x.setTop(r.bottom() - w);
    return x;
}
inline QRect FrameTopRect(const QRect& r, int w)
{
    QRect x = r;
    x.setBottom(r.top() + w);
    return x;
}
inline QRect FrameLeftRect(const QRect& r, int w)
{
    QRect x = r;
    x.setRight(r.left() + w);
    return x;
}
inline QRect FrameBottomRightRect(const QRect& r, int w)
{
    QRect x = r;
    x.setTop(r.bottom() - w);
    x.setLeft(r.right() - w);
    return x;
}
inline QRect FrameBottomLeftRect(const QRect& r, int w)
{
    QRect x = r;
    x.setTop(r.bottom() - w);
    x.setRight(r.left() + w);
    return x;
}
inline QRect FrameTopRightRect(const QRect& r, int w)
{
    QRect x = r;
    x.setBottom(r.top() + w);
    x.setLeft(r.right() - w);
    return x;
}
inline QRect FrameTopLeftRect(const QRect& r, int w)
{
    QRect x = r;
    x.setBottom(r.top() + w);
    x.setRight(r.left() + w);
    return x;
}

// New geometry for a resize in `direction` by (dx, dy) from g. The left and top
// edges stay put when the result would fall below the minimum size.
inline QRect FrameResizedGeometry(const QRect& g, int direction, int dx, int dy, int minWidth, int minHeight)
{
    QRect r = g;
    auto left = [&] {
        QRect t = r;
        t.setLeft(g.left() + dx);
        if (t.width() >= minWidth)
            r = t;
    };
    auto top = [&] {
        QRect t = r;
        t.setTop(g.top() + dy);
        if (t.height() >= minHeight)
            r = t;
    };
    auto right = [&] { r.setRight(g.right() + dx); };
    auto bottom = [&] { r.setBottom(g.bottom() + dy); };
    switch (direction) {
    case FrameArea_Left:
        left();
        break;
    case FrameArea_Right:
        right();
        break;
    case FrameArea_Top:
        top();
        break;
    case FrameArea_Bottom:
        bottom();
        break;
    case FrameArea_TopLeft:
        top();
        left();
        break;
    case FrameArea_TopRight:
        top();
        right();
        break;
    case FrameArea_BottomLeft:
        bottom();
        left();
        break;
    case FrameArea_BottomRight:
        bottom();
        right();
        break;
    default:
        break;
    }
    return r;
}

// First area (fixed order: corners, strips, move area) holding the point.
template <class W> int FrameHitArea(W* w, const QPoint& p)
{
    if (w->GetBottomRightCornerRect().contains(p))
        return FrameArea_BottomRight;
    if (w->GetBottomLeftCornerRect().contains(p))
        return FrameArea_BottomLeft;
    if (w->GetTopRightCornerRect().contains(p))
        return FrameArea_TopRight;
    if (w->GetTopLeftCornerRect().contains(p))
        return FrameArea_TopLeft;
    if (w->GetRightBorderRect().contains(p))
        return FrameArea_Right;
    if (w->GetBottomBorderRect().contains(p))
        return FrameArea_Bottom;
    if (w->GetTopBorderRect().contains(p))
        return FrameArea_Top;
    if (w->GetLeftBorderRect().contains(p))
        return FrameArea_Left;
    if (w->GetMoveRect().contains(p))
        return FrameArea_Move;
    return FrameArea_None;
}

template <class W> int FrameCursorShape(W* w, int area)
{
    switch (area) {
    case FrameArea_BottomRight:
        return w->GetBottomRightCornerCursorShape();
    case FrameArea_BottomLeft:
        return w->GetBottomLeftCornerCursorShape();
    case FrameArea_TopRight:
        return w->GetTopRightCornerCursorShape();
    case FrameArea_TopLeft:
        return w->GetTopLeftCornerCursorShape();
    case FrameArea_Right:
        return w->GetRightBorderCursorShape();
    case FrameArea_Bottom:
        return w->GetBottomBorderCursorShape();
    case FrameArea_Top:
        return w->GetTopBorderCursorShape();
    case FrameArea_Left:
        return w->GetLeftBorderCursorShape();
    case FrameArea_Move:
        return w->GetMoveCursorShape();
    default:
        return 0;
    }
}

// Qt edges of a border area (none for the move area).
inline Qt::Edges FrameAreaEdges(int area)
{
    switch (area) {
    case FrameArea_Left:
        return Qt::LeftEdge;
    case FrameArea_Right:
        return Qt::RightEdge;
    case FrameArea_Top:
        return Qt::TopEdge;
    case FrameArea_Bottom:
        return Qt::BottomEdge;
    case FrameArea_TopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case FrameArea_TopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case FrameArea_BottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case FrameArea_BottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return Qt::Edges();
    }
}

// Hands a move (no edges) or a resize (edges) to the window system; true when
// it took it. Replaceable so tests see the request; by default the window's
// own startSystemMove / startSystemResize (X11 and Wayland compositors move
// the window themselves, with their snapping).
using FrameSystemDragHandler = std::function<bool(QWindow* window, Qt::Edges edges)>;
inline FrameSystemDragHandler& FrameSystemDrag()
{
    static FrameSystemDragHandler handler;
    return handler;
}
inline bool FrameStartSystemDrag(QWindow* window, Qt::Edges edges)
{
    if (window == nullptr) {
        return false;
    }
    if (FrameSystemDrag()) {
        return FrameSystemDrag()(window, edges);
    }
    return edges ? window->startSystemResize(edges) : window->startSystemMove();
}

template <class W> void FrameMousePress(W* w, structWindowFrameState& s, QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || s.moving || s.resizing) {
        return;
    }
    s.pressGlobal = e->globalPos();
    s.pressLocal = e->pos();
    const int area = FrameHitArea(w, s.pressLocal);
    if (area >= FrameArea_Left && area <= FrameArea_BottomRight) {
        if (w->IsResizable()) {
            s.resizing = true;
            s.resizeDirection = area;
            s.geometryAtPress = w->frameGeometry();
        }
    } else if (area == FrameArea_Move && w->IsMovable()) {
        s.moving = true;
        s.geometryAtPress = w->frameGeometry();
    }
    // The window system does it when it can; otherwise the moves below do.
    if ((s.moving || s.resizing)
        && FrameStartSystemDrag(w->windowHandle(), s.moving ? Qt::Edges() : FrameAreaEdges(area))) {
        s.moving = false;
        s.resizing = false;
    }
    e->accept();
}

template <class W> void FrameMouseMove(W* w, structWindowFrameState& s, QMouseEvent* e)
{
    w->setCursor(QCursor(static_cast<Qt::CursorShape>(FrameCursorShape(w, FrameHitArea(w, e->pos())))));
    if (!(e->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint d = e->globalPos() - s.pressGlobal;
    if (s.resizing) {
        w->setGeometry(FrameResizedGeometry(
            s.geometryAtPress, s.resizeDirection, d.x(), d.y(), w->minimumWidth(), w->minimumHeight()));
        e->accept();
    } else if (s.moving) {
        w->setGeometry(s.geometryAtPress.translated(d));
        e->accept();
    }
}

inline void FrameMouseRelease(structWindowFrameState& s)
{
    s.moving = false;
    s.resizing = false;
}
