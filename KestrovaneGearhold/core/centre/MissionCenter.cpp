#include "MissionCenter.h"

#include "TraceLog.h"

#include <QMutexLocker>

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
    QMutexLocker lock(&m_QMutexMission);
    if (!m_bRunning) {
        return false;
    }
    m_vectorMission.append(mission);
    // Woken under the queue lock, which the thread also holds while it decides
    // to sleep, so a mission can never slip in unseen; started under it too, so
    // a Stop() running at the same time cannot be followed by a fresh start.
    m_wait.wakeAll();
    start(QThread::InheritPriority);
    return true;
}

void CMissionCenterBase::Stop()
{
    {
        QMutexLocker lock(&m_QMutexMission);
        m_bRunning = false;
        m_vectorMission.clear();
        m_wait.wakeAll();
    }
    OnStopRequested();
    if (QThread::currentThread() != this) {
        wait();
    }
}

structCenterMission CMissionCenterBase::CurrentMission() const
{
    QMutexLocker lock(&m_QMutexMission);
    return m_structCurrentMission;
}

int CMissionCenterBase::PendingCount() const
{
    QMutexLocker lock(&m_QMutexMission);
    return m_vectorMission.size();
}

bool CMissionCenterBase::IsIdle() const
{
    QMutexLocker lock(&m_QMutexMission);
    return m_vectorMission.isEmpty() && !m_bExecuting;
}

bool CMissionCenterBase::IsRunning() const
{
    QMutexLocker lock(&m_QMutexMission);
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
        QMutexLocker lock(&m_QMutexMission);
        if (m_bRunning && m_vectorMission.isEmpty()) {
            m_wait.wait(&m_QMutexMission, static_cast<unsigned long>(m_idleWaitMs));
        }
    }
}

void CMissionCenterBase::Drain()
{
    for (;;) {
        structCenterMission mission;
        {
            QMutexLocker lock(&m_QMutexMission);
            if (!m_bRunning || m_vectorMission.isEmpty()) {
                break;
            }
            mission = m_vectorMission.takeFirst();
            m_structCurrentMission = mission;
            m_bExecuting = true;
        }
        bool known = true;
        const bool executed = ExecuteMission(mission, known);
        if (known) {
            mission.bMissionExecuted = executed;
        }
        // The block is released once the executor is done with it; the record
        // that travels in the signal no longer points at it.
        mission.pMissionParameter.reset();
        {
            QMutexLocker lock(&m_QMutexMission);
            m_structCurrentMission.pMissionParameter.reset();
        }
        NoticeSingle(mission);
        QMutexLocker lock(&m_QMutexMission);
        m_bExecuting = false;
    }
    NoticeAll();
}
