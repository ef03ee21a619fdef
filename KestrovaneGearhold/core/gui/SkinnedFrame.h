// What CMyWidget and CMyDialog share: the drag/resize state, the background
// picture (as loaded and as scaled to the window) and the handlers that use
// them. The window's virtual operations (areas, cursor shapes, corner sizes)
// are reached through the window class, so the handlers are templates.
#pragma once

#include "Globals.h"
#include "NinePatch.h"
#include "WindowFrameLogic.h"
#include "WindowShape.h"

#include <QPixmap>
#include <QResizeEvent>

class QEvent;
class QObject;
class QWidget;

class CSkinnedFrame {
public:
    // Gives the window the look of "://Pictures/<folder>/<objectName>.qss",
    // which the folder's application sheet carries scoped to the window's
    // name (installed here when no sheet is), and returns the folder name.
    static QString ApplyStyleSheet(QWidget* window, enumSkin skin, enumLanguage language);
    // Trace line of the first polish: "<className>::eventFilter:watched->objectName(..),event->type:.."
    static void TracePolish(const char* className, QObject* watched, QEvent* event);

    // The first skin application on polish: the window's attributes, then its skin.
    template <class W> static void ApplyFirstSkin(W* w, enumSkin skin, enumLanguage language)
    {
        w->setAttribute(Qt::WA_TranslucentBackground, w->IsTranslucentBackground());
        w->setAttribute(Qt::WA_MouseTracking, w->IsMouseTracking());
        w->SwitchSkinEvent(skin, language);
    }

    // Takes the picture for the window; a missing one leaves none. It is
    // decoded (once for all windows, through QPixmapCache) and scaled only when
    // the window is drawn, and the scaled copy goes when the window is hidden.
    template <class W> void LoadBackground(W* w, const QString& path)
    {
        m_path = PictureExists(path) ? path : QString();
        m_scaled = QPixmap();
        w->update();
    }
    // Scales the picture to `size` now (from the picture as loaded, so corners stay exact).
    template <class W> void Rescale(W* w, const QSize& size)
    {
        int a = 0, b = 0;
        w->GetBackgroundMargins(a, b);
        m_scaled
            = m_path.isEmpty() ? QPixmap() : ScaleNinePatchPixmap(Picture(m_path), a, b, size.width(), size.height());
    }
    template <class W> void Resize(W*, QResizeEvent*) { m_scaled = QPixmap(); }
    // The picture scaled to its place in the window, scaled now if it is not.
    template <class W> const QPixmap& Background(W* w)
    {
        const QSize size = w->GetBackgroundRect().size();
        if (!m_path.isEmpty() && m_scaled.size() != size) {
            Rescale(w, size);
        }
        return m_scaled;
    }
    template <class W> void Paint(W* w)
    {
        if (m_fittedPath != m_path || m_fittedPlace != w->GetBackgroundRect()) {
            FitShape(w); // the drawing loads the picture anyway
        }
        const QPixmap& picture = Background(w);
        if (!picture.isNull()) {
            PaintPicture(w, w->GetBackgroundRect(), picture);
        }
    }
    // A hidden window keeps no scaled copy.
    void Hidden() { m_scaled = QPixmap(); }
    // A top-level window is cut to the drawn part of its picture where nothing
    // composes its see-through corners (WindowShape.h). The cut is kept for the
    // picture and its place, so a show at the same size reuses it. Shown or
    // resized (`later`), a window whose picture is not loaded yet is cut when
    // it is first drawn: the first picture the program loads sets up Qt's
    // picture readers, which would otherwise delay mapping the main window.
    // The cut still comes before that drawing reaches the screen.
    template <class W> void FitShape(W* w, bool later = false)
    {
        if (!w->isVisible()) {
            return; // shown, it is fitted then
        }
        const QRect place = w->GetBackgroundRect();
        const bool known = m_shapePath == m_path && m_shapePlace == place;
        if (later && !known && !m_path.isEmpty() && !PictureLoaded(m_path)) {
            return;
        }
        m_fittedPath = m_path;
        m_fittedPlace = place;
        WindowShape::Fit(w, [this, w, place, known] {
            if (!known) {
                // Read from the picture as loaded where its corners tell it
                // (no scaled copy needed).
                int a = 0, b = 0;
                w->GetBackgroundMargins(a, b);
                if (m_path.isEmpty()
                    || !WindowShape::NinePatchOpaque(Picture(m_path), a, b, place.size(), place.topLeft(), m_shape)) {
                    m_shape = WindowShape::Opaque(Background(w), place.topLeft());
                }
                m_shapePath = m_path;
                m_shapePlace = place;
            }
            return m_shape;
        });
    }

    template <class W> void MousePress(W* w, QMouseEvent* event) { FrameMousePress(w, m_state, event); }
    template <class W> void MouseMove(W* w, QMouseEvent* event) { FrameMouseMove(w, m_state, event); }
    void MouseRelease() { FrameMouseRelease(m_state); }

    const structWindowFrameState& State() const { return m_state; }

private:
    static bool PictureExists(const QString& path);
    // Whether the picture is loaded (held for every window) already.
    static bool PictureLoaded(const QString& path);
    // The picture as loaded, shared by every window that shows it.
    static QPixmap Picture(const QString& path);
    static void PaintPicture(QWidget* w, const QRect& place, const QPixmap& picture);

    structWindowFrameState m_state;
    QString m_path; // the picture; empty: none
    QPixmap m_scaled; // scaled to the window, as painted; null while hidden
    QRegion m_shape; // the drawn part of m_shapePath's picture at m_shapePlace
    QString m_shapePath;
    QRect m_shapePlace;
    QString m_fittedPath; // the picture and place last fitted to
    QRect m_fittedPlace;
};
