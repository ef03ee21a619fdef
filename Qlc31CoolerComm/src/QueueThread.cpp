#include "QueueThread.h"

CQueueThread::CQueueThread(QObject* parent)
    : QThread(parent)
{
}

CQueueThread::~CQueueThread()
{
    // Subclasses call Shutdown() in their own destructors; this only joins.
    wait();
}

CQueueThread::PassRequest CQueueThread::RequestPassLocked()
{
    if (m_bClosed || m_bPass) {
        return PassRequest::None;
    }
    m_bPass = true;
    return m_bStarted ? PassRequest::Wake : PassRequest::Start;
}

void CQueueThread::BeginPass(PassRequest request)
{
    if (request == PassRequest::Wake) {
        // Woken after the queue mutex was let go, so the thread does not wake
        // only to wait for it. Nothing is left behind: the thread looks at the
        // pass flag under the mutex before it sleeps.
        m_work.notify_one();
        return;
    }
    if (request != PassRequest::Start) {
        return;
    }
    QMutexLocker lock(&m_startMutex);
    {
        std::lock_guard<std::mutex> queue(m_queueMutex);
        if (m_bStarted || m_bClosed) {
            return;
        }
        m_bStarted = true;
    }
    start();
}

void CQueueThread::Shutdown()
{
    {
        std::unique_lock<std::mutex> lock(m_queueMutex);
        m_bClosed = true;
        DropQueuedLocked();
        m_work.notify_one();
    }
    QMutexLocker lock(&m_startMutex);
    if (QThread::currentThread() != this) {
        wait();
    }
}

void CQueueThread::run()
{
    for (;;) {
        RunPass();
        std::unique_lock<std::mutex> lock(m_queueMutex);
        m_work.wait(lock, [this] { return m_bPass || m_bClosed; });
        if (m_bClosed) {
            break;
        }
    }
}
