// Presence monitors of USB devices. USBMonitor reports the arrivals and
// removals of a watch set of (vid, pid) pairs; UsbHotplugMonitor those of the
// cooler. Both take libusb's hot-plug events where the system has them (and
// then sleep until something happens), and poll where it has not (always under
// the simulator). Both only emit signals.
#pragma once

#include "UsbBackend.h"

#include <QMutex>
#include <QThread>

#include <atomic>
#include <set>

class USBMonitor : public QThread {
    Q_OBJECT
public:
    // pollIntervalMs (where there is no hot-plug): 3600000 in the application,
    // 1000 in the cooler library.
    explicit USBMonitor(int pollIntervalMs = 3600000, QObject* parent = nullptr);
    ~USBMonitor() override;

    static USBMonitor* GetInstance();

    void AddDeviceToWatch(quint16 vid, quint16 pid);
    void RemoveDeviceFromWatch(quint16 vid, quint16 pid);
    // Ends the thread without waiting out the polling interval and joins it.
    void StopMonitoring();

    // One scan (also run by the thread): emits the changes against the last
    // scan. Scans from several threads take turns, so a change is told once.
    void ScanOnce();

signals:
    void deviceConnected(quint16 vid, quint16 pid);
    void deviceDisconnected(quint16 vid, quint16 pid);
    void monitoringStarted();
    void monitoringStopped();

protected:
    void run() override;

private:
    bool runHotplug(); // false when hot-plug cannot be used
    void onHotplug(bool arrived, quint16 vid, quint16 pid);

    std::unique_ptr<IUsbPresence> m_presence;
    std::set<UsbIdPair> m_watch; // guarded by m_mutex
    std::set<UsbIdPair> m_connected; // guarded by m_scanMutex
    QMutex m_mutex;
    QRecursiveMutex m_scanMutex; // a scan or a hot-plug event at a time; a receiver may scan again
    const int m_wakeFd; // eventfd: a stop or a new watch wakes the polling loop
    bool m_bRunning = false; // guarded by m_mutex
    bool m_bRescan = false; // guarded by m_mutex: the watch set grew while hot-plug events run
    struct libusb_context* m_pContext = nullptr; // guarded by m_mutex; set while hot-plug events run
    const int m_iPollIntervalMs;

    friend struct UsbHotplugCallbackAccess;
};

class UsbHotplugMonitor : public QThread {
    Q_OBJECT
public:
    // eventTimeoutMs: kept for callers, libusb's events are waited for without
    // a time limit; pollFallbackMs: polling interval where hot-plug is
    // unavailable or under the simulator.
    explicit UsbHotplugMonitor(quint16 vid = 0xE2B7, quint16 pid = 0x7001, int eventTimeoutMs = 1000,
        int pollFallbackMs = 1000, QObject* parent = nullptr);
    ~UsbHotplugMonitor() override;

    static UsbHotplugMonitor* GetInstance();

    // Requests interruption and joins the thread.
    void StopMonitoring();
    // True once the thread has taken its first look at the devices.
    bool IsWatching() const { return m_bWatching; }

signals:
    void deviceConnected(int vid, int pid);
    void deviceDisconnected(int vid, int pid);

protected:
    void run() override;

private:
    bool runHotplug(); // false when hot-plug cannot be used
    void runPolling();
    void notify(bool arrived, int vid, int pid);

    const quint16 m_wVid;
    const quint16 m_wPid;
    const int m_iPollFallbackMs;
    std::atomic<bool> m_bWatching { false };
    QMutex m_contextMutex;
    struct libusb_context* m_pContext = nullptr; // guarded by m_contextMutex; set while hot-plug events run
    const int m_wakeFd; // eventfd: StopMonitoring wakes the polling loop

    friend struct UsbHotplugCallbackAccess;
};
