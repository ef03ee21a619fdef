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

bool CQueueThread::NeedsStartLocked()
{
    if (m_bClosed || m_bPass) {
        return false;
    }
    m_bPass = true;
    // Woken under the queue mutex, which the thread holds while it decides to
    // sleep, so the new item is never left behind.
    m_work.wakeOne();
    return !m_bStarted;
}

void CQueueThread::StartPass()
{
    QMutexLocker lock(&m_startMutex);
    {
        QMutexLocker queue(&m_queueMutex);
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
        QMutexLocker lock(&m_queueMutex);
        m_bClosed = true;
        DropQueuedLocked();
        m_work.wakeOne();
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
        QMutexLocker lock(&m_queueMutex);
        while (!m_bPass && !m_bClosed) {
            m_work.wait(&m_queueMutex);
        }
        if (m_bClosed) {
            break;
        }
    }
}
