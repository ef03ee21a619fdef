// What CMyWidget and CMyDialog share: the drag/resize state, the background
// picture (as loaded and as scaled to the window) and the handlers that use
// them. The window's virtual operations (areas, cursor shapes, corner sizes)
// are reached through the window class, so the handlers are templates.
#pragma once

#include "Globals.h"
#include "NinePatch.h"
#include "WindowFrameLogic.h"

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

    // Loads the picture and scales it to the window; a missing one leaves none.
    template <class W> void LoadBackground(W* w, const QString& path)
    {
        m_original = QPixmap(path);
        Rescale(w, w->size());
        w->update();
    }
    // Every re-scale starts from the picture as loaded, so corners stay exact.
    template <class W> void Rescale(W* w, const QSize& size)
    {
        int a = 0, b = 0;
        w->GetBackgroundMargins(a, b);
        m_scaled = ScaleNinePatchPixmap(m_original, a, b, size.width(), size.height());
    }
    template <class W> void Resize(W* w, QResizeEvent* event)
    {
        if (!m_original.isNull()) {
            Rescale(w, event->size());
        }
    }
    void Paint(QWidget* w) const;

    template <class W> void MousePress(W* w, QMouseEvent* event) { FrameMousePress(w, m_state, event); }
    template <class W> void MouseMove(W* w, QMouseEvent* event) { FrameMouseMove(w, m_state, event); }
    void MouseRelease() { FrameMouseRelease(m_state); }

    const QPixmap& Background() const { return m_scaled; }
    const structWindowFrameState& State() const { return m_state; }

private:
    structWindowFrameState m_state;
    QPixmap m_original; // as loaded
    QPixmap m_scaled; // scaled to the window, as painted
};
