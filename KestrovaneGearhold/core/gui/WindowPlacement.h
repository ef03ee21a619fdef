// Where a top-level window belongs once the screens have changed: wholly on
// one screen's available area, so that a monitor unplugged or a smaller mode
// never leaves part of it out of reach.
#pragma once

#include <QRect>
#include <QSize>
#include <QVector>

struct structWindowPlace {
    QRect frame; // where the window's frame goes
    QSize minimum; // the least size of the frame there
};

// The window's frame placed wholly inside the available area of the screen
// that holds it, else of the one that shows most of it, else of the primary
// screen. Its least size there is `design` bounded by that area: a frame
// smaller than that grows to it, one larger than the area shrinks to it, so
// the frame always fits. A frame wholly inside an area and not below its
// least size stays as it is. `areas` are the screens' available geometries,
// `primary` the index of the primary one; without a screen the frame stays
// and its least size is `design`.
structWindowPlace PlaceWindowOnAScreen(
    const QRect& frame, const QSize& design, const QVector<QRect>& areas, int primary);
