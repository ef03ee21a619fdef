// Decides which scene is active from the programs that run. While at least one
// scene is enabled, a scanner thread lists the executables of the running
// processes once per scan period and hands the list to the owner's thread,
// which stacks the scenes whose programs run: the most recently started scene
// is current, and when it stops matching the one below it becomes current again.
#pragma once

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

class CSceneProcessManager : public QObject {
    Q_OBJECT
public:
    // Fills the set with the running programs' executable paths; false when
    // the list could not be taken (the scan is then dropped).
    using ProcessSource = std::function<bool(QSet<QString>&)>;

    // scanPeriodMs: time between two scans (the first comes one period after
    // the scanner starts); source: where the running programs come from
    // (ListRunningPrograms when empty).
    explicit CSceneProcessManager(QObject* parent = nullptr, int scanPeriodMs = 5000, ProcessSource source = {});
    ~CSceneProcessManager() override;

    void SetSceneProcessList(int iConfigIndex, const QSet<QString>& setProcess);
    void SetSceneEnabled(int iConfigIndex, bool bEnabled);

    bool IsScanning() const { return m_bRunning.load(); }

    // Full paths of the executables of all processes this user may inspect,
    // read from /proc/<pid>/exe. False when /proc cannot be listed.
    static bool ListRunningPrograms(QSet<QString>& setRunning);

signals:
    void signalGetRunningProcessList(QSet<QString> setRunningProcessList);
    void signalSwitchToScene(int iConfigIndex);

public slots:
    void slotGetRunningProcessList(QSet<QString> setRunningProcessList);

private:
    void RemoveActiveScene(int iConfigIndex);
    void StartScan();
    void StopScan();
    void ScanLoop();

    const int m_scanPeriodMs;
    const ProcessSource m_source;

    QMap<int, QSet<QString>> m_mapSceneProcess;
    std::set<int> m_setEnabledScene; // visited in ascending index
    QList<int> m_listActiveScene; // last entry is the current scene

    std::atomic<bool> m_bRunning { false };
    std::atomic<bool> m_bStop { false };
    std::mutex m_stopMutex;
    std::condition_variable m_stopWake;
    std::thread m_thread;
};
