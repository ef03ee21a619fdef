// The screen the program starts on, asked of an Xvfb of the test's own with
// XRandR monitors, a pointer position and an "Xft.dpi" resource; and of the
// display connectors when there is no display.
#include "CoreTestSupport.h"
#include "StartupSteps.h"
#include "XvfbServer.h"

#include <QPoint>
#include <QRect>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
// after Xlib
#include <X11/extensions/Xrandr.h>

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

// A monitor of the server; with an output it stands in for that output's own.
void SetMonitor(Display* display, const char* name, QRect r, bool primary, RROutput output)
{
    XRRMonitorInfo* m = XRRAllocateMonitor(display, output != 0 ? 1 : 0);
    m->name = XInternAtom(display, name, False);
    m->primary = primary ? True : False;
    m->automatic = False;
    m->x = r.x();
    m->y = r.y();
    m->width = r.width();
    m->height = r.height();
    m->mwidth = r.width() / 4;
    m->mheight = r.height() / 4;
    if (output != 0) {
        m->outputs[0] = output;
    }
    XRRSetMonitor(display, DefaultRootWindow(display), m);
    XFree(m);
}

} // namespace

TEST(StartScreenTest, MonitorUnderThePointerElseThePrimaryOne)
{
    XvfbServer xvfb;
    QString error;
    ASSERT_TRUE(xvfb.Start(error, "5120x2400x24")) << error.toStdString();
    DisplayScope scope(xvfb.Display());

    // The server's own single monitor: the whole screen.
    structScreenInfo start = GetStartScreenInfo();
    EXPECT_EQ(QRect(start.left, start.top, start.width, start.height), QRect(0, 0, 5120, 2400));

    Display* display = XOpenDisplay(xvfb.Display().toUtf8().constData());
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    ASSERT_NE(resources, nullptr);
    ASSERT_GT(resources->noutput, 0);
    SetMonitor(display, "LEFT", QRect(0, 0, 1280, 1024), true, resources->outputs[0]);
    SetMonitor(display, "RIGHT", QRect(1280, 0, 3840, 2160), false, 0);
    XRRFreeScreenResources(resources);
    const char dpi[] = "Xft.dpi:\t144\n";
    XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(dpi), sizeof dpi - 1);
    XSync(display, False);

    QList<structScreenInfo> screens;
    bool pointerKnown = false;
    int x = 0;
    int y = 0;
    ASSERT_TRUE(EnumX11StartScreens(screens, pointerKnown, x, y));
    ASSERT_EQ(screens.size(), 2);
    EXPECT_TRUE(pointerKnown);

    struct Case {
        QPoint pointer;
        QRect monitor;
        bool primary;
        const char* scaleText;
    };
    for (const Case& c : { Case { { 2000, 500 }, { 1280, 0, 3840, 2160 }, false, "1.84352" },
             Case { { 100, 100 }, { 0, 0, 1280, 1024 }, true, "1" },
             // Under no monitor: the primary one.
             Case { { 100, 2300 }, { 0, 0, 1280, 1024 }, true, "1" } }) {
        XWarpPointer(display, None, root, 0, 0, 0, 0, c.pointer.x(), c.pointer.y());
        XSync(display, False);
        start = GetStartScreenInfo();
        EXPECT_EQ(QRect(start.left, start.top, start.width, start.height), c.monitor) << c.pointer.x();
        EXPECT_EQ(QRect(start.left, start.top, start.right - start.left, start.bottom - start.top), c.monitor);
        EXPECT_EQ(start.primary, c.primary);
        EXPECT_EQ(start.dpiX, 144);
        EXPECT_DOUBLE_EQ(start.scale, 1.5);
        EXPECT_EQ(countWinScale(), c.scaleText);
    }
    XCloseDisplay(display);

    // A display that cannot be opened: the connectors decide, as without one.
    xvfb.Stop();
    QTemporaryDir drm;
    ASSERT_TRUE(drm.isValid());
    EXPECT_EQ(GetStartScreenInfo(drm.path()).width, 1920);
}

TEST(StartScreenTest, PickingWithoutAPointerOrMonitors)
{
    const auto screen = [](int x, int w, bool primary) {
        structScreenInfo s;
        s.left = x;
        s.right = x + w;
        s.bottom = 1000;
        s.width = w;
        s.height = 1000;
        s.primary = primary;
        return s;
    };
    const QList<structScreenInfo> screens { screen(0, 1000, false), screen(1000, 2000, true) };
    EXPECT_EQ(PickStartScreen(screens, true, 500, 10).left, 0);
    EXPECT_EQ(PickStartScreen(screens, false, 500, 10).left, 1000); // position unknown
    EXPECT_EQ(PickStartScreen(screens, true, 3000, 10).left, 1000); // right edge excluded
    EXPECT_EQ(PickStartScreen({ screen(0, 1000, false), screen(1000, 800, false) }, true, -5, 0).width, 1000);
    const structScreenInfo none = PickStartScreen({}, true, 0, 0);
    EXPECT_EQ(QRect(none.left, none.top, none.width, none.height), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(none.dpiX, 96);
}

TEST(StartScreenTest, WorkAreaOfTheStartScreen)
{
    XvfbServer xvfb;
    QString error;
    ASSERT_TRUE(xvfb.Start(error, "2560x1440x24")) << error.toStdString();
    DisplayScope scope(xvfb.Display());
    // No window manager names a work area: the whole screen is the room.
    structScreenInfo start = GetStartScreenInfo();
    EXPECT_EQ(start.availableWidth, 0);
    EXPECT_EQ(countWinScale(), "1.22902");

    // The second desktop, the current one, leaves 960 rows to windows.
    Display* display = XOpenDisplay(xvfb.Display().toUtf8().constData());
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    const long areas[] = { 0, 0, 2560, 1440, 0, 0, 2560, 960 };
    const long current = 1;
    XChangeProperty(display, root, XInternAtom(display, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(areas), 8);
    XChangeProperty(display, root, XInternAtom(display, "_NET_CURRENT_DESKTOP", False), XA_CARDINAL, 32,
        PropModeReplace, reinterpret_cast<const unsigned char*>(&current), 1);
    XSync(display, False);
    XCloseDisplay(display);
    start = GetStartScreenInfo();
    EXPECT_EQ(start.availableWidth, 2560);
    EXPECT_EQ(start.availableHeight, 960);
    EXPECT_EQ(countWinScale(), "1.17073"); // the window fits into the 960 rows
}
