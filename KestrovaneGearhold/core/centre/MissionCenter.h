// A centre is a QThread of which the process has one instance; it executes
// queued missions one after the other on its own thread and reports each by
// Qt signals, so callers on the GUI thread never wait for the work.
#pragma once

#include <QMetaType>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QUuid>
#include <QVector>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// One queued job. The parameter block is owned by the mission: copies share it
// and it is freed with the last copy, so neither a signal carrying the record
// nor a mission that is never executed can leave a dangling or leaked block.
struct structCenterMission {
    QString strMissionGUID = QUuid::createUuid().toString();
    qint32 nMissionType = 0;
    std::shared_ptr<void> pMissionParameter;
    QString strMissionParameter;
    qint64 llMissionParameter = 0;
    bool bMissionExecuted = false;

    template <class T> T* Parameter() const { return static_cast<T*>(pMissionParameter.get()); }
    template <class T> void SetParameter(T value) { pMissionParameter = std::make_shared<T>(std::move(value)); }
};

// Carried by value in the centres' per-mission signals.
Q_DECLARE_METATYPE(structCenterMission)

class CMissionCenterBase : public QThread {
    Q_OBJECT
public:
    ~CMissionCenterBase() override;

    // Appends a copy of the mission, starts the thread when needed and wakes it.
    bool Enqueue(const structCenterMission& mission);

    // Executes the mission on the calling thread when nothing is queued or
    // executing, otherwise queues it like Enqueue: either way missions run one
    // at a time in the order they came. For a caller whose own thread can do
    // the short work (a reader handing over what it read), which then costs
    // the centre's thread no wake. Stop() waits for such a mission to finish.
    bool ExecuteHereOrEnqueue(const structCenterMission& mission);

    // Asks the thread to finish after the mission it is executing, wakes it and
    // joins it. Missions still queued are dropped.
    void Stop();

    // Stops, joins and destroys every centre created so far, newest first.
    static void StopAll();

    // Registers how the singleton of a derived class is forgotten by StopAll.
    static void RegisterInstanceFor(CMissionCenterBase* centre, std::function<void()> forget);

    structCenterMission CurrentMission() const;
    int PendingCount() const;
    // No mission queued and none being executed (its completion signal sent).
    bool IsIdle() const;

protected:
    // name: trace scope prefix (class name); threadLine: trace line written when
    // the thread starts (none when empty); idleWaitMs: longest sleep between drains.
    CMissionCenterBase(const char* name, const char* threadLine, int idleWaitMs = 60000);

    // Executes one mission; returns whether it was executed. Set known to false
    // for a type the centre does not handle (the mission is then passed over).
    virtual bool ExecuteMission(structCenterMission& mission, bool& known) = 0;
    // Per-mission and all-done notifications (each centre emits its own signals).
    virtual void NoticeSingle(const structCenterMission& mission) { Q_UNUSED(mission); }
    virtual void NoticeAll() { }
    // Called by Stop() once the thread has been told to finish, before it is
    // joined: a centre that blocks inside a mission (waiting for a device, say)
    // releases that wait here.
    virtual void OnStopRequested() { }

    void run() override;

private:
    void Drain();
    // Executes one mission taken off the queue (or handed over), then reports it.
    void ExecuteAndNotice(structCenterMission& mission);
    bool IsRunning() const;

    const char* m_name;
    QByteArray m_runScope;
    QString m_threadLine;
    int m_idleWaitMs;

    // Guards the queue, the running flag and the current mission. Standard
    // primitives: a wake given after the lock is released costs the woken
    // thread no second wait for a lock.
    mutable std::mutex m_mutexMission;
    std::condition_variable m_wait;
    QVector<structCenterMission> m_vectorMission;
    structCenterMission m_structCurrentMission;
    bool m_bRunning = true;
    bool m_bExecuting = false; // a mission was taken and its completion not yet sent
    Qt::HANDLE m_executingHere = nullptr; // the thread executing a handed-over mission
    std::condition_variable m_hereDone; // signalled when that mission is done
};

// Process-wide singleton of a centre class T, created on first use under a mutex.
template <class T> class CCenterSingleton {
public:
    static T* GetInstance()
    {
        QMutexLocker lock(&s_mutex);
        if (s_instance == nullptr) {
            s_instance = new T();
            T* created = s_instance;
            CMissionCenterBase::RegisterInstanceFor(created, [] {
                QMutexLocker inner(&s_mutex);
                s_instance = nullptr;
            });
        }
        return s_instance;
    }

    static bool HasInstance()
    {
        QMutexLocker lock(&s_mutex);
        return s_instance != nullptr;
    }

    static bool StartExecuteAsynchronization(const structCenterMission& mission)
    {
        T* centre = GetInstance();
        return centre != nullptr && centre->Enqueue(mission);
    }

private:
    static inline QMutex s_mutex;
    static inline T* s_instance = nullptr;
};
