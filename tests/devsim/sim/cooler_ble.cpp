// Simulated QLC31 cooler on Bluetooth LE ("--cooler-ble", control name
// "cooler-ble"): the cooler model of cooler_model.h behind a GATT service
// 0000AE30-... with the notify characteristic AE04 and the write
// characteristic AE10 (write and write without response).
//
// The link is the socket "cooler-ble.sock" in the simulator folder, speaking
// Gattlink/src/SimBleWire.h; "ble-radio" there is the host's simulated adapter.
// One central at a time; a second one is closed at once. Writes are handled at
// the link's connection events (knob interval) and the replies go out as
// notifications in the same event.
//
// Control requests ("cooler-ble <knob> ..."), each answered "ok ..." or "error ...":
//   link up|down        the system-level connection (default up)
//   radio on|off|64only|none   the host's simulated adapter (default on)
//   name TEXT           the advertised name (default "KV QLC31 Cooler Pro")
//   mtu N               ATT MTU (23..517, default 247)
//   interval MS         connection interval (0: at once, the default)
//   heartbeat MS        heartbeat period (0: none; default 1000)
//   writeprops N        property bits of the write characteristic (default 12)
//   noservice on|off    offer no cooler service
//   unplug | plug       remove / recreate the device socket
//   firmware TEXT       firmware version reported by 0x01
//   last N              hex of the last N packets written (oldest first)
//   get FIELD           writes, notifications, link, notifying, clients,
//                       refused (writes beyond the MTU), image, upload
#include "DevsimDevice.h"
#include "DevsimTasks.h"
#include "cooler_model.h"

#include "../../../Gattlink/src/SimBleWire.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = CoolerModel::Bytes;

// Kept in lower case because incoming UUID text is passed through lower() before it is compared; a
// capital letter in any of these three would make the comparison fail for good.
const std::string kService = "0000ae30-0000-1000-8000-00805f9b34fb";
const std::string kNotify = "0000ae04-0000-1000-8000-00805f9b34fb";
const std::string kWrite = "0000ae10-0000-1000-8000-00805f9b34fb";

// Folds A to Z only, independent of the locale. Other bytes pass unchanged, so a malformed UUID
// merely fails to match.
std::string lower(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// Two digits per byte, high nibble first: the bytes A5 04 become "A504", and an empty packet gives
// an empty string.
std::string hexText(const Bytes& b)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (uint8_t v : b) {
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

// Two threads meet here: the caller's, which runs Start, Stop and Control, and m_thread, which
// runs loop(). While loop() runs it alone touches the sockets, the model and the knobs, so those
// fields carry no lock; the caller reaches them only by handing a task to m_tasks or by setting
// the atomic m_stop. New code called from outside has to go the same way.
class CoolerBleDevice final : public DevsimDevice {
public:
    explicit CoolerBleDevice(const std::string& dir)
        : m_dir(dir)
        , m_path(dir + "/" + SimBleWire::kSocketName)
    {
    }
    ~CoolerBleDevice() override { Stop(); }

    bool Start(std::string& error) override
    {
        // The order matters: the listening socket comes last, so the radio state file is already
        // written when the device socket appears. The chain stops at the first step that fails.
        if (!m_tasks.Open() || !writeRadio("on") || !plug()) {
            error = "cannot create " + m_path;
            return false;
        }
        // Started after everything above, so the setup can touch the fields directly without a
        // handover.
        m_thread = std::thread([this] { loop(); });
        return true;
    }

    void Stop() override
    {
        // Not joinable means the loop was never started or has already been stopped; the
        // destructor ends here after an explicit Stop().
        if (!m_thread.joinable()) {
            return;
        }
        // The flag is set before the wake-up, so the loop sees it as soon as ppoll returns.
        // Without the wake-up the join could wait for the rest of the current sleep.
        m_stop = true;
        m_tasks.Wake();
        m_thread.join();
        // After the join no other thread uses the descriptors, so they can be closed from here.
        // The eventfd goes last because the loop polls it for as long as it lives.
        unplug();
        unlink((m_dir + "/" + SimBleWire::kRadioName).c_str());
        m_tasks.Close();
    }

    // Blocks until loop() has run the task through RunPending, so the device must be started, and
    // the knob is already applied when the reply comes back.
    std::string Control(const std::vector<std::string>& args) override
    {
        // Checked here so that control() can read args[0] without a test.
        if (args.empty()) {
            return "error no knob";
        }
        return m_tasks.Call([this, args] { return control(args); });
    }

private:
    struct PendingWrite {
        bool withResponse;
        Bytes data;
    };

    // The radio state is the content of a small file. "none" is expressed by the file's absence,
    // and deleting a file that is already gone counts as success.
    bool writeRadio(const std::string& state)
    {
        const std::string path = m_dir + "/" + SimBleWire::kRadioName;
        if (state == "none") {
            unlink(path.c_str());
            return true;
        }
        // Written beside the target and then renamed over it, so a reader finds either the old
        // state or the new one, not a half-written file. The inner block closes, and so flushes,
        // the stream before the rename.
        const std::string tmp = path + ".tmp";
        {
            std::ofstream f(tmp, std::ios::trunc);
            if (!(f << state << "\n")) {
                return false;
            }
        }
        return std::rename(tmp.c_str(), path.c_str()) == 0;
    }

    // Calling it while already plugged in keeps the existing socket and reports success.
    bool plug()
    {
        if (m_listen >= 0) {
            return true;
        }
        // Non-blocking so that accept4 cannot stall the device thread when a waiting connection
        // vanishes between ppoll and the accept.
        m_listen = DevsimListenUnix(m_path, SOCK_NONBLOCK);
        return m_listen >= 0;
    }

    // Resets what belongs to one connection: half-received bytes, queued writes, the subscription
    // and a running readback. Knobs, counters and the cooler's settings survive, so the next
    // central meets the same cooler. Also works with no client connected, as unplug() relies on.
    void dropClient()
    {
        if (m_client >= 0) {
            close(m_client);
        }
        m_client = -1;
        m_rx.clear();
        m_writes.clear();
        m_notifying = false;
        m_model.AbortReadback();
    }

    // Setting m_listen back to -1 is what lets plug() create the socket again and makes ppoll skip
    // the listener meanwhile. The socket file is removed only if this device was listening on it.
    void unplug()
    {
        dropClient();
        if (m_listen >= 0) {
            close(m_listen);
            m_listen = -1;
            unlink(m_path.c_str());
        }
    }

    void acceptClient()
    {
        // The accepted socket does not inherit SOCK_NONBLOCK on Linux, so sends to the client
        // block until there is room instead of failing on a full buffer.
        const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        // The extra connection is accepted before it is closed; left in the queue, it would keep
        // the listener readable and every ppoll would return at once.
        if (m_client >= 0) {
            close(fd); // one central at a time
            return;
        }
        m_client = fd;
        ++m_clients;
        // One byte of link state, then the name up to the end of the frame. It is sent on
        // connection even when the link is down, so the host learns the state first.
        Bytes advert { static_cast<uint8_t>(m_linkUp ? 1 : 0) };
        advert.insert(advert.end(), m_name.begin(), m_name.end());
        sendFrame(SimBleWire::Advert, advert);
        // The period counts from the connection; a deadline left over from an earlier client would
        // make the first heartbeat due at once.
        m_nextHeartbeat = Clock::now() + std::chrono::milliseconds(m_heartbeatMs);
    }

    // Repeats send() until the whole frame is out, since one call may take only part of it.
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
    // process. A failure drops the client, which also empties m_writes and m_rx, so callers have
    // to check m_client again before going on. Without a client it does nothing.
    void sendFrame(uint8_t type, const Bytes& payload)
    {
        const Bytes bytes = SimBleWire::Encode(type, payload);
        size_t done = 0;
        while (m_client >= 0 && done < bytes.size()) {
            const ssize_t n = send(m_client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                dropClient();
                return;
            }
            done += static_cast<size_t>(n);
        }
    }

    // Without a subscription or with the link down the value is lost, neither queued nor counted.
    void notify(const Bytes& value)
    {
        if (!m_notifying || !m_linkUp) {
            return;
        }
        Bytes payload = SimBleWire::UuidBytes(kNotify);
        payload.insert(payload.end(), value.begin(), value.end());
        sendFrame(SimBleWire::Value, payload);
        ++m_notifications;
    }

    // Discovery and subscription are answered as soon as they are read, while an accepted write
    // only joins m_writes and waits for connectionEvent(). Unknown frame types are ignored.
    void onFrame(const SimBleWire::Frame& f)
    {
        // Gives an empty string when the payload is too short for a whole UUID at that offset; it
        // matches no characteristic, so the request is refused without reading past the end.
        const auto uuidOf = [&](size_t at) {
            if (f.payload.size() < at + SimBleWire::kUuidLength) {
                return std::string();
            }
            return lower(std::string(f.payload.begin() + static_cast<std::ptrdiff_t>(at),
                f.payload.begin() + static_cast<std::ptrdiff_t>(at + SimBleWire::kUuidLength)));
        };
        switch (f.type) {
        case SimBleWire::Discover: {
            const std::string uuid = lower(std::string(f.payload.begin(), f.payload.end()));
            Bytes reply;
            if (!m_linkUp || m_noService || uuid != kService) {
                reply = { 1, 0, 0, 0 };
            } else {
                // Status 0, the MTU low byte first, then the number of characteristics: MTU 247
                // gives 0, F7, 00, 2. Each characteristic follows as its property byte and its
                // UUID.
                reply = { 0, static_cast<uint8_t>(m_mtu & 0xFF), static_cast<uint8_t>(m_mtu >> 8), 2 };
                const std::pair<uint8_t, std::string> chars[]
                    = { { SimBleWire::kPropNotify, kNotify }, { m_writeProps, kWrite } };
                for (const auto& c : chars) {
                    reply.push_back(c.first);
                    const Bytes u = SimBleWire::UuidBytes(c.second);
                    reply.insert(reply.end(), u.begin(), u.end());
                }
            }
            sendFrame(SimBleWire::DiscoverReply, reply);
            break;
        }
        case SimBleWire::EnableNotify: {
            const bool ok = m_linkUp && !m_noService && uuidOf(0) == kNotify;
            // A refused request leaves an existing subscription in place.
            m_notifying = m_notifying || ok;
            sendFrame(SimBleWire::NotifyReply, { static_cast<uint8_t>(ok ? 0 : 1) });
            break;
        }
        case SimBleWire::Write: {
            // Too short for the flag byte and the UUID: dropped without a reply and without
            // counting as refused. The reads below depend on this check.
            if (f.payload.size() < 1 + SimBleWire::kUuidLength) {
                return;
            }
            const bool withResponse = f.payload[0] != 0;
            Bytes data(f.payload.begin() + 1 + SimBleWire::kUuidLength, f.payload.end());
            const bool writable
                = (m_writeProps & (withResponse ? SimBleWire::kPropWrite : SimBleWire::kPropWriteWithoutResponse)) != 0;
            // An ATT write spends 3 bytes of the MTU on its header, so the default 247 admits 244
            // bytes of data and 245 are refused. The refusal is counted in both cases, but only a
            // write with response can be told about it.
            if (!m_linkUp || m_noService || uuidOf(1) != kWrite || !writable
                || data.size() > static_cast<size_t>(m_mtu - 3)) {
                ++m_refused;
                if (withResponse) {
                    sendFrame(SimBleWire::WriteReply, { 1 });
                }
                return;
            }
            // The success reply is left to connectionEvent(), so the host sees the acknowledgement
            // at the event and not on arrival.
            m_writes.push_back({ withResponse, std::move(data) });
            break;
        }
        default:
            break;
        }
    }

    // Connection event: every write that reached the cooler is handled, the
    // replies go out as notifications.
    void connectionEvent()
    {
        // m_client is tested on each round because a failed send inside the loop drops the client
        // and clears the queue. That is also why the write is moved out of the queue before
        // anything is sent.
        while (!m_writes.empty() && m_client >= 0) {
            PendingWrite w = std::move(m_writes.front());
            m_writes.pop_front();
            // Logged before the model sees it, so packets the model rejects show up in "last" too.
            // The cap means that "last 100" returns 64 packets at most.
            m_log.push_back(w.data);
            if (m_log.size() > 64) {
                m_log.pop_front();
            }
            ++m_written;
            // Confirms delivery only and goes out ahead of the notifications; the cooler's own
            // verdict on the command travels in those.
            if (w.withResponse) {
                sendFrame(SimBleWire::WriteReply, { 0 });
            }
            std::vector<Bytes> replies;
            m_model.Handle(w.data, replies);
            m_model.bootRequested = false; // the upgrade mode is reached over USB only
            for (const auto& r : replies) {
                notify(r);
            }
        }
        // At most one readback frame per event, and none until the host has acknowledged the
        // previous one, so the host sets the pace.
        if (m_model.ReadbackActive() && !m_model.ReadbackAwaitingAck()) {
            notify(m_model.NextReadbackFrame());
        }
    }

    // Events lie on a fixed grid that starts at m_epoch. The division rounds down and the +1 makes
    // the result strictly later than now: with a 30 ms interval and 70 ms elapsed, 70 / 30 is 2,
    // so the event falls at 90 ms; at exactly 60 ms it is 90 as well. Interval 0 means due
    // immediately.
    Clock::time_point nextEvent(Clock::time_point now) const
    {
        if (m_intervalMs <= 0) {
            return now;
        }
        const auto step = std::chrono::milliseconds(m_intervalMs);
        const auto since = now - m_epoch;
        return m_epoch + (since / step + 1) * step;
    }

    void readClient()
    {
        uint8_t buf[8192];
        const ssize_t n = recv(m_client, buf, sizeof buf, 0);
        // Zero is the peer closing the connection, a negative value an error; both end the
        // session.
        if (n <= 0) {
            dropClient();
            return;
        }
        m_rx.insert(m_rx.end(), buf, buf + n);
        SimBleWire::Frame f;
        int r;
        // One read may hold several frames or only part of one; the unfinished rest stays in m_rx
        // for the next read. onFrame() can drop the client, so m_client is checked before each
        // decode, and again before r is judged. A negative r ends the connection.
        while (m_client >= 0 && (r = SimBleWire::Decode(m_rx, f)) > 0) {
            onFrame(f);
        }
        if (m_client >= 0 && r < 0) {
            dropClient();
        }
    }

    // Sleeps until the nearest deadline or activity on a descriptor, then works in a fixed order:
    // control tasks, a new client, incoming frames, the connection event, the heartbeat. A knob
    // changed by a task therefore already applies to frames read in the same round.
    void loop()
    {
        m_epoch = Clock::now();
        auto eventAt = nextEvent(Clock::now());
        while (!m_stop) {
            const auto now = Clock::now();
            auto next = now + std::chrono::milliseconds(200);
            if (m_client >= 0 && m_heartbeatMs > 0) {
                next = std::min(next, m_nextHeartbeat);
            }
            // The event deadline shortens the sleep only when something is waiting for it. With
            // interval 0 eventAt is already past, and counting it while idle would turn the loop
            // into a busy spin.
            const bool work = !m_writes.empty() || (m_model.ReadbackActive() && !m_model.ReadbackAwaitingAck());
            if (work) {
                next = std::min(next, eventAt);
            }
            // A deadline already passed gives a zero wait instead of a negative timeout. ppoll
            // takes nanoseconds, so short intervals are not rounded to whole milliseconds.
            const long long waitNs
                = std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(next - now).count());
            const timespec timeout { static_cast<time_t>(waitNs / 1000000000), static_cast<long>(waitNs % 1000000000) };
            // ppoll skips negative descriptors and leaves their revents at 0, so an unplugged
            // device or a missing client needs no special case.
            pollfd fds[3] = { { m_tasks.Fd(), POLLIN, 0 }, { m_listen, POLLIN, 0 }, { m_client, POLLIN, 0 } };
            ppoll(fds, 3, &timeout, nullptr);
            if (fds[0].revents & POLLIN) {
                m_tasks.RunPending();
            }
            // A task that has just run may have unplugged the device; comparing descriptors keeps
            // results polled for the old socket from being applied to another one. The client
            // check below does the same.
            if (m_listen >= 0 && fds[1].fd == m_listen && (fds[1].revents & POLLIN)) {
                acceptClient();
            }
            // After an idle sleep eventAt may lie in the past, and the first new write would be
            // handled at once, so it is moved to the next grid point. If writes were already
            // waiting it is left alone, since moving it could skip an event that is due.
            const bool hadWork = !m_writes.empty();
            if (m_client >= 0 && fds[2].fd == m_client && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
                readClient();
            }
            if (!hadWork && !m_writes.empty()) {
                eventAt = nextEvent(Clock::now()); // the write waits for the next event
            }
            if (m_client >= 0 && Clock::now() >= eventAt) {
                connectionEvent();
                eventAt = nextEvent(Clock::now());
            }
            if (m_client >= 0 && m_heartbeatMs > 0 && Clock::now() >= m_nextHeartbeat) {
                notify(m_model.HeartBeat());
                // Counted from now and not from the missed deadline, so a late round does not
                // cause a burst of heartbeats.
                m_nextHeartbeat = Clock::now() + std::chrono::milliseconds(m_heartbeatMs);
            }
        }
    }

    // The whole text has to be a number: "12x" uses 2 of 3 characters and fails. Empty,
    // non-numeric or too large text makes stoi throw. On failure value may already have changed,
    // so it counts only when the result is true.
    static bool number(const std::string& s, int& value)
    {
        try {
            size_t used = 0;
            value = std::stoi(s, &used);
            return used == s.size();
        } catch (...) {
            return false;
        }
    }

    static bool onOff(const std::string& s, bool& value)
    {
        if (s == "on") {
            value = true;
        } else if (s == "off") {
            value = false;
        } else {
            return false;
        }
        return true;
    }

    // Runs on the device thread. Each branch tests knob, argument count and range together, so a
    // known knob with a bad argument, such as "mtu 22", falls through to "error unknown knob".
    std::string control(const std::vector<std::string>& args)
    {
        const std::string& knob = args[0];
        if (knob == "link" && args.size() == 2 && (args[1] == "up" || args[1] == "down")) {
            const bool up = args[1] == "up";
            // Repeating the current state sends no second Connection frame. Going down leaves the
            // client's socket open: only the subscription and the waiting writes are lost, and new
            // requests are refused until the link is up.
            if (up != m_linkUp) {
                m_linkUp = up;
                if (!up) {
                    m_notifying = false; // the central enables them again on the next link
                    m_writes.clear();
                }
                sendFrame(SimBleWire::Connection, { static_cast<uint8_t>(up ? 1 : 0) });
            }
            return "ok";
        }
        if (knob == "radio" && args.size() == 2
            && (args[1] == "on" || args[1] == "off" || args[1] == "64only" || args[1] == "none")) {
            return writeRadio(args[1]) ? "ok" : "error cannot write the radio state";
        }
        if (knob == "name" && args.size() >= 2) {
            std::string name;
            // The request arrives split into words, which are joined again with single spaces. A
            // connected client is not told; the new name goes out with the next Advert.
            for (size_t i = 1; i < args.size(); ++i) {
                name += (i > 1 ? " " : "") + args[i];
            }
            m_name = name;
            return "ok";
        }
        int n = 0;
        // The range keeps m_mtu - 3 positive and the value within the two bytes of the discovery
        // reply.
        if (knob == "mtu" && args.size() == 2 && number(args[1], n) && n >= 23 && n <= 517) {
            m_mtu = n;
            return "ok";
        }
        if ((knob == "interval" || knob == "heartbeat") && args.size() == 2 && number(args[1], n) && n >= 0) {
            (knob == "interval" ? m_intervalMs : m_heartbeatMs) = n;
            // The heartbeat restarts with the current period, so a change from 60000 to 100 takes
            // effect within 100 ms instead of after the old deadline.
            m_nextHeartbeat = Clock::now() + std::chrono::milliseconds(m_heartbeatMs);
            return "ok";
        }
        if (knob == "writeprops" && args.size() == 2 && number(args[1], n) && n >= 0 && n <= 255) {
            m_writeProps = static_cast<uint8_t>(n);
            return "ok";
        }
        bool v = false;
        if (knob == "noservice" && args.size() == 2 && onOff(args[1], v)) {
            m_noService = v;
            return "ok";
        }
        if (knob == "unplug") {
            unplug();
            return "ok";
        }
        if (knob == "plug") {
            return plug() ? "ok" : "error cannot create the socket";
        }
        if (knob == "firmware" && args.size() == 2) {
            m_model.firmware = args[1];
            return "ok";
        }
        if (knob == "last" && args.size() == 2 && number(args[1], n) && n > 0) {
            std::string s = "ok";
            // With 10 packets logged and n = 3, from is 7 and packets 7, 8 and 9 are listed; a
            // larger n than the log holds starts at 0.
            const size_t from = m_log.size() > static_cast<size_t>(n) ? m_log.size() - static_cast<size_t>(n) : 0;
            for (size_t i = from; i < m_log.size(); ++i) {
                s += " " + hexText(m_log[i]);
            }
            return s;
        }
        // The counters run from the device's creation; neither a dropped client nor an unplug
        // resets them.
        if (knob == "get" && args.size() == 2) {
            std::ostringstream s;
            s << "ok ";
            const std::string& field = args[1];
            if (field == "writes") {
                s << m_written;
            } else if (field == "notifications") {
                s << m_notifications;
            } else if (field == "link") {
                s << (m_linkUp ? "up" : "down");
            } else if (field == "notifying") {
                s << (m_notifying ? 1 : 0);
            } else if (field == "clients") {
                s << m_clients;
            } else if (field == "refused") {
                s << m_refused;
            } else if (field == "image") {
                s << "id=" << m_model.imageId << " size=" << m_model.imageSize << " crc=" << m_model.imageCrc
                  << " check=" << static_cast<int>(m_model.ImageCheck());
            } else if (field == "upload") {
                s << "frames=" << m_model.uploadFrames << " bytes=" << m_model.lastUploadRaw.size();
            } else {
                return "error unknown field";
            }
            return s.str();
        }
        return "error unknown knob";
    }

    const std::string m_dir;
    const std::string m_path;
    std::thread m_thread;
    // Atomic because Stop() sets it on another thread while loop() reads it.
    std::atomic<bool> m_stop { false };
    int m_listen = -1;
    int m_client = -1;
    Bytes m_rx;
    DevsimTasks m_tasks;

    CoolerModel m_model;
    std::string m_name = "KV QLC31 Cooler Pro";
    bool m_linkUp = true;
    bool m_notifying = false;
    bool m_noService = false;
    int m_mtu = 247;
    int m_intervalMs = 0;
    int m_heartbeatMs = 1000;
    uint8_t m_writeProps = SimBleWire::kPropWrite | SimBleWire::kPropWriteWithoutResponse;
    std::deque<PendingWrite> m_writes;
    std::deque<Bytes> m_log;
    Clock::time_point m_epoch;
    Clock::time_point m_nextHeartbeat;
    int m_written = 0;
    int m_notifications = 0;
    int m_clients = 0;
    int m_refused = 0;
};

// The factory only builds the object; no file or socket exists before Start().
DevsimRegistrar reg("cooler-ble", [](const std::string& dir) { return std::make_unique<CoolerBleDevice>(dir); });

} // namespace
