// A thread that works through its queue in passes and sleeps between them
// without a time limit; the first append starts it, later appends wake it.
// An append that lands while a pass is finishing is never left behind: the
// pass flag changes only under the queue mutex, which the thread holds while
// it decides to sleep; the wake itself comes after the mutex is let go.
#pragma once

#include <QMutex>
#include <QThread>

#include <condition_variable>
#include <mutex>

class CQueueThread : public QThread {
    Q_OBJECT
public:
    explicit CQueueThread(QObject* parent = nullptr);
    ~CQueueThread() override;

    // Refuses further work, drops what is queued and joins the thread. For the
    // library's unload and for tests.
    void Shutdown();

protected:
    enum class PassRequest { None, Wake, Start };
    // Under m_queueMutex, after appending: marks a pass as due and tells what
    // the caller must do about it once it has let the mutex go (None: a pass
    // is due already, or the queue is closed: then the item must not have
    // been appended, check IsClosedLocked() first).
    PassRequest RequestPassLocked();
    bool IsClosedLocked() const { return m_bClosed; }
    // Without m_queueMutex: wakes the sleeping thread or starts it.
    void BeginPass(PassRequest request);

    // One pass: take items under the mutex until none is left, then call
    // EndPassLocked() with the mutex still held.
    virtual void RunPass() = 0;
    void EndPassLocked() { m_bPass = false; }
    virtual void DropQueuedLocked() = 0;

    std::mutex m_queueMutex;

private:
    void run() override;

    QMutex m_startMutex; // one start (and its join) at a time
    // With m_queueMutex: a pass is due or the queue closed. A standard
    // condition variable, since its wake takes no lock of its own that the
    // woken thread would at once wait for.
    std::condition_variable m_work;
    bool m_bStarted = false; // under m_queueMutex
    bool m_bPass = false; // under m_queueMutex
    bool m_bClosed = false; // under m_queueMutex
};
