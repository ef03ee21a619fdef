#include "ThreadDeleteLogFile.h"

#include "Globals.h"
#include "StaticPubFunc.h"
#include "TraceLog.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

ThreadDeleteLogFile::ThreadDeleteLogFile(QObject* parent, qint64 intervalMs, int maxAgeDays)
    : QThread(parent)
    , m_intervalMs(intervalMs)
    , m_maxAgeDays(maxAgeDays)
{
    // Only the user's own log folder: nothing is written into the program
    // folder at run time, which may be read-only and shared by several users.
    if (!g_qstrLogDirFullPathName.isEmpty()) {
        // The mouse library keeps its log in a folder of its own there.
        m_folders << g_qstrLogDirFullPathName << g_qstrLogDirFullPathName + "/Pointerwire";
    }
}

ThreadDeleteLogFile::~ThreadDeleteLogFile()
{
    StopAndWait();
}

void ThreadDeleteLogFile::SetFolders(const QStringList& folders)
{
    QMutexLocker lock(&m_mutex);
    m_folders = folders;
}

QStringList ThreadDeleteLogFile::Folders() const
{
    QMutexLocker lock(&m_mutex);
    return m_folders;
}

void ThreadDeleteLogFile::StopAndWait()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    if (QThread::currentThread() != this) {
        wait();
    }
}

bool ThreadDeleteLogFile::CleanOnce(const QDateTime& limit, QString& error)
{
    bool ok = true;
    QStringList errors;
    for (const QString& folder : Folders()) {
        QString folderError;
        if (!CStaticPubFunc::DeleteFilesOlderThan(folder, limit, folderError)) {
            ok = false;
            errors << folderError;
            WriteTraceLog("ThreadDeleteLogFile: %s", folderError.toUtf8().constData());
        }
    }
    error = errors.join("\r\n");
    return ok;
}

void ThreadDeleteLogFile::run()
{
    CTraceScope scope("ThreadDeleteLogFile::run");
    WriteTraceLog("Delete Log File Thread");
    QMutexLocker lock(&m_mutex);
    while (!m_stop) {
        lock.unlock();
        QString error;
        const bool ok = CleanOnce(QDateTime::currentDateTime().addDays(-m_maxAgeDays), error);
        emit signal_NoticeCompleteSingle(ok, error);
        lock.relock();
        QDeadlineTimer deadline(m_intervalMs);
        while (!m_stop && !deadline.hasExpired()) {
            m_wake.wait(&m_mutex, deadline);
        }
    }
}
