/*
 * Keeps a widget exactly as large as its parent. Cover takes the parent's area and installs an
 * event filter on it; event calls Cover again on showing or on a new parent, and eventFilter does
 * so when the parent is resized.
 */
#include "formOverlay.h"

#include "TraceLog.h"

#include <QEvent>
#include <QVBoxLayout>

formOverlay::formOverlay(QWidget* parent)
    : CMyWidget(parent)
{
    CTraceScope scope("formOverlay::formOverlay", CTraceScope::Lifetime);
    setObjectName("formOverlay");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(new QVBoxLayout);
    outer->addLayout(new QVBoxLayout);
    Cover();
    RetranslateUI();
}

formOverlay::~formOverlay()
{
    CTraceScope scope("formOverlay::~formOverlay", CTraceScope::Lifetime);
}

void formOverlay::RetranslateUI()
{
    setWindowTitle(tr("Form"));
}

void formOverlay::Cover()
{
    QWidget* parent = parentWidget();
    if (m_watched != parent) {
        // Null if the former parent has already been destroyed; otherwise its filter is removed,
        // so only the current parent is followed.
        if (m_watched) {
            m_watched->removeEventFilter(this);
        }
        m_watched = parent;
        if (parent != nullptr) {
            parent->installEventFilter(this);
        }
    }
    // The picture is stretched to whatever size the overlay has.
    setGeometry(parent != nullptr ? parent->rect() : QRect(0, 0, 1220, 820));
}

bool formOverlay::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        Cover();
    }
    return CMyWidget::event(event);
}

bool formOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this && watched == m_watched) {
        if (event->type() == QEvent::Resize) {
            Cover();
        }
        // False lets the parent handle its own event as usual.
        return false;
    }
    return CMyWidget::eventFilter(watched, event);
}
