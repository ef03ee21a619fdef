// The key and mouse press monitor: under an Xvfb of its own with presses sent by
// xdotool, and on evdev records written into a stand-in event device.
#include "KeyMouseMonitor.h"
#include "InputTestSupport.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks the press monitor at three levels: its static press rules as tables, real X11 input made
// by xdotool, and raw input_event records written into a FIFO. PressCounter counts the monitor's
// signals, and these are handled while Qt events run, so the tests go through WaitFor or Pump
// before they read the count. The DISPLAY variable steers which backend a test gets, so EnvGuard
// puts it back afterwards. The registered environment supplies the Qt application this needs.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new InputAppEnvironment);

// The connection is bound to ctx, so it ends with the counter and the lambda never runs on a
// destroyed one.
struct PressCounter {
    explicit PressCounter(CKeyMouseMonitor& monitor)
    {
        QObject::connect(&monitor, &CKeyMouseMonitor::signalKeyMousePress, &ctx, [this] { ++count; });
    }
    QObject ctx;
    int count = 0;
};

// A failed ASSERT leaves only this helper: the test is marked failed, but the caller carries on.
void xdotool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    ASSERT_TRUE(p.waitForStarted(10000)) << "xdotool could not be started (package xdotool)";
    // The monitor's events are handled while xdotool runs.
    ASSERT_TRUE(WaitFor([&] { return p.state() == QProcess::NotRunning; }));
    ASSERT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << ": " << p.readAllStandardError().toStdString();
}

// Presses counted after the command, once the X server has had time to deliver.
int pressesOf(PressCounter& counter, const QStringList& args, int expected)
{
    const int before = counter.count;
    xdotool(args);
    // With presses expected, wait until they have arrived; with none expected there is nothing to
    // wait for. The pump that follows gives surplus presses time to show up: if 3 are expected and
    // a fourth comes, the result is 4 and the comparison fails.
    if (expected > 0) {
        WaitFor([&] { return counter.count - before >= expected; }, 5000);
    }
    Pump(150);
    return counter.count - before;
}

// Restores an environment variable at the end of the scope. m_had tells a variable that was unset
// from one that was set but empty. Only the pointer to the name is kept, so the name must outlive
// the guard, as a string literal does.
class EnvGuard {
public:
    explicit EnvGuard(const char* name)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
    }
    ~EnvGuard()
    {
        if (m_had) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

TEST(KeyMouseMonitor, PressTables)
{
    struct RawCase {
        int type;
        int detail;
        bool press;
    };
    // X reports wheel steps as buttons 4 to 7. The table tests both ends of that range, which must
    // not count, and their neighbours 3 and 8, which must.
    const RawCase raw[] = {
        { XI_RawKeyPress, 38, true },
        { XI_RawKeyRelease, 38, false },
        { XI_RawButtonPress, 1, true },
        { XI_RawButtonPress, 2, true },
        { XI_RawButtonPress, 3, true },
        { XI_RawButtonPress, 4, false },
        { XI_RawButtonPress, 7, false },
        { XI_RawButtonPress, 8, true },
        { XI_RawButtonPress, 9, true },
        { XI_RawButtonRelease, 1, false },
        { XI_RawMotion, 0, false },
    };
    for (const RawCase& c : raw) {
        EXPECT_EQ(CKeyMouseMonitor::IsRawPress(c.type, c.detail), c.press) << c.type << " " << c.detail;
    }
    struct EvCase {
        int type;
        int code;
        int value;
        bool press;
    };
    // For EV_KEY a value of 1 is a press, 2 an automatic repeat and 0 a release. Repeats count as
    // presses. BTN_TOUCH does not count even with value 1, so a finger resting on a touchpad is no
    // click.
    const EvCase ev[] = {
        { EV_KEY, KEY_A, 1, true },
        { EV_KEY, KEY_A, 2, true },
        { EV_KEY, KEY_A, 0, false },
        { EV_KEY, BTN_LEFT, 1, true },
        { EV_KEY, BTN_RIGHT, 1, true },
        { EV_KEY, BTN_MIDDLE, 1, true },
        { EV_KEY, BTN_SIDE, 1, true },
        { EV_KEY, BTN_EXTRA, 1, true },
        { EV_KEY, BTN_LEFT, 0, false },
        { EV_KEY, BTN_TOUCH, 1, false },
        { EV_REL, REL_WHEEL, 1, false },
        { EV_REL, REL_X, 5, false },
        { EV_MSC, MSC_SCAN, 30, false },
        { EV_SYN, SYN_REPORT, 0, false },
        { EV_KEY, KEY_VOLUMEUP, 1, true },
    };
    for (const EvCase& c : ev) {
        EXPECT_EQ(CKeyMouseMonitor::IsEvdevPress(c.type, c.code, c.value), c.press)
            << c.type << " " << c.code << " " << c.value;
    }
}

TEST(KeyMouseMonitor, XServerPressesReachTheSignal)
{
    XvfbServer xvfb;
    QString error;
    ASSERT_TRUE(xvfb.Start(error)) << error.toStdString();
    EnvGuard guard("DISPLAY");
    qputenv("DISPLAY", xvfb.Display().toUtf8());

    {
        CKeyMouseMonitor monitor;
        EXPECT_EQ(CKeyMouseMonitor::CurrentInstance(), &monitor);
        PressCounter counter(monitor);
        monitor.StartMonitor();
        monitor.StartMonitor(); // a second start listens once
        ASSERT_EQ(CKeyMouseMonitor::CurrentBackend(), CKeyMouseMonitor::Backend_X11);

        EXPECT_EQ(pressesOf(counter, { "key", "a" }, 1), 1);
        // Each key of the chord is a press of its own: ctrl, shift and b make 3.
        EXPECT_EQ(pressesOf(counter, { "key", "ctrl+shift+b" }, 3), 3);
        EXPECT_EQ(pressesOf(counter, { "click", "1" }, 1), 1);
        EXPECT_EQ(pressesOf(counter, { "click", "3" }, 1), 1);
        // Down and up are sent separately here to show that the press is counted on the way down
        // and the release adds nothing.
        EXPECT_EQ(pressesOf(counter, { "keydown", "c" }, 1), 1);
        EXPECT_EQ(pressesOf(counter, { "keyup", "c" }, 0), 0);
        EXPECT_EQ(pressesOf(counter, { "click", "4" }, 0), 0);
        EXPECT_EQ(pressesOf(counter, { "click", "5" }, 0), 0);
        EXPECT_EQ(pressesOf(counter, { "mousemove", "100", "120" }, 0), 0);

        // Nothing is grabbed: another client can still take keyboard and pointer.
        Display* other = XOpenDisplay(xvfb.Display().toUtf8().constData());
        ASSERT_NE(other, nullptr);
        const Window root = DefaultRootWindow(other);
        // The X server answers AlreadyGrabbed if another client holds the device, so GrabSuccess
        // shows that the running monitor took no active grab.
        EXPECT_EQ(XGrabKeyboard(other, root, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
        EXPECT_EQ(
            XGrabPointer(other, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime),
            GrabSuccess);
        XUngrabPointer(other, CurrentTime);
        XUngrabKeyboard(other, CurrentTime);
        XCloseDisplay(other);

        monitor.StopMonitor();
        monitor.StopMonitor(); // stopping when stopped does nothing
        EXPECT_EQ(CKeyMouseMonitor::CurrentBackend(), CKeyMouseMonitor::Backend_None);
        EXPECT_EQ(pressesOf(counter, { "key", "a" }, 0), 0);

        monitor.StartMonitor();
        EXPECT_EQ(pressesOf(counter, { "key", "a" }, 1), 1);
    }
    // The destroyed monitor is no longer the one reported on, and listens no more.
    EXPECT_EQ(CKeyMouseMonitor::CurrentInstance(), nullptr);
    EXPECT_EQ(CKeyMouseMonitor::CurrentBackend(), CKeyMouseMonitor::Backend_None);
    // The counter is gone as well, so there is nothing to compare: the key is sent to show that
    // input after the monitor's end does no harm.
    xdotool({ "key", "a" });
    Pump(100);

    // The X server going away stops the monitor, not the program.
    CKeyMouseMonitor monitor;
    monitor.StartMonitor();
    ASSERT_EQ(CKeyMouseMonitor::CurrentBackend(), CKeyMouseMonitor::Backend_X11);
    xvfb.Stop();
    ASSERT_TRUE(WaitFor([] { return CKeyMouseMonitor::CurrentBackend() == CKeyMouseMonitor::Backend_None; }, 5000));
    // The monitor has already stopped by itself, and a further stop must be harmless.
    monitor.StopMonitor();
}

TEST(KeyMouseMonitor, EvdevRecordsWithoutDisplay)
{
    EnvGuard guard("DISPLAY");
    qunsetenv("DISPLAY");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray fifo = QFile::encodeName(dir.path() + "/event3");
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // Held open for writing (and reading, so the open does not block) by the test.
    const int writer = ::open(fifo.constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);

    CKeyMouseMonitor monitor(nullptr, dir.path());
    PressCounter counter(monitor);
    monitor.StartMonitor();
    ASSERT_EQ(CKeyMouseMonitor::CurrentBackend(), CKeyMouseMonitor::Backend_Evdev);

    auto send = [&](std::initializer_list<input_event> events) {
        for (const input_event& e : events) {
            ASSERT_EQ(::write(writer, &e, sizeof e), static_cast<ssize_t>(sizeof e));
        }
    };
    // The braces zero the whole record, so the timestamp is 0 and only type, code and value
    // differ.
    auto ev = [](int type, int code, int value) {
        input_event e {};
        e.type = static_cast<__u16>(type);
        e.code = static_cast<__u16>(code);
        e.value = value;
        return e;
    };
    // Four of these ten records count: KEY_A pressed, its two repeats, and BTN_LEFT pressed. The
    // scan code, the sync record, both releases, the wheel step and the motion do not.
    send({ ev(EV_MSC, MSC_SCAN, 30), ev(EV_KEY, KEY_A, 1), ev(EV_SYN, SYN_REPORT, 0), ev(EV_KEY, KEY_A, 2),
        ev(EV_KEY, KEY_A, 2), ev(EV_KEY, KEY_A, 0), ev(EV_REL, REL_WHEEL, -1), ev(EV_REL, REL_X, 3),
        ev(EV_KEY, BTN_LEFT, 1), ev(EV_KEY, BTN_LEFT, 0) });
    ASSERT_TRUE(WaitFor([&] { return counter.count >= 4; }, 5000));
    Pump(100);
    EXPECT_EQ(counter.count, 4);

    // A receiver may stop the monitor from inside the signal.
    QObject stopper;
    // Qt calls receivers in the order they were connected, so the counter sees the press before
    // this one stops the monitor.
    QObject::connect(&monitor, &CKeyMouseMonitor::signalKeyMousePress, &stopper, [&] { monitor.StopMonitor(); });
    // Both records are written before events run again, so the second may already be waiting when
    // the first stops the monitor. It must not be reported: the count goes from 4 to 5, not 6.
    send({ ev(EV_KEY, KEY_B, 1), ev(EV_KEY, KEY_B, 2) });
    ASSERT_TRUE(WaitFor([&] { return counter.count >= 5; }, 5000));
    Pump(100);
    EXPECT_EQ(counter.count, 5);
    EXPECT_EQ(CKeyMouseMonitor::CurrentBackend(), CKeyMouseMonitor::Backend_None);
    // Left connected, this receiver would stop the restarted monitor at its next press.
    QObject::disconnect(&monitor, nullptr, &stopper, nullptr);

    // The device going away is dropped, not spun on.
    monitor.StartMonitor();
    ASSERT_EQ(CKeyMouseMonitor::CurrentBackend(), CKeyMouseMonitor::Backend_Evdev);
    ::close(writer);
    // No result is compared here; what matters is that event handling still returns with the
    // writing end closed.
    Pump(100);
    monitor.StopMonitor();

    // A folder without readable devices leaves the monitor stopped.
    QTemporaryDir empty;
    // CurrentBackend is static and names no monitor, so the first monitor is stopped before this
    // second one is checked.
    CKeyMouseMonitor none(nullptr, empty.path());
    none.StartMonitor();
    EXPECT_EQ(CKeyMouseMonitor::CurrentBackend(), CKeyMouseMonitor::Backend_None);
}
