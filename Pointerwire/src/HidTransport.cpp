// The hidapi-style exports of the HID layer and what its two backends
// share: error texts, attribute parsing and small file helpers.

#include "ExportGuard.h"
#include "HidBackend.h"
#include "HidInternal.h"
#include "SimHidProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Texts hid_error hands out must stay valid whatever another thread does
// meanwhile, and nothing the library keeps per thread may outlive it (a
// thread-local with a destructor would keep the library from being
// unloaded). Each distinct text is therefore stored once in static storage
// that is never freed while the library is loaded; texts carry no paths, so
// there are few of them.
constexpr size_t kErrorTexts = 128;
// Counts the terminating zero, so a stored text holds at most 127 characters.
constexpr size_t kErrorTextLength = 128;
std::mutex g_errorTextMutex;
wchar_t g_errorTexts[kErrorTexts][kErrorTextLength];
size_t g_errorTextCount = 0;
// Handed out when all slots are taken; it is a constant and uses no slot, so its pointer stays
// valid like the others.
constexpr const wchar_t* kErrorTextsFull = L"failed (no room left for its text)";

// The last failure without a device on this thread (trivially destructible).
thread_local const wchar_t* g_globalError = nullptr;

// Cuts the text to 127 characters, returns the slot that already holds it, or fills the next free
// one. Two texts that differ only after the cut share a slot. A filled slot is not written again
// here, which is why callers may read the returned pointer without the lock.
const wchar_t* KeepErrorText(const std::wstring& text)
{
    // Cut before the search: comparing the uncut text would miss its own stored copy and take a
    // new slot on each call.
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

// The result belongs to the caller and is released with std::free. calloc zeroes the extra
// element, which becomes the terminator; null means the allocation failed.
wchar_t* DupWide(const std::wstring& s)
{
    wchar_t* out = static_cast<wchar_t*>(std::calloc(s.size() + 1, sizeof(wchar_t)));
    if (out) {
        std::copy(s.begin(), s.end(), out);
    }
    return out;
}

// maxlen counts wide characters including the terminator. "Mouse" with maxlen 4 gives "Mou" and
// still returns 0, so a cut text is not reported; maxlen 1 gives an empty string.
int CopyWide(const std::wstring& s, wchar_t* out, size_t maxlen)
{
    if (out == nullptr || maxlen == 0) {
        return -1;
    }
    maxlen = std::min<size_t>(maxlen, 4095);
    // One place is kept for the terminator; maxlen is at least 1 here, so the subtraction cannot
    // wrap.
    const size_t n = std::min(s.size(), maxlen - 1);
    std::copy(s.begin(), s.begin() + static_cast<long>(n), out);
    out[n] = L'\0';
    return 0;
}

// Devices without report ids have their single length stored under key 0, whatever the first byte
// is. An unknown id gives 0, which makes hid_write skip its padding.
uint16_t ReportLength(const std::map<uint8_t, uint16_t>& byId, bool usesIds, uint8_t firstByte)
{
    const auto it = byId.find(usesIds ? firstByte : 0);
    return it == byId.end() ? 0 : it->second;
}

} // namespace

namespace pwhid {

std::wstring ToWide(const std::string& s)
{
    // attribute texts are UTF-8; decode simply, replacing bad sequences
    std::wstring out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        // The top bits of the lead byte give the sequence length. Bytes C3 A9 take the two-byte
        // case: (3 << 6) | 0x29 = 0xE9. The size tests keep a sequence cut off by the end of the
        // string from being read past it.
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
        // A byte that fits no case advances by one, so a text ending in E2 82 yields two U+FFFD
        // characters.
        i += len;
    }
    return out;
}

// With a device the text goes to that device and any thread can read it; without one it goes to
// the calling thread's slot. Successful calls here do not reset it, so the text has meaning only
// after a call that failed.
void SetError(hid_device* dev, const std::string& text)
{
    const wchar_t* kept = KeepErrorText(ToWide(text));
    if (dev) {
        dev->lastError = kept;
    } else {
        g_globalError = kept;
    }
}

// Call this right after the failing system call, before cleanup can change errno. The result reads
// like "open: Permission denied".
void SetErrno(hid_device* dev, const char* what)
{
    SetError(dev, std::string(what) + ": " + std::strerror(errno));
}

// Reads at most limit bytes and silently drops the rest. An empty file returns true with an empty
// string; a file that cannot be opened returns false and leaves out untouched.
bool ReadFile(const std::string& path, std::string& out, size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(limit, '\0');
    in.read(&out[0], static_cast<std::streamsize>(limit));
    // The count comes from the read itself, because sysfs files do not report their real content
    // length. Reaching the end early sets the stream's fail bit but gcount still holds what
    // arrived.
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
    // The size test comes first so that the subtraction cannot wrap for a string shorter than the
    // suffix.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Lines without '=' are skipped, and keys that are absent leave their fields as the caller set
// them. HID_NAME goes to a separate output because it is a readable name, not the kernel device
// name kept in hidName.
void ParseUevent(const std::string& text, InterfaceAttrs& a, std::string& hidNameField)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Only the first '=' splits the line, so a value may contain further ones.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, eq);
        const std::string val = Trim(line.substr(eq + 1));
        if (key == "HID_ID") {
            unsigned bus = 0, vid = 0, pid = 0;
            // All three numbers must parse or the ids stay unchanged. "0003:0000369B:00000253"
            // gives vid 0x369B and pid 0x0253; the bus is read only to get past it.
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
            // Decimal here, while the release above is hexadecimal.
            a.interfaceNumber = static_cast<int>(std::strtol(val.c_str(), nullptr, 10));
        }
    }
}

int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left
        = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // A passed deadline becomes 0 because poll takes a negative timeout as waiting without end.
    // Fractions are cut, so 0.9 ms left also gives 0.
    return left < 0 ? 0 : static_cast<int>(left);
}

// Comparing lengths first gives numeric order only for paths that differ in nothing but an
// unpadded number: /dev/hidraw2 has 12 characters and /dev/hidraw10 has 13.
void SortNaturally(std::vector<std::string>& paths)
{
    // hidraw2 before hidraw10
    std::sort(paths.begin(), paths.end(),
        [](const std::string& x, const std::string& y) { return x.size() != y.size() ? x.size() < y.size() : x < y; });
}

// The environment is read on each call and the choice is not cached. Devices already open are
// unaffected, since they carry their own backend pointer.
IHidBackend& ActiveBackend()
{
    return SimDir().empty() ? HidrawBackend() : SimBackend();
}

// Both conditions must hold, so a /dev/hidrawN path still reaches the hidraw backend while the
// simulator is on.
IHidBackend& BackendOfPath(const std::string& path)
{
    return !SimDir().empty() && EndsWith(path, pwsim::kSocketSuffix) ? SimBackend() : HidrawBackend();
}

// The device keeps ownership: callers may poll the descriptor but must not close it.
int DeviceFd(hid_device* dev)
{
    return dev ? dev->fd : -1;
}

// Ask this before polling DeviceFd, since poll cannot see data that was already taken off the
// descriptor.
bool HasBufferedInput(hid_device* dev)
{
    return dev != nullptr && dev->backend->HasBufferedInput(dev);
}

std::string HidNameOfPath(const std::string& path)
{
    InterfaceAttrs a;
    if (BackendOfPath(path).Attrs(path, a) && !a.hidName.empty()) {
        return a.hidName;
    }
    return path;
}

std::string SimDir()
{
    const char* dir = std::getenv("KESTROVANE_DEVSIM");
    // Unset and set to nothing both come back as an empty string, which the callers take as
    // simulator off.
    return dir ? std::string(dir) : std::string();
}

} // namespace pwhid

using pwhid::SetError;

extern "C" {

// Nothing to prepare: a backend is built when it is first asked for.
int hid_init(void)
{
    return 0;
}

// Closes no devices; each open one still needs its own hid_close.
int hid_exit(void)
{
    return 0;
}

// Builds a list with one entry per collection of each interface, so an interface with two
// collections appears twice under the same path. An id of 0 matches any. The caller releases the
// list with hid_free_enumeration.
struct hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    return pwguard::Guarded("hid_enumerate", static_cast<hid_device_info*>(nullptr), [&] {
        hid_device_info* head = nullptr;
        // Points at the link to fill next, so entries are appended in path order with no special
        // case for the first.
        hid_device_info** tail = &head;
        pwhid::IHidBackend& backend = pwhid::ActiveBackend();
        for (const auto& path : backend.ListPaths()) {
            pwhid::InterfaceAttrs a;
            // A device can be unplugged between the listing and this call; it is then left out
            // instead of ending the enumeration.
            if (!backend.Attrs(path, a)) {
                continue;
            }
            if ((vendor_id != 0 && vendor_id != a.vid) || (product_id != 0 && product_id != a.pid)) {
                continue;
            }
            const auto desc = pwcodec::ParseReportDescriptor(a.descriptor.data(), a.descriptor.size());
            std::vector<pwcodec::HidCollection> cols = desc.collections;
            // An interface whose descriptor yields no collections still gets one entry, so it can
            // be found and opened.
            if (cols.empty()) {
                cols.emplace_back();
            }
            for (const auto& c : cols) {
                auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
                // Out of memory ends the list early; the entries built so far stay linked and are
                // returned.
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

// Accepts null. The next pointer is read before its entry is freed, and std::free matches the
// calloc and strdup used to build the list.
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
            // Enumeration treats 0 as a wildcard; this exact comparison makes 0 match only a
            // device whose id really is 0.
            if (i->vendor_id != vendor_id || i->product_id != product_id) {
                continue;
            }
            // A null serial_number argument accepts any serial; otherwise the whole text must
            // match.
            if (serial_number && (i->serial_number == nullptr || wcscmp(serial_number, i->serial_number) != 0)) {
                continue;
            }
            // Only the first match is tried, and its path belongs to the list, so the open must
            // happen before the list is freed.
            dev = hid_open_path(i->path);
            break;
        }
        hid_free_enumeration(list);
        return dev;
    });
}

// Failures leave their text in the calling thread's slot, read with hid_error(nullptr). A returned
// device must be given back through hid_close.
hid_device* hid_open_path(const char* path)
{
    return pwguard::Guarded("hid_open_path", static_cast<hid_device*>(nullptr), [&]() -> hid_device* {
        if (path == nullptr) {
            SetError(nullptr, "no path");
            return nullptr;
        }
        const std::string p = path;
        return pwhid::BackendOfPath(p).Open(p);
    });
}

// Accepts null. The device must be closed by the backend that opened it, and no other thread may
// still be using it.
void hid_close(hid_device* dev)
{
    if (dev != nullptr) {
        dev->backend->Close(dev);
    }
}

// Short reports are filled up with zeros to the length the descriptor gives for their id: 8 bytes
// for a 64-byte report gain 56 zeros. Longer ones pass unchanged. The backend sees the padded
// size, so a successful result can exceed the caller's length.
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
        return dev->backend->Write(dev, buf.data(), buf.size());
    });
}

// A negative timeout waits until a report arrives, 0 only looks.
int hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds)
{
    return pwguard::Guarded("hid_read_timeout", -1, [&] {
        if (dev == nullptr || data == nullptr) {
            SetError(dev, "no buffer");
            return -1;
        }
        return dev->backend->Read(dev, data, length, milliseconds);
    });
}

int hid_read(hid_device* dev, unsigned char* data, size_t length)
{
    // A null device passes 0 here and is rejected by hid_read_timeout.
    return hid_read_timeout(dev, data, length, dev && dev->blocking ? -1 : 0);
}

int hid_set_nonblocking(hid_device* dev, int nonblock)
{
    if (dev == nullptr) {
        return -1;
    }
    // Changes only the timeout hid_read chooses; hid_read_timeout and the descriptor's own mode
    // are unaffected.
    dev->blocking = nonblock == 0;
    return 0;
}

// The first byte is the report id, or 0 when the device uses none. Unlike hid_write, nothing is
// padded.
int hid_send_feature_report(hid_device* dev, const unsigned char* data, size_t length)
{
    return pwguard::Guarded("hid_send_feature_report", -1, [&] {
        if (dev == nullptr || data == nullptr || length == 0) {
            SetError(dev, "nothing to send");
            return -1;
        }
        return dev->backend->SendFeature(dev, data, length);
    });
}

// The caller puts the wanted report id in data[0] before the call; the answer overwrites the
// buffer.
int hid_get_feature_report(hid_device* dev, unsigned char* data, size_t length)
{
    return pwguard::Guarded("hid_get_feature_report", -1, [&] {
        if (dev == nullptr || data == nullptr || length == 0) {
            SetError(dev, "no buffer");
            return -1;
        }
        return dev->backend->GetFeature(dev, data, length);
    });
}

// Copied from the attributes held in the device, with no transfer to the hardware.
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

// Fails for every index and leaves the buffer untouched.
int hid_get_indexed_string(hid_device* dev, int string_index, wchar_t* string, size_t maxlen)
{
    SetError(dev, "indexed strings are not available through hidraw");
    return -1;
}

// Null when no failure was recorded. The text belongs to the library and must not be freed.
const wchar_t* hid_error(hid_device* dev)
{
    return dev == nullptr ? g_globalError : dev->lastError.load();
}

} // extern "C"
