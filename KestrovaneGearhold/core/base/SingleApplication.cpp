#include "SingleApplication.h"

#include "TraceLog.h"
#include "UserDirs.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTextStream>
#include <QThread>
#include <QWidget>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

QString prefix()
{
    return QStringLiteral("PID(%1).TID(%2).")
        .arg(QCoreApplication::applicationPid())
        .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

// A trace line (once the log file is known).
void note(const QString& text)
{
    WriteTraceLog("%s", (prefix() + text).toUtf8().constData());
}

// Something the user should know even before the log file exists: a trace
// line and a warning on the terminal.
void warn(const QString& text)
{
    note(text);
    qWarning().noquote() << text;
}

} // namespace

QString SingleApplication::InstanceFolder(QString* why, QStringList* warnings)
{
    std::vector<kguserdirs::PassedOverFolder> passedOver;
    const std::string folder = kguserdirs::InstanceFolder(&passedOver);
    QStringList reasons;
    for (const kguserdirs::PassedOverFolder& place : passedOver) {
        reasons << QStringLiteral("%1 (%2)").arg(
            QFile::decodeName(place.path.c_str()), QString::fromLocal8Bit(strerror(place.error)));
        if (warnings != nullptr) {
            *warnings << QStringLiteral("SingleApplication: the folder %1 is passed over: it must be a folder of this "
                                        "user with mode 0700, not a link")
                             .arg(reasons.last());
        }
    }
    if (!folder.empty()) {
        return QFile::decodeName(folder.c_str());
    }
    if (why != nullptr) {
        // Without a place passed over, the base folders were missing or not
        // the user's, and what was at fault there was said already.
        *why = reasons.isEmpty()
            ? QStringLiteral("there is neither a runtime folder nor a cache folder of this user's own to hold it")
            : QStringLiteral("no folder of this user can hold it: %1").arg(reasons.join(QStringLiteral(", ")));
    }
    return QString();
}

QString SingleApplication::ServerNameFor(const QString& applicationName)
{
    const QString folder = InstanceFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("Kestrovane") + applicationName);
}

long SingleApplication::PeerUserId(int socketDescriptor)
{
    struct ucred peer { };
    socklen_t size = sizeof peer;
    if (socketDescriptor < 0 || getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0
        || size != sizeof peer) {
        return -1;
    }
    return static_cast<long>(peer.uid);
}

QString SingleApplication::LockFileFor(const QString& applicationName)
{
    const std::string folder = kguserdirs::InstanceLockFolder();
    return folder.empty() ? QString()
                          : QDir(QFile::decodeName(folder.c_str())).filePath(applicationName + QStringLiteral(".lock"));
}

QString SingleApplication::EarlierLockFileFor(const QString& applicationName)
{
    const std::string folder = kguserdirs::InstanceLockFolder();
    return folder.empty() ? QString()
                          : QDir(QFile::decodeName(folder.c_str()))
                                .filePath(QStringLiteral("Kestrovane") + applicationName + QStringLiteral(".lock"));
}

namespace {

// Milliseconds since boot, suspend included: the same clock for every process.
qint64 bootMs()
{
    struct timespec now { };
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<qint64>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The whole lock file, write lock, without waiting; false with errno EAGAIN
// or EACCES when another process holds it.
bool tryLock(int fd)
{
    struct flock lock { };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_SETLK, &lock) == 0;
}

// Process id of the holder of the lock; 0 when none holds it, -1 when it
// cannot be told (a holder of another process namespace, or a failed ask).
long lockHolder(int fd)
{
    struct flock lock { };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_GETLK, &lock) != 0) {
        return -1;
    }
    if (lock.l_type == F_UNLCK) {
        return 0;
    }
    return lock.l_pid > 0 ? static_cast<long>(lock.l_pid) : -1;
}

// What the holder wrote into the lock file: "<pid> <ms since boot when it
// took the lock> <1 once its window is there, else 0>\n<socket path>\n".
struct structHolderRecord {
    long pid = 0;
    qint64 lockedAtMs = -1;
    bool shown = false;
    QString socket;
};

structHolderRecord readHolderRecord(int fd)
{
    structHolderRecord record;
    char text[1024];
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) {
        return record;
    }
    const QList<QByteArray> lines = QByteArray(text, static_cast<int>(n)).split('\n');
    const QList<QByteArray> head = lines.value(0).split(' ');
    bool okPid = false;
    bool okTime = false;
    record.pid = head.value(0).toLong(&okPid);
    record.lockedAtMs = head.value(1).toLongLong(&okTime);
    if (!okPid || !okTime) {
        return structHolderRecord();
    }
    record.shown = head.value(2) == "1";
    const QByteArray socket = lines.value(1);
    if (socket.startsWith('/') && socket.size() < 108) {
        record.socket = QFile::decodeName(socket);
    }
    return record;
}

// When process pid started, in ms since boot; -1 when unknown.
qint64 processStartMs(long pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray text = stat.read(4096);
    const int close = text.lastIndexOf(')');
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // Field 22 of the file, the 20th after the name: start time in clock ticks.
    bool ok = false;
    const qint64 ticks = fields.value(19).toLongLong(&ok);
    const long perSecond = sysconf(_SC_CLK_TCK);
    return ok && close > 0 && perSecond > 0 ? ticks * 1000 / perSecond : -1;
}

// The program file of process pid ("/proc/<pid>/exe"), without the mark of a
// file replaced since it started.
QByteArray programOf(const QString& pid)
{
    const QByteArray link = QFile::encodeName(QStringLiteral("/proc/%1/exe").arg(pid));
    char target[4096];
    const ssize_t n = readlink(link.constData(), target, sizeof target - 1);
    if (n <= 0) {
        return QByteArray();
    }
    QByteArray path(target, static_cast<int>(n));
    const QByteArray replaced(" (deleted)");
    if (path.endsWith(replaced)) {
        path.chop(replaced.size());
    }
    return path;
}

int pidfdOpen(long pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// Signals the process of pidfd (which cannot have been replaced by another
// of the same id), or pid itself where the kernel has no process descriptors.
bool signalProcess(int pidfd, long pid, int signal)
{
#ifdef SYS_pidfd_send_signal
    if (pidfd >= 0) {
        return syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
    }
#else
    (void)pidfd;
#endif
    return ::kill(static_cast<pid_t>(pid), signal) == 0;
}

// Polls for the lock until it is taken (true) or waitMs has passed.
bool waitForLock(int fd, int waitMs)
{
    QDeadlineTimer deadline(waitMs);
    while (!tryLock(fd)) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

} // namespace

SingleApplication::SingleApplication(int& argc, char** argv, int connectTimeoutMs, int lockTimeoutMs,
    int answerTimeoutMs, int showBoundMs, int endWaitMs)
    : QApplication(argc, argv)
{
    note("SingleApplication::SingleApplication Enter");
    QCoreApplication::setOrganizationName("Kestrovane");
    decide({ connectTimeoutMs, lockTimeoutMs, answerTimeoutMs, showBoundMs, endWaitMs });
    note("SingleApplication::SingleApplication Exit");
}

void SingleApplication::cannotDecide(const QString& why)
{
    m_strStartProblem = why;
    m_bRunning = true;
    note(QStringLiteral("SingleApplication::SingleApplication cannot decide: %1").arg(why));
}

void SingleApplication::warnLater(const QString& text)
{
    warn(text);
    m_startWarnings << text;
}

void SingleApplication::decide(const structTimeouts& timeouts)
{
    const QString folder = chooseInstanceFolder();
    if (folder.isEmpty()) {
        return;
    }
    m_strServerName = QDir(folder).filePath(QStringLiteral("Kestrovane") + QCoreApplication::applicationName());
    note(QStringLiteral("SingleApplication::SingleApplication strServerName(%1)").arg(m_strServerName));
    structLocks locks;
    if (openLocks(folder, locks)) {
        waitForTurn(locks, timeouts);
    }
}

QString SingleApplication::chooseInstanceFolder()
{
    QString why;
    const QString folder = InstanceFolder(&why, &m_startWarnings);
    for (const QString& warning : qAsConst(m_startWarnings)) {
        warn(warning);
    }
    if (folder.isEmpty()) {
        // Only the single-instance check is lost: the program still serves.
        warnLater(
            QStringLiteral("SingleApplication: %1; this start serves without looking for another instance").arg(why));
    }
    return folder;
}

void SingleApplication::structLocks::close()
{
    for (int* fd : { &lockFd, &earlierFd }) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

bool SingleApplication::openLocks(const QString& folder, structLocks& locks)
{
    // One lock for every start of this user, wherever its socket lives; only
    // without a cache folder is it the instance folder's.
    const QString application = QCoreApplication::applicationName();
    QString lockFile = LockFileFor(application);
    QString earlierLockFile = EarlierLockFileFor(application);
    if (lockFile.isEmpty()) {
        warnLater(QStringLiteral("SingleApplication: no folder of this user in the cache folder for the lock (%1); it "
                                 "is kept in %2")
                      .arg(QString::fromLocal8Bit(strerror(errno)), folder));
        lockFile = QDir(folder).filePath(application + QStringLiteral(".lock"));
        earlierLockFile = m_strServerName + QStringLiteral(".lock");
    }
    locks.path = QFile::encodeName(lockFile);
    locks.earlierPath = QFile::encodeName(earlierLockFile);
    locks.lockFd = ::open(locks.path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat st { };
    if (locks.lockFd < 0 || fstat(locks.lockFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        const int code = locks.lockFd < 0 ? errno : EPERM;
        locks.close();
        cannotDecide(QStringLiteral("the lock file %1 cannot be opened (%2)")
                         .arg(QFile::decodeName(locks.path), QString::fromLocal8Bit(strerror(code))));
        return false;
    }
    // Earlier versions locked a file of a doubled name. One of them running
    // holds it: that one is the instance, asked and, when hung, ended as any
    // holder. Once it is free this start holds it too (so that such a version
    // started later finds this one); it is never made when missing.
    locks.earlierFd = ::open(locks.earlierPath.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (locks.earlierFd >= 0 && (fstat(locks.earlierFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())) {
        ::close(locks.earlierFd);
        locks.earlierFd = -1;
    }
    return true;
}

void SingleApplication::waitForTurn(structLocks& locks, const structTimeouts& timeouts)
{
    // Simultaneous starts pass one after the other; a holder is asked, and a
    // hung one is ended once it has had its time to show a window.
    QDeadlineTimer deadline(timeouts.lockMs + timeouts.showBoundMs + timeouts.answerMs + 2 * timeouts.endWaitMs);
    structSilence silence;
    while (true) {
        // The lock whose holder is looked at: the current one, else the
        // earlier name's while this start holds the current one.
        int heldFd = locks.lockFd;
        if (tryLock(locks.lockFd)) {
            if (locks.earlierFd < 0 || tryLock(locks.earlierFd)) {
                serve(locks.lockFd, locks.earlierFd, timeouts);
                return;
            }
            heldFd = locks.earlierFd;
        }
        const int lockError = errno;
        const QString heldPath = QFile::decodeName(heldFd == locks.lockFd ? locks.path : locks.earlierPath);
        if (lockError != EAGAIN && lockError != EACCES && lockError != EINTR) {
            locks.close();
            cannotDecide(QStringLiteral("the lock file %1 cannot be taken (%2)")
                             .arg(heldPath, QString::fromLocal8Bit(strerror(lockError))));
            return;
        }
        const long holder = lockHolder(heldFd);
        if (holder == 0 && !deadline.hasExpired()) {
            continue; // let go meanwhile
        }
        const Holder outcome = meetHolder(heldFd, holder, silence, timeouts);
        if (outcome == Holder::Ended) {
            continue; // both locks are looked at again
        }
        if (outcome == Holder::Answered || outcome == Holder::CannotEnd) {
            locks.close();
            return;
        }
        if (deadline.hasExpired()) {
            locks.close();
            cannotDecide(QStringLiteral("the lock file %1 stays taken by process %2, which does not answer")
                             .arg(heldPath)
                             .arg(holder));
            return;
        }
        QThread::msleep(100);
    }
}

SingleApplication::Holder SingleApplication::meetHolder(
    int heldFd, long holder, structSilence& silence, const structTimeouts& timeouts)
{
    const structHolderRecord record = readHolderRecord(heldFd);
    const bool recorded = holder > 0 && record.pid == holder;
    if (recorded && !record.socket.isEmpty() && askToComeForward(record.socket, holder, timeouts)) {
        note("SingleApplication::SingleApplication: Server exist");
        m_bRunning = true;
        return Holder::Answered;
    }
    if (silence.holder != holder) {
        silence.holder = holder;
        silence.sinceMs = bootMs();
    }
    // A start is given the bound from when it took the lock to show its
    // window; one whose window was there (busy for a moment, perhaps) the
    // same bound of silence from the first unanswered request.
    qint64 since = holder > 0 ? processStartMs(holder) : -1;
    if (recorded) {
        since = record.shown ? silence.sinceMs : record.lockedAtMs;
    }
    const qint64 silentMs = since >= 0 ? bootMs() - since : 0;
    if (holder <= 0 || silentMs < timeouts.showBoundMs) {
        return Holder::Silent;
    }
    QString why;
    if (endHungHolder(heldFd, holder, timeouts, why)) {
        return Holder::Ended;
    }
    cannotDecide(why);
    return Holder::CannotEnd;
}

bool SingleApplication::askToComeForward(const QString& name, long pid, const structTimeouts& timeouts)
{
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::ReadWrite);
    if (!socket.waitForConnected(timeouts.connectMs)) {
        return false;
    }
    struct ucred peer { };
    socklen_t size = sizeof peer;
    const int fd = static_cast<int>(socket.socketDescriptor());
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer || peer.uid != geteuid()
        || (pid > 0 && static_cast<long>(peer.pid) != pid)) {
        // Only a server of this user counts (and only the lock's holder).
        if (peer.uid != geteuid()) {
            warn(QStringLiteral("SingleApplication::SingleApplication: the server answering on %1 runs as user %2, "
                                "not as this user; nothing is sent to it")
                     .arg(name)
                     .arg(static_cast<long>(peer.uid)));
        }
        socket.abort();
        return false;
    }
    const QStringList args = QCoreApplication::arguments();
    QTextStream stream(&socket);
    stream << (args.size() > 1 ? args.last() : QString());
    stream.flush();
    socket.waitForBytesWritten(timeouts.answerMs);
    // The instance answers once its window has come forward.
    QDeadlineTimer answer(timeouts.answerMs);
    while (socket.bytesAvailable() == 0 && socket.state() == QLocalSocket::ConnectedState && !answer.hasExpired()) {
        socket.waitForReadyRead(static_cast<int>(qMax<qint64>(1, answer.remainingTime())));
    }
    const bool answered = socket.read(1) == "1";
    socket.abort();
    if (!answered) {
        note(QStringLiteral("SingleApplication::SingleApplication: the instance on %1 (process %2) did not answer")
                 .arg(name)
                 .arg(pid));
    }
    return answered;
}

bool SingleApplication::endHungHolder(int lockFd, long pid, const structTimeouts& timeouts, QString& why)
{
    // Only this user's process of this very program, and still the holder
    // once it is pinned down by its process descriptor.
    const int pidfd = pidfdOpen(pid);
    struct stat st { };
    const QByteArray proc = QFile::encodeName(QStringLiteral("/proc/%1").arg(pid));
    const QByteArray program = programOf(QString::number(pid));
    const bool ours = ::stat(proc.constData(), &st) == 0 && st.st_uid == geteuid() && !program.isEmpty()
        && program == programOf(QStringLiteral("self")) && lockHolder(lockFd) == pid;
    if (!ours) {
        if (pidfd >= 0) {
            ::close(pidfd);
        }
        if (lockHolder(lockFd) == 0 && tryLock(lockFd)) {
            return true; // it ended meanwhile
        }
        why = QStringLiteral("another start (process %1) holds the lock without answering, and it is not this "
                             "program of this user")
                  .arg(pid);
        return false;
    }
    warnLater(QStringLiteral("SingleApplication: the earlier start (process %1) does not answer; it is ended and "
                             "this start serves")
                  .arg(pid));
    bool ended = false;
    for (const int signal : { SIGTERM, SIGKILL }) {
        signalProcess(pidfd, pid, signal);
        signalProcess(pidfd, pid, SIGCONT); // a stopped process cannot end
        if (waitForLock(lockFd, timeouts.endWaitMs)) {
            ended = true;
            break;
        }
    }
    if (pidfd >= 0) {
        ::close(pidfd);
    }
    if (!ended) {
        why = QStringLiteral("the earlier start (process %1) does not answer and does not end").arg(pid);
    }
    return ended;
}

void SingleApplication::serve(int lockFd, int earlierLockFd, const structTimeouts& timeouts)
{
    // An instance of this user that keeps its lock elsewhere (an older
    // version) is still asked; anything else on the name is replaced.
    if (askToComeForward(m_strServerName, 0, timeouts)) {
        note("SingleApplication::SingleApplication: Server exist");
        ::close(lockFd);
        if (earlierLockFd >= 0) {
            ::close(earlierLockFd);
        }
        m_bRunning = true;
        return;
    }
    note("SingleApplication::SingleApplication: Server not exist");
    m_lockFd = lockFd;
    m_earlierLockFd = earlierLockFd;
    m_pLocalServer = new QLocalServer(this);
    // Reachable by this user only.
    m_pLocalServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_pLocalServer, &QLocalServer::newConnection, this, &SingleApplication::newLocalConnection);
    // Nobody of this user answered on the name: what is there is a leftover.
    QLocalServer::removeServer(m_strServerName);
    if (!m_pLocalServer->listen(m_strServerName)) {
        warn(QStringLiteral("SingleApplication::SingleApplication: cannot listen on %1 (%2)")
                 .arg(m_strServerName, m_pLocalServer->errorString()));
    }
    m_lockedAtMs = bootMs();
    writeRecord(false);
}

void SingleApplication::writeRecord(bool shown)
{
    // Later starts find this instance through its record.
    const bool listening = m_pLocalServer != nullptr && m_pLocalServer->isListening();
    const QByteArray record = QByteArray::number(static_cast<qlonglong>(getpid())) + ' '
        + QByteArray::number(m_lockedAtMs) + (shown ? " 1\n" : " 0\n")
        + (listening ? QFile::encodeName(m_strServerName) : QByteArray()) + '\n';
    for (const int fd : { m_lockFd, m_earlierLockFd }) {
        if (fd < 0) {
            continue;
        }
        if (ftruncate(fd, 0) != 0
            || pwrite(fd, record.constData(), static_cast<size_t>(record.size()), 0)
                != static_cast<ssize_t>(record.size())) {
            warn(QStringLiteral("SingleApplication: the lock file cannot be written (%1)")
                     .arg(QString::fromLocal8Bit(strerror(errno))));
        }
    }
}

SingleApplication::~SingleApplication()
{
    delete m_pLocalServer;
    m_pLocalServer = nullptr;
    if (m_lockFd >= 0) {
        ::close(m_lockFd); // lets the next start serve
    }
    if (m_earlierLockFd >= 0) {
        ::close(m_earlierLockFd);
    }
}

bool SingleApplication::listenOn(QLocalServer* server, const QString& name, bool replaceForeign)
{
    if (server->listen(name)) {
        return true;
    }
    if (server->serverError() == QAbstractSocket::AddressInUseError || replaceForeign) {
        // Nobody answered on the name, so what is there is a leftover socket
        // file of an instance that ended without removing it.
        QLocalServer::removeServer(name);
        return server->listen(name);
    }
    return false;
}

bool SingleApplication::isRunning()
{
    note(QStringLiteral("SingleApplication::isRunning Enter, m_bRunning(%1)").arg(m_bRunning ? "true" : "false"));
    note("SingleApplication::isRunning Exit");
    return m_bRunning;
}

void SingleApplication::setMainWindow(QWidget* window)
{
    m_pMainWindow = window;
    if (m_lockFd >= 0) {
        writeRecord(window != nullptr);
    }
}

void SingleApplication::newLocalConnection()
{
    note("SingleApplication::newLocalConnection Enter");
    QLocalSocket* socket = m_pLocalServer ? m_pLocalServer->nextPendingConnection() : nullptr;
    if (socket != nullptr) {
        const long peer = PeerUserId(static_cast<int>(socket->socketDescriptor()));
        // The text of the second instance is not used, so the GUI thread never
        // waits for it; the connection itself is the request to come forward.
        socket->readAll();
        const bool ownUser = peer == static_cast<long>(geteuid());
        if (ownUser && m_pMainWindow) {
            // The answer that this instance serves (its window shown): the
            // later start ends. Never waited for, never a SIGPIPE.
            const char answer = '1';
            if (::send(static_cast<int>(socket->socketDescriptor()), &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
                note("SingleApplication::newLocalConnection: the answer could not be sent");
            }
        }
        socket->abort();
        socket->deleteLater();
        if (!ownUser) {
            note(QStringLiteral("SingleApplication::newLocalConnection: a client of user %1 is ignored").arg(peer));
        } else if (m_pMainWindow) {
            if (m_pMainWindow->isMaximized()) {
                m_pMainWindow->showMaximized();
            } else {
                m_pMainWindow->showNormal();
            }
            m_pMainWindow->activateWindow();
            m_pMainWindow->raise();
        }
    }
    note("SingleApplication::newLocalConnection Exit");
}

void SingleApplication::slot_ChangeServerName(QString name)
{
    note(QStringLiteral("SingleApplication::ChangeServerName(%1) Enter").arg(name));
    delete m_pLocalServer;
    m_pLocalServer = new QLocalServer(this);
    m_pLocalServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_pLocalServer, &QLocalServer::newConnection, this, &SingleApplication::newLocalConnection);
    listenOn(m_pLocalServer, name, false);
    m_strServerName = name;
    note("SingleApplication::ChangeServerName Exit");
}
