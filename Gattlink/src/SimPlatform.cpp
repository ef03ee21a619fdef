// The simulated platform: the device simulator's BLE socket stands for the
// system's Bluetooth stack (see SimBleWire.h). The device is present while its
// socket accepts us; the watch thread reads its frames. Changes of the folder
// (the radio file, the device's socket) wake the watch thread through inotify,
// as BlueZ's signals wake the real platform's.
#include "BleCentral.h"
#include "BlePlatform.h"
#include "SimBleWire.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace gattlink {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kDeviceId = "devsim:cooler-ble";

// Runs one watch thread that owns the link: it connects, collects bytes in m_rx, turns frames into
// m_events calls and runs OnTick between waits. Bind belongs on that thread too, since request
// reads the socket itself. Write is for other threads: it sends under m_mutex and, when a response
// is wanted, sleeps on m_cv until handleFrame records the reply. StopWatch wakes the thread
// through m_wakeFd and joins it.
class SimPlatform final : public IBlePlatform {
public:
    SimPlatform(std::string dir, bool flavour64, int timeoutMs)
        : m_dir(std::move(dir))
        , m_flavour64(flavour64)
        , m_timeoutMs(timeoutMs)
    {
        // Both descriptors must be non-blocking: the drain loops read until a read fails, and
        // would hang on a blocking one.
        m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        m_notifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    }
    ~SimPlatform() override
    {
        // The thread uses both descriptors and the members, so it has to end before they are
        // closed.
        StopWatch();
        if (m_watchThread.joinable())
            m_watchThread.join();
        if (m_wakeFd >= 0)
            close(m_wakeFd);
        if (m_notifyFd >= 0)
            close(m_notifyFd);
    }

    // Returns -1 without a radio file, 1 when the radio is on for this build and 0 otherwise.
    // "64only" gives 1 with m_flavour64 and 0 without it; an empty file also gives 0.
    int Availability(std::string&) override
    {
        std::ifstream in(m_dir + "/" + SimBleWire::kRadioName);
        if (!in)
            return -1;
        std::string state;
        in >> state;
        if (state == "on" || (state == "64only" && m_flavour64))
            return 1;
        return 0;
    }

    bool StartWatch(IPlatformEvents* events, std::string& error) override
    {
        // A thread that has finished is still joinable, and assigning a new one over it would end
        // the process.
        if (m_watchThread.joinable() && !IsWatchThread())
            m_watchThread.join();
        if (m_wakeFd < 0) {
            error = "no event descriptor";
            return false;
        }
        uint64_t drain = 0;
        // Clears a wake-up left by an earlier StopWatch or Wake, so the new loop does not start
        // with a stale one.
        while (read(m_wakeFd, &drain, sizeof drain) > 0) { }
        // Both must be set before the thread starts: watchLoop calls m_events without a null check
        // and returns at once while m_quit is true.
        m_events = events;
        m_quit = false;
        m_watchThread = std::thread([this] { watchLoop(); });
        return true;
    }

    // Sets the flag before the wake-up, so the woken thread sees it. Called on the watch thread
    // itself, it only asks for the stop, as a thread cannot join itself; the join is then left to
    // StartWatch or the destructor.
    void StopWatch() override
    {
        m_quit = true;
        uint64_t one = 1;
        if (m_wakeFd >= 0 && write(m_wakeFd, &one, sizeof one) < 0) { }
        if (m_watchThread.joinable() && !IsWatchThread())
            m_watchThread.join();
    }

    // The id is stored by watchLoop itself and reset when it ends. A default id matches no running
    // thread, so this is false for every caller while no loop runs.
    bool IsWatchThread() const override { return std::this_thread::get_id() == m_watchThreadId; }

    void Wake() override
    {
        uint64_t one = 1;
        // The eventfd adds up writes, so several wake-ups before the next drain count as one. A
        // failed write is ignored: a full counter is readable anyway.
        if (m_wakeFd >= 0 && write(m_wakeFd, &one, sizeof one) < 0) { }
    }

    // False has two meanings: with error set there is no link to that device, with error untouched
    // the device is there but reports itself as not connected.
    bool DeviceConnected(const std::string& id, std::string& error) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (id != kDeviceId || m_fd < 0) {
            error = "device gone";
            return false;
        }
        return m_connected;
    }

    // Finds both characteristics of the service, then enables notifications. A false return
    // without an error means the service or a characteristic was not found, or, with notWritable
    // set, that the write characteristic accepts no writes. The UUIDs passed in must be lower
    // case, since only the device's are lowered before comparing.
    bool Bind(const std::string& id, const std::string& service, const std::string& notifyChar,
        const std::string& writeChar, GattBinding& out, bool& notWritable, std::string& error) override
    {
        SimBleWire::Frame reply;
        if (!request(SimBleWire::Discover, SimBleWire::UuidBytes(service), SimBleWire::DiscoverReply, reply, error))
            return false;
        const auto& p = reply.payload;
        if (p.size() < 4 || p[0] != 0)
            return false;
        const int mtu = p[1] | (p[2] << 8);
        const size_t count = p[3];
        int notifyProps = -1, writeProps = -1;
        size_t off = 4;
        // Each entry takes 37 bytes, and the length check guards against a count larger than the
        // data. With count 2 and 60 bytes, the first entry ends at 41, the second would need 78,
        // so the loop stops after one.
        for (size_t i = 0; i < count && off + 1 + SimBleWire::kUuidLength <= p.size(); ++i) {
            const uint8_t props = p[off];
            std::string uuid(p.begin() + static_cast<std::ptrdiff_t>(off + 1),
                p.begin() + static_cast<std::ptrdiff_t>(off + 1 + SimBleWire::kUuidLength));
            uuid = BleCentral::LowerAscii(uuid);
            // The first match wins if a UUID is listed twice. One characteristic may serve both
            // roles, hence two separate tests.
            if (uuid == notifyChar && notifyProps < 0)
                notifyProps = props;
            if (uuid == writeChar && writeProps < 0)
                writeProps = props;
            off += 1 + SimBleWire::kUuidLength;
        }
        if (notifyProps < 0 || writeProps < 0)
            return false;
        if (!(writeProps & (SimBleWire::kPropWrite | SimBleWire::kPropWriteWithoutResponse))) {
            notWritable = true;
            return false;
        }
        if (!request(
                SimBleWire::EnableNotify, SimBleWire::UuidBytes(notifyChar), SimBleWire::NotifyReply, reply, error))
            return false;
        if (reply.payload.empty() || reply.payload[0] != 0) {
            error = "notifications refused";
            return false;
        }
        out.deviceId = id;
        out.notifyHandle = notifyChar;
        out.writeHandle = writeChar;
        out.writeWithoutResponse = (writeProps & SimBleWire::kPropWriteWithoutResponse) != 0;
        // An ATT write or notification spends 3 bytes on opcode and handle. MTU bytes F7 00 give
        // 247 and a payload of 244; an MTU of 3 or less falls back to 20, the payload of the
        // default MTU of 23.
        out.payloadSize = mtu > 3 ? mtu - 3 : 20;
        return true;
    }

    // A binding holds only UUID texts and sizes here, so there is nothing to give back.
    void Release(const GattBinding&) override { }

    // Sends one value and, unless the binding writes without response, waits for the device's
    // answer. Such a waiting write must not run on the watch thread: that thread counts the
    // replies, so it would wait for itself until the timeout.
    bool Write(const GattBinding& binding, const uint8_t* data, size_t len, std::string& error) override
    {
        std::vector<uint8_t> payload;
        payload.push_back(binding.writeWithoutResponse ? 0 : 1);
        auto uuid = SimBleWire::UuidBytes(binding.writeHandle);
        payload.insert(payload.end(), uuid.begin(), uuid.end());
        payload.insert(payload.end(), data, data + len);
        // The limit covers the whole frame payload: flag and UUID take 37 bytes, which leaves 987
        // of the 1024 for data.
        if (payload.size() > SimBleWire::kMaxPayload) {
            error = "value too long";
            return false;
        }
        // Ticket and send share one lock, so tickets are numbered in the order the frames go out.
        // The wait below releases it, which lets handleFrame and dropDevice in.
        std::unique_lock<std::mutex> lock(m_mutex);
        const unsigned ticket = ++m_writeTicket;
        if (!sendLocked(SimBleWire::Encode(SimBleWire::Write, payload))) {
            error = "link lost";
            return false;
        }
        if (binding.writeWithoutResponse)
            return true;
        // Replies come in order; wait for ours.
        const bool got = m_cv.wait_for(
            lock, std::chrono::milliseconds(m_timeoutMs), [&] { return m_fd < 0 || m_writeAnswered >= ticket; });
        if (!got || m_fd < 0 || m_writeAnswered < ticket) {
            error = got ? "link lost" : "write timed out";
            return false;
        }
        if (m_writeStatus != 0) {
            error = "write refused";
            return false;
        }
        return true;
    }

private:
    // The caller holds m_mutex for the whole frame; otherwise a Write and a request from the watch
    // thread could mix their bytes on the stream. A stream socket may take only part of the bytes,
    // hence the loop.
    bool sendLocked(const std::vector<uint8_t>& bytes)
    {
        size_t done = 0;
        while (m_fd >= 0 && done < bytes.size()) {
            // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE, which by default
            // ends the process.
            ssize_t n = send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return m_fd >= 0;
    }

    // Watch thread: sends a request and reads frames until its reply comes;
    // other frames met meanwhile are handled as usual.
    bool request(uint8_t type, const std::vector<uint8_t>& payload, uint8_t replyType, SimBleWire::Frame& reply,
        std::string& error)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!sendLocked(SimBleWire::Encode(type, payload))) {
                error = "link lost";
                return false;
            }
        }
        // Fixed once, so other frames arriving meanwhile do not extend the wait.
        const auto deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs);
        for (;;) {
            SimBleWire::Frame f;
            while (takeFrame(f)) {
                if (f.type == replyType) {
                    reply = f;
                    return true;
                }
                // Kept for watchLoop, which handles these frames in order of arrival and before
                // newer ones.
                m_deferred.push_back(f);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || m_quit) {
                error = "no answer from the device";
                return false;
            }
            // Also returns true after a mere wake-up, so the loop goes round again and sees
            // m_quit.
            if (!readSome(static_cast<int>(left))) {
                error = "link lost";
                return false;
            }
        }
    }

    bool takeFrame(SimBleWire::Frame& f)
    {
        // After an oversized length the next frame's start is unknown, so everything buffered is
        // dropped. The caller gets false, just as for an incomplete frame.
        int r = SimBleWire::Decode(m_rx, f);
        if (r < 0)
            m_rx.clear();
        return r > 0;
    }

    // Watches the folder for the radio file and the device's socket, once the
    // folder is there; false while it cannot.
    bool watchFolder()
    {
        if (m_folderWatched)
            return true;
        // The watch needs an existing folder, so a failure is not final: watchLoop calls this
        // again each round until it succeeds.
        m_folderWatched = m_notifyFd >= 0
            && inotify_add_watch(m_notifyFd, m_dir.c_str(),
                   IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_MODIFY)
                >= 0;
        return m_folderWatched;
    }

    // Clears the wake-up and folder events; true when one concerned the radio
    // file or the device's socket.
    bool drainEvents()
    {
        uint64_t drain = 0;
        while (read(m_wakeFd, &drain, sizeof drain) > 0) { }
        bool ours = false;
        alignas(inotify_event) char buf[4096];
        ssize_t n;
        while (m_notifyFd >= 0 && (n = read(m_notifyFd, buf, sizeof buf)) > 0) {
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len > 0
                    && (strcmp(e->name, SimBleWire::kRadioName) == 0 || strcmp(e->name, SimBleWire::kSocketName) == 0))
                    ours = true;
                // Events vary in size: the name that follows the header is padded, and len
                // includes the padding.
                p += sizeof(inotify_event) + e->len;
            }
        }
        return ours;
    }

    // Waits up to timeoutMs (-1: no limit) for the stop request, a timer set
    // from elsewhere or a change of the radio file or the device's socket;
    // true for the last.
    bool waitEvents(int timeoutMs)
    {
        // The end is fixed before the loop, so changes of unrelated files in the folder do not
        // restart the wait.
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        while (!m_quit) {
            int wait = timeoutMs;
            if (timeoutMs >= 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
                if (left <= 0)
                    return false;
                wait = static_cast<int>(left);
            }
            pollfd fds[2] = { { m_wakeFd, POLLIN, 0 }, { m_notifyFd, POLLIN, 0 } };
            if (poll(fds, m_folderWatched ? 2 : 1, wait) <= 0)
                return false;
            const bool woken = fds[0].revents & POLLIN;
            if (drainEvents())
                return true;
            // A plain wake-up ends the wait too, so that watchLoop runs OnTick and asks for the
            // next timer.
            if (woken)
                return false;
        }
        return false;
    }

    // Reads what is there (waits up to timeoutMs); false when the link ended.
    bool readSome(int timeoutMs)
    {
        // m_fd is read without the lock because only this thread changes it. The folder's entry
        // goes last so it can be left out of the poll; its revents then stays 0.
        pollfd fds[3] = { { m_fd, POLLIN, 0 }, { m_wakeFd, POLLIN, 0 }, { m_notifyFd, POLLIN, 0 } };
        int r = poll(fds, m_folderWatched ? 3 : 2, timeoutMs);
        if (r > 0 && (fds[1].revents & POLLIN || fds[2].revents & POLLIN))
            drainEvents();
        // A timeout or a wake-up alone is no lost link. POLLHUP and POLLERR go on to recv, which
        // returns bytes still queued or reports the end.
        if (r <= 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            return true;
        uint8_t buf[4096];
        ssize_t n = recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        m_rx.insert(m_rx.end(), buf, buf + n);
        return true;
    }

    // Passes on what the device sends unasked and records write replies. Types without a case,
    // such as a repeated advert, are ignored.
    void handleFrame(const SimBleWire::Frame& f)
    {
        switch (f.type) {
        case SimBleWire::Connection:
            if (!f.payload.empty()) {
                {
                    // The lock ends before the callback: m_mutex is not recursive, so a handler
                    // that calls DeviceConnected would otherwise deadlock.
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_connected = f.payload[0] != 0;
                }
                DeviceReport report;
                report.id = kDeviceId;
                report.connected = f.payload[0] ? 1 : 0;
                m_events->OnDeviceUpdated(report);
            }
            break;
        case SimBleWire::Value:
            // A payload of exactly 36 bytes is an empty value; a shorter one has no full UUID and
            // is dropped.
            if (f.payload.size() >= SimBleWire::kUuidLength) {
                std::string uuid(f.payload.begin(), f.payload.begin() + SimBleWire::kUuidLength);
                m_events->OnValue(
                    BleCentral::LowerAscii(uuid), Bytes(f.payload.begin() + SimBleWire::kUuidLength, f.payload.end()));
            }
            break;
        case SimBleWire::WriteReply: {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A reply without a status counts as refused.
            m_writeStatus = f.payload.empty() ? 1 : f.payload[0];
            ++m_writeAnswered;
            m_cv.notify_all();
            break;
        }
        default:
            break;
        }
    }

    bool connectDevice()
    {
        const std::string path = m_dir + "/" + SimBleWire::kSocketName;
        sockaddr_un addr {};
        // sun_path must also hold the final zero, which the copy below includes, so a path as long
        // as the array is refused.
        if (path.size() >= sizeof addr.sun_path)
            return false;
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        addr.sun_family = AF_UNIX;
        memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            // Tells an absent socket from one that refuses: watchLoop waits for a folder event in
            // the first case and retries each second in the second.
            m_socketMissing = errno == ENOENT;
            close(fd);
            return false;
        }
        m_socketMissing = false;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fd = fd;
        // Half a frame left from the previous link would shift every frame of the new one.
        m_rx.clear();
        return true;
    }

    void dropDevice()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
        m_connected = false;
        // Wakes writers waiting for a reply; they see m_fd at -1 and report the lost link instead
        // of waiting out the timeout.
        m_cv.notify_all();
    }

    // Each round checks the radio, connects if due, handles buffered frames, runs OnTick and then
    // waits for data, a change or the next timer. present means the socket is open; advertised
    // means the device was also reported through OnDeviceAdded.
    void watchLoop()
    {
        m_watchThreadId = std::this_thread::get_id();
        bool present = false;
        bool advertised = false;
        // No value Availability returns, so the first round never counts as a change; the loss is
        // reported only when the radio was at 1 before.
        int lastRadio = -100;
        auto nextAttempt = Clock::now();
        while (!m_quit) {
            std::string ignored;
            const int radio = Availability(ignored);
            if (radio != lastRadio && lastRadio == 1)
                m_events->OnAdapterLost();
            lastRadio = radio;
            if (!present && radio == 1 && Clock::now() >= nextAttempt) {
                present = connectDevice();
                advertised = false;
                nextAttempt = Clock::now() + std::chrono::milliseconds(100);
            }
            if (present) {
                if (radio != 1) {
                    dropDevice();
                    present = false;
                    m_events->OnDeviceRemoved(kDeviceId);
                    continue;
                }
                SimBleWire::Frame f;
                while (!m_deferred.empty()) {
                    // Copied and removed before it is handled, because a callback that leads to
                    // request may append to m_deferred.
                    f = m_deferred.front();
                    m_deferred.erase(m_deferred.begin());
                    handleFrame(f);
                }
                while (takeFrame(f)) {
                    // Only the first advert on a connection adds the device, and its first byte is
                    // the connected flag, so an empty one cannot be used.
                    if (f.type == SimBleWire::Advert && !advertised && !f.payload.empty()) {
                        advertised = true;
                        {
                            std::lock_guard<std::mutex> lock(m_mutex);
                            m_connected = f.payload[0] != 0;
                        }
                        DeviceReport report;
                        report.id = kDeviceId;
                        report.hasName = true;
                        report.name.assign(f.payload.begin() + 1, f.payload.end());
                        report.connected = f.payload[0] ? 1 : 0;
                        m_events->OnDeviceAdded(report);
                    } else {
                        handleFrame(f);
                    }
                }
            }
            m_events->OnTick();
            // Without the folder's events the radio file is looked at every
            // 100 ms. With them, a missing socket is waited for (it appears
            // only once it accepts); one that refused us, or a device that
            // closed us at once (it serves another central), is tried again
            // each second, as a real device advertises again once free.
            int wait = m_events->MsUntilTick();
            // -1 means no wait of its own: with the folder watched, an open link, a missing socket
            // or a radio that is off ends in an event.
            const int own = !watchFolder() ? 100 : (radio == 1 && !present && !m_socketMissing ? 1000 : -1);
            // The shorter limit wins and -1 is none: 300 and 1000 give 300, -1 and 1000 give 1000.
            if (own >= 0)
                wait = wait < 0 ? own : std::min(wait, own);
            if (present) {
                if (!readSome(wait)) {
                    dropDevice();
                    present = false;
                    // A link that ended before its advert was never reported as added, so there is
                    // nothing to remove.
                    if (advertised)
                        m_events->OnDeviceRemoved(kDeviceId);
                }
            } else if (waitEvents(wait)) {
                nextAttempt = Clock::now(); // the radio or the device's socket changed: look at once
            }
        }
        // Closes the link on a requested stop without calling m_events, and releases writers still
        // waiting.
        if (present)
            dropDevice();
        m_watchThreadId = std::thread::id();
    }

    const std::string m_dir;
    const bool m_flavour64;
    const int m_timeoutMs;
    int m_wakeFd = -1;
    int m_notifyFd = -1;
    bool m_folderWatched = false; // watch thread
    bool m_socketMissing = false; // watch thread: the last connect found no socket
    std::atomic<bool> m_quit { false };
    IPlatformEvents* m_events = nullptr;
    std::thread m_watchThread;
    std::atomic<std::thread::id> m_watchThreadId {};
    std::vector<uint8_t> m_rx; // watch thread
    std::vector<SimBleWire::Frame> m_deferred; // watch thread

    std::mutex m_mutex; // guards the socket for writers and the fields below
    std::condition_variable m_cv;
    // Changed only by the watch thread and under m_mutex, so other threads need the lock even to
    // read it; -1 means no link.
    int m_fd = -1;
    bool m_connected = false;
    unsigned m_writeTicket = 0;
    unsigned m_writeAnswered = 0;
    uint8_t m_writeStatus = 0;
};

} // namespace

std::unique_ptr<IBlePlatform> MakeSimPlatform(const std::string& dir, bool flavour64, int callTimeoutMs)
{
    return std::make_unique<SimPlatform>(dir, flavour64, callTimeoutMs);
}

} // namespace gattlink
