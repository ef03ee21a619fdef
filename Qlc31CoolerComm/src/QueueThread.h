// A thread that works through its queue in passes and sleeps between them
// without a time limit; the first append starts it, later appends wake it.
// An append that lands while a pass is finishing is never left behind: the
// pass flag changes only under the queue mutex, which the thread holds while
// it decides to sleep.
#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

class CQueueThread : public QThread {
    Q_OBJECT
public:
    explicit CQueueThread(QObject* parent = nullptr);
    ~CQueueThread() override;

    // Refuses further work, drops what is queued and joins the thread. For the
    // library's unload and for tests.
    void Shutdown();

protected:
    // Under m_queueMutex, after appending: wakes the thread for a pass; true
    // when the caller must call StartPass() (after unlocking) because the
    // thread has not been started yet; false otherwise (a pass runs, the
    // thread was woken, or the queue is closed: then the item was not
    // appended, check IsClosedLocked() first).
    bool NeedsStartLocked();
    bool IsClosedLocked() const { return m_bClosed; }
    void StartPass();

    // One pass: take items under the mutex until none is left, then call
    // EndPassLocked() with the mutex still held.
    virtual void RunPass() = 0;
    void EndPassLocked() { m_bPass = false; }
    virtual void DropQueuedLocked() = 0;

    QMutex m_queueMutex;

private:
    void run() override;

    QMutex m_startMutex; // one start (and its join) at a time
    QWaitCondition m_work; // with m_queueMutex: a pass is due or the queue closed
    bool m_bStarted = false; // under m_queueMutex
    bool m_bPass = false; // under m_queueMutex
    bool m_bClosed = false; // under m_queueMutex
};
