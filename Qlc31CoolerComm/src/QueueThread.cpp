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
    return true;
}

void CQueueThread::StartPass()
{
    QMutexLocker lock(&m_startMutex);
    // The previous pass has cleared its flag, so it only has to return.
    wait();
    start();
}

void CQueueThread::Shutdown()
{
    {
        QMutexLocker lock(&m_queueMutex);
        m_bClosed = true;
        DropQueuedLocked();
    }
    QMutexLocker lock(&m_startMutex);
    if (QThread::currentThread() != this) {
        wait();
    }
}

void CQueueThread::run()
{
    RunPass();
}
