/*
 * Turns a periodic list of running executables into a stack of active scenes and announces the
 * scene on top. SetSceneEnabled starts the scanner with the first enabled scene and stops it with
 * the last one; ScanLoop emits the lists, and slotGetRunningProcessList compares them with the
 * stored program sets. The scene containers have no lock, so the setters and the slot must run in
 * this object's thread; ScanLoop does not touch them.
 */
#include "SceneProcessManager.h"

#include "TraceLog.h"

#include <QMetaType>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

Q_DECLARE_METATYPE(QSet<QString>)

CSceneProcessManager::CSceneProcessManager(QObject* parent, int scanPeriodMs, ProcessSource source)
    : QObject(parent)
    , m_scanPeriodMs(scanPeriodMs)
    , m_source(source ? std::move(source) : ProcessSource(&CSceneProcessManager::ListRunningPrograms))
{
    qRegisterMetaType<QSet<QString>>("QSet<QString>");
    // Emitted on the scanner thread, the signal is queued into the thread this object lives in,
    // which needs a running event loop. Queued arguments are copied by the meta-type system, hence
    // the registration above.
    connect(this, &CSceneProcessManager::signalGetRunningProcessList, this,
        &CSceneProcessManager::slotGetRunningProcessList, Qt::AutoConnection);
}

CSceneProcessManager::~CSceneProcessManager()
{
    StopScan();
}

void CSceneProcessManager::SetSceneProcessList(int iConfigIndex, const QSet<QString>& setProcess)
{
    m_mapSceneProcess[iConfigIndex] = setProcess;
}

void CSceneProcessManager::SetSceneEnabled(int iConfigIndex, bool bEnabled)
{
    if (bEnabled) {
        if (m_setEnabledScene.empty()) {
            // A leftover index would keep its scene from being announced, since the slot signals
            // only scenes not yet in the list.
            m_listActiveScene.clear();
            StartScan();
        }
        m_setEnabledScene.insert(iConfigIndex);
        return;
    }
    RemoveActiveScene(iConfigIndex);
    m_setEnabledScene.erase(iConfigIndex);
    if (m_setEnabledScene.empty()) {
        StopScan();
        emit signalSwitchToScene(-1);
    }
}

void CSceneProcessManager::slotGetRunningProcessList(QSet<QString> setRunningProcessList)
{
    // A scan that arrives after the last scene was disabled changes nothing.
    const std::set<int> enabled = m_setEnabledScene;
    // Ascending order settles ties: when scenes 1 and 2 start matching in the same scan, 1 and
    // then 2 are announced and 2 stays current. A scene without stored programs cannot match.
    for (int index : enabled) {
        const QSet<QString>& programs = m_mapSceneProcess[index];
        bool running = false;
        for (const QString& path : programs) {
            if (setRunningProcessList.contains(path)) {
                running = true;
                break;
            }
        }
        if (running) {
            if (!m_listActiveScene.contains(index)) {
                m_listActiveScene.append(index);
                emit signalSwitchToScene(index);
            }
        } else {
            RemoveActiveScene(index);
        }
    }
}

// Only the loss of the current scene is announced: with [1, 2], removing 2 emits 1, while removing
// 1 leaves [2] and emits nothing.
void CSceneProcessManager::RemoveActiveScene(int iConfigIndex)
{
    if (m_listActiveScene.isEmpty()) {
        return;
    }
    if (m_listActiveScene.last() == iConfigIndex) {
        m_listActiveScene.removeLast();
        emit signalSwitchToScene(m_listActiveScene.isEmpty() ? -1 : m_listActiveScene.last());
        return;
    }
    m_listActiveScene.removeAll(iConfigIndex);
}

void CSceneProcessManager::StartScan()
{
    if (m_bRunning.load()) {
        return;
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_bRunning = true;
    m_bStop = false;
    m_thread = std::thread(&CSceneProcessManager::ScanLoop, this);
}

void CSceneProcessManager::StopScan()
{
    {
        // Without the mutex the flag could change between the scanner's check and its sleep, and
        // the wake-up would be lost.
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_bStop = true;
    }
    m_stopWake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CSceneProcessManager::ScanLoop()
{
    CTraceScope scope("CSceneProcessManager::ScanLoop");
    const auto period = std::chrono::milliseconds(m_scanPeriodMs);
    auto next = std::chrono::steady_clock::now() + period;
    for (;;) {
        {
            // Sleeps until the next scan or a stop request, whichever is first.
            std::unique_lock<std::mutex> lock(m_stopMutex);
            if (m_stopWake.wait_until(lock, next, [this] { return m_bStop.load(); })) {
                break;
            }
        }
        // Counted from the start of this scan: one that outlasts the period is followed by the
        // next at once, without a backlog.
        next = std::chrono::steady_clock::now() + period;
        QSet<QString> running;
        if (m_source(running)) {
            emit signalGetRunningProcessList(running);
        } else {
            WriteTraceLog("CSceneProcessManager: the running programs could not be listed; scan dropped");
        }
    }
    m_bRunning = false;
}

bool CSceneProcessManager::ListRunningPrograms(QSet<QString>& setRunning)
{
    setRunning.clear();
    const int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0) {
        return false;
    }
    DIR* dir = ::fdopendir(procFd);
    if (dir == nullptr) {
        ::close(procFd);
        return false;
    }
    char link[32];
    char target[PATH_MAX];
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] < '1' || name[0] > '9') {
            continue;
        }
        bool numeric = true;
        for (const char* p = name; *p != '\0'; ++p) {
            if (*p < '0' || *p > '9') {
                numeric = false;
                break;
            }
        }
        // snprintf returns the length it needed, so 32 or more means a cut path; names of up to 27
        // digits fit.
        if (!numeric || std::snprintf(link, sizeof link, "%s/exe", name) >= static_cast<int>(sizeof link)) {
            continue;
        }
        // Kernel threads have no executable and other users' processes may not
        // be inspected: both are skipped.
        const ssize_t length = ::readlinkat(procFd, link, target, sizeof target);
        // readlinkat adds no terminating zero and cuts silently, so a result that fills the buffer
        // may be incomplete.
        if (length <= 0 || length >= static_cast<ssize_t>(sizeof target)) {
            continue;
        }
        setRunning.insert(QString::fromUtf8(target, static_cast<int>(length)));
    }
    ::closedir(dir);
    return true;
}
