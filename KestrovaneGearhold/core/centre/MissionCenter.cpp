#include "MissionCenter.h"

#include "TraceLog.h"

#include <QMutexLocker>

#include <chrono>

#include <utility>
#include <vector>

namespace {

struct Registered {
    CMissionCenterBase* centre;
    std::function<void()> forget;
};

QMutex& registryMutex()
{
    static auto* mutex = new QMutex();
    return *mutex;
}

std::vector<Registered>& registry()
{
    static auto* list = new std::vector<Registered>();
    return *list;
}

} // namespace

CMissionCenterBase::CMissionCenterBase(const char* name, const char* threadLine, int idleWaitMs)
    : m_name(name)
    , m_runScope(QByteArray(name) + "::run")
    , m_threadLine(QString::fromUtf8(threadLine ? threadLine : ""))
    , m_idleWaitMs(idleWaitMs)
{
}

CMissionCenterBase::~CMissionCenterBase()
{
    Stop();
}

void CMissionCenterBase::RegisterInstanceFor(CMissionCenterBase* centre, std::function<void()> forget)
{
    QMutexLocker lock(&registryMutex());
    registry().push_back({ centre, std::move(forget) });
}

void CMissionCenterBase::StopAll()
{
    std::vector<Registered> list;
    {
        QMutexLocker lock(&registryMutex());
        list.swap(registry());
    }
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        it->forget();
        it->centre->Stop();
        delete it->centre;
    }
}

bool CMissionCenterBase::Enqueue(const structCenterMission& mission)
{
    // Not traced: the periodic requests pass here every second or so; the
    // missions are traced where they run.
    {
        std::unique_lock<std::mutex> lock(m_mutexMission);
        if (!m_bRunning) {
            return false;
        }
        m_vectorMission.append(mission);
        // Started under the queue lock, so a Stop() running at the same time
        // cannot be followed by a fresh start.
        start(QThread::InheritPriority);
    }
    // Woken once the lock is free, so the thread does not wake only to wait for
    // it. No mission slips in unseen: the thread holds the lock from looking
    // at the queue until it sleeps.
    m_wait.notify_all();
    return true;
}

bool CMissionCenterBase::ExecuteHereOrEnqueue(const structCenterMission& mission)
{
    structCenterMission here;
    {
        std::unique_lock<std::mutex> lock(m_mutexMission);
        if (!m_bRunning) {
            return false;
        }
        if (m_bExecuting || !m_vectorMission.isEmpty()) {
            lock.unlock();
            return Enqueue(mission);
        }
        here = mission;
        m_structCurrentMission = mission;
        m_bExecuting = true;
        m_executingHere = QThread::currentThreadId();
    }
    ExecuteAndNotice(here);
    {
        std::unique_lock<std::mutex> lock(m_mutexMission);
        m_bExecuting = false;
        m_executingHere = nullptr;
        m_hereDone.notify_all();
        // What came in meanwhile was queued behind this one: the thread takes it now.
        if (m_bRunning && !m_vectorMission.isEmpty()) {
            m_wait.notify_all();
        } else {
            lock.unlock();
            NoticeAll();
        }
    }
    return true;
}

void CMissionCenterBase::Stop()
{
    {
        std::unique_lock<std::mutex> lock(m_mutexMission);
        m_bRunning = false;
        m_vectorMission.clear();
        m_wait.notify_all();
        // A mission handed over on another thread finishes first (not when
        // that mission itself stops the centre).
        while (m_executingHere != nullptr && m_executingHere != QThread::currentThreadId()) {
            m_hereDone.wait(lock);
        }
    }
    OnStopRequested();
    if (QThread::currentThread() != this) {
        wait();
    }
}

structCenterMission CMissionCenterBase::CurrentMission() const
{
    std::unique_lock<std::mutex> lock(m_mutexMission);
    return m_structCurrentMission;
}

int CMissionCenterBase::PendingCount() const
{
    std::unique_lock<std::mutex> lock(m_mutexMission);
    return m_vectorMission.size();
}

bool CMissionCenterBase::IsIdle() const
{
    std::unique_lock<std::mutex> lock(m_mutexMission);
    return m_vectorMission.isEmpty() && !m_bExecuting;
}

bool CMissionCenterBase::IsRunning() const
{
    std::unique_lock<std::mutex> lock(m_mutexMission);
    return m_bRunning;
}

void CMissionCenterBase::run()
{
    CTraceScope scope(m_runScope.constData());
    if (!m_threadLine.isEmpty()) {
        WriteTraceLog("%s", m_threadLine.toUtf8().constData());
    }
    while (IsRunning()) {
        Drain();
        std::unique_lock<std::mutex> lock(m_mutexMission);
        // A mission executing here is one handed over on another thread: the
        // queue waits for it, and its end wakes this thread.
        if (m_bRunning && (m_vectorMission.isEmpty() || m_bExecuting)) {
            m_wait.wait_for(lock, std::chrono::milliseconds(m_idleWaitMs));
        }
    }
}

void CMissionCenterBase::Drain()
{
    for (;;) {
        structCenterMission mission;
        {
            std::unique_lock<std::mutex> lock(m_mutexMission);
            if (!m_bRunning || m_vectorMission.isEmpty() || m_bExecuting) {
                break;
            }
            mission = m_vectorMission.takeFirst();
            m_structCurrentMission = mission;
            m_bExecuting = true;
        }
        ExecuteAndNotice(mission);
        std::unique_lock<std::mutex> lock(m_mutexMission);
        m_bExecuting = false;
    }
    NoticeAll();
}

void CMissionCenterBase::ExecuteAndNotice(structCenterMission& mission)
{
    bool known = true;
    const bool executed = ExecuteMission(mission, known);
    if (known) {
        mission.bMissionExecuted = executed;
    }
    // The block is released once the executor is done with it; the record
    // that travels in the signal no longer points at it.
    mission.pMissionParameter.reset();
    {
        std::unique_lock<std::mutex> lock(m_mutexMission);
        m_structCurrentMission.pMissionParameter.reset();
    }
    NoticeSingle(mission);
}
