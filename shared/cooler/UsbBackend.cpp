/*
 * Talks to USB devices, and tells which ones are plugged in, either through libusb or through the
 * simulator's sockets; the factories at the end choose by the environment variable. A back end is
 * opened, asked for its endpoints, made to claim an interface and then used for transfers, while
 * another thread may cancel them. Cancelling is final for that object, as its flag is not cleared
 * again. Presence objects list the id pairs, and WaitForUsbChange sleeps between two listings
 * until something changes, the poll time ends or the caller is woken.
 */
#include "UsbBackend.h"

#include "SimUsbWire.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <libusb.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// An unset variable yields an empty string, which both factories take as a request for real
// devices.
QString UsbSimulatorDir()
{
    return QString::fromLocal8Bit(qgetenv("KESTROVANE_DEVSIM"));
}

QString UsbErrorName(int code)
{
    return QString::fromLatin1(libusb_error_name(code));
}

namespace {

// ---------------------------------------------------------------- libusb ---

class LibusbBackend final : public IUsbBackend {
public:
    ~LibusbBackend() override { Close(); }

    // Each back end has its own libusb context. When the device cannot be opened the context is
    // given back at once, so a failed Open leaves both pointers null.
    bool Open(uint16_t vid, uint16_t pid, QString& error) override
    {
        const int r = libusb_init(&m_ctx);
        if (r < 0) {
            m_ctx = nullptr;
            error = QStringLiteral("Failed to initialize libusb");
            return false;
        }
        m_handle = libusb_open_device_with_vid_pid(m_ctx, vid, pid);
        if (m_handle == nullptr) {
            error = QStringLiteral("Failed to open USB device");
            libusb_exit(m_ctx);
            m_ctx = nullptr;
            return false;
        }
        return true;
    }

    bool Endpoints(std::vector<UsbEndpointInfo>& endpoints, QString& error) override
    {
        endpoints.clear();
        if (m_handle == nullptr) {
            error = QStringLiteral("设备句柄无效");
            return false;
        }
        libusb_device* device = libusb_get_device(m_handle);
        if (device == nullptr) {
            error = QStringLiteral("无法获取设备");
            return false;
        }
        libusb_config_descriptor* config = nullptr;
        const int r = libusb_get_active_config_descriptor(device, &config);
        if (r != 0 || config == nullptr) {
            error = QStringLiteral("无法获取配置描述符:") + UsbErrorName(r);
            return false;
        }
        for (int i = 0; i < config->bNumInterfaces; ++i) {
            const libusb_interface& itf = config->interface[i];
            // Alternate settings are walked as well, so one endpoint address can appear several
            // times in the result.
            for (int a = 0; a < itf.num_altsetting; ++a) {
                const libusb_interface_descriptor& alt = itf.altsetting[a];
                for (int e = 0; e < alt.bNumEndpoints; ++e) {
                    const libusb_endpoint_descriptor& ep = alt.endpoint[e];
                    UsbEndpointInfo info;
                    info.address = ep.bEndpointAddress;
                    // Bit 7 of the address marks an IN endpoint: 0x81 gives a non-zero value, 0x02
                    // gives 0.
                    info.direction = ep.bEndpointAddress & 0x80;
                    info.maxPacketSize = ep.wMaxPacketSize;
                    info.transferType = ep.bmAttributes & 3;
                    // The index is the position in the configuration, while the number is what the
                    // device calls the interface. They can differ, and Claim needs the number.
                    info.interfaceIndex = i;
                    info.interfaceNumber = alt.bInterfaceNumber;
                    endpoints.push_back(info);
                }
            }
        }
        libusb_free_config_descriptor(config);
        return true;
    }

    bool Claim(int interfaceNumber, QString& error) override
    {
        // Only 1 means that a kernel driver holds the interface. Error results, such as on
        // platforms without this query, fall through and leave the decision to the claim itself.
        if (libusb_kernel_driver_active(m_handle, interfaceNumber) == 1) {
            const int d = libusb_detach_kernel_driver(m_handle, interfaceNumber);
            if (d != 0) {
                error = QStringLiteral("Failed to detach kernel driver: ") + UsbErrorName(d);
                return false;
            }
        }
        const int r = libusb_claim_interface(m_handle, interfaceNumber);
        if (r != 0) {
            error = QStringLiteral("Failed to claim interface: ") + UsbErrorName(r);
            return false;
        }
        m_claimed = interfaceNumber;
        return true;
    }

    // Asynchronous submit plus event handling, so another thread can cancel a
    // transfer that would otherwise block for its whole timeout.
    int Transfer(uint8_t endpoint, uint8_t* data, int length, int* transferred, unsigned timeoutMs) override
    {
        *transferred = 0;
        libusb_transfer* t = libusb_alloc_transfer(0);
        if (t == nullptr) {
            return LIBUSB_ERROR_NO_MEM;
        }
        // libusb sets this stack variable through onDone, so the function must not return between
        // a successful submit and the callback.
        int completed = 0;
        libusb_fill_interrupt_transfer(
            t, m_handle, endpoint, data, length, &LibusbBackend::onDone, &completed, timeoutMs);
        {
            // The flag test, the submit and the insertion form one step under the lock. A
            // concurrent CancelTransfers therefore either finds the transfer in the set or has set
            // the flag before the test; otherwise a transfer could slip between the two and run
            // its full timeout.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_cancelled) {
                libusb_free_transfer(t);
                return LIBUSB_ERROR_INTERRUPTED;
            }
            const int r = libusb_submit_transfer(t);
            if (r < 0) {
                libusb_free_transfer(t);
                return r;
            }
            m_inFlight.insert(t);
        }
        while (!completed) {
            timeval tv { 0, 100000 };
            // Passing completed lets the call return early when another thread, handling events on
            // the same context, has already run this transfer's callback. The 100 ms limit bounds
            // each round, not the transfer.
            const int r = libusb_handle_events_timeout_completed(m_ctx, &tv, &completed);
            if (r < 0 && r != LIBUSB_ERROR_INTERRUPTED) {
                // Even after an event error libusb still owns the transfer and the buffer, so it
                // is cancelled and the loop goes on until the callback reports the end.
                libusb_cancel_transfer(t);
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The transfer leaves the set under the lock before it is freed, so CancelTransfers
            // cannot reach a freed transfer.
            m_inFlight.erase(t);
        }
        *transferred = t->actual_length;
        // Statuses without a case of their own are reported as an I/O error. The byte count was
        // stored before this, so a timed-out transfer can still report the part that got through.
        int result = LIBUSB_ERROR_IO;
        switch (t->status) {
        case LIBUSB_TRANSFER_COMPLETED:
            result = 0;
            break;
        case LIBUSB_TRANSFER_TIMED_OUT:
            result = LIBUSB_ERROR_TIMEOUT;
            break;
        case LIBUSB_TRANSFER_CANCELLED:
            result = LIBUSB_ERROR_INTERRUPTED;
            break;
        case LIBUSB_TRANSFER_NO_DEVICE:
            result = LIBUSB_ERROR_NO_DEVICE;
            break;
        case LIBUSB_TRANSFER_STALL:
            result = LIBUSB_ERROR_PIPE;
            break;
        case LIBUSB_TRANSFER_OVERFLOW:
            result = LIBUSB_ERROR_OVERFLOW;
            break;
        default:
            break;
        }
        libusb_free_transfer(t);
        return result;
    }

    // Cancelling is a request: the transfer ends later, when its callback runs in the event loop
    // of Transfer. Holding the lock here cannot block that callback, since onDone does not take
    // it.
    void CancelTransfers() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancelled = true;
        for (libusb_transfer* t : m_inFlight) {
            libusb_cancel_transfer(t);
        }
    }

    // The interface is released before the handle closes, and the handle closes before its context
    // ends. Fields are reset on the way, so a second call, such as the destructor's, does nothing.
    // No lock is taken: transfers must have returned before this runs.
    void Close() override
    {
        if (m_handle != nullptr) {
            if (m_claimed >= 0) {
                libusb_release_interface(m_handle, m_claimed);
                m_claimed = -1;
            }
            libusb_close(m_handle);
            m_handle = nullptr;
        }
        if (m_ctx != nullptr) {
            libusb_exit(m_ctx);
            m_ctx = nullptr;
        }
    }

private:
    // Runs inside libusb's event handling, on whichever thread is doing that work. It just raises
    // the flag; the result is read from the transfer afterwards.
    static void LIBUSB_CALL onDone(libusb_transfer* t) { *static_cast<int*>(t->user_data) = 1; }

    libusb_context* m_ctx = nullptr;
    libusb_device_handle* m_handle = nullptr;
    int m_claimed = -1;
    std::mutex m_mutex;
    // Guarded by m_mutex, as is m_cancelled; a set, because several threads may have transfers
    // under way.
    std::set<libusb_transfer*> m_inFlight;
    bool m_cancelled = false;
};

// ------------------------------------------------------------- simulated ---

class SimBackend final : public IUsbBackend {
public:
    explicit SimBackend(QString dir)
        : m_dir(std::move(dir))
    {
        // This descriptor wakes threads blocked in poll when transfers are cancelled. Nothing
        // reads it back, so once written it stays readable and wakes later polls too. If it could
        // not be created, the polls watch the socket alone.
        m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    ~SimBackend() override
    {
        Close();
        if (m_wake >= 0) {
            ::close(m_wake);
        }
    }

    bool Open(uint16_t vid, uint16_t pid, QString& error) override
    {
        const QByteArray path
            = QFile::encodeName(QDir(m_dir).filePath(QString::fromStdString(SimUsbWire::SocketName(vid, pid))));
        sockaddr_un addr {};
        // The path needs room for its terminating zero, which the copy below includes: with the
        // 108-byte sun_path of Linux, 107 bytes still fit and 108 are refused.
        if (static_cast<size_t>(path.size()) >= sizeof addr.sun_path) {
            error = QStringLiteral("Failed to open USB device");
            return false;
        }
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()) + 1);
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            closeSocket();
            error = QStringLiteral("Failed to open USB device");
            return false;
        }
        SimUsbWire::Frame frame;
        uint16_t v = 0, p = 0;
        // The device speaks first, so its descriptor is awaited before anything is sent. Its ids
        // must agree with those in the socket name, and its endpoint records are kept for
        // Endpoints.
        if (!readFrame(frame, 2000, SimUsbWire::Descriptor) || !SimUsbWire::DecodeDescriptor(frame.payload, v, p, m_eps)
            || v != vid || p != pid) {
            closeSocket();
            error = QStringLiteral("Failed to open USB device");
            return false;
        }
        return true;
    }

    bool Endpoints(std::vector<UsbEndpointInfo>& endpoints, QString& error) override
    {
        endpoints.clear();
        if (m_fd < 0) {
            error = QStringLiteral("设备句柄无效");
            return false;
        }
        for (const auto& e : m_eps) {
            UsbEndpointInfo info;
            info.address = e.address;
            info.direction = e.address & 0x80;
            info.maxPacketSize = e.maxPacketSize;
            info.transferType = e.attributes & 3;
            info.interfaceIndex = e.interfaceIndex;
            info.interfaceNumber = e.interfaceNumber;
            endpoints.push_back(info);
        }
        return true;
    }

    bool Claim(int interfaceNumber, QString& error) override
    {
        const uint8_t number = static_cast<uint8_t>(interfaceNumber);
        const auto out = SimUsbWire::Encode(SimUsbWire::Claim, 0, &number, 1);
        SimUsbWire::Frame frame;
        // Waiting for the result discards frames of other types that arrive first, and it reads
        // the same buffer as IN transfers, so claiming has to be finished before a read thread
        // starts. Status 0 is the one answer that counts as success.
        if (!writeAll(out) || !readFrame(frame, 2000, SimUsbWire::ClaimResult) || frame.payload.size() != 1
            || frame.payload[0] != 0) {
            error = QStringLiteral("Failed to claim interface: LIBUSB_ERROR_BUSY");
            return false;
        }
        return true;
    }

    int Transfer(uint8_t endpoint, uint8_t* data, int length, int* transferred, unsigned timeoutMs) override
    {
        *transferred = 0;
        if (m_cancelled) {
            return LIBUSB_ERROR_INTERRUPTED;
        }
        if (m_fd < 0) {
            return LIBUSB_ERROR_NO_DEVICE;
        }
        if ((endpoint & 0x80) == 0) {
            if (!writeAll(SimUsbWire::Encode(SimUsbWire::Out, endpoint, data, static_cast<size_t>(length)),
                    static_cast<int>(timeoutMs))) {
                if (m_cancelled) {
                    return LIBUSB_ERROR_INTERRUPTED;
                }
                // writeAll leaves errno from its last send. EAGAIN means that the socket stayed
                // full until the deadline, hence a timeout; other values, such as EPIPE, mean that
                // the device is gone.
                return (errno == EAGAIN || errno == EWOULDBLOCK) ? LIBUSB_ERROR_TIMEOUT : LIBUSB_ERROR_NO_DEVICE;
            }
            *transferred = length;
            return 0;
        }
        SimUsbWire::Frame frame;
        const int r = readInFrame(frame, endpoint, static_cast<int>(timeoutMs));
        if (r != 0) {
            return r;
        }
        // A frame larger than the buffer is cut and its rest dropped: 64 bytes read into a 32-byte
        // buffer deliver 32 and return the overflow code.
        const int n = std::min<int>(length, static_cast<int>(frame.payload.size()));
        std::memcpy(data, frame.payload.data(), static_cast<size_t>(n));
        *transferred = n;
        return static_cast<int>(frame.payload.size()) > length ? LIBUSB_ERROR_OVERFLOW : 0;
    }

    void CancelTransfers() override
    {
        // The flag is set before the wake-up is written, so a thread roused from poll finds it
        // set.
        m_cancelled = true;
        if (m_wake >= 0) {
            const uint64_t one = 1;
            (void)!::write(m_wake, &one, sizeof one);
        }
    }

    void Close() override { closeSocket(); }

private:
    void closeSocket()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    // Writes the whole frame within the time limit; stops early on cancel.
    bool writeAll(const std::vector<uint8_t>& bytes, int timeoutMs = 5000)
    {
        // Held for the whole frame, because send may accept just part of it and a second writer's
        // bytes in between would break the framing.
        std::lock_guard<std::mutex> lock(m_writeMutex);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        size_t done = 0;
        while (done < bytes.size()) {
            // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end
            // the process; MSG_DONTWAIT leaves the waiting to poll, which knows the deadline.
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                return false;
            }
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                      .count();
            if (left <= 0 || m_cancelled) {
                return false;
            }
            // Sleeps until the socket has room, a cancel arrives or the time is up. The result is
            // not needed, since the next round tries send again and sorts out the cases.
            pollfd fds[2] = { { m_fd, POLLOUT, 0 }, { m_wake, POLLIN, 0 } };
            ::poll(fds, m_wake >= 0 ? 2 : 1, static_cast<int>(left));
        }
        return true;
    }

    // Reads until a frame of the wanted type; 0, a timeout or a LIBUSB code.
    int readAny(SimUsbWire::Frame& frame, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // Buffered bytes come first, because one recv can bring several frames and poll would
            // not report those already taken. The next frame is returned whatever its type; the
            // callers do the filtering.
            const int decoded = SimUsbWire::Decode(m_rx, frame);
            if (decoded < 0) {
                return LIBUSB_ERROR_IO;
            }
            if (decoded > 0) {
                return 0;
            }
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                      .count();
            if (left <= 0) {
                return LIBUSB_ERROR_TIMEOUT;
            }
            pollfd fds[2] = { { m_fd, POLLIN, 0 }, { m_wake, POLLIN, 0 } };
            const int p = ::poll(fds, m_wake >= 0 ? 2 : 1, static_cast<int>(left));
            if (p < 0 && errno != EINTR) {
                return LIBUSB_ERROR_IO;
            }
            // Tested before the poll result, since a cancel makes m_wake readable while the socket
            // may have nothing to offer.
            if (m_cancelled) {
                return LIBUSB_ERROR_INTERRUPTED;
            }
            // Hang-up and error count as readable, so that recv can fetch any remaining data and
            // then report the end, which becomes the no-device code.
            if (p <= 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            uint8_t buf[4096];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (n <= 0) {
                return LIBUSB_ERROR_NO_DEVICE;
            }
            // An incomplete frame stays here between calls, so a timeout in mid-frame loses
            // nothing and the next call continues it.
            m_rx.insert(m_rx.end(), buf, buf + n);
        }
    }

    bool readFrame(SimUsbWire::Frame& frame, int timeoutMs, uint8_t type)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // Each round gets just the time that is left, so a steady run of unwanted frames
            // cannot stretch the wait beyond timeoutMs.
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                      .count();
            if (left <= 0 || readAny(frame, static_cast<int>(left)) != 0) {
                return false;
            }
            if (frame.type == type) {
                return true;
            }
        }
    }

    int readInFrame(SimUsbWire::Frame& frame, uint8_t endpoint, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                      .count();
            if (left <= 0) {
                return LIBUSB_ERROR_TIMEOUT;
            }
            const int r = readAny(frame, static_cast<int>(left));
            if (r != 0) {
                return r;
            }
            // IN frames for other endpoints are dropped, not queued, so a caller reading one
            // endpoint loses what arrives for another meanwhile.
            if (frame.type == SimUsbWire::In && frame.endpoint == endpoint) {
                return 0;
            }
        }
    }

    QString m_dir;
    int m_fd = -1;
    int m_wake = -1;
    // Atomic because transfers test it without a lock while another thread cancels.
    std::atomic<bool> m_cancelled { false };
    std::mutex m_writeMutex;
    std::vector<uint8_t> m_rx; // read thread only (or the opener before it runs)
    std::vector<SimUsbWire::EndpointRecord> m_eps;
};

// -------------------------------------------------------------- presence ---

class LibusbPresence final : public IUsbPresence {
public:
    LibusbPresence()
    {
        const int r = libusb_init(&m_ctx);
        if (r < 0) {
            // A null context is the mark of failure that Valid, List and the destructor test; the
            // code is kept so that List can name the reason.
            m_ctx = nullptr;
            m_initError = r;
        }
    }
    ~LibusbPresence() override
    {
        if (m_ctx != nullptr) {
            libusb_exit(m_ctx);
        }
    }
    bool Valid() const override { return m_ctx != nullptr; }
    int InitError() const { return m_initError; }

    bool List(std::set<UsbIdPair>& present, QString& error) override
    {
        present.clear();
        if (m_ctx == nullptr) {
            error = QStringLiteral("Failed to initialize libusb:") + UsbErrorName(m_initError);
            return false;
        }
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(m_ctx, &list);
        if (n < 0) {
            error = QStringLiteral("Failed to get device list:") + UsbErrorName(static_cast<int>(n));
            return false;
        }
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device_descriptor d {};
            // The descriptor is read without opening the device, so devices in use elsewhere are
            // listed too. One that cannot be read is skipped, and identical devices collapse into
            // one pair.
            if (libusb_get_device_descriptor(list[i], &d) == 0) {
                present.insert({ d.idVendor, d.idProduct });
            }
        }
        // The 1 also drops the reference the list holds on each device; none is kept, since the
        // ids were copied.
        libusb_free_device_list(list, 1);
        return true;
    }

private:
    libusb_context* m_ctx = nullptr;
    int m_initError = 0;
};

// The simulator's devices are sockets in its folder: a socket coming or going
// is a device coming or going, which inotify reports as hot-plug would.
class SimPresence final : public IUsbPresence {
public:
    explicit SimPresence(const QString& dir)
        : m_dir(QFile::encodeName(dir).toStdString())
    {
        watch();
    }
    ~SimPresence() override { unwatch(); }
    int ChangeFd() const override { return m_notify; }
    // What the events say does not matter, because List reads the folder afresh. They are consumed
    // so that the descriptor stops being readable and the next poll can sleep. The descriptor is
    // non-blocking, so the loop ends once the queue is empty.
    void DrainChanges() override
    {
        alignas(inotify_event) char buffer[4096];
        bool dropped = false;
        ssize_t n;
        while (m_notify >= 0 && (n = read(m_notify, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                dropped = dropped || (e->mask & IN_IGNORED) != 0;
                // Records vary in length: a 16-byte head is followed by len bytes of padded name,
                // so a name padded to 32 bytes moves the position by 48.
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        if (dropped) { // the folder went away: from now on List is polled
            unwatch();
        }
    }
    bool Valid() const override { return true; }
    bool List(std::set<UsbIdPair>& present, QString& error) override
    {
        Q_UNUSED(error);
        // Without a watch (no folder yet, or no inotify instance to spare)
        // every look tries again first, so the watcher goes back to sleeping
        // until a change as soon as it can; the look that follows the new
        // watch sees every change the watch misses.
        if (m_notify < 0) {
            watch();
        }
        present.clear();
        DIR* dir = opendir(m_dir.c_str());
        if (dir == nullptr) {
            return true; // the folder going away is every device going away
        }
        while (const dirent* e = readdir(dir)) {
            uint16_t vid = 0, pid = 0;
            // Directories alone are ruled out by type, since some file systems report every
            // entry's type as unknown; the strict name check does the rest.
            if (e->d_type != DT_DIR && SimUsbWire::ParseSocketName(e->d_name, vid, pid)) {
                present.insert({ vid, pid });
            }
        }
        closedir(dir);
        return true;
    }

private:
    void watch()
    {
        m_notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // Moves are watched along with creation and deletion, as a socket may be renamed into or
        // out of the folder.
        if (m_notify >= 0
            && inotify_add_watch(m_notify, m_dir.c_str(),
                   IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF)
                < 0) {
            unwatch(); // no folder yet: List is polled
        }
    }
    void unwatch()
    {
        if (m_notify >= 0) {
            close(m_notify);
        }
        // With -1, ChangeFd makes WaitForUsbChange use its poll interval, and List tries to set up
        // a new watch.
        m_notify = -1;
    }

    const std::string m_dir;
    int m_notify = -1;
};

} // namespace

// True means that the caller was woken through wakeFd; false covers a change, the end of the poll
// time and a poll error alike, after which the caller can list the devices again.
bool WaitForUsbChange(IUsbPresence& presence, int wakeFd, int pollMs)
{
    const int changeFd = presence.ChangeFd();
    pollfd fds[2] = { { wakeFd, POLLIN, 0 }, { changeFd, POLLIN, 0 } };
    const nfds_t count = changeFd >= 0 ? 2 : 1;
    int r;
    do {
        // With a change descriptor the wait has no time limit; without one it ends after pollMs. A
        // signal starts the wait anew with its full time.
        r = poll(fds, count, changeFd >= 0 ? -1 : pollMs);
    } while (r < 0 && errno == EINTR);
    if (count == 2 && (fds[1].revents & POLLIN)) {
        // Draining precedes the caller's next List, so a change during that listing makes the
        // descriptor readable again and costs at most one extra look.
        presence.DrainChanges();
    }
    if (fds[0].revents & POLLIN) {
        uint64_t value = 0;
        // Reads until nothing is left, so wakeFd must be non-blocking; otherwise the read after
        // the last value would hang.
        while (read(wakeFd, &value, sizeof value) > 0) { }
        return true;
    }
    return false;
}

std::unique_ptr<IUsbBackend> CreateUsbBackend()
{
    const QString dir = UsbSimulatorDir();
    // The name alone decides, even if the folder does not exist. CreateUsbPresence applies the
    // same test, so listing and opening refer to the same set of devices as long as the variable
    // stays unchanged.
    if (!dir.isEmpty()) {
        return std::make_unique<SimBackend>(dir);
    }
    return std::make_unique<LibusbBackend>();
}

std::unique_ptr<IUsbPresence> CreateUsbPresence()
{
    const QString dir = UsbSimulatorDir();
    if (!dir.isEmpty()) {
        return std::make_unique<SimPresence>(dir);
    }
    return std::make_unique<LibusbPresence>();
}
