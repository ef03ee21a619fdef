/*
 * Runs a cleaning pass when the thread starts and again after each interval, deleting old files
 * through folder descriptors opened beforehand. The constructor or SetFolders() fills the list of
 * held folders, run() calls CleanOnce() with a fresh cut-off and signals the result, and
 * StopAndWait() ends the loop. One mutex guards both that list and the stop flag, and the wait
 * condition cuts the sleep short.
 */
#include "ThreadDeleteLogFile.h"

#include "Globals.h"
#include "LogFolder.h"
#include "TraceLog.h"
#include "UserDirs.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMutexLocker>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

ThreadDeleteLogFile::ThreadDeleteLogFile(QObject* parent, qint64 intervalMs, int maxAgeDays)
    : QThread(parent)
    , m_intervalMs(intervalMs)
    , m_maxAgeDays(maxAgeDays)
{
    // Only the user's own log folder: nothing is written into the program
    // folder at run time, which may be read-only and shared by several users.
    if (!g_qstrLogDirFullPathName.isEmpty()) {
        // The mouse and host metrics libraries keep their logs in folders of
        // their own there.
        m_held.push_back({ g_qstrLogDirFullPathName, -1, 0, { "Pointerwire", "HostMetrics" } });
        openHeld(m_held.back());
    }
}

ThreadDeleteLogFile::~ThreadDeleteLogFile()
{
    // The thread must have ended before the descriptors are closed, since closeHeld() takes no
    // lock and a pass may still be using them.
    StopAndWait();
    closeHeld();
}

void ThreadDeleteLogFile::openHeld(Held& held)
{
    held.fd = kguserdirs::OpenPrivateFolder(QFile::encodeName(held.path).toStdString());
    // errno is kept at once because CleanOnce() later decides by it: ENOENT means try again, any
    // other value is reported on every pass.
    held.error = held.fd < 0 ? errno : 0;
}

void ThreadDeleteLogFile::closeHeld()
{
    for (Held& held : m_held) {
        if (held.fd >= 0) {
            close(held.fd);
        }
    }
    m_held.clear();
}

void ThreadDeleteLogFile::SetFolders(const QStringList& folders)
{
    QMutexLocker lock(&m_mutex);
    // The mutex is not recursive, so closeHeld() and openHeld() leave locking to their callers.
    closeHeld();
    for (const QString& folder : folders) {
        m_held.push_back({ folder, -1, 0, {} });
        openHeld(m_held.back());
    }
}

QStringList ThreadDeleteLogFile::Folders() const
{
    QMutexLocker lock(&m_mutex);
    QStringList folders;
    for (const Held& held : m_held) {
        folders << held.path;
    }
    return folders;
}

void ThreadDeleteLogFile::StopAndWait()
{
    {
        // Setting the flag under the mutex keeps the wake-up from falling between run()'s check of
        // m_stop and its wait, where it would be lost for a whole interval.
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    // A thread cannot join itself, so a call from within it only requests the end.
    if (QThread::currentThread() != this) {
        wait();
    }
}

bool ThreadDeleteLogFile::CleanOnce(const QDateTime& limit, QString& error)
{
    // Held for the whole pass, so SetFolders() cannot close a descriptor in use; it and
    // StopAndWait() block until the pass is over.
    QMutexLocker lock(&m_mutex);
    const int64_t beforeMs = limit.toMSecsSinceEpoch();
    QStringList errors;
    for (Held& held : m_held) {
        if (held.fd < 0 && held.error == ENOENT) {
            openHeld(held); // not there yet at the last look
        }
        if (held.fd < 0) {
            if (held.error != ENOENT) { // a missing folder counts as clean
                errors << QStringLiteral("folder refused (%1): %2")
                              .arg(QString::fromLocal8Bit(std::strerror(held.error)), held.path);
            }
            continue;
        }
        // Entry 0 is borrowed from held and stays open for the next pass; later entries belong to
        // this pass and are closed below.
        std::vector<int> folders { held.fd };
        QStringList names { held.path };
        for (const QString& name : held.subfolders) {
            const int sub
                = openat(held.fd, QFile::encodeName(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                folders.push_back(sub);
                names << held.path + "/" + name;
            }
        }
        for (size_t i = 0; i < folders.size(); ++i) {
            std::vector<std::string> failed;
            if (kglogfolder::DeleteOlderAt(folders[i], beforeMs, failed) < 0) {
                errors << QStringLiteral("folder not listed (%1): %2")
                              .arg(QString::fromLocal8Bit(std::strerror(errno)), names[static_cast<int>(i)]);
            } else if (!failed.empty()) {
                QStringList files;
                for (const std::string& name : failed) {
                    files << QFile::decodeName(QByteArray::fromStdString(name));
                }
                errors << QStringLiteral("not deleted in %1: %2").arg(names[static_cast<int>(i)], files.join(", "));
            }
            if (i > 0) {
                close(folders[i]);
            }
        }
    }
    for (const QString& e : errors) {
        WriteTraceLog("ThreadDeleteLogFile: %s", e.toUtf8().constData());
    }
    error = errors.join("\r\n");
    return errors.isEmpty();
}

void ThreadDeleteLogFile::run()
{
    CTraceScope scope("ThreadDeleteLogFile::run");
    WriteTraceLog("Delete Log File Thread");
    QMutexLocker lock(&m_mutex);
    while (!m_stop) {
        // CleanOnce() locks the same mutex, and a directly connected slot may call Folders(), so
        // both run unlocked.
        lock.unlock();
        QString error;
        // With a maximum age of 3, a pass at noon on the 10th uses noon on the 7th as its limit.
        const bool ok = CleanOnce(QDateTime::currentDateTime().addDays(-m_maxAgeDays), error);
        emit signal_NoticeCompleteSingle(ok, error);
        lock.relock();
        QDeadlineTimer deadline(m_intervalMs);
        // A wait can end early without a stop; the fixed deadline makes the next one last only for
        // the time left.
        while (!m_stop && !deadline.hasExpired()) {
            m_wake.wait(&m_mutex, deadline);
        }
    }
}
