/*
 * Ends a running Qlc31Service in two stages: a request over its local socket, then signals to the
 * processes found by scanning /proc. StopQlc31Service() goes on to the second stage only when the
 * first did not see the process end in time. The first stage takes the process id from the
 * socket's peer credentials, while the second searches afresh, so it also finds a service that no
 * longer answers. Nothing is remembered between calls, and the waits block the calling thread.
 */
#include "Qlc31ServiceControl.h"

#include "TraceLog.h"
#include "UserDirs.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// True when /proc/<pid> is gone or the process is a zombie.
bool processEnded(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray text = stat.readAll();
    // The program name stands in parentheses and may itself hold spaces or ")", so the last ")" is
    // the one to count from. In "812 (Qlc31Service) S 1" it is at index 17 and the state letter at
    // 19.
    const int close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() || text.at(close + 2) == 'Z' || text.at(close + 2) == 'X';
}

// An unset variable gives an empty result, which compares equal to an empty qgetenv(), so two
// processes that both lack the variable match.
QByteArray environValue(pid_t pid, const QByteArray& name)
{
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!environ.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    // With the "=" included, a search for HOME does not stop at an entry such as "HOMEDIR=/x".
    const QByteArray prefix = name + '=';
    for (const QByteArray& entry : environ.readAll().split('\0')) {
        if (entry.startsWith(prefix)) {
            return entry.mid(prefix.size());
        }
    }
    return QByteArray();
}

std::vector<pid_t> findServiceProcesses(const QString& exePath)
{
    std::vector<pid_t> found;
    const uid_t me = geteuid();
    const QByteArray myRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray myHome = qgetenv("HOME");
    const QByteArray myCache = qgetenv("XDG_CACHE_HOME");
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t pid = static_cast<pid_t>(entry.toInt(&numeric));
        if (!numeric || pid <= 0 || pid == getpid()) {
            continue;
        }
        struct stat st { };
        const QByteArray procDir = QByteArray("/proc/") + entry.toLatin1();
        // A process that ended since the folder was listed fails stat() and is passed over.
        if (stat(procDir.constData(), &st) != 0 || st.st_uid != me) {
            continue;
        }
        QString exe = QFile::symLinkTarget(QString::fromLatin1(procDir) + "/exe");
        // The kernel adds this 10-character suffix when the executable was removed or replaced
        // while running, as in an update. Left on, it would make the name test below fail.
        if (exe.endsWith(QLatin1String(" (deleted)"))) {
            exe.chop(10);
        }
        if (exe.isEmpty() || QFileInfo(exe).fileName() != QLatin1String("Qlc31Service")) {
            continue;
        }
        // Both paths are resolved first, so exePath may lead to the file through links.
        if (!exePath.isEmpty() && QFileInfo(exe).canonicalFilePath() != QFileInfo(exePath).canonicalFilePath()
            && exe != exePath) {
            continue;
        }
        // Another test's service runs with another runtime folder and another
        // home. The same runtime folder, or the same home and cache folder (where
        // the lock of every start is, whatever runtime folder each was given),
        // make it this user's service here.
        const bool sameRuntime = environValue(pid, "XDG_RUNTIME_DIR") == myRuntime;
        // Without the check for an empty HOME, two processes that both lack it could count as
        // sharing a home.
        const bool sameCache = !myHome.isEmpty() && environValue(pid, "HOME") == myHome
            && environValue(pid, "XDG_CACHE_HOME") == myCache;
        if (!sameRuntime && !sameCache) {
            continue;
        }
        if (!processEnded(pid)) {
            found.push_back(pid);
        }
    }
    return found;
}

bool allEnded(const std::vector<pid_t>& pids)
{
    for (pid_t pid : pids) {
        if (!processEnded(pid)) {
            return false;
        }
    }
    return true;
}

// Looks every 20 ms. The processes are checked before the deadline, so a timeout of 0 still gives
// true when all have ended.
bool waitAll(const std::vector<pid_t>& pids, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!allEnded(pids)) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

} // namespace

QString Qlc31ServiceSocketPath()
{
    const std::string dir = kguserdirs::InstanceFolder();
    if (dir.empty()) {
        return QString();
    }
    return QDir(QFile::decodeName(dir.c_str())).filePath("Qlc31Service");
}

// A pidfd becomes readable when its process ends, which works for a process that is not a child of
// this one. Where none can be opened, for instance on an older kernel, the wait falls back to
// polling /proc.
bool WaitForProcessEnd(pid_t pid, int timeoutMs)
{
#ifdef SYS_pidfd_open
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        QDeadlineTimer deadline(timeoutMs);
        bool ended = false;
        for (;;) {
            struct pollfd p {
                fd, POLLIN, 0
            };
            // The time left is worked out anew on each pass, so a wait interrupted by a signal
            // does not start over.
            const int rc = poll(&p, 1, static_cast<int>(deadline.remainingTime()));
            if (rc > 0) {
                ended = true;
                break;
            }
            if (rc == 0 || errno != EINTR || deadline.hasExpired()) {
                break;
            }
        }
        close(fd);
        return ended;
    }
    // No process has this id, so it has already ended.
    if (errno == ESRCH) {
        return true;
    }
#endif
    return waitAll({ pid }, timeoutMs);
}

bool CloseQlc31ServiceByWindow(int timeoutMs)
{
    // Plain sockets: start-up calls this before the application object exists.
    CTraceScope scope("CloseQlc31ServiceByWindow");
    const QByteArray path = QFile::encodeName(Qlc31ServiceSocketPath());
    struct sockaddr_un addr { };
    // One byte must remain for the terminating NUL, which the zeroed addr supplies: with Linux's
    // 108-byte sun_path the path may have at most 107.
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof addr.sun_path) {
        return false;
    }
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    struct ucred cred { };
    socklen_t len = sizeof cred;
    bool sent = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0
        && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.pid > 0) {
        if (cred.uid != geteuid()) {
            WriteTraceLog(
                "CloseQlc31ServiceByWindow: peer of another user (%u) refused", static_cast<unsigned>(cred.uid));
        } else {
            static const char request[] = "close\n";
            // MSG_NOSIGNAL turns a connection already closed by the service into a failed send;
            // otherwise SIGPIPE could end this program.
            sent = send(fd, request, sizeof request - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof request - 1);
        }
    }
    close(fd);
    if (!sent) {
        return false;
    }
    const bool ended = WaitForProcessEnd(cred.pid, timeoutMs);
    WriteTraceLog("CloseQlc31ServiceByWindow: pid(%d) ended(%s)", static_cast<int>(cred.pid), ended ? "true" : "false");
    return ended;
}

// The count includes processes that outlast the wait, so a result above 0 does not prove that they
// ended.
int KillQlc31ServiceProcesses(int waitMs, int graceMs, const QString& exePath)
{
    CTraceScope scope("KillQlc31ServiceProcesses");
    const std::vector<pid_t> pids = findServiceProcesses(exePath);
    for (pid_t pid : pids) {
        WriteTraceLog("KillQlc31ServiceProcesses: SIGTERM pid(%d)", static_cast<int>(pid));
        kill(pid, SIGTERM);
    }
    if (pids.empty()) {
        return 0;
    }
    // The grace period is part of waitMs: the defaults give 2000 ms after SIGTERM and 28000 ms
    // after SIGKILL.
    if (!waitAll(pids, qMin(graceMs, waitMs))) {
        for (pid_t pid : pids) {
            if (!processEnded(pid)) {
                WriteTraceLog("KillQlc31ServiceProcesses: SIGKILL pid(%d)", static_cast<int>(pid));
                kill(pid, SIGKILL);
            }
        }
        // With waitMs 500 and graceMs 2000 the difference is -1500, raised to 0 for a single last
        // look. A difference of -1 would mean "no deadline" to QDeadlineTimer.
        waitAll(pids, qMax(0, waitMs - graceMs));
    }
    return static_cast<int>(pids.size());
}

// With the defaults the waits add up to at most about 33 seconds: 3 for the request and 30 for the
// signals.
void StopQlc31Service(int closeTimeoutMs, int killWaitMs)
{
    if (!CloseQlc31ServiceByWindow(closeTimeoutMs)) {
        KillQlc31ServiceProcesses(killWaitMs);
    }
}
