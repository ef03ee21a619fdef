// Where the main window goes when the screens change: wholly on the screen
// that shows most of it, or on the primary one, shrunk to fit; and its least
// size there, the design's where the screen has the room.
#include "WindowPlacement.h"

#include <QDebug>

#include <gtest/gtest.h>

namespace {

// A failed comparison of these strings prints both rectangles in plain figures, such as "146,0
// 1220x768", which a comparison of the QRects themselves would not.
std::string Text(const QRect& r)
{
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// Two monitors of 1366 x 768 side by side, the left one primary.
const QRect kLeft(0, 0, 1366, 768);
// Starts at x = 1366 because the left screen covers columns 0 to 1365: the two touch without
// sharing a column, so the part of a window on each can be counted without overlap.
const QRect kRight(1366, 0, 1366, 768);
// The window as designed.
const QSize kDesign(1220, 820);

} // namespace

// Every row goes through PlaceWindowOnAScreen with the same design size. The expected minimum is,
// per axis, the smaller of the design and the chosen area: on 1280 x 720 that is 1220 wide and 720
// high. A frame below that minimum grows to it, and one past an edge moves back only as far as
// needed: right of a 1366 wide screen, x becomes 1366 - 1220 = 146.
TEST(WindowPlacement, ScreenLayouts)
{
    struct Case {
        const char* what;
        // The window's rectangle before the change, in coordinates that span all the screens.
        QRect frame;
        QVector<QRect> areas;
        // Index into areas. It decides only when the frame touches no screen: with x = 5000 and
        // primary 1 the result is 1366 + 146 = 1512. A frame at x = 300 shows 1066 columns on the
        // left screen and 154 on the right, so it goes left although the right one is primary. It
        // is -1 when there are no areas.
        int primary;
        QRect expected;
        QSize minimum;
    } cases[] = {
        { "wholly on the second monitor: stays", QRect(1400, 0, 1220, 768), { kLeft, kRight }, 0,
            QRect(1400, 0, 1220, 768), QSize(1220, 768) },
        { "its monitor gone, nothing of it shown: onto the primary, as far right as it fits", QRect(1400, 0, 1220, 768),
            { kLeft }, 0, QRect(146, 0, 1220, 768), QSize(1220, 768) },
        { "its monitor gone, the window manager left a strip of 122 px on the primary", QRect(1244, 0, 1220, 768),
            { kLeft }, 0, QRect(146, 0, 1220, 768), QSize(1220, 768) },
        { "mode shrunk from 1366 x 768 to 1280 x 720: 48 rows and 3 columns over, shrunk and moved in",
            QRect(63, 0, 1220, 768), { QRect(0, 0, 1280, 720) }, 0, QRect(60, 0, 1220, 720), QSize(1220, 720) },
        { "a monitor back: the window on the primary stays", QRect(146, 0, 1220, 768), { kLeft, kRight }, 0,
            QRect(146, 0, 1220, 768), QSize(1220, 768) },
        { "bigger than the screen both ways: the screen's size", QRect(-30, -20, 1220, 820), { QRect(0, 0, 1024, 600) },
            0, QRect(0, 0, 1024, 600), QSize(1024, 600) },
        { "a screen smaller than the design: the window fits it whole", QRect(100, 100, 1220, 820),
            { QRect(0, 0, 800, 480) }, 0, QRect(0, 0, 800, 480), QSize(800, 480) },
        { "1366 x 768 without a panel, made as small as it goes: 1220 x 768", QRect(100, 100, 600, 400), { kLeft }, 0,
            QRect(100, 0, 1220, 768), QSize(1220, 768) },
        { "1280 x 720: it fits whole", QRect(0, 0, 1220, 820), { QRect(0, 0, 1280, 720) }, 0, QRect(0, 0, 1220, 720),
            QSize(1220, 720) },
        { "a screen with the room: no smaller than the design", QRect(200, 100, 1000, 700), { QRect(0, 0, 1920, 1080) },
            0, QRect(200, 100, 1220, 820), QSize(1220, 820) },
        { "mostly on the second monitor: wholly onto it", QRect(1000, 0, 1220, 768), { kLeft, kRight }, 0,
            QRect(1366, 0, 1220, 768), QSize(1220, 768) },
        { "mostly on the first monitor, the second primary: onto the first", QRect(300, 0, 1220, 768),
            { kLeft, kRight }, 1, QRect(146, 0, 1220, 768), QSize(1220, 768) },
        { "below a panel: under it, within the available area", QRect(100, 0, 1220, 736), { QRect(0, 32, 1366, 736) },
            0, QRect(100, 32, 1220, 736), QSize(1220, 736) },
        { "on no screen, the primary second: onto the second", QRect(5000, 3000, 1220, 768), { kLeft, kRight }, 1,
            QRect(1512, 0, 1220, 768), QSize(1220, 768) },
        { "monitors of other heights, off the bottom of the taller one", QRect(1500, 700, 1220, 820),
            { QRect(0, 0, 1366, 768), QRect(1366, 0, 1920, 1080) }, 0, QRect(1500, 260, 1220, 820), QSize(1220, 820) },
        { "no screen at all: left as it is", QRect(10, 10, 1220, 820), {}, -1, QRect(10, 10, 1220, 820), kDesign },
    };
    for (const Case& c : cases) {
        // The areas are passed as the rows give them, so a row with a panel lists an area that
        // starts at y = 32 and the frame must not rise above that.
        const structWindowPlace place = PlaceWindowOnAScreen(c.frame, kDesign, c.areas, c.primary);
        EXPECT_EQ(Text(place.frame), Text(c.expected)) << c.what;
        // Checked apart from the frame, since a right rectangle could still come with a least size
        // too big for the screen.
        EXPECT_EQ(place.minimum, c.minimum) << c.what;
    }
}
