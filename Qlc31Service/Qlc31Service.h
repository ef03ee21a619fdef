// The background service's one object: it binds HostMetrics, opens the close
// handle, sets up the cooler library (USB watch, Bluetooth, both command
// callbacks), starts the system-information thread and sends the cooler the
// PC's state once a period. Packets go by USB while the cooler is attached by
// cable, else by Bluetooth, else nowhere.
#pragma once

#include "Qlc31Packet.h"
#include "SystemInfoItems.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <vector>

class QSocketNotifier;
class ThreadGetSystemInfo;

class CQlc31Service : public QObject {
    Q_OBJECT
public:
    struct Options {
        int periodMs = 1000; // one system-information packet per period
        QString programDir; // HostMetrics and the sensor SDK; empty: the program folder
        QString closeSocketPath; // empty: "Qlc31Service" in the instance folder (InstanceFolderPath)
        int closeClientIdleMs = 2000; // a close client that says nothing for this long is dropped
        bool useLibrary = true; // false: the cooler library is not touched (tests of the figures)
        // The trace-log folder the cooler library writes into; empty: the
        // per-user one in the temporary folder. Its files older than
        // logKeepDays are deleted at start and every logCleanIntervalMs, since
        // the program's own clean-up does not run while the service feeds.
        QString logFolder;
        int logKeepDays = 3;
        int logCleanIntervalMs = 24 * 3600 * 1000;
    };

    // Deletes the trace-log files older than the kept days; false when the
    // folder was refused or a file stayed.
    bool CleanLogFolder();

    CQlc31Service();
    explicit CQlc31Service(const Options& options);
    ~CQlc31Service() override;

    // True when the close handle listens.
    bool IsServing() const { return m_bServing; }
    // True when another service of this user already holds the close handle;
    // this one then set nothing up and should end.
    bool AnotherServiceServes() const { return m_bAnotherServes; }
    // The close handle of another running service answers at path.
    static bool OtherServiceAnswers(const QString& path);

    // The seven items of the next packet, from the current figures (a figure
    // never measured is sent as CSystemInfoItems::kUnavailable).
    std::vector<structSystemInfoItem> BuildItems(int minutesOfDay) const;
    static int MinutesOfDay();

    // Process-wide link flags, written by the library's callbacks.
    static std::atomic<bool> s_bUsbConnected;
    static std::atomic<bool> s_bBluetoothConnected;

public slots:
    void onSystemInfoIssue();
    void onCPUTemperatureChanged(int t);
    void onGPUTemperatureChanged(int t);
    void onCPUValue(int v) { m_items.Store(CSystemInfoItems::CpuUsage, v); }
    void onGPUValue(int v) { m_items.Store(CSystemInfoItems::GpuUsage, v); }
    void onMemoryValue(int v) { m_items.Store(CSystemInfoItems::MemoryUsage, v); }
    void onStorageValue(int v) { m_items.Store(CSystemInfoItems::StorageUsage, v); }

private:
    struct CloseClient {
        QByteArray bytes; // read so far
        QSocketNotifier* notifier = nullptr;
        QTimer* idle = nullptr;
    };

    void openCloseHandle();
    void onCloseClient();
    void onCloseRequestBytes(int fd);
    void dropCloseClient(int fd);

    // Library callbacks (the user pointer is the service; unused).
    static void callbackUsbState(void* user, int state);
    static void callbackUsbConnResult(void* user, bool ok);
    static void callbackCoolerRecv(void* user, const char* data, int len);
    static void callbackBluetoothConn(void* user);
    static void callbackBluetoothDisconn(void* user);
    static int callbackRecvCmd(void* user, int command, const void* record);
    static int callbackSendCmd(void* user, const char* data, int len);

    Options m_options;
    QTimer* m_pLogCleanTimer = nullptr;
    int m_iLogFolderFd = -1; // the log folder, held from the first clean-up on
    // The latest figures, kept and sent by the same rule as the program's cooler page.
    CSystemInfoItems m_items;
    quint16 m_wMinutesOfDay = 0;
    CTemperatureWindow m_cpuTemperatures;
    CTemperatureWindow m_gpuTemperatures;
    ThreadGetSystemInfo* m_pThread = nullptr;
    int m_iCloseFd = -1; // listening close handle
    QSocketNotifier* m_pCloseNotifier = nullptr;
    QMap<int, CloseClient> m_closeClients; // by descriptor
    bool m_bServing = false;
    bool m_bAnotherServes = false;
    bool m_bLibraryStarted = false;
};
