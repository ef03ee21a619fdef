// The device access under the USB worker and the presence monitors: libusb, or
// the simulated link of SimUsbWire.h when KESTROVANE_DEVSIM names a folder.
// Transfer results use libusb's error codes in both cases.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

// One endpoint of the active configuration.
struct UsbEndpointInfo {
    uint8_t address = 0;
    uint8_t direction = 0x80; // 0x80 IN, 0 OUT
    uint16_t maxPacketSize = 0;
    uint8_t transferType = 3; // 0 control, 1 isochronous, 2 bulk, 3 interrupt
    int interfaceIndex = 0; // index in the configuration's interface list
    int interfaceNumber = 0; // bInterfaceNumber, what a claim takes
};

class IUsbBackend {
public:
    virtual ~IUsbBackend() = default;
    // Opens the first device with the ids; false with a reason.
    virtual bool Open(uint16_t vid, uint16_t pid, QString& error) = 0;
    // Endpoints of every interface and alternate setting of the active configuration.
    virtual bool Endpoints(std::vector<UsbEndpointInfo>& endpoints, QString& error) = 0;
    // Detaches a kernel driver bound to the interface, then claims it by number.
    virtual bool Claim(int interfaceNumber, QString& error) = 0;
    // One interrupt transfer (direction from the address); returns 0 or a
    // LIBUSB_ERROR_* code; LIBUSB_ERROR_INTERRUPTED after CancelTransfers.
    virtual int Transfer(uint8_t endpoint, uint8_t* data, int length, int* transferred, unsigned timeoutMs) = 0;
    // Safe from any thread: transfers in flight end promptly and new ones fail
    // at once, until Close.
    virtual void CancelTransfers() = 0;
    // Releases the interface and closes the device. No transfer may be running.
    virtual void Close() = 0;
};

// The simulator folder when KESTROVANE_DEVSIM is set and not empty.
QString UsbSimulatorDir();
std::unique_ptr<IUsbBackend> CreateUsbBackend();

using UsbIdPair = std::pair<uint16_t, uint16_t>;

// Lists the (vid, pid) pairs of attached devices.
class IUsbPresence {
public:
    virtual ~IUsbPresence() = default;
    virtual bool Valid() const = 0; // false when libusb could not be initialised
    virtual bool List(std::set<UsbIdPair>& present, QString& error) = 0;
    // A descriptor that turns readable when the attached devices may have
    // changed, so a watcher can sleep until then instead of listing on a
    // timer; -1 when there is none (then List has to be polled).
    virtual int ChangeFd() const { return -1; }
    // Empties ChangeFd after it turned readable.
    virtual void DrainChanges() { }
};

// Sleeps until presence.ChangeFd() or wakeFd turns readable (without a time
// limit), or, when the presence has no change descriptor, until wakeFd turns
// readable or pollMs have passed. True when woken through wakeFd, which is
// then emptied.
bool WaitForUsbChange(IUsbPresence& presence, int wakeFd, int pollMs);
std::unique_ptr<IUsbPresence> CreateUsbPresence();

// Name of a libusb result code ("LIBUSB_ERROR_TIMEOUT").
QString UsbErrorName(int code);
