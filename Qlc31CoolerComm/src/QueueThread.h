// A thread that runs while its queue holds work and ends when it finds the
// queue empty; the next append starts it again. An append that lands while a
// pass is finishing is never left behind: the pass flag changes only under the
// queue mutex, and a new start first joins the pass that has just ended.
#pragma once

#include <QMutex>
#include <QThread>

class CQueueThread : public QThread {
    Q_OBJECT
public:
    explicit CQueueThread(QObject* parent = nullptr);
    ~CQueueThread() override;

    // Refuses further work, drops what is queued and joins the thread. For the
    // library's unload and for tests.
    void Shutdown();

protected:
    // Under m_queueMutex, after appending: true when the caller must call
    // StartPass() (after unlocking); false when a pass runs or the queue is
    // closed (then the item was not appended: check IsClosedLocked() first).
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
    bool m_bPass = false; // under m_queueMutex
    bool m_bClosed = false; // under m_queueMutex
};
