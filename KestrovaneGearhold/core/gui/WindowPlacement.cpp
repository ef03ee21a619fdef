#include "WindowPlacement.h"

#include <algorithm>

namespace {

qint64 Area(const QRect& r)
{
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

// The start of a span of `length` put inside [from, from + room), as near to
// `at` as it can be; a span longer than the room starts at its beginning.
int Fit(int at, int length, int from, int room)
{
    return std::max(from, std::min(at, from + room - length));
}

// The screen the frame belongs on: one holding it wholly, else the one
// showing most of it, else the primary one; -1 when there is none.
int ScreenOf(const QRect& frame, const QVector<QRect>& areas, int primary)
{
    int best = -1;
    qint64 bestShown = 0;
    for (int i = 0; i < areas.size(); ++i) {
        if (areas[i].contains(frame)) {
            return i;
        }
        const qint64 shown = Area(areas[i].intersected(frame));
        if (shown > bestShown) {
            bestShown = shown;
            best = i;
        }
    }
    if (best < 0) {
        best = primary;
    }
    return best >= 0 && best < areas.size() && !areas[best].isEmpty() ? best : -1;
}

} // namespace

structWindowPlace PlaceWindowOnAScreen(
    const QRect& frame, const QSize& design, const QVector<QRect>& areas, int primary)
{
    const int screen = ScreenOf(frame, areas, primary);
    if (screen < 0) {
        return { frame, design };
    }
    const QRect area = areas[screen];
    const QSize minimum = design.boundedTo(area.size());
    const QSize size = frame.size().expandedTo(minimum).boundedTo(area.size());
    const QPoint at(Fit(frame.left(), size.width(), area.left(), area.width()),
        Fit(frame.top(), size.height(), area.top(), area.height()));
    return { QRect(at, size), minimum };
}
