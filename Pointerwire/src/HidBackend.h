// The HID layer's two backends behind one interface: the kernel's hidraw
// nodes and the device simulator's sockets (KESTROVANE_DEVSIM). The hid_*
// exports dispatch to the backend that opened a device.
#pragma once

#include "Pointerwire.h"
#include "PwCodec.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace pwhid {

// What the system tells about one HID interface.
struct InterfaceAttrs {
    std::string hidName;
    unsigned vid = 0;
    unsigned pid = 0;
    unsigned release = 0;
    int interfaceNumber = -1;
    std::wstring serial, manufacturer, product;
    std::vector<uint8_t> descriptor;
};

// Device arrivals and removals: "Adding:369B_0253" / "Removing:369B_0253"
// with the vendor id.
struct PlugEvent {
    std::string text;
    int vendorId = 0;
};

class IPlugWatch {
public:
    virtual ~IPlugWatch() = default;
    // Readable when events may have arrived.
    virtual int Fd() const = 0;
    // Takes what arrived without waiting and appends the device events.
    virtual void Read(std::vector<PlugEvent>& events) = 0;
};

class IHidBackend {
public:
    virtual ~IHidBackend() = default;
    // The interface paths present, in natural order.
    virtual std::vector<std::string> ListPaths() = 0;
    virtual bool Attrs(const std::string& path, InterfaceAttrs& attrs) = 0;
    // Null with the reason in the thread's error text.
    virtual hid_device* Open(const std::string& path) = 0;
    virtual void Close(hid_device* dev) = 0;
    // A whole output report, already padded to its length.
    virtual int Write(hid_device* dev, const uint8_t* report, size_t length) = 0;
    virtual int Read(hid_device* dev, unsigned char* data, size_t length, int milliseconds) = 0;
    virtual int SendFeature(hid_device* dev, const unsigned char* data, size_t length) = 0;
    virtual int GetFeature(hid_device* dev, unsigned char* data, size_t length) = 0;
    // True when complete input reports wait in the library's own buffer.
    virtual bool HasBufferedInput(hid_device* dev) = 0;
    // Null when device notifications are not available.
    virtual std::unique_ptr<IPlugWatch> WatchPlugs() = 0;
};

IHidBackend& HidrawBackend();
IHidBackend& SimBackend();
// The simulator's when KESTROVANE_DEVSIM names a folder, else hidraw's.
IHidBackend& ActiveBackend();
// The backend a path belongs to.
IHidBackend& BackendOfPath(const std::string& path);

// helpers shared by the backends
void SetError(hid_device* dev, const std::string& text);
void SetErrno(hid_device* dev, const char* what);
std::wstring ToWide(const std::string& s);
bool ReadFile(const std::string& path, std::string& out, size_t limit = 1 << 16);
std::string Trim(const std::string& s);
std::string Basename(const std::string& p);
bool EndsWith(const std::string& s, const std::string& suffix);
// Reads the uevent keys that describe a HID device (kernel or simulated).
void ParseUevent(const std::string& text, InterfaceAttrs& a, std::string& hidNameField);
int RemainingMs(std::chrono::steady_clock::time_point deadline);
void SortNaturally(std::vector<std::string>& paths);

} // namespace pwhid

struct hid_device_ {
    pwhid::IHidBackend* backend = nullptr;
    int fd = -1;
    bool blocking = true;
    std::string path;
    pwhid::InterfaceAttrs attrs;
    pwcodec::ReportDescriptorInfo desc;
    // The reader thread and a writing thread may both fail on one device; the
    // text itself is kept for the library's lifetime and never freed.
    std::atomic<const wchar_t*> lastError { nullptr };
    // simulated interface: bytes read off the stream, parked feature answers
    std::mutex rxMutex;
    std::vector<uint8_t> rx;
    std::deque<std::vector<uint8_t>> features;
    bool eof = false;
};

namespace pwhid {
// Backends live in static storage and are never destroyed: a host's exit may
// run the static destructors while the library's threads still use them.
template <typename T> T& Immortal()
{
    alignas(T) static unsigned char storage[sizeof(T)];
    static T* const object = new (storage) T();
    return *object;
}
} // namespace pwhid
