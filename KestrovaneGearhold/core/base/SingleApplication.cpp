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
#include <sys/file.h>
#include <sys/socket.h>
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
    const int code = errno;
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
        *why = reasons.isEmpty()
            ? QStringLiteral("there is no folder of this user for it (%1): neither XDG_RUNTIME_DIR nor a home folder")
                  .arg(QString::fromLocal8Bit(strerror(code)))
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

SingleApplication::SingleApplication(int& argc, char** argv, int connectTimeoutMs, int lockTimeoutMs)
    : QApplication(argc, argv)
{
    note("SingleApplication::SingleApplication Enter");
    QCoreApplication::setOrganizationName("Kestrovane");
    decide(connectTimeoutMs, lockTimeoutMs);
    note("SingleApplication::SingleApplication Exit");
}

void SingleApplication::cannotDecide(const QString& why)
{
    m_strStartProblem = why;
    m_bRunning = true;
    note(QStringLiteral("SingleApplication::SingleApplication cannot decide: %1").arg(why));
}

void SingleApplication::decide(int connectTimeoutMs, int lockTimeoutMs)
{
    QString why;
    const QString folder = InstanceFolder(&why, &m_startWarnings);
    for (const QString& warning : qAsConst(m_startWarnings)) {
        warn(warning);
    }
    if (folder.isEmpty()) {
        cannotDecide(why);
        return;
    }
    const QString name = QStringLiteral("Kestrovane") + QCoreApplication::applicationName();
    m_strServerName = QDir(folder).filePath(name);
    note(QStringLiteral("SingleApplication::SingleApplication strServerName(%1)").arg(m_strServerName));

    // Simultaneous starts pass here one after the other.
    const QByteArray lockPath = QFile::encodeName(m_strServerName + QStringLiteral(".lock"));
    const int lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd < 0) {
        cannotDecide(QStringLiteral("the lock file %1 cannot be opened (%2)")
                         .arg(QFile::decodeName(lockPath), QString::fromLocal8Bit(strerror(errno))));
        return;
    }
    QDeadlineTimer lockDeadline(lockTimeoutMs);
    while (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || lockDeadline.hasExpired()) {
            const int code = errno;
            ::close(lockFd);
            cannotDecide(QStringLiteral("the lock file %1 stays taken (%2)")
                             .arg(QFile::decodeName(lockPath), QString::fromLocal8Bit(strerror(code))));
            return;
        }
        QThread::msleep(20);
    }

    {
        QLocalSocket socket;
        socket.connectToServer(m_strServerName, QIODevice::ReadWrite);
        const bool connected = socket.waitForConnected(connectTimeoutMs);
        const long peer = connected ? PeerUserId(static_cast<int>(socket.socketDescriptor())) : -1;
        if (connected && peer == static_cast<long>(geteuid())) {
            note("SingleApplication::SingleApplication: Server exist");
            const QStringList args = QCoreApplication::arguments();
            QTextStream stream(&socket);
            stream << (args.size() > 1 ? args.last() : QString());
            stream.flush();
            socket.waitForBytesWritten(30000);
            m_bRunning = true;
        } else {
            if (connected) {
                // Only a server of this user counts; the socket is replaced.
                warn(QStringLiteral("SingleApplication::SingleApplication: the server answering on %1 runs as "
                                    "user %2, not as this user; nothing is sent to it")
                         .arg(m_strServerName)
                         .arg(peer));
                socket.abort();
            }
            note("SingleApplication::SingleApplication: Server not exist");
            m_pLocalServer = new QLocalServer(this);
            // Reachable by this user only.
            m_pLocalServer->setSocketOptions(QLocalServer::UserAccessOption);
            connect(m_pLocalServer, &QLocalServer::newConnection, this, &SingleApplication::newLocalConnection);
            if (!listenOn(m_pLocalServer, m_strServerName, connected)) {
                warn(QStringLiteral("SingleApplication::SingleApplication: cannot listen on %1 (%2)")
                         .arg(m_strServerName, m_pLocalServer->errorString()));
            }
        }
    }
    flock(lockFd, LOCK_UN);
    ::close(lockFd);
}

SingleApplication::~SingleApplication() = default;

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
        socket->abort();
        socket->deleteLater();
        if (peer != static_cast<long>(geteuid())) {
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
