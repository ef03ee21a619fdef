// HID layer over hidraw and sysfs, plus the simulated backend of the device
// simulator (see SimHidProtocol.h). hidapi-style interface.

#include "ExportGuard.h"
#include "HidInternal.h"
#include "PwCodec.h"
#include "SimHidProtocol.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/hidraw.h>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWriteTimeoutMs = 1000;
constexpr int kFeatureTimeoutMs = 1000;

struct InterfaceAttrs {
    std::string hidName;
    unsigned vid = 0;
    unsigned pid = 0;
    unsigned release = 0;
    int interfaceNumber = -1;
    std::wstring serial, manufacturer, product;
    std::vector<uint8_t> descriptor;
};

} // namespace

struct hid_device_ {
    int fd = -1;
    bool sim = false;
    bool blocking = true;
    std::string path;
    InterfaceAttrs attrs;
    pwcodec::ReportDescriptorInfo desc;
    // The reader thread and a writing thread may both fail on one device; the
    // text itself is kept by KeepErrorText and never freed.
    std::atomic<const wchar_t*> lastError { nullptr };
    // simulated interface: bytes read off the stream, parked feature answers
    std::mutex rxMutex;
    std::vector<uint8_t> rx;
    std::deque<std::vector<uint8_t>> features;
    bool eof = false;
};

namespace {

// Texts hid_error hands out must stay valid whatever another thread does
// meanwhile, and nothing the library keeps per thread may outlive it (a
// thread-local with a destructor would keep the library from being
// unloaded). Each distinct text is therefore stored once in static storage
// that is never freed while the library is loaded; texts carry no paths, so
// there are few of them.
constexpr size_t kErrorTexts = 128;
constexpr size_t kErrorTextLength = 128;
std::mutex g_errorTextMutex;
wchar_t g_errorTexts[kErrorTexts][kErrorTextLength];
size_t g_errorTextCount = 0;
constexpr const wchar_t* kErrorTextsFull = L"failed (no room left for its text)";

// The last failure without a device on this thread (trivially destructible).
thread_local const wchar_t* g_globalError = nullptr;

const wchar_t* KeepErrorText(const std::wstring& text)
{
    const std::wstring t = text.substr(0, kErrorTextLength - 1);
    std::lock_guard<std::mutex> lock(g_errorTextMutex);
    for (size_t i = 0; i < g_errorTextCount; ++i) {
        if (t == g_errorTexts[i]) {
            return g_errorTexts[i];
        }
    }
    if (g_errorTextCount == kErrorTexts) {
        return kErrorTextsFull;
    }
    wchar_t* slot = g_errorTexts[g_errorTextCount++];
    std::copy(t.begin(), t.end(), slot);
    slot[t.size()] = L'\0';
    return slot;
}

std::wstring ToWide(const std::string& s)
{
    // attribute texts are UTF-8; decode simply, replacing bad sequences
    std::wstring out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 && i + 1 < s.size()) {
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
            len = 2;
        } else if ((c >> 4) == 14 && i + 2 < s.size()) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            len = 3;
        } else if ((c >> 3) == 30 && i + 3 < s.size()) {
            cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            len = 4;
        }
        out += static_cast<wchar_t>(cp);
        i += len;
    }
    return out;
}

void SetError(hid_device* dev, const std::string& text)
{
    const wchar_t* kept = KeepErrorText(ToWide(text));
    if (dev) {
        dev->lastError = kept;
    } else {
        g_globalError = kept;
    }
}

void SetErrno(hid_device* dev, const char* what)
{
    SetError(dev, std::string(what) + ": " + std::strerror(errno));
}

bool ReadFile(const std::string& path, std::string& out, size_t limit = 1 << 16)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(limit, '\0');
    in.read(&out[0], static_cast<std::streamsize>(limit));
    out.resize(static_cast<size_t>(in.gcount()));
    return true;
}

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\n' || s[b] == '\r' || s[b] == '\t')) {
        ++b;
    }
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\n' || s[e - 1] == '\r' || s[e - 1] == '\t')) {
        --e;
    }
    return s.substr(b, e - b);
}

std::string Basename(const std::string& p)
{
    const size_t s = p.rfind('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

bool EndsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Reads the uevent keys that describe a HID device (kernel or simulated).
void ParseUevent(const std::string& text, InterfaceAttrs& a, std::string& hidNameField)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, eq);
        const std::string val = Trim(line.substr(eq + 1));
        if (key == "HID_ID") {
            unsigned bus = 0, vid = 0, pid = 0;
            if (std::sscanf(val.c_str(), "%x:%x:%x", &bus, &vid, &pid) == 3) {
                a.vid = vid & 0xFFFF;
                a.pid = pid & 0xFFFF;
            }
        } else if (key == "HID_NAME") {
            hidNameField = val;
        } else if (key == "HID_UNIQ") {
            a.serial = ToWide(val);
        } else if (key == "HID_MANUFACTURER") {
            a.manufacturer = ToWide(val);
        } else if (key == "HID_PRODUCT") {
            a.product = ToWide(val);
        } else if (key == "HID_RELEASE") {
            a.release = static_cast<unsigned>(std::strtoul(val.c_str(), nullptr, 16)) & 0xFFFF;
        } else if (key == "HID_INTERFACE") {
            a.interfaceNumber = static_cast<int>(std::strtol(val.c_str(), nullptr, 10));
        }
    }
}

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
    if (a.product.empty()) {
        a.product = ToWide(nameField);
    }
    return true;
}

// /dev/hidrawN -> its sysfs attributes.
bool HidrawAttrs(const std::string& devPath, InterfaceAttrs& a)
{
    const std::string node = Basename(devPath);
    if (node.rfind("hidraw", 0) != 0) {
        return false;
    }
    const std::string sys = "/sys/class/hidraw/" + node + "/device";
    char real[4096];
    if (realpath(sys.c_str(), real) == nullptr) {
        return false;
    }
    const std::string hidDir = real;
    a.hidName = Basename(hidDir);
    std::string uevent, nameField, desc;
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
    if (ReadFile(ifDir + "/bInterfaceNumber", text)) {
        a.interfaceNumber = static_cast<int>(std::strtol(Trim(text).c_str(), nullptr, 16));
        const std::string usbDir = ifDir.substr(0, ifDir.rfind('/'));
        if (ReadFile(usbDir + "/manufacturer", text)) {
            a.manufacturer = ToWide(Trim(text));
        }
        if (ReadFile(usbDir + "/product", text)) {
            a.product = ToWide(Trim(text));
        }
        if (ReadFile(usbDir + "/serial", text) && a.serial.empty()) {
            a.serial = ToWide(Trim(text));
        }
        if (ReadFile(usbDir + "/bcdDevice", text)) {
            a.release = static_cast<unsigned>(std::strtoul(Trim(text).c_str(), nullptr, 16)) & 0xFFFF;
        }
    }
    if (a.product.empty()) {
        a.product = ToWide(nameField);
    }
    return true;
}

bool PathAttrs(const std::string& path, InterfaceAttrs& a)
{
    if (!pwhid::SimDir().empty() && EndsWith(path, pwsim::kSocketSuffix)) {
        return SimAttrs(path, a);
    }
    return HidrawAttrs(path, a);
}

std::vector<std::string> ListInterfacePaths()
{
    std::vector<std::string> paths;
    const std::string simDir = pwhid::SimDir();
    const std::string dir = simDir.empty() ? std::string("/sys/class/hidraw") : simDir;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        return paths;
    }
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (simDir.empty()) {
            if (name.rfind("hidraw", 0) == 0) {
                paths.push_back("/dev/" + name);
            }
        } else if (EndsWith(name, pwsim::kSocketSuffix)) {
            paths.push_back(simDir + "/" + name);
        }
    }
    closedir(d);
    // natural order (hidraw2 before hidraw10)
    std::sort(paths.begin(), paths.end(),
        [](const std::string& x, const std::string& y) { return x.size() != y.size() ? x.size() < y.size() : x < y; });
    return paths;
}

wchar_t* DupWide(const std::wstring& s)
{
    wchar_t* out = static_cast<wchar_t*>(std::calloc(s.size() + 1, sizeof(wchar_t)));
    if (out) {
        std::copy(s.begin(), s.end(), out);
    }
    return out;
}

int CopyWide(const std::wstring& s, wchar_t* out, size_t maxlen)
{
    if (out == nullptr || maxlen == 0) {
        return -1;
    }
    maxlen = std::min<size_t>(maxlen, 4095);
    const size_t n = std::min(s.size(), maxlen - 1);
    std::copy(s.begin(), s.begin() + static_cast<long>(n), out);
    out[n] = L'\0';
    return 0;
}

int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left
        = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Sends all of buf within the write timeout.
bool SendAll(hid_device* dev, const uint8_t* buf, size_t len)
{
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
    if (len > pwsim::kSimMaxPayload) {
        SetError(dev, "report too long");
        return false;
    }
    std::vector<uint8_t> frame(3 + len);
    frame[0] = kind;
    frame[1] = static_cast<uint8_t>(len & 0xFF);
    frame[2] = static_cast<uint8_t>(len >> 8);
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
        const ssize_t n = recv(dev->fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            dev->rx.insert(dev->rx.end(), buf, buf + n);
            if (static_cast<size_t>(n) < sizeof buf) {
                return true;
            }
            continue;
        }
        if (n == 0) {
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
        if (len > pwsim::kSimMaxPayload) {
            return -1;
        }
        if (dev->rx.size() < 3 + len) {
            return 0;
        }
        std::vector<uint8_t> payload(dev->rx.begin() + 3, dev->rx.begin() + 3 + static_cast<long>(len));
        dev->rx.erase(dev->rx.begin(), dev->rx.begin() + 3 + static_cast<long>(len));
        if (kind == pwsim::kFrameInput) {
            frame = std::move(payload);
            return 1;
        }
        if (kind == pwsim::kFrameFeature) {
            dev->features.push_back(std::move(payload));
        }
        // other kinds are not for the host: skip
    }
}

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
                const size_t n = std::min(length, frame.size());
                if (n) {
                    std::memcpy(data, frame.data(), n);
                }
                return static_cast<int>(n);
            }
            if (dev->eof) {
                SetError(dev, "device disconnected");
                return -1;
            }
        }
        pollfd p { dev->fd, POLLIN, 0 };
        const int wait = ms < 0 ? -1 : RemainingMs(deadline);
        const int r = poll(&p, 1, wait);
        if (r < 0 && errno != EINTR) {
            SetErrno(dev, "poll");
            return -1;
        }
        if (r > 0) {
            std::lock_guard<std::mutex> lock(dev->rxMutex);
            SimPump(dev);
            continue;
        }
        if (ms >= 0 && RemainingMs(deadline) == 0) {
            return 0;
        }
    }
}

uint16_t ReportLength(const std::map<uint8_t, uint16_t>& byId, bool usesIds, uint8_t firstByte)
{
    const auto it = byId.find(usesIds ? firstByte : 0);
    return it == byId.end() ? 0 : it->second;
}

hid_device* OpenSim(const std::string& path)
{
    auto* dev = new hid_device_;
    dev->sim = true;
    dev->path = path;
    if (!SimAttrs(path, dev->attrs)) {
        SetError(nullptr, "no such simulated interface");
        delete dev;
        return nullptr;
    }
    sockaddr_un addr {};
    if (path.size() >= sizeof addr.sun_path) {
        SetError(nullptr, "path too long");
        delete dev;
        return nullptr;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    dev->fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (dev->fd < 0 || connect(dev->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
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

hid_device* OpenHidraw(const std::string& path)
{
    auto* dev = new hid_device_;
    dev->path = path;
    dev->fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (dev->fd < 0) {
        SetErrno(nullptr, "open");
        delete dev;
        return nullptr;
    }
    HidrawAttrs(path, dev->attrs);
    int size = 0;
    if (ioctl(dev->fd, HIDIOCGRDESCSIZE, &size) == 0 && size > 0 && size <= HID_MAX_DESCRIPTOR_SIZE) {
        hidraw_report_descriptor rd {};
        rd.size = static_cast<__u32>(size);
        if (ioctl(dev->fd, HIDIOCGRDESC, &rd) == 0) {
            dev->attrs.descriptor.assign(rd.value, rd.value + size);
        }
    }
    dev->desc = pwcodec::ParseReportDescriptor(dev->attrs.descriptor.data(), dev->attrs.descriptor.size());
    return dev;
}

} // namespace

namespace pwhid {

int DeviceFd(hid_device* dev)
{
    return dev ? dev->fd : -1;
}

bool HasBufferedInput(hid_device* dev)
{
    if (dev == nullptr || !dev->sim) {
        return false;
    }
    std::lock_guard<std::mutex> lock(dev->rxMutex);
    if (dev->rx.size() < 3) {
        return false;
    }
    const size_t len = dev->rx[1] | (size_t(dev->rx[2]) << 8);
    return dev->rx.size() >= 3 + len;
}

std::string HidNameOfPath(const std::string& path)
{
    InterfaceAttrs a;
    if (PathAttrs(path, a) && !a.hidName.empty()) {
        return a.hidName;
    }
    return path;
}

std::string SimDir()
{
    const char* dir = std::getenv("KESTROVANE_DEVSIM");
    return dir ? std::string(dir) : std::string();
}

} // namespace pwhid

extern "C" {

int hid_init(void)
{
    return 0;
}

int hid_exit(void)
{
    return 0;
}

struct hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    return pwguard::Guarded("hid_enumerate", static_cast<hid_device_info*>(nullptr), [&] {
        hid_device_info* head = nullptr;
        hid_device_info** tail = &head;
        for (const auto& path : ListInterfacePaths()) {
            InterfaceAttrs a;
            if (!PathAttrs(path, a)) {
                continue;
            }
            if ((vendor_id != 0 && vendor_id != a.vid) || (product_id != 0 && product_id != a.pid)) {
                continue;
            }
            const auto desc = pwcodec::ParseReportDescriptor(a.descriptor.data(), a.descriptor.size());
            std::vector<pwcodec::HidCollection> cols = desc.collections;
            if (cols.empty()) {
                cols.emplace_back();
            }
            for (const auto& c : cols) {
                auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
                if (info == nullptr) {
                    return head;
                }
                info->path = strdup(path.c_str());
                info->vendor_id = static_cast<unsigned short>(a.vid);
                info->product_id = static_cast<unsigned short>(a.pid);
                info->serial_number = DupWide(a.serial);
                info->release_number = static_cast<unsigned short>(a.release);
                info->manufacturer_string = DupWide(a.manufacturer);
                info->product_string = DupWide(a.product);
                info->usage_page = c.usagePage;
                info->usage = c.usage;
                info->interface_number = a.interfaceNumber;
                info->input_report_byte_length = c.inputLen;
                info->output_report_byte_length = c.outputLen;
                *tail = info;
                tail = &info->next;
            }
        }
        return head;
    });
}

void hid_free_enumeration(struct hid_device_info* devs)
{
    while (devs) {
        hid_device_info* next = devs->next;
        std::free(devs->path);
        std::free(devs->serial_number);
        std::free(devs->manufacturer_string);
        std::free(devs->product_string);
        std::free(devs);
        devs = next;
    }
}

hid_device* hid_open(unsigned short vendor_id, unsigned short product_id, const wchar_t* serial_number)
{
    return pwguard::Guarded("hid_open", static_cast<hid_device*>(nullptr), [&] {
        hid_device_info* list = hid_enumerate(vendor_id, product_id);
        hid_device* dev = nullptr;
        for (hid_device_info* i = list; i; i = i->next) {
            if (i->vendor_id != vendor_id || i->product_id != product_id) {
                continue;
            }
            if (serial_number && (i->serial_number == nullptr || wcscmp(serial_number, i->serial_number) != 0)) {
                continue;
            }
            dev = hid_open_path(i->path);
            break;
        }
        hid_free_enumeration(list);
        return dev;
    });
}

hid_device* hid_open_path(const char* path)
{
    return pwguard::Guarded("hid_open_path", static_cast<hid_device*>(nullptr), [&]() -> hid_device* {
        if (path == nullptr) {
            SetError(nullptr, "no path");
            return nullptr;
        }
        const std::string p = path;
        if (!pwhid::SimDir().empty() && EndsWith(p, pwsim::kSocketSuffix)) {
            return OpenSim(p);
        }
        return OpenHidraw(p);
    });
}

void hid_close(hid_device* dev)
{
    if (dev == nullptr) {
        return;
    }
    if (dev->fd >= 0) {
        close(dev->fd);
    }
    delete dev;
}

int hid_write(hid_device* dev, const unsigned char* data, size_t length)
{
    return pwguard::Guarded("hid_write", -1, [&] {
        if (dev == nullptr || data == nullptr || length == 0) {
            SetError(dev, "nothing to write");
            return -1;
        }
        const uint16_t want = ReportLength(dev->desc.outputLenById, dev->desc.usesReportIds, data[0]);
        std::vector<uint8_t> buf(data, data + length);
        if (length < want) {
            buf.resize(want, 0);
        }
        if (dev->sim) {
            return SendFrame(dev, pwsim::kFrameOutput, buf.data(), buf.size()) ? static_cast<int>(buf.size()) : -1;
        }
        pollfd p { dev->fd, POLLOUT, 0 };
        int r;
        do {
            r = poll(&p, 1, kWriteTimeoutMs);
        } while (r < 0 && errno == EINTR);
        if (r == 0) {
            SetError(dev, "write timed out");
            return -1;
        }
        if (r < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            SetError(dev, "device not writable");
            return -1;
        }
        const ssize_t n = write(dev->fd, buf.data(), buf.size());
        if (n < 0) {
            SetErrno(dev, "write");
            return -1;
        }
        return static_cast<int>(n);
    });
}

int hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds)
{
    return pwguard::Guarded("hid_read_timeout", -1, [&] {
        if (dev == nullptr || data == nullptr) {
            SetError(dev, "no buffer");
            return -1;
        }
        if (dev->sim) {
            return SimRead(dev, data, length, milliseconds);
        }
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
            if (errno == EAGAIN || errno == EINTR) {
                return 0;
            }
            SetErrno(dev, "read");
            return -1;
        }
        return static_cast<int>(n);
    });
}

int hid_read(hid_device* dev, unsigned char* data, size_t length)
{
    return hid_read_timeout(dev, data, length, dev && dev->blocking ? -1 : 0);
}

int hid_set_nonblocking(hid_device* dev, int nonblock)
{
    if (dev == nullptr) {
        return -1;
    }
    dev->blocking = nonblock == 0;
    return 0;
}

int hid_send_feature_report(hid_device* dev, const unsigned char* data, size_t length)
{
    return pwguard::Guarded("hid_send_feature_report", -1, [&] {
        if (dev == nullptr || data == nullptr || length == 0) {
            SetError(dev, "nothing to send");
            return -1;
        }
        if (dev->sim) {
            return SendFrame(dev, pwsim::kFrameSetFeature, data, length) ? static_cast<int>(length) : -1;
        }
        const int r = ioctl(dev->fd, HIDIOCSFEATURE(length), data);
        if (r < 0) {
            SetErrno(dev, "send feature");
            return -1;
        }
        return static_cast<int>(length);
    });
}

int hid_get_feature_report(hid_device* dev, unsigned char* data, size_t length)
{
    return pwguard::Guarded("hid_get_feature_report", -1, [&] {
        if (dev == nullptr || data == nullptr || length == 0) {
            SetError(dev, "no buffer");
            return -1;
        }
        if (!dev->sim) {
            const int r = ioctl(dev->fd, HIDIOCGFEATURE(length), data);
            if (r < 0) {
                SetErrno(dev, "get feature");
                return -1;
            }
            return r;
        }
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
                    if (f.empty()) {
                        SetError(dev, "feature report refused");
                        return -1;
                    }
                    const size_t n = std::min(length, f.size());
                    std::memcpy(data, f.data(), n);
                    return static_cast<int>(n);
                }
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
                size_t pos = 0;
                while (dev->rx.size() - pos >= 3) {
                    const size_t len = dev->rx[pos + 1] | (size_t(dev->rx[pos + 2]) << 8);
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
                keep.insert(keep.end(), dev->rx.begin() + static_cast<long>(pos), dev->rx.end());
                dev->rx.swap(keep);
            }
        }
    });
}

int hid_get_manufacturer_string(hid_device* dev, wchar_t* string, size_t maxlen)
{
    return dev ? CopyWide(dev->attrs.manufacturer, string, maxlen) : -1;
}

int hid_get_product_string(hid_device* dev, wchar_t* string, size_t maxlen)
{
    return dev ? CopyWide(dev->attrs.product, string, maxlen) : -1;
}

int hid_get_serial_number_string(hid_device* dev, wchar_t* string, size_t maxlen)
{
    return dev ? CopyWide(dev->attrs.serial, string, maxlen) : -1;
}

int hid_get_indexed_string(hid_device* dev, int string_index, wchar_t* string, size_t maxlen)
{
    SetError(dev, "indexed strings are not available through hidraw");
    return -1;
}

const wchar_t* hid_error(hid_device* dev)
{
    return dev == nullptr ? g_globalError : dev->lastError.load();
}

} // extern "C"
