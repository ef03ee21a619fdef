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
    int xiOpcode = 0;
    std::unique_ptr<QSocketNotifier> xNotifier;
    std::vector<EvdevDevice> evdev;
};

HookState& state()
{
    static auto* s = new HookState();
    return *s;
}

void drainX11()
{
    HookState& s = state();
    Display* display = s.display;
    while (display != nullptr && XPending(display) > 0) {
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
    QObject::connect(s.xNotifier.get(), &QSocketNotifier::activated, [] { drainX11(); });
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
                        it->notifier.reset();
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
        QObject::connect(device.notifier.get(), &QSocketNotifier::activated, [fd] { readEvdev(fd); });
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
    s.xNotifier.reset();
    if (s.display != nullptr) {
        XCloseDisplay(s.display);
        s.display = nullptr;
    }
    for (EvdevDevice& device : s.evdev) {
        device.notifier.reset();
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
