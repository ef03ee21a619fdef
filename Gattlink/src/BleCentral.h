// The one BLE central of the library: the state the exports and the platform
// events share, the reattach timer and the callback thread.
#pragma once

#include "../Gattlink.h"
#include "BlePlatform.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace gattlink {

// Writes one line to the standard output ("Gattlink: ..." lines).
void LogLine(const std::string& line);

class BleCentral final : public IPlatformEvents {
public:
    using PlatformFactory = std::function<std::unique_ptr<IBlePlatform>()>;
    // reattachMs and reattachLimit: the retry of a device that is connected
    // but cannot be bound. flushMs: how long StopComm waits for queued link
    // callbacks to be delivered before it reports link down itself.
    explicit BleCentral(PlatformFactory factory, int reattachMs = 1000, int reattachLimit = 60, int flushMs = 2000);
    // Stops without calling the host.
    ~BleCentral() override;

    BleCentral(const BleCentral&) = delete;
    BleCentral& operator=(const BleCentral&) = delete;

    bool IsAvailable();
    // The platform's adapter state (see IBlePlatform::Availability).
    int AdapterState();
    void SetDeviceName(const char* name);
    void SetUuid(const char* service, const char* notifyChar, const char* writeChar);
    void StartComm(
        GattlinkConnectedFn onConnected, GattlinkDisconnectedFn onDisconnected, GattlinkDataFn onData, void* user);
    int SendData(const unsigned char* data, int len);
    void StopComm() { stop(true); }

    // IPlatformEvents (watch thread)
    void OnDeviceAdded(const DeviceReport& report) override;
    void OnDeviceUpdated(const DeviceReport& report) override;
    void OnDeviceRemoved(const std::string& id) override;
    void OnAdapterLost() override;
    void OnValue(const std::string& handle, const Bytes& value) override;
    void OnTick() override;
    int MsUntilTick() override;

    static std::string LowerAscii(const std::string& text);

private:
    using Clock = std::chrono::steady_clock;

    IBlePlatform* platform();
    void stop(bool notifyHost);
    // Runs on the watch thread without the lock; may schedule a retry.
    void attach(const std::string& id);
    // Lock held.
    void dropLinkLocked(bool cancelRetry);
    void scheduleReattachLocked(const std::string& id);
    void cancelReattachLocked();
    void notifyConnectedLocked();
    void notifyDisconnectedLocked();
    void queueCallbackLocked(std::function<void()> fn);
    void callbackLoop();
    void flushCallbacks();

    PlatformFactory m_factory;
    const int m_reattachMs;
    const int m_reattachLimit;
    const int m_flushMs;

    std::mutex m_platformMutex;
    std::unique_ptr<IBlePlatform> m_platform;

    std::mutex m_mutex; // guards everything below
    std::string m_deviceName, m_matchName;
    std::string m_service, m_notifyChar, m_writeChar;
    GattlinkConnectedFn m_onConnected = nullptr;
    GattlinkDisconnectedFn m_onDisconnected = nullptr;
    GattlinkDataFn m_onData = nullptr;
    void* m_user = nullptr;
    bool m_started = false;
    bool m_connected = false;
    bool m_attached = false;
    bool m_attaching = false;
    bool m_watching = false;
    unsigned m_generation = 0; // bumped by every stop, so a bind that ends after it is dropped
    std::set<std::string> m_knownIds;
    std::string m_currentDeviceId;
    GattBinding m_binding;
    bool m_reattachPending = false;
    std::string m_reattachId;
    Clock::time_point m_reattachAt;
    int m_reattachCount = 0;

    // Link callbacks, delivered in order on one thread.
    std::condition_variable m_callbackCv;
    std::deque<std::function<void()>> m_callbacks;
    bool m_callbackRunning = false;
    bool m_callbackQuit = false;
    std::thread m_callbackThread;
    std::thread::id m_callbackThreadId;
};

} // namespace gattlink
