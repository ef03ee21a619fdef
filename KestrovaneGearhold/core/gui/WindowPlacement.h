// Where a top-level window belongs once the screens have changed: wholly on
// one screen's available area, so that a monitor unplugged or a smaller mode
// never leaves part of it out of reach.
#pragma once

#include <QRect>
#include <QSize>
#include <QVector>

// The window's frame placed wholly inside the available area of the screen
// that shows most of it, or of the primary screen when none shows any of it.
// A frame larger than that area is shrunk to it, but not below `minimum`;
// a frame that still does not fit keeps its top-left corner (its title) on
// the area. A frame wholly inside some area is returned as it is. `areas` are
// the screens' available geometries, `primary` the index of the primary one.
QRect PlaceWindowOnAScreen(const QRect& frame, const QSize& minimum, const QVector<QRect>& areas, int primary);
