#include "KeyMouseMonitor.h"

#include "TraceLog.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cerrno>
#include <fcntl.h>
#include <linux/input.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Process-wide listening state, touched only on the thread that starts and
// stops the monitor (the GUI thread), where its notifiers also fire.
struct EvdevDevice {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
};

struct HookState {
    CKeyMouseMonitor* current = nullptr;
    CKeyMouseMonitor::Backend backend = CKeyMouseMonitor::Backend_None;
    Display* display = nullptr;
    bool displayBroken = false; // the X server went away
    int xiOpcode = 0;
    std::unique_ptr<QSocketNotifier> xNotifier;
    std::vector<EvdevDevice> evdev;
    int dispatching = 0; // inside a notifier's signal
};

HookState& state()
{
    static auto* s = new HookState();
    return *s;
}

// A notifier may be dropped from inside a notifier's signal (the device went
// away, or a receiver stopped the monitor): it is then deleted once that returns.
void disposeNotifier(std::unique_ptr<QSocketNotifier>& notifier)
{
    if (!notifier) {
        return;
    }
    notifier->setEnabled(false);
    if (state().dispatching > 0) {
        notifier.release()->deleteLater();
    } else {
        notifier.reset();
    }
}

template <class F> void dispatch(F handler)
{
    HookState& s = state();
    ++s.dispatching;
    handler();
    --s.dispatching;
}

// Xlib would end the process when the server of the monitor's connection goes
// away; the monitor only stops listening instead. Other connections keep the
// handler that was there before.
XIOErrorHandler g_previousIoHandler = nullptr;

int onXIoError(Display* display)
{
    if (display != nullptr && display == state().display) {
        state().displayBroken = true;
        return 0;
    }
    return g_previousIoHandler != nullptr ? g_previousIoHandler(display) : 0;
}

void onXConnectionLost(Display*, void*)
{
    state().displayBroken = true;
}

void dropX11()
{
    HookState& s = state();
    disposeNotifier(s.xNotifier);
    if (s.display != nullptr) {
        XCloseDisplay(s.display);
        s.display = nullptr;
    }
    s.displayBroken = false;
}

void drainX11()
{
    HookState& s = state();
    Display* display = s.display;
    while (display != nullptr && !s.displayBroken && XPending(display) > 0 && !s.displayBroken) {
        XEvent event;
        XNextEvent(display, &event);
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != s.xiOpcode || !XGetEventData(display, cookie)) {
            continue;
        }
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        const bool press = CKeyMouseMonitor::IsRawPress(cookie->evtype, raw->detail);
        XFreeEventData(display, cookie);
        if (press) {
            CKeyMouseMonitor* current = CKeyMouseMonitor::CurrentInstance();
            if (current != nullptr) {
                emit current->signalKeyMousePress();
            }
        }
        display = s.display; // a receiver may have stopped the monitor
    }
    if (s.display != nullptr && s.displayBroken) {
        WriteTraceLog("CKeyMouseMonitor: the X server went away; key presses are no longer seen");
        dropX11();
        s.backend = CKeyMouseMonitor::Backend_None;
    }
}

bool startX11()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        return false;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        WriteTraceLog("CKeyMouseMonitor: the X display could not be opened");
        return false;
    }
    int opcode = 0;
    int firstEvent = 0;
    int firstError = 0;
    int major = 2;
    int minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError)
        || XIQueryVersion(display, &major, &minor) != Success) {
        WriteTraceLog("CKeyMouseMonitor: the X server has no XInput2");
        XCloseDisplay(display);
        return false;
    }
    static const bool handlerSet = [] {
        g_previousIoHandler = XSetIOErrorHandler(&onXIoError);
        return true;
    }();
    (void)handlerSet;
    XSetIOErrorExitHandler(display, &onXConnectionLost, nullptr);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof bits;
    mask.mask = bits;
    // Raw events are copies sent to every client that asks; nothing is grabbed
    // and the focused window still receives its input.
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XFlush(display);

    HookState& s = state();
    s.display = display;
    s.xiOpcode = opcode;
    s.xNotifier = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(s.xNotifier.get(), &QSocketNotifier::activated, [] { dispatch(drainX11); });
    // Events that arrived while the mask was set are already queued in Xlib.
    drainX11();
    return true;
}

void readEvdev(int fd)
{
    HookState& s = state();
    input_event events[64];
    for (;;) {
        const ssize_t n = ::read(fd, events, sizeof events);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                // The device went away: stop watching it.
                for (auto it = s.evdev.begin(); it != s.evdev.end(); ++it) {
                    if (it->fd == fd) {
                        disposeNotifier(it->notifier);
                        ::close(it->fd);
                        s.evdev.erase(it);
                        break;
                    }
                }
            }
            return;
        }
        const size_t count = static_cast<size_t>(n) / sizeof(input_event);
        for (size_t i = 0; i < count; ++i) {
            if (CKeyMouseMonitor::IsEvdevPress(events[i].type, events[i].code, events[i].value)) {
                CKeyMouseMonitor* current = CKeyMouseMonitor::CurrentInstance();
                if (current != nullptr) {
                    emit current->signalKeyMousePress();
                }
                if (s.backend != CKeyMouseMonitor::Backend_Evdev) {
                    return; // stopped by a receiver
                }
            }
        }
    }
}

bool startEvdev(const QString& folder)
{
    HookState& s = state();
    const QStringList names = QDir(folder).entryList({ QStringLiteral("event*") }, QDir::System | QDir::Files);
    for (const QString& name : names) {
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        // Read only, never EVIOCGRAB: other programs keep every event.
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        EvdevDevice device;
        device.fd = fd;
        device.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(
            device.notifier.get(), &QSocketNotifier::activated, [fd] { dispatch([fd] { readEvdev(fd); }); });
        s.evdev.push_back(std::move(device));
    }
    if (s.evdev.empty()) {
        WriteTraceLog("CKeyMouseMonitor: no readable input device in %s", folder.toUtf8().constData());
        return false;
    }
    return true;
}

} // namespace

CKeyMouseMonitor::CKeyMouseMonitor(QObject* parent, QString evdevFolder)
    : QObject(parent)
    , m_evdevFolder(std::move(evdevFolder))
{
    state().current = this;
}

CKeyMouseMonitor::~CKeyMouseMonitor()
{
    StopMonitor();
    // Nothing may be reported on a destroyed monitor.
    if (state().current == this) {
        state().current = nullptr;
    }
}

void CKeyMouseMonitor::StartMonitor()
{
    HookState& s = state();
    if (s.backend != Backend_None) {
        return;
    }
    if (startX11()) {
        s.backend = Backend_X11;
    } else if (startEvdev(m_evdevFolder)) {
        s.backend = Backend_Evdev;
    }
}

void CKeyMouseMonitor::StopMonitor()
{
    HookState& s = state();
    dropX11();
    for (EvdevDevice& device : s.evdev) {
        disposeNotifier(device.notifier);
        ::close(device.fd);
    }
    s.evdev.clear();
    s.backend = Backend_None;
}

CKeyMouseMonitor::Backend CKeyMouseMonitor::CurrentBackend()
{
    return state().backend;
}

CKeyMouseMonitor* CKeyMouseMonitor::CurrentInstance()
{
    return state().current;
}

bool CKeyMouseMonitor::IsRawPress(int xiEventType, int detail)
{
    if (xiEventType == XI_RawKeyPress) {
        return true;
    }
    if (xiEventType == XI_RawButtonPress) {
        return (detail >= 1 && detail <= 3) || detail == 8 || detail == 9;
    }
    return false;
}

bool CKeyMouseMonitor::IsEvdevPress(int type, int code, int value)
{
    if (type != EV_KEY || (value != 1 && value != 2)) {
        return false;
    }
    // Keyboard keys, and the mouse's left, right, middle, side and extra buttons.
    return (code > KEY_RESERVED && code < BTN_MISC) || (code >= BTN_LEFT && code <= BTN_EXTRA)
        || (code >= KEY_OK && code < BTN_TRIGGER_HAPPY);
}
