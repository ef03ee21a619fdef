/*
 * Runs one step of the online update on a worker thread. run() either fetches and judges the
 * version data, or downloads, checks and opens the installer; the outcome leaves as a signal or,
 * after a successful hand-off, as a quit request. The download works from m_structVersionFileInfo,
 * which must be filled first. The rest manages lifetime: an owner can release a busy thread into a
 * process-wide list that is emptied when the application is about to quit.
 */
#include "ThreadUpdateOnline.h"

#include "HomeVersion.h"
#include "TraceLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QUrl>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
// The lock covers only the opener, which a worker reads in HandOff while another thread may set
// it.
struct structUpdateGlobals {
    QMutex lock;
    QString opener = QStringLiteral("xdg-open");
    QList<ThreadUpdateOnline*> orphans; // GUI thread only
    bool quitHooked = false;
    bool quitting = false; // the application is ending: no thread is let go any more
};
structUpdateGlobals& Globals()
{
    static auto* g = new structUpdateGlobals; // never destroyed
    return *g;
}

// When the event loop ends, released threads are waited for; any let go later
// is waited for at once.
void HookQuit()
{
    QCoreApplication* app = QCoreApplication::instance();
    // Returning without setting quitHooked leaves the hook to a later call, made from the
    // constructor or ReleaseWhenDone once the application exists.
    if (Globals().quitHooked || app == nullptr || QThread::currentThread() != app->thread()) {
        return;
    }
    Globals().quitHooked = true;
    QObject::connect(app, &QCoreApplication::aboutToQuit, [] {
        // Set before the list is emptied, so a thread released later in the shut-down is deleted
        // at once and not added to a list nobody empties again.
        Globals().quitting = true;
        ThreadUpdateOnline::DeleteReleased();
    });
}
} // namespace

ThreadUpdateOnline::ThreadUpdateOnline(QObject* parent, int settleMs, int handOffWaitMs)
    : QThread(parent)
    , m_settleMs(settleMs)
    , m_handOffWaitMs(handOffWaitMs)
{
    HookQuit();
}

ThreadUpdateOnline::~ThreadUpdateOnline()
{
    // Cancelling first keeps the wait short during a download or settle pause. The version fetch
    // and HandOff do not look at the flag, so they run to their own end. The wait must stay in
    // this destructor, because run() uses members that are gone after it.
    Cancel();
    wait();
}

void ThreadUpdateOnline::Cancel()
{
    // Nothing resets the flag, so a cancelled object cannot complete a later download.
    m_cancel = true;
}

void ThreadUpdateOnline::SetOpenerProgram(const QString& program)
{
    QMutexLocker lock(&Globals().lock);
    Globals().opener = program;
}

QString ThreadUpdateOnline::OpenerProgram()
{
    QMutexLocker lock(&Globals().lock);
    return Globals().opener;
}

void ThreadUpdateOnline::RequestOrderlyQuit()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

void ThreadUpdateOnline::ReleaseWhenDone(ThreadUpdateOnline* thread)
{
    if (thread == nullptr) {
        return;
    }
    HookQuit();
    // Drops every receiver, so an owner that is going away gets no result, and a
    // finished-to-deleteLater connection cannot delete the object a second time.
    thread->disconnect();
    thread->Cancel();
    auto& orphans = Globals().orphans;
    // Threads released earlier that have ended go now.
    for (int i = orphans.size() - 1; i >= 0; --i) {
        // Walking from the end keeps the indexes still to be visited valid after takeAt.
        if (orphans[i]->isFinished()) {
            delete orphans.takeAt(i);
        }
    }
    if (!thread->isRunning() || Globals().quitting) {
        delete thread; // waits for a run that is ending
        return;
    }
    // A parent would delete the thread while the list still holds its pointer.
    thread->setParent(nullptr);
    orphans.append(thread);
}

void ThreadUpdateOnline::DeleteReleased()
{
    auto& list = Globals().orphans;
    while (!list.isEmpty()) {
        delete list.takeLast(); // the destructor waits
    }
}

void ThreadUpdateOnline::run()
{
    WriteTraceLog("Update Online Thread");
    if (m_iMode == 0) {
        GetUpdateInfo();
    } else if (m_iMode == 1) {
        DownloadInstall();
    }
}

void ThreadUpdateOnline::GetUpdateInfo()
{
    WriteTraceLog("ThreadUpdateOnline::GetUpdateInfo Enter");
    std::string error;
    structVersionFileInfo info;
    if (!CWebService::GetUpdateInfo(info, error)) {
        WriteTraceLog("ThreadUpdateOnline::GetUpdateInfo: %s", error.c_str());
        emit signal_NoticeGetUpdateInfoComplete(false, 0);
        return;
    }
    m_structVersionFileInfo = info;
    int code = 0;
    // Code 0 means nothing newer, 1 an optional update, 2 a forced one. With 2.0 installed and 3.0
    // latest, a minimum of 2.0 gives 1 and a minimum of 2.5 gives 2.
    if (CompareVersion(info.strLastVersion, kKgAppVersion) > 0) {
        m_bNewVersion = true;
        if (CompareVersion(info.strUserMinVersion, kKgAppVersion) < 1) {
            code = 1;
        } else {
            m_bForceUpdate = true;
            code = 2;
        }
    }
    emit signal_NoticeGetUpdateInfoComplete(true, code);
}

void ThreadUpdateOnline::DownloadInstall()
{
    CTraceScope scope("ThreadUpdateOnline::DownloadInstall");
    // Into the download cache under a name of our own, checked before it
    // takes that name.
    std::string localPath;
    std::string error;
    const enumDownloadToFileResult result
        = CWebService::DownloadSetupExe(m_structVersionFileInfo, localPath, error, &m_cancel);
    const QString path = QString::fromStdString(localPath);
    // Stored before the result is examined, so a path here does not prove that the installer
    // exists.
    m_qstrInstallerPath = path;
    if (result != eiDownloadToFileResult_Success) {
        WriteTraceLog("ThreadUpdateOnline::DownloadInstall: %d %s", static_cast<int>(result), error.c_str());
        const int code = result == eiDownloadToFileResult_MD5Mismatch ? eiMd5Mismatch
            : result == eiDownloadToFileResult_TooLarge               ? eiTooLarge
            : result == eiDownloadToFileResult_NoSpace                ? eiNoSpace
            : result == eiDownloadToFileResult_TooSlow                ? eiTooSlow
                                                                      : eiDownloadFailed;
        emit signal_NoticeDownloadInstallComplete(false, code);
        return;
    }
    if (!QFileInfo(path).isFile()) {
        emit signal_NoticeDownloadInstallComplete(false, eiDownloadFailed);
        return;
    }
    QElapsedTimer settle;
    settle.start();
    // Sleeping in 20 ms slices lets Cancel end the pause promptly.
    while (!m_cancel && settle.elapsed() < m_settleMs) {
        msleep(20);
    }
    if (m_cancel) {
        emit signal_NoticeDownloadInstallComplete(false, eiDownloadFailed);
        return;
    }

    QString md5Error;
    const QString md5 = CWebService::FileMD5(path, md5Error);
    WriteTraceLog("qstringMsg(%s)", md5Error.toUtf8().constData());
    WriteTraceLog("qstringMD5(%s)", md5.toUtf8().constData());
    WriteTraceLog("strLastVersionMD5(%s)", m_structVersionFileInfo.strLastVersionMD5.c_str());
    // An empty hash is refused by itself, since it would equal an empty expected value. Case and
    // surrounding blanks in the published value do not matter: "0af3" matches " 0AF3 ".
    if (md5.isEmpty()
        || md5.compare(QString::fromStdString(m_structVersionFileInfo.strLastVersionMD5).trimmed(), Qt::CaseInsensitive)
            != 0) {
        // An installer that failed its check is not left where it could be opened.
        QFile::remove(path);
        emit signal_NoticeDownloadInstallComplete(false, eiMd5Mismatch);
        return;
    }

    const QString url = QUrl::fromLocalFile(path).toString();
    const bool handedOff = HandOff(url);
    WriteTraceLog("ThreadUpdateOnline::DownloadInstall, QDesktopServices::openUrl return (%s), strUrl(%s)",
        handedOff ? "true" : "false", url.toUtf8().constData());
    if (!handedOff) {
        emit signal_NoticeDownloadInstallComplete(false, eiHandOffFailed);
        return;
    }
    // Success emits no completion signal; the quit request is its only outcome.
    RequestOrderlyQuit();
}

bool ThreadUpdateOnline::HandOff(const QString& url)
{
    // The opener runs with an argument list; it either ends on its own (its
    // exit status tells whether the desktop took the file) or keeps running
    // as the application it started, which counts as taken.
    const QByteArray program = OpenerProgram().toLocal8Bit();
    // Both byte arrays must outlive the spawn call, because argv points into them. No shell is
    // involved, so the URL needs no quoting.
    const QByteArray argument = url.toLocal8Bit();
    char* argv[] = { const_cast<char*>(program.constData()), const_cast<char*>(argument.constData()), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        WriteTraceLog("ThreadUpdateOnline::HandOff: %s could not be started (%d)", program.constData(), spawned);
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        int status = 0;
        // WNOHANG gives 0 while the opener runs, its pid once it has ended, and -1 on error.
        // Polling before the time check means an exit already available decides the result. With
        // the default 10000 ms, exit status 3 after one second returns false, while an opener
        // still running at ten seconds returns true.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // An opener killed by a signal has no exit status and counts as failed.
            const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (!ok) {
                WriteTraceLog("ThreadUpdateOnline::HandOff: %s failed (status %d)", program.constData(), status);
            }
            return ok;
        }
        if (done < 0) {
            return false;
        }
        if (timer.elapsed() >= m_handOffWaitMs) {
            return true; // still running: the desktop's application has the file
        }
        msleep(20);
    }
}
