// The system side of Gattlink: BlueZ over D-Bus, or the device simulator's BLE
// socket when KESTROVANE_DEVSIM names its folder. Every call that waits on the
// platform has a time limit. Events are delivered on the platform's own thread
// (the watch thread), one at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gattlink {

using Bytes = std::vector<uint8_t>;

// A device the system reports. connected: 1 yes, 0 no, -1 not carried by
// this report (updates carry only what changed).
struct DeviceReport {
    std::string id;
    bool hasName = false;
    std::string name;
    int connected = -1;
};

// What a bind found: the handles of the two characteristics and how to write.
struct GattBinding {
    std::string deviceId;
    std::string notifyHandle;
    std::string writeHandle;
    bool writeWithoutResponse = false;
    int payloadSize = 20; // bytes one write may carry (ATT MTU - 3)
};

class IPlatformEvents {
public:
    virtual ~IPlatformEvents() = default;
    virtual void OnDeviceAdded(const DeviceReport& report) = 0;
    virtual void OnDeviceUpdated(const DeviceReport& report) = 0;
    virtual void OnDeviceRemoved(const std::string& id) = 0;
    // The adapter was powered off or removed.
    virtual void OnAdapterLost() = 0;
    // One notification of the characteristic with this handle.
    virtual void OnValue(const std::string& handle, const Bytes& value) = 0;
    // Called on the watch thread when a timer may be due (timers run here).
    virtual void OnTick() = 0;
    // How long the watch thread may wait for events before OnTick is due:
    // -1 when no timer runs (the thread then waits for events alone).
    virtual int MsUntilTick() = 0;
};

class IBlePlatform {
public:
    virtual ~IBlePlatform() = default;
    // The default adapter: 1 powered, 0 turned off, -1 none, -2 the platform
    // failed (error says why). Own connection; any thread.
    virtual int Availability(std::string& error) = 0;
    // Starts the watch thread; reports present devices as added.
    virtual bool StartWatch(IPlatformEvents* events, std::string& error) = 0;
    // Ends the watch thread and joins it (not from the watch thread itself).
    virtual void StopWatch() = 0;
    virtual bool IsWatchThread() const = 0;
    // Makes the watch thread look at its timers again (a timer was set from
    // another thread). Any thread.
    virtual void Wake() = 0;
    // Whether the device is connected at system level now (watch thread).
    virtual bool DeviceConnected(const std::string& id, std::string& error) = 0;
    // Finds the service and characteristics by UUID (lower-case texts) and
    // enables notifications (watch thread). error is empty when the device
    // simply lacks them. notWritable is set when the write characteristic
    // offers no write.
    virtual bool Bind(const std::string& id, const std::string& service, const std::string& notifyChar,
        const std::string& writeChar, GattBinding& out, bool& notWritable, std::string& error)
        = 0;
    // Forgets a binding; never waits (any thread, also under the lock).
    virtual void Release(const GattBinding& binding) = 0;
    // One write; any thread.
    virtual bool Write(const GattBinding& binding, const uint8_t* data, size_t len, std::string& error) = 0;
};

// BlueZ over the system bus (DBUS_SYSTEM_BUS_ADDRESS is honoured).
std::unique_ptr<IBlePlatform> MakeBluezPlatform(int callTimeoutMs);
// The simulator's BLE socket in dir. flavour64: this is the 64-bit build.
std::unique_ptr<IBlePlatform> MakeSimPlatform(const std::string& dir, bool flavour64, int callTimeoutMs);

} // namespace gattlink
