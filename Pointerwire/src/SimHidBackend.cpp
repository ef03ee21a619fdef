// The simulator backend: each interface of kestrovane-devsim is a socket in
// the KESTROVANE_DEVSIM folder with its attributes beside it (see
// SimHidProtocol.h); plugging shows as sockets appearing and disappearing.

#include "HidBackend.h"
#include "HidInternal.h"
#include "PwCodec.h"
#include "SimHidProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <map>
#include <poll.h>
#include <set>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pwhid {

namespace {

// Presents simulated HID interfaces through the backend interface, talking to them over Unix
// stream sockets. Messages in both directions are frames: a kind byte, a two-byte length with the
// low byte first, then the payload. Incoming bytes collect in the device's rx buffer, and whole
// frames are taken from there. Input reports and feature answers share that one stream, so a
// reader parks feature answers in a queue and a feature request leaves input reports in rx;
// rxMutex guards both stores. Plugging is derived from inotify events on the socket folder,
// counted per device.
constexpr int kWriteTimeoutMs = 1000;
constexpr int kFeatureTimeoutMs = 1000;

// Fills the attributes from two files named like the socket but with other suffixes. If either
// cannot be read, the interface counts as absent.
bool SimAttrs(const std::string& socketPath, InterfaceAttrs& a)
{
    if (!EndsWith(socketPath, pwsim::kSocketSuffix)) {
        return false;
    }
    const std::string base = socketPath.substr(0, socketPath.size() - std::strlen(pwsim::kSocketSuffix));
    std::string uevent, desc, nameField;
    if (!ReadFile(base + ".uevent", uevent) || !ReadFile(base + ".desc", desc)) {
        return false;
    }
    ParseUevent(uevent, a, nameField);
    a.hidName = Basename(base);
    a.descriptor.assign(desc.begin(), desc.end());
    // The name taken from the uevent text stands in when that text gave no product.
    if (a.product.empty()) {
        a.product = ToWide(nameField);
    }
    return true;
}

// Sends all of buf within the write timeout.
bool SendAll(hid_device* dev, const uint8_t* buf, size_t len)
{
    // One deadline covers the whole buffer, so a peer that accepts a few bytes at a time cannot
    // stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    size_t done = 0;
    while (done < len) {
        pollfd p { dev->fd, POLLOUT, 0 };
        const int r = poll(&p, 1, RemainingMs(deadline));
        if (r == 0) {
            SetError(dev, "write timed out");
            return false;
        }
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            SetErrno(dev, "poll");
            return false;
        }
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            SetError(dev, "device disconnected");
            return false;
        }
        // Without MSG_NOSIGNAL a closed peer would raise SIGPIPE, which by default ends the
        // process. MSG_DONTWAIT leaves the waiting to poll and its deadline.
        const ssize_t n = send(dev->fd, buf + done, len - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            SetErrno(dev, "send");
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool SendFrame(hid_device* dev, uint8_t kind, const uint8_t* payload, size_t len)
{
    // The same limit by which the reading side recognises a corrupt stream.
    if (len > pwsim::kSimMaxPayload) {
        SetError(dev, "report too long");
        return false;
    }
    std::vector<uint8_t> frame(3 + len);
    frame[0] = kind;
    // Low byte first: a length of 300 (0x012C) is sent as 0x2C, 0x01.
    frame[1] = static_cast<uint8_t>(len & 0xFF);
    frame[2] = static_cast<uint8_t>(len >> 8);
    // An empty payload may come with a null pointer, which memcpy must not be given.
    if (len) {
        std::memcpy(frame.data() + 3, payload, len);
    }
    return SendAll(dev, frame.data(), frame.size());
}

// Pulls what the socket holds into rx (no waiting). False on a dead link.
bool SimPump(hid_device* dev)
{
    uint8_t buf[4096];
    for (;;) {
        // Callers hold rxMutex, so this must not block; it appends to rx and leaves the frame
        // boundaries to the parsers.
        const ssize_t n = recv(dev->fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            dev->rx.insert(dev->rx.end(), buf, buf + n);
            // A short read means the socket was drained for now. If the peer has also closed, the
            // next call sees that.
            if (static_cast<size_t>(n) < sizeof buf) {
                return true;
            }
            continue;
        }
        if (n == 0) {
            // The flag stays set, while frames already in rx can still be taken.
            dev->eof = true;
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return true;
        }
        dev->eof = true;
        return false;
    }
}

// Takes the next complete input frame out of rx, parking feature answers.
// Returns -1 on a corrupt stream, 0 when none is complete, 1 with a frame.
int SimNextInput(hid_device* dev, std::vector<uint8_t>& frame)
{
    for (;;) {
        if (dev->rx.size() < 3) {
            return 0;
        }
        const uint8_t kind = dev->rx[0];
        const size_t len = dev->rx[1] | (size_t(dev->rx[2]) << 8);
        // The stream has no marker to resynchronise on, so an impossible length cannot be skipped
        // over.
        if (len > pwsim::kSimMaxPayload) {
            return -1;
        }
        // An incomplete frame stays untouched in rx. With a length of 64 the frame needs 67 bytes;
        // at 50 this returns 0 and a later pump supplies the rest.
        if (dev->rx.size() < 3 + len) {
            return 0;
        }
        std::vector<uint8_t> payload(dev->rx.begin() + 3, dev->rx.begin() + 3 + static_cast<long>(len));
        // Removed before the kind is looked at, so frames of other kinds are consumed too and the
        // loop moves on.
        dev->rx.erase(dev->rx.begin(), dev->rx.begin() + 3 + static_cast<long>(len));
        if (kind == pwsim::kFrameInput) {
            frame = std::move(payload);
            return 1;
        }
        if (kind == pwsim::kFrameFeature) {
            // Kept for GetFeature, which looks in this queue before it waits on the socket.
            dev->features.push_back(std::move(payload));
        }
        // other kinds are not for the host: skip
    }
}

// Returns the number of bytes copied, 0 when the time runs out, or -1 on an error. A negative ms
// waits without limit; 0 looks at the buffer and polls the socket without waiting.
int SimRead(hid_device* dev, unsigned char* data, size_t length, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(dev->rxMutex);
            std::vector<uint8_t> frame;
            const int got = SimNextInput(dev, frame);
            if (got < 0) {
                SetError(dev, "corrupt stream");
                return -1;
            }
            if (got > 0) {
                // The frame has already left rx, so what does not fit is dropped: a 64-byte report
                // read with length 8 returns 8 and loses the other 56.
                const size_t n = std::min(length, frame.size());
                if (n) {
                    std::memcpy(data, frame.data(), n);
                }
                return static_cast<int>(n);
            }
            // Tested after the buffered frames, so reports that arrived before the link closed are
            // still delivered.
            if (dev->eof) {
                SetError(dev, "device disconnected");
                return -1;
            }
        }
        // The wait runs without rxMutex, so a blocked read does not hold up a feature request on
        // the same device.
        pollfd p { dev->fd, POLLIN, 0 };
        const int wait = ms < 0 ? -1 : RemainingMs(deadline);
        const int r = poll(&p, 1, wait);
        if (r < 0 && errno != EINTR) {
            SetErrno(dev, "poll");
            return -1;
        }
        if (r > 0) {
            std::lock_guard<std::mutex> lock(dev->rxMutex);
            // Another thread may have taken the bytes since poll returned; the pump then finds
            // nothing and the loop waits again. Its result can be ignored because the top of the
            // loop checks eof.
            SimPump(dev);
            continue;
        }
        // Reached after a timeout or an interrupted poll; the latter waits again for the time that
        // is left.
        if (ms >= 0 && RemainingMs(deadline) == 0) {
            return 0;
        }
    }
}

// Returns a connected device that the caller must release through Close, or null. Errors are
// recorded without a device, since the new one is deleted on failure.
hid_device* OpenSim(const std::string& path, IHidBackend* backend)
{
    auto* dev = new hid_device_;
    dev->backend = backend;
    dev->path = path;
    if (!SimAttrs(path, dev->attrs)) {
        SetError(nullptr, "no such simulated interface");
        delete dev;
        return nullptr;
    }
    sockaddr_un addr {};
    // The terminating zero must fit as well: with the 108 bytes Linux gives sun_path, 107
    // characters are the longest path accepted.
    if (path.size() >= sizeof addr.sun_path) {
        SetError(nullptr, "path too long");
        delete dev;
        return nullptr;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    dev->fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (dev->fd < 0 || connect(dev->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // Records errno before close can change it.
        SetErrno(nullptr, "connect");
        if (dev->fd >= 0) {
            close(dev->fd);
        }
        delete dev;
        return nullptr;
    }
    dev->desc = pwcodec::ParseReportDescriptor(dev->attrs.descriptor.data(), dev->attrs.descriptor.size());
    return dev;
}

// Sockets appearing and disappearing in the folder. A USB device arrives with
// its first interface and leaves with its last.
class FolderWatch final : public IPlugWatch {
public:
    // Takes ownership of fd. The names already present are needed so that the removal of an
    // interface that was there from the start is reported.
    FolderWatch(int fd, std::map<std::string, std::set<std::string>> present)
        : m_fd(fd)
        , m_present(std::move(present))
    {
    }
    ~FolderWatch() override { close(m_fd); }
    int Fd() const override { return m_fd; }

    void Read(std::vector<PlugEvent>& events) override
    {
        // With nothing waiting the non-blocking read gives -1 and the loop does not run. Events
        // beyond the buffer stay queued for the next call.
        const ssize_t n = read(m_fd, m_buf.data(), m_buf.size());
        for (ssize_t off = 0; off + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(m_buf.data() + off);
            // Advanced before the checks, so that each continue moves to the next event. The
            // header has 16 bytes; with a name field of 16 the next event starts 32 further on.
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            if (ev->len == 0 || off > n) {
                continue;
            }
            // The name field is padded with zeros, which must not become part of the name.
            const std::string name(ev->name, strnlen(ev->name, ev->len));
            std::string vidPid, hidName;
            int vid = 0;
            if (!pwcodec::ParseSimSocketName(name, vidPid, vid, hidName)) {
                continue;
            }
            auto& set = m_present[vidPid];
            if (ev->mask & (IN_CREATE | IN_MOVED_TO)) {
                // Of two interfaces with the same VID_PID, the first brings the set to size 1 and
                // reports the arrival; the second makes it 2 and stays silent. A name already
                // known is not inserted again, so a repeated event reports nothing.
                if (set.insert(hidName).second && set.size() == 1) {
                    events.push_back({ "Adding:" + vidPid, vid });
                }
            } else if (ev->mask & (IN_DELETE | IN_MOVED_FROM)) {
                // Erasing an unknown name gives 0, so a removal is reported just when the last
                // known interface goes.
                if (set.erase(hidName) && set.empty()) {
                    events.push_back({ "Removing:" + vidPid, vid });
                }
            }
        }
    }

private:
    int m_fd;
    std::map<std::string, std::set<std::string>> m_present; // hid names per VID_PID
    std::vector<char> m_buf = std::vector<char>(16384);
};

// Holds no state of its own: what belongs to a connection lives in its hid_device, so one instance
// serves many devices.
class Sim final : public IHidBackend {
public:
    std::vector<std::string> ListPaths() override
    {
        std::vector<std::string> paths;
        const std::string dir = SimDir();
        DIR* d = opendir(dir.c_str());
        // A folder that cannot be opened means no simulated devices, not an error.
        if (d == nullptr) {
            return paths;
        }
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (EndsWith(name, pwsim::kSocketSuffix)) {
                paths.push_back(dir + "/" + name);
            }
        }
        closedir(d);
        // readdir returns names in no particular order.
        SortNaturally(paths);
        return paths;
    }

    bool Attrs(const std::string& path, InterfaceAttrs& attrs) override { return SimAttrs(path, attrs); }
    hid_device* Open(const std::string& path) override { return OpenSim(path, this); }

    void Close(hid_device* dev) override
    {
        if (dev->fd >= 0) {
            close(dev->fd);
        }
        delete dev;
    }

    // Reports the full length or -1; a partly sent frame counts as a failure.
    int Write(hid_device* dev, const uint8_t* report, size_t length) override
    {
        return SendFrame(dev, pwsim::kFrameOutput, report, length) ? static_cast<int>(length) : -1;
    }

    int Read(hid_device* dev, unsigned char* data, size_t length, int milliseconds) override
    {
        return SimRead(dev, data, length, milliseconds);
    }

    int SendFeature(hid_device* dev, const unsigned char* data, size_t length) override
    {
        return SendFrame(dev, pwsim::kFrameSetFeature, data, length) ? static_cast<int>(length) : -1;
    }

    // On entry data[0] names the wanted report, so data must hold at least one byte; the answer
    // then overwrites it from the start. The answer may be parked by a concurrent SimRead or found
    // here, whichever thread pumps the socket first.
    int GetFeature(hid_device* dev, unsigned char* data, size_t length) override
    {
        if (!SendFrame(dev, pwsim::kFrameGetFeature, data, 1)) {
            return -1;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFeatureTimeoutMs);
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(dev->rxMutex);
                std::vector<uint8_t> input;
                // complete frames are sorted; input reports stay queued in rx
                if (!dev->features.empty()) {
                    const std::vector<uint8_t> f = std::move(dev->features.front());
                    dev->features.pop_front();
                    // An empty feature frame is the simulator's way of refusing the request.
                    if (f.empty()) {
                        SetError(dev, "feature report refused");
                        return -1;
                    }
                    const size_t n = std::min(length, f.size());
                    std::memcpy(data, f.data(), n);
                    return static_cast<int>(n);
                }
                // Tested after the queue, so an answer that came in before the link closed still
                // counts.
                if (dev->eof) {
                    SetError(dev, "device disconnected");
                    return -1;
                }
            }
            if (RemainingMs(deadline) == 0) {
                SetError(dev, "feature report timed out");
                return -1;
            }
            pollfd p { dev->fd, POLLIN, 0 };
            if (poll(&p, 1, RemainingMs(deadline)) > 0) {
                std::lock_guard<std::mutex> lock(dev->rxMutex);
                SimPump(dev);
                // move feature frames from the front of the stream without
                // consuming input reports
                std::vector<uint8_t> keep;
                // Example: rx holds an input frame of 11 bytes, a feature frame of 7 and the first
                // 5 bytes of another. The feature payload goes to the queue, pos ends at 18, and
                // keep receives 11 + 5 = 16 bytes in their old order.
                size_t pos = 0;
                while (dev->rx.size() - pos >= 3) {
                    const size_t len = dev->rx[pos + 1] | (size_t(dev->rx[pos + 2]) << 8);
                    // A frame with an impossible length stays in rx, where SimNextInput reports it
                    // as corrupt.
                    if (len > pwsim::kSimMaxPayload || dev->rx.size() - pos < 3 + len) {
                        break;
                    }
                    if (dev->rx[pos] == pwsim::kFrameFeature) {
                        dev->features.emplace_back(dev->rx.begin() + static_cast<long>(pos + 3),
                            dev->rx.begin() + static_cast<long>(pos + 3 + len));
                    } else {
                        keep.insert(keep.end(), dev->rx.begin() + static_cast<long>(pos),
                            dev->rx.begin() + static_cast<long>(pos + 3 + len));
                    }
                    pos += 3 + len;
                }
                // The unparsed tail must go back too, or the rest of its frame would later be read
                // as a header.
                keep.insert(keep.end(), dev->rx.begin() + static_cast<long>(pos), dev->rx.end());
                dev->rx.swap(keep);
            }
        }
    }

    // Lets a poller find frames that were pulled into rx earlier, for instance while GetFeature
    // waited, since the socket no longer signals them. A complete frame of whatever kind counts.
    bool HasBufferedInput(hid_device* dev) override
    {
        std::lock_guard<std::mutex> lock(dev->rxMutex);
        if (dev->rx.size() < 3) {
            return false;
        }
        const size_t len = dev->rx[1] | (size_t(dev->rx[2]) << 8);
        return dev->rx.size() >= 3 + len;
    }

    std::unique_ptr<IPlugWatch> WatchPlugs() override
    {
        const std::string dir = SimDir();
        const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (fd < 0) {
            return nullptr;
        }
        if (inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR) < 0) {
            close(fd);
            return nullptr;
        }
        // The interfaces present, taken after the watch exists.
        std::map<std::string, std::set<std::string>> present;
        // A socket that appears between the two steps may show up both here and as an event; the
        // set in FolderWatch absorbs the duplicate. Listing first could miss it altogether.
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string vidPid, hidName;
                int vid = 0;
                if (pwcodec::ParseSimSocketName(e->d_name, vidPid, vid, hidName)) {
                    present[vidPid].insert(hidName);
                }
            }
            closedir(d);
        }
        // The descriptor now belongs to the watch, whose destructor closes it.
        return std::make_unique<FolderWatch>(fd, std::move(present));
    }
};

} // namespace

IHidBackend& SimBackend()
{
    // Open devices keep a pointer to this object, so it has to outlive them.
    return Immortal<Sim>();
}

} // namespace pwhid
