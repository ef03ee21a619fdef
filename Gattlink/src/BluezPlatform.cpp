// BlueZ over D-Bus (sd-bus). The watch thread owns one bus connection and
// follows org.bluez's object manager and property changes; availability and
// writes use a second connection guarded by its own mutex. Every method call
// has the platform's call time limit.
#include "BleCentral.h"
#include "BlePlatform.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace gattlink {
namespace {

constexpr const char* kBluez = "org.bluez";
constexpr const char* kObjectManager = "org.freedesktop.DBus.ObjectManager";
constexpr const char* kAdapterIface = "org.bluez.Adapter1";
constexpr const char* kDeviceIface = "org.bluez.Device1";
constexpr const char* kServiceIface = "org.bluez.GattService1";
constexpr const char* kCharIface = "org.bluez.GattCharacteristic1";

// One decoded D-Bus variant. type tells which field is filled: 's' for strings and object paths,
// 'b' and 'q' in i, 'a' for string lists, 'y' for bytes. It stays 0 for a type that readVariant()
// skips.
struct Value {
    char type = 0;
    std::string s;
    int64_t i = 0;
    std::vector<std::string> strings;
    Bytes bytes;
};
using Props = std::map<std::string, Value>;
using Interfaces = std::map<std::string, Props>;
using Objects = std::map<std::string, Interfaces>;

// sd-bus returns errors as negative errno values, while strerror() wants them positive; both signs
// are accepted.
std::string errnoText(int r)
{
    return std::string(strerror(r < 0 ? -r : r));
}

// Prefers the name and message the bus supplied, as "name: message", and falls back to the errno
// text when the call failed without them.
std::string errorText(const sd_bus_error* e, int r)
{
    if (e && sd_bus_error_is_set(e))
        return std::string(e->name ? e->name : "") + ": " + (e->message ? e->message : "");
    return errnoText(r);
}

// Reads one variant's content (the message is at the variant).
int readVariant(sd_bus_message* m, Value& v)
{
    const char* contents = nullptr;
    // Peeking gives the signature inside the variant, which is needed to enter it and to choose
    // the reader below.
    int r = sd_bus_message_peek_type(m, nullptr, &contents);
    if (r < 0)
        return r;
    r = sd_bus_message_enter_container(m, 'v', contents);
    if (r < 0)
        return r;
    std::string sig = contents ? contents : "";
    if (sig == "s" || sig == "o") {
        const char* s = nullptr;
        r = sd_bus_message_read_basic(m, sig[0], &s);
        v.type = 's';
        // The string belongs to the message, so it is copied before the message is released.
        v.s = s ? s : "";
    } else if (sig == "b") {
        int b = 0;
        r = sd_bus_message_read_basic(m, 'b', &b);
        v.type = 'b';
        v.i = b;
    } else if (sig == "q") {
        uint16_t q = 0;
        r = sd_bus_message_read_basic(m, 'q', &q);
        v.type = 'q';
        v.i = q;
    } else if (sig == "as") {
        char** strv = nullptr;
        r = sd_bus_message_read_strv(m, &strv);
        v.type = 'a';
        if (strv) {
            // Unlike the other readers, read_strv hands over allocated memory: the strings and the
            // array are freed here after copying.
            for (char** p = strv; *p; ++p) {
                v.strings.emplace_back(*p);
                free(*p);
            }
            free(static_cast<void*>(strv));
        }
    } else if (sig == "ay") {
        const void* ptr = nullptr;
        size_t size = 0;
        r = sd_bus_message_read_array(m, 'y', &ptr, &size);
        v.type = 'y';
        if (r >= 0 && ptr && size)
            v.bytes.assign(static_cast<const uint8_t*>(ptr), static_cast<const uint8_t*>(ptr) + size);
    } else {
        // Types not used here still have to be passed over, because a container with unread
        // content cannot be exited and the rest of the message would be lost.
        r = sd_bus_message_skip(m, contents);
    }
    if (r < 0)
        return r;
    return sd_bus_message_exit_container(m);
}

// a{sv}
int readProps(sd_bus_message* m, Props& props)
{
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    if (r < 0)
        return r;
    // Entering returns 1 for an entry, 0 at the end of the array and a negative value on error.
    // After an error the message is left inside its containers, so callers stop reading it.
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        r = sd_bus_message_read_basic(m, 's', &key);
        if (r < 0)
            return r;
        Value v;
        r = readVariant(m, v);
        if (r < 0)
            return r;
        props[key ? key : ""] = std::move(v);
        r = sd_bus_message_exit_container(m);
        if (r < 0)
            return r;
    }
    if (r < 0)
        return r;
    return sd_bus_message_exit_container(m);
}

// a{sa{sv}}
int readInterfaces(sd_bus_message* m, Interfaces& ifaces)
{
    int r = sd_bus_message_enter_container(m, 'a', "{sa{sv}}");
    if (r < 0)
        return r;
    // Same scheme as readProps(), one level up: an entry holds an interface name and its property
    // map, and the inner map has to be read to its end before the entry can be exited.
    while ((r = sd_bus_message_enter_container(m, 'e', "sa{sv}")) > 0) {
        const char* name = nullptr;
        r = sd_bus_message_read_basic(m, 's', &name);
        if (r < 0)
            return r;
        Props props;
        r = readProps(m, props);
        if (r < 0)
            return r;
        ifaces[name ? name : ""] = std::move(props);
        r = sd_bus_message_exit_container(m);
        if (r < 0)
            return r;
    }
    if (r < 0)
        return r;
    return sd_bus_message_exit_container(m);
}

// Reads BlueZ's whole object tree into maps keyed by path, interface and property. Returns 0 or a
// negative errno with error filled in; objects may then hold part of the tree, so callers discard
// it.
int getManagedObjects(sd_bus* bus, Objects& objects, std::string& error)
{
    sd_bus_error e = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call_method(bus, kBluez, "/", kObjectManager, "GetManagedObjects", &e, &reply, "");
    if (r < 0) {
        error = errorText(&e, r);
        sd_bus_error_free(&e);
        return r;
    }
    r = sd_bus_message_enter_container(reply, 'a', "{oa{sa{sv}}}");
    // The leading test keeps a failure to enter the outer array from being overwritten by the next
    // call. Errors inside the loop break out with r still negative, so the cleanup below runs on
    // those paths too.
    while (r >= 0 && (r = sd_bus_message_enter_container(reply, 'e', "oa{sa{sv}}")) > 0) {
        const char* path = nullptr;
        r = sd_bus_message_read_basic(reply, 'o', &path);
        if (r < 0)
            break;
        Interfaces ifaces;
        r = readInterfaces(reply, ifaces);
        if (r < 0)
            break;
        objects[path ? path : ""] = std::move(ifaces);
        r = sd_bus_message_exit_container(reply);
    }
    if (r < 0)
        error = "bad GetManagedObjects reply: " + errnoText(r);
    sd_bus_message_unref(reply);
    sd_bus_error_free(&e);
    return r < 0 ? r : 0;
}

// Returns false and leaves out alone when the property is absent or not a boolean, so the caller's
// starting value acts as the default.
bool propBool(const Props& props, const char* key, int& out)
{
    auto it = props.find(key);
    if (it == props.end() || it->second.type != 'b')
        return false;
    out = it->second.i ? 1 : 0;
    return true;
}

// A missing property and one of another type both give an empty string, since s is filled for
// strings and paths alone.
std::string propString(const Props& props, const char* key)
{
    auto it = props.find(key);
    return it == props.end() ? std::string() : it->second.s;
}

// Serves full property sets and updates alike. What props does not carry stays unset: no name
// leaves hasName false, and no connection state leaves connected at -1.
DeviceReport deviceReport(const std::string& path, const Props& props)
{
    DeviceReport report;
    report.id = path;
    auto name = props.find("Name");
    if (name == props.end())
        name = props.find("Alias");
    if (name != props.end() && name->second.type == 's') {
        report.hasName = true;
        report.name = name->second.s;
    }
    int connected = -1;
    if (propBool(props, "Connected", connected))
        report.connected = connected;
    // An update with just ServicesResolved true turns -1 into 1, which makes OnDeviceUpdated() try
    // a bind at the moment the GATT objects exist. An explicit Connected false in the same report
    // wins and stays 0.
    int resolved = 0;
    // Services resolved: the GATT objects are there now; worth a bind.
    if (propBool(props, "ServicesResolved", resolved) && resolved && report.connected != 0)
        report.connected = 1;
    return report;
}

int openBus(sd_bus** bus, int timeoutMs)
{
    int r = sd_bus_open_system(bus);
    if (r < 0)
        return r;
    // sd-bus counts in microseconds: 5000 ms becomes 5000000. The cast comes first so that the
    // product is computed in 64 bits.
    sd_bus_set_method_call_timeout(*bus, static_cast<uint64_t>(timeoutMs) * 1000u);
    return 0;
}

// Uses two bus connections because one sd-bus connection must not be used by two threads at once.
// Calls on the watch bus need no lock, as they run on the watch thread; the call bus is shared by
// other threads under m_callMutex.
class BluezPlatform final : public IBlePlatform {
public:
    explicit BluezPlatform(int callTimeoutMs)
        : m_timeoutMs(callTimeoutMs)
    {
        // The eventfd is the second descriptor the watch thread polls, so other threads can end
        // its wait. Non-blocking mode lets the drain loops read until nothing is left.
        m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    ~BluezPlatform() override
    {
        StopWatch();
        if (m_watchThread.joinable())
            m_watchThread.join();
        std::lock_guard<std::mutex> lock(m_callMutex);
        if (m_callBus)
            sd_bus_flush_close_unref(m_callBus);
        m_callBus = nullptr;
        // Closed last, since the watch thread polls this descriptor until it ends.
        if (m_wakeFd >= 0)
            close(m_wakeFd);
    }

    int Availability(std::string& error) override
    {
        // Held for the whole exchange, so a Write() on another thread waits until this reply has
        // arrived or timed out.
        std::lock_guard<std::mutex> lock(m_callMutex);
        sd_bus* bus = callBus(error);
        if (!bus)
            return -2;
        Objects objects;
        if (getManagedObjects(bus, objects, error) < 0) {
            // After a failure the connection is given up, and callBus() opens a new one for the
            // next call.
            dropCallBus();
            return -2;
        }
        // The default adapter: the first one by path (hci0 before hci1).
        for (const auto& [path, ifaces] : objects) {
            auto it = ifaces.find(kAdapterIface);
            if (it == ifaces.end())
                continue;
            // An adapter that does not report Powered counts as turned off, because propBool()
            // then leaves this 0.
            int powered = 0;
            propBool(it->second, "Powered", powered);
            return powered ? 1 : 0;
        }
        return -1;
    }

    bool StartWatch(IPlatformEvents* events, std::string&) override
    {
        if (m_watchThread.joinable() && !IsWatchThread())
            m_watchThread.join(); // asked to stop from its own thread earlier
        uint64_t drain = 0;
        // Takes away a wake-up left over from an earlier stop. The first read resets the counter
        // and the next one fails, which ends the loop.
        while (read(m_wakeFd, &drain, sizeof drain) > 0) { }
        // Both fields are set before the thread exists, since watchLoop() reads them from its
        // start. Failure to reach the bus is not returned here: the loop logs it and tries again.
        m_events = events;
        m_quit = false;
        // The bus is opened and read on the watch thread: the caller (often
        // the GUI thread) never waits for it.
        m_watchThread = std::thread([this] { watchLoop(); });
        return true;
    }

    void StopWatch() override
    {
        // Set before the write below, so that the thread, once woken, finds the request. If it is
        // inside a bus call it notices after that call returns, and the join lasts that long.
        m_quit = true;
        uint64_t one = 1;
        if (m_wakeFd >= 0 && write(m_wakeFd, &one, sizeof one) < 0) { }
        if (m_watchThread.joinable() && !IsWatchThread())
            m_watchThread.join();
    }

    // While no watch thread runs, m_watchThreadId holds the default id, which equals that of no
    // running thread.
    bool IsWatchThread() const override { return std::this_thread::get_id() == m_watchThreadId; }

    void Wake() override
    {
        uint64_t one = 1;
        if (m_wakeFd >= 0 && write(m_wakeFd, &one, sizeof one) < 0) { }
    }

    // False with an empty error means not connected, which attach() passes over silently; false
    // with a text means the query failed and is logged. Neither case leads to a timed retry.
    bool DeviceConnected(const std::string& id, std::string& error) override
    {
        // A retry timer run by idle() can get here while no watch connection is open.
        if (!m_watchBus)
            return false;
        sd_bus_error e = SD_BUS_ERROR_NULL;
        // sd-bus stores a D-Bus boolean in an int, so a bool would be too small here.
        int connected = 0;
        int r = sd_bus_get_property_trivial(
            m_watchBus, kBluez, id.c_str(), kDeviceIface, "Connected", &e, 'b', &connected);
        if (r < 0) {
            error = errorText(&e, r);
            sd_bus_error_free(&e);
            return false;
        }
        return connected != 0;
    }

    bool Bind(const std::string& id, const std::string& service, const std::string& notifyChar,
        const std::string& writeChar, GattBinding& out, bool& notWritable, std::string& error) override
    {
        // Read afresh for each bind, because the GATT objects appear when BlueZ has resolved the
        // services. Signals that arrive during this call stay queued on the connection and are
        // handled afterwards.
        Objects objects;
        if (getManagedObjects(m_watchBus, objects, error) < 0)
            return false;
        std::string servicePath;
        for (const auto& [path, ifaces] : objects) {
            auto it = ifaces.find(kServiceIface);
            // Two devices can offer the same service UUID, so the service has to belong to this
            // device as well.
            if (it != ifaces.end() && propString(it->second, "Device") == id
                && BleCentral::LowerAscii(propString(it->second, "UUID")) == service) {
                servicePath = path;
                break;
            }
        }
        if (servicePath.empty())
            return false; // not resolved (yet): retried
        // These point into objects, which therefore has to live until the flags and MTU have been
        // read.
        const Props* notifyProps = nullptr;
        const Props* writeProps = nullptr;
        std::string notifyPath, writePath;
        for (const auto& [path, ifaces] : objects) {
            auto it = ifaces.find(kCharIface);
            if (it == ifaces.end() || propString(it->second, "Service") != servicePath)
                continue;
            std::string uuid = BleCentral::LowerAscii(propString(it->second, "UUID"));
            // Two separate tests, not an either-or, let one characteristic serve for both roles.
            // With duplicate UUIDs the first by path is taken.
            if (uuid == notifyChar && notifyPath.empty()) {
                notifyPath = path;
                notifyProps = &it->second;
            }
            if (uuid == writeChar && writePath.empty()) {
                writePath = path;
                writeProps = &it->second;
            }
        }
        if (!notifyProps || !writeProps)
            return false;
        bool withoutResponse = false, withResponse = false;
        auto flags = writeProps->find("Flags");
        if (flags != writeProps->end()) {
            for (const auto& f : flags->second.strings) {
                withoutResponse |= f == "write-without-response";
                withResponse |= f == "write";
            }
        }
        // Told apart from a missing characteristic so that attach() can log the reason.
        if (!withoutResponse && !withResponse) {
            notWritable = true;
            return false;
        }
        int payload = 20; // the smallest ATT MTU (23) less the write header
        // A reported MTU of 247 gives 244 bytes for one write. Without a usable value the 20
        // stands, and SendData() refuses anything longer.
        auto mtu = writeProps->find("MTU");
        if (mtu != writeProps->end() && mtu->second.type == 'q' && mtu->second.i > 3)
            payload = static_cast<int>(mtu->second.i) - 3;

        sd_bus_error e = SD_BUS_ERROR_NULL;
        // Comes after the other checks, so a bind that fails on them does not leave notifications
        // switched on. Values arriving from now on wait in the queue until this thread processes
        // the bus again, when attach() has stored the handles.
        int r = sd_bus_call_method(m_watchBus, kBluez, notifyPath.c_str(), kCharIface, "StartNotify", &e, nullptr, "");
        if (r < 0) {
            // A session of ours that is still open counts as enabled.
            bool already = sd_bus_error_has_name(&e, "org.bluez.Error.InProgress")
                || sd_bus_error_has_name(&e, "org.bluez.Error.AlreadyNotifying");
            if (!already) {
                error = "StartNotify: " + errorText(&e, r);
                sd_bus_error_free(&e);
                return false;
            }
        }
        sd_bus_error_free(&e);
        out.deviceId = id;
        out.notifyHandle = notifyPath;
        out.writeHandle = writePath;
        // When the characteristic offers both kinds of write, the one without response is used.
        out.writeWithoutResponse = withoutResponse;
        out.payloadSize = payload;
        return true;
    }

    void Release(const GattBinding&) override
    {
        // BlueZ ends our notification session with the link or our bus
        // connection; nothing to wait for here.
    }

    bool Write(const GattBinding& binding, const uint8_t* data, size_t len, std::string& error) override
    {
        std::lock_guard<std::mutex> lock(m_callMutex);
        sd_bus* bus = callBus(error);
        if (!bus)
            return false;
        sd_bus_message* m = nullptr;
        sd_bus_message* reply = nullptr;
        sd_bus_error e = SD_BUS_ERROR_NULL;
        int r = sd_bus_message_new_method_call(bus, &m, kBluez, binding.writeHandle.c_str(), kCharIface, "WriteValue");
        // WriteValue takes the bytes and then an options map. The first step that fails skips the
        // ones after it, and r keeps its cause.
        if (r >= 0)
            r = sd_bus_message_append_array(m, 'y', data, len);
        // "command" is the write without response; "request" has the peripheral acknowledge the
        // write.
        if (r >= 0)
            r = sd_bus_message_append(m, "a{sv}", 1, "type", "s", binding.writeWithoutResponse ? "command" : "request");
        if (r >= 0)
            r = sd_bus_call(bus, m, static_cast<uint64_t>(m_timeoutMs) * 1000u, &e, &reply);
        if (r < 0) {
            error = errorText(&e, r);
            // An error with a D-Bus name leaves the connection in use. Without one the connection
            // is dropped, and the next call opens another.
            if (!sd_bus_error_is_set(&e))
                dropCallBus();
        }
        sd_bus_error_free(&e);
        sd_bus_message_unref(reply);
        sd_bus_message_unref(m);
        return r >= 0;
    }

private:
    // Opens the call connection on first use and after a drop. The caller has to hold m_callMutex
    // for as long as it uses the result; the same lock covers dropCallBus().
    sd_bus* callBus(std::string& error)
    {
        if (!m_callBus) {
            int r = openBus(&m_callBus, m_timeoutMs);
            if (r < 0) {
                m_callBus = nullptr;
                error = "cannot open the system bus: " + errnoText(r);
            }
        }
        return m_callBus;
    }
    void dropCallBus()
    {
        if (m_callBus)
            sd_bus_flush_close_unref(m_callBus);
        m_callBus = nullptr;
    }

    // Opens the watch connection, follows BlueZ's signals and reads what it
    // holds now; nullptr on failure.
    sd_bus* openWatch(Objects& objects, std::string& error)
    {
        sd_bus* bus = nullptr;
        int r = openBus(&bus, m_timeoutMs);
        if (r < 0) {
            error = "cannot open the system bus: " + errnoText(r);
            return nullptr;
        }
        const struct {
            const char* path;
            const char* iface;
            const char* member;
        } matches[] = {
            { "/", kObjectManager, "InterfacesAdded" },
            { "/", kObjectManager, "InterfacesRemoved" },
            { nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged" },
        };
        // The matches are in place before the objects are read, so a change in between is not
        // missed: its signal waits in the queue. A device may then be reported twice, which the
        // handlers accept.
        for (const auto& m : matches) {
            // With no slot requested, the match lives as long as the bus connection, and closing
            // the bus removes it.
            r = sd_bus_match_signal(bus, nullptr, kBluez, m.path, m.iface, m.member, &BluezPlatform::onSignal, this);
            if (r < 0) {
                error = std::string("cannot watch ") + m.member + ": " + errnoText(r);
                sd_bus_flush_close_unref(bus);
                return nullptr;
            }
        }
        if (getManagedObjects(bus, objects, error) < 0) {
            sd_bus_flush_close_unref(bus);
            return nullptr;
        }
        return bus;
    }

    // The wait until the next timer, at most `limit` ms (-1: none).
    int tickWait(int limit)
    {
        // Examples: a timer due in 300 ms and a limit of 1000 give 300; no timer gives the limit,
        // even -1; a limit of -1 gives the timer's time.
        const int tick = m_events->MsUntilTick();
        if (tick < 0)
            return limit;
        return limit < 0 ? tick : std::min(tick, limit);
    }

    // Clears a wake-up of the watch thread (the stop request is m_quit).
    void drainWake()
    {
        uint64_t drain = 0;
        while (read(m_wakeFd, &drain, sizeof drain) > 0) { }
    }

    // Waits up to ms for the stop request, running the timers meanwhile.
    void idle(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // A wake-up alone does not end the wait. It is drained, the timers are looked at again and
        // the remaining time is recomputed; the stop request or the end time ends the loop.
        while (!m_quit) {
            m_events->OnTick();
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                break;
            pollfd fd { m_wakeFd, POLLIN, 0 };
            if (poll(&fd, 1, tickWait(static_cast<int>(left))) > 0)
                drainWake();
        }
    }

    void watchLoop()
    {
        // Set before the first event goes out, since code called from the handlers asks
        // IsWatchThread().
        m_watchThreadId = std::this_thread::get_id();
        bool reported = false;
        while (!m_quit) {
            Objects objects;
            std::string error;
            sd_bus* bus = openWatch(objects, error);
            if (!bus) {
                // BlueZ or the bus is not there (yet): try again each second.
                if (!reported)
                    LogLine("Gattlink: startComm failed: " + error);
                // One line is logged per outage, not one per attempt; a successful connection
                // clears the flag.
                reported = true;
                idle(1000);
                continue;
            }
            reported = false;
            // Has to be set before devices are reported, because OnDeviceAdded() may attach at
            // once, and DeviceConnected() and Bind() use this bus.
            m_watchBus = bus;
            for (const auto& [path, ifaces] : objects) {
                auto it = ifaces.find(kDeviceIface);
                if (it != ifaces.end())
                    m_events->OnDeviceAdded(deviceReport(path, it->second));
            }
            while (!m_quit) {
                // Runs the signal handlers, and through them the events, on this thread. A
                // positive result means there may be more queued, so the loop goes on without
                // polling; waiting then could leave a received message unhandled.
                const int r = sd_bus_process(bus, nullptr);
                if (r < 0) {
                    // The connection broke (bus or BlueZ restarted): the link
                    // is gone; watch again on a new connection.
                    m_events->OnAdapterLost();
                    break;
                }
                if (r > 0)
                    continue;
                // BlueZ's signals (InterfacesAdded, InterfacesRemoved,
                // PropertiesChanged) wake the thread; it wakes by itself only
                // for a timer that is due.
                m_events->OnTick();
                uint64_t busWaitUs = 0;
                int limit = -1;
                // sd-bus gives an absolute time on the monotonic clock, or the largest value when
                // it has no deadline, in which case limit stays -1.
                if (sd_bus_get_timeout(bus, &busWaitUs) >= 0 && busWaitUs != UINT64_MAX) {
                    timespec now {};
                    clock_gettime(CLOCK_MONOTONIC, &now);
                    const uint64_t nowUs = static_cast<uint64_t>(now.tv_sec) * 1000000u + now.tv_nsec / 1000;
                    // Rounded up so that the wait does not end early: 1500 microseconds left
                    // become 2 ms. The cap of 60000 keeps the value within an int.
                    limit = busWaitUs <= nowUs
                        ? 0
                        : static_cast<int>(std::min<uint64_t>((busWaitUs - nowUs + 999) / 1000, 60000));
                }
                pollfd fds[2] = { { sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0 },
                    { m_wakeFd, POLLIN, 0 } };
                // Bus activity needs no test of its own, as the next round calls sd_bus_process()
                // anyway.
                if (poll(fds, 2, tickWait(limit)) > 0 && (fds[1].revents & POLLIN))
                    drainWake();
            }
            // Cleared before the bus is closed, so that a timer run by idle() below does not use a
            // closed connection.
            m_watchBus = nullptr;
            sd_bus_flush_close_unref(bus);
            if (!m_quit)
                idle(1000);
        }
        m_watchThreadId = std::thread::id();
    }

    static int onSignal(sd_bus_message* m, void* userdata, sd_bus_error*)
    {
        static_cast<BluezPlatform*>(userdata)->handleSignal(m);
        // Zero lets sd-bus go on to other handlers; a message that cannot be parsed is dropped
        // without ending the watch.
        return 0;
    }

    void handleSignal(sd_bus_message* m)
    {
        const char* member = sd_bus_message_get_member(m);
        if (!member)
            return;
        std::string name = member;
        if (name == "InterfacesAdded") {
            const char* path = nullptr;
            Interfaces ifaces;
            if (sd_bus_message_read_basic(m, 'o', &path) < 0 || readInterfaces(m, ifaces) < 0 || !path)
                return;
            // BlueZ announces services and characteristics by this signal too. They are passed
            // over here; a bind follows from the device's own update or the retry timer.
            auto it = ifaces.find(kDeviceIface);
            if (it != ifaces.end())
                m_events->OnDeviceAdded(deviceReport(path, it->second));
        } else if (name == "InterfacesRemoved") {
            const char* path = nullptr;
            char** strv = nullptr;
            if (sd_bus_message_read_basic(m, 'o', &path) < 0 || sd_bus_message_read_strv(m, &strv) < 0 || !path)
                return;
            bool device = false, adapter = false;
            // Runs to the end of the list even after a match, because each string has to be freed.
            // path stays valid meanwhile, as it points into the message.
            for (char** p = strv; p && *p; ++p) {
                device |= strcmp(*p, kDeviceIface) == 0;
                adapter |= strcmp(*p, kAdapterIface) == 0;
                free(*p);
            }
            free(static_cast<void*>(strv));
            if (device)
                m_events->OnDeviceRemoved(path);
            if (adapter)
                m_events->OnAdapterLost();
        } else if (name == "PropertiesChanged") {
            // Here the changed object is the sender's path, not an argument. It is the id of a
            // device, or the handle of a characteristic.
            const char* path = sd_bus_message_get_path(m);
            const char* iface = nullptr;
            Props props;
            if (!path || sd_bus_message_read_basic(m, 's', &iface) < 0 || !iface || readProps(m, props) < 0)
                return;
            std::string in = iface;
            if (in == kDeviceIface) {
                m_events->OnDeviceUpdated(deviceReport(path, props));
            } else if (in == kAdapterIface) {
                // Starts at 1 so that an update about some other adapter property is not taken for
                // a power-off.
                int powered = 1;
                if (propBool(props, "Powered", powered) && !powered)
                    m_events->OnAdapterLost();
            } else if (in == kCharIface) {
                // A notification arrives as a change of Value. Other characteristics can report
                // one as well; OnValue() drops those whose path is not the bound notify handle.
                auto it = props.find("Value");
                if (it != props.end() && it->second.type == 'y')
                    m_events->OnValue(path, it->second.bytes);
            }
        }
    }

    const int m_timeoutMs;
    int m_wakeFd = -1;
    // Atomic because StopWatch() sets it from another thread while the watch loops test it without
    // a lock.
    std::atomic<bool> m_quit { false };
    // Not owned. It is set by StartWatch() and has to outlive the watch thread, which calls it
    // until it ends.
    IPlatformEvents* m_events = nullptr;
    std::thread m_watchThread;
    // Atomic because the watch thread writes it while other threads compare against it in
    // IsWatchThread().
    std::atomic<std::thread::id> m_watchThreadId {};
    sd_bus* m_watchBus = nullptr; // used on the watch thread only
    std::mutex m_callMutex;
    sd_bus* m_callBus = nullptr;
};

} // namespace

// Opens no bus connection yet: the call bus comes with the first Availability() or Write(), the
// watch bus with the thread that StartWatch() starts.
std::unique_ptr<IBlePlatform> MakeBluezPlatform(int callTimeoutMs)
{
    return std::make_unique<BluezPlatform>(callTimeoutMs);
}

} // namespace gattlink
