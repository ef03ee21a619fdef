// The hidraw backend: interfaces are the kernel's /dev/hidrawN nodes, their
// attributes come from sysfs, plugging from the kernel's uevents.

#include "HidBackend.h"
#include "PwCodec.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pwhid {

namespace {

// Finds nodes through sysfs, opens them as non-blocking descriptors and moves reports with one
// system call each. Write and Read poll first, so the timeout lives in poll and the call after it
// does not hang; this limit bounds the wait for writing. Opening gathers the attributes and parses
// the report descriptor, which hid_write later needs for padding. Close ends the descriptor and
// the device object together. Plug events take a separate path: a netlink socket owned by a
// UeventWatch.
constexpr int kWriteTimeoutMs = 1000;

// /dev/hidrawN -> its sysfs attributes.
bool HidrawAttrs(const std::string& devPath, InterfaceAttrs& a)
{
    const std::string node = Basename(devPath);
    if (node.rfind("hidraw", 0) != 0) {
        return false;
    }
    const std::string sys = "/sys/class/hidraw/" + node + "/device";
    char real[4096];
    // The class entry is a symbolic link. Only the resolved path ends in the kernel's HID name,
    // such as 0003:369B:0253.000A, and has the real parent folders that are cut out of it below.
    if (realpath(sys.c_str(), real) == nullptr) {
        return false;
    }
    const std::string hidDir = real;
    a.hidName = Basename(hidDir);
    std::string uevent, nameField, desc;
    // Without the uevent there are no ids, so this is a failure; a missing report descriptor is
    // not.
    if (!ReadFile(hidDir + "/uevent", uevent)) {
        return false;
    }
    ParseUevent(uevent, a, nameField);
    if (ReadFile(hidDir + "/report_descriptor", desc)) {
        a.descriptor.assign(desc.begin(), desc.end());
    }
    // USB parents: the interface folder, then the device folder.
    const std::string ifDir = hidDir.substr(0, hidDir.rfind('/'));
    std::string text;
    // Only USB interface folders have this file. For other buses the whole block is skipped and
    // the values from the uevent stay.
    if (ReadFile(ifDir + "/bInterfaceNumber", text)) {
        // Sysfs writes this number in hexadecimal: "0a" is interface 10.
        a.interfaceNumber = static_cast<int>(std::strtol(Trim(text).c_str(), nullptr, 16));
        const std::string usbDir = ifDir.substr(0, ifDir.rfind('/'));
        if (ReadFile(usbDir + "/manufacturer", text)) {
            a.manufacturer = ToWide(Trim(text));
        }
        if (ReadFile(usbDir + "/product", text)) {
            a.product = ToWide(Trim(text));
        }
        // A serial already given by HID_UNIQ takes precedence over the USB one.
        if (ReadFile(usbDir + "/serial", text) && a.serial.empty()) {
            a.serial = ToWide(Trim(text));
        }
        if (ReadFile(usbDir + "/bcdDevice", text)) {
            a.release = static_cast<unsigned>(std::strtoul(Trim(text).c_str(), nullptr, 16)) & 0xFFFF;
        }
    }
    // Must follow the USB block, so that HID_NAME is used only when the device has no product text
    // of its own.
    if (a.product.empty()) {
        a.product = ToWide(nameField);
    }
    return true;
}

hid_device* OpenHidraw(const std::string& path, IHidBackend* backend)
{
    auto* dev = new hid_device_;
    dev->backend = backend;
    dev->path = path;
    // O_NONBLOCK keeps a read from hanging when the report poll announced is already gone;
    // O_CLOEXEC keeps the descriptor out of programs the host starts.
    dev->fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (dev->fd < 0) {
        // Stored for the thread, as the device object is about to go, and before the delete so
        // that errno is still that of open.
        SetErrno(nullptr, "open");
        delete dev;
        return nullptr;
    }
    // The result is not needed: a node that opened stays usable even if sysfs could not be read.
    HidrawAttrs(path, dev->attrs);
    int size = 0;
    // The descriptor from the open node replaces the one read from sysfs, which remains if either
    // ioctl fails. The upper bound is the size of the value array in hidraw_report_descriptor.
    if (ioctl(dev->fd, HIDIOCGRDESCSIZE, &size) == 0 && size > 0 && size <= HID_MAX_DESCRIPTOR_SIZE) {
        hidraw_report_descriptor rd {};
        rd.size = static_cast<__u32>(size);
        if (ioctl(dev->fd, HIDIOCGRDESC, &rd) == 0) {
            dev->attrs.descriptor.assign(rd.value, rd.value + size);
        }
    }
    // Comes last so that the lengths are taken from the descriptor that was finally kept.
    dev->desc = pwcodec::ParseReportDescriptor(dev->attrs.descriptor.data(), dev->attrs.descriptor.size());
    return dev;
}
// The kernel's uevents; only its own messages count.
class UeventWatch final : public IPlugWatch {
public:
    // Takes over the socket; the destructor closes it.
    explicit UeventWatch(int fd)
        : m_fd(fd)
    {
    }
    ~UeventWatch() override { close(m_fd); }
    int Fd() const override { return m_fd; }

    void Read(std::vector<PlugEvent>& events) override
    {
        sockaddr_nl from {};
        socklen_t fromLen = sizeof from;
        // Takes one datagram per call. Others stay queued and keep the socket readable, so the
        // next poll returns at once. With nothing queued the non-blocking socket gives -1.
        const ssize_t n = recvfrom(m_fd, m_buf.data(), m_buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        // Any local process can send to the socket's port: only the kernel's
        // own messages (port 0) are device events.
        if (n <= 0 || fromLen != sizeof from || from.nl_family != AF_NETLINK || from.nl_pid != 0) {
            return;
        }
        PlugEvent e;
        if (pwcodec::ParseUsbUevent(m_buf.data(), static_cast<size_t>(n), e.text, e.vendorId)) {
            events.push_back(std::move(e));
        }
    }

private:
    int m_fd;
    // Reused by each Read, so one watch must not be read from two threads at once. A longer
    // datagram would be cut to this size.
    std::vector<char> m_buf = std::vector<char>(16384);
};

class Hidraw final : public IHidBackend {
public:
    std::vector<std::string> ListPaths() override
    {
        std::vector<std::string> paths;
        DIR* d = opendir("/sys/class/hidraw");
        // A system without the hidraw class has no such folder; that counts as no devices, not as
        // an error.
        if (d == nullptr) {
            return paths;
        }
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.rfind("hidraw", 0) == 0) {
                paths.push_back("/dev/" + name);
            }
        }
        closedir(d);
        SortNaturally(paths);
        return paths;
    }

    bool Attrs(const std::string& path, InterfaceAttrs& attrs) override { return HidrawAttrs(path, attrs); }
    hid_device* Open(const std::string& path) override { return OpenHidraw(path, this); }

    void Close(hid_device* dev) override
    {
        if (dev->fd >= 0) {
            close(dev->fd);
        }
        delete dev;
    }

    int Write(hid_device* dev, const uint8_t* report, size_t length) override
    {
        pollfd p { dev->fd, POLLOUT, 0 };
        int r;
        do {
            r = poll(&p, 1, kWriteTimeoutMs);
        } while (r < 0 && errno == EINTR);
        // Zero means the time ran out. This path sets no errno, hence the fixed text.
        if (r == 0) {
            SetError(dev, "write timed out");
            return -1;
        }
        // poll also returns a positive count for error conditions, such as an unplugged device, so
        // the flags have to be checked before writing.
        if (r < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            SetError(dev, "device not writable");
            return -1;
        }
        const ssize_t n = write(dev->fd, report, length);
        if (n < 0) {
            SetErrno(dev, "write");
            return -1;
        }
        return static_cast<int>(n);
    }

    // Returns the byte count of one report, 0 when none came in time, or -1 on failure.
    int Read(hid_device* dev, unsigned char* data, size_t length, int milliseconds) override
    {
        pollfd p { dev->fd, POLLIN, 0 };
        int r;
        do {
            r = poll(&p, 1, milliseconds);
        } while (r < 0 && errno == EINTR);
        if (r < 0) {
            SetErrno(dev, "poll");
            return -1;
        }
        if (r == 0) {
            return 0;
        }
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            SetError(dev, "device disconnected");
            return -1;
        }
        const ssize_t n = read(dev->fd, data, length);
        if (n < 0) {
            // Another reader of the same descriptor may have taken the report after poll; that
            // looks like a timeout to the caller, not a failure.
            if (errno == EAGAIN || errno == EINTR) {
                return 0;
            }
            SetErrno(dev, "read");
            return -1;
        }
        return static_cast<int>(n);
    }

    int SendFeature(hid_device* dev, const unsigned char* data, size_t length) override
    {
        // The length is encoded in the request number itself, which is how the kernel learns the
        // buffer size.
        const int r = ioctl(dev->fd, HIDIOCSFEATURE(length), data);
        if (r < 0) {
            SetErrno(dev, "send feature");
            return -1;
        }
        return static_cast<int>(length);
    }

    int GetFeature(hid_device* dev, unsigned char* data, size_t length) override
    {
        const int r = ioctl(dev->fd, HIDIOCGFEATURE(length), data);
        if (r < 0) {
            SetErrno(dev, "get feature");
            return -1;
        }
        // The kernel's count, which may be smaller than the buffer.
        return r;
    }

    // Each read goes straight to the kernel, so polling the descriptor tells everything.
    bool HasBufferedInput(hid_device*) override { return false; }

    std::unique_ptr<IPlugWatch> WatchPlugs() override
    {
        const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
        if (fd < 0) {
            return nullptr;
        }
        sockaddr_nl addr {};
        addr.nl_family = AF_NETLINK;
        addr.nl_groups = 1; // kernel uevents
        // Binding joins the group. The port stays 0 in the address, which lets the kernel choose a
        // free one.
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd);
            return nullptr;
        }
        // From here the watch owns the socket; the failure above had to close it by hand.
        return std::make_unique<UeventWatch>(fd);
    }
};

} // namespace

IHidBackend& HidrawBackend()
{
    return Immortal<Hidraw>();
}

} // namespace pwhid
