// Presence monitors of USB devices. USBMonitor polls the attached devices for a
// watch set of (vid, pid) pairs; UsbHotplugMonitor reports the cooler's arrival
// and removal through libusb hot-plug, or by polling where hot-plug is not
// available (and always under the simulator). Both only emit signals.
#pragma once

#include "UsbBackend.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <set>

class USBMonitor : public QThread {
    Q_OBJECT
public:
    // pollIntervalMs: 3600000 in the application, 1000 in the cooler library.
    explicit USBMonitor(int pollIntervalMs = 3600000, QObject* parent = nullptr);
    ~USBMonitor() override;

    static USBMonitor* GetInstance();

    void AddDeviceToWatch(quint16 vid, quint16 pid);
    void RemoveDeviceFromWatch(quint16 vid, quint16 pid);
    // Ends the thread without waiting out the polling interval and joins it.
    void StopMonitoring();

    // One scan (also run by the thread): emits the changes against the last scan.
    void ScanOnce();

signals:
    void deviceConnected(quint16 vid, quint16 pid);
    void deviceDisconnected(quint16 vid, quint16 pid);
    void monitoringStarted();
    void monitoringStopped();

protected:
    void run() override;

private:
    std::unique_ptr<IUsbPresence> m_presence;
    std::set<UsbIdPair> m_watch; // guarded by m_mutex
    std::set<UsbIdPair> m_connected; // monitor thread
    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_bRunning = false; // guarded by m_mutex
    const int m_iPollIntervalMs;
};

class UsbHotplugMonitor : public QThread {
    Q_OBJECT
public:
    // eventTimeoutMs: longest wait in libusb's event handling; pollFallbackMs:
    // polling interval where hot-plug is unavailable or under the simulator.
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
    const int m_iEventTimeoutMs;
    const int m_iPollFallbackMs;
    std::atomic<bool> m_bWatching { false };
    QMutex m_contextMutex;
    struct libusb_context* m_pContext = nullptr; // guarded by m_contextMutex; set while hot-plug events run
    QMutex m_sleepMutex;
    QWaitCondition m_sleep;

    friend struct UsbHotplugCallbackAccess;
};
