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

} // namespace

QRect PlaceWindowOnAScreen(const QRect& frame, const QSize& minimum, const QVector<QRect>& areas, int primary)
{
    int best = -1;
    qint64 bestShown = 0;
    for (int i = 0; i < areas.size(); ++i) {
        if (areas[i].contains(frame)) {
            return frame;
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
    if (best < 0 || best >= areas.size() || areas[best].isEmpty()) {
        return frame;
    }
    const QRect area = areas[best];
    const QSize size(std::max(std::min(frame.width(), area.width()), minimum.width()),
        std::max(std::min(frame.height(), area.height()), minimum.height()));
    return QRect(QPoint(Fit(frame.left(), size.width(), area.left(), area.width()),
                     Fit(frame.top(), size.height(), area.top(), area.height())),
        size);
}
