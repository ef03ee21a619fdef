#include "SingleApplication.h"

#include "TraceLog.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSystemSemaphore>
#include <QTextStream>
#include <QThread>
#include <QWidget>

#include <unistd.h>

namespace {

QString prefix()
{
    return QStringLiteral("PID(%1).TID(%2).")
        .arg(QCoreApplication::applicationPid())
        .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

// Written to the debug stream and, once the logging library is bound, as a trace line.
void note(const QString& text)
{
    const QString line = prefix() + text;
    qDebug().noquote() << line;
    WriteTraceLog("%s", line.toUtf8().constData());
}

QString userTag()
{
    return QString::number(static_cast<qulonglong>(geteuid()));
}

} // namespace

QString SingleApplication::ServerNameFor(const QString& applicationName)
{
    const QString name = QStringLiteral("Kestrovane") + applicationName;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QFileInfo info(runtime);
    if (!runtime.isEmpty() && info.isDir() && info.ownerId() == geteuid()) {
        return QDir(runtime).filePath(name);
    }
    return name + '.' + userTag();
}

SingleApplication::SingleApplication(int& argc, char** argv, int connectTimeoutMs) : QApplication(argc, argv)
{
    note("SingleApplication::SingleApplication Enter");
    QCoreApplication::setOrganizationName("Kestrovane");
    m_strServerName = ServerNameFor(QCoreApplication::applicationName());
    note(QStringLiteral("SingleApplication::SingleApplication strServerName(%1)").arg(m_strServerName));

    QSystemSemaphore semaphore(QCoreApplication::applicationName() + '.' + userTag(), 1, QSystemSemaphore::Open);
    if (!semaphore.acquire()) {
        note(QStringLiteral("SingleApplication::SingleApplication QSystemSemaphoreThis.acquire() failed "
                            "errorCode(%1) errorString(%2)")
                 .arg(semaphore.error())
                 .arg(semaphore.errorString()));
        m_bRunning = true;
        return;
    }

    {
        QLocalSocket socket;
        socket.connectToServer(m_strServerName, QIODevice::ReadWrite);
        if (socket.waitForConnected(connectTimeoutMs)) {
            note("SingleApplication::SingleApplication: Server exist");
            const QStringList args = QCoreApplication::arguments();
            QTextStream stream(&socket);
            stream << (args.size() > 1 ? args.last() : QString());
            stream.flush();
            qDebug() << "Have already connected to server.";
            socket.waitForBytesWritten(30000);
            m_bRunning = true;
        } else {
            note("SingleApplication::SingleApplication: Server not exist");
            m_pLocalServer = new QLocalServer(this);
            // Reachable by this user only.
            m_pLocalServer->setSocketOptions(QLocalServer::UserAccessOption);
            qDebug("so(%d)", static_cast<int>(m_pLocalServer->socketOptions()));
            connect(m_pLocalServer, &QLocalServer::newConnection, this, &SingleApplication::newLocalConnection);
            listenOn(m_pLocalServer, m_strServerName);
        }
    }

    if (semaphore.release()) {
        note("SingleApplication::SingleApplication Exit");
    } else {
        note(QStringLiteral("SingleApplication::SingleApplication QSystemSemaphoreThis.release() failed "
                            "errorCode(%1) errorString(%2)")
                 .arg(semaphore.error())
                 .arg(semaphore.errorString()));
    }
}

SingleApplication::~SingleApplication() = default;

bool SingleApplication::listenOn(QLocalServer* server, const QString& name)
{
    if (server->listen(name)) {
        return true;
    }
    if (server->serverError() == QAbstractSocket::AddressInUseError) {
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
        if (socket->bytesAvailable() == 0) {
            socket->waitForReadyRead(1000);
        }
        {
            QTextStream stream(socket);
            QString word;
            stream >> word; // the text of the second instance is not used
        }
        delete socket;
        if (m_pMainWindow) {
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
    listenOn(m_pLocalServer, name);
    m_strServerName = name;
    note("SingleApplication::ChangeServerName Exit");
}
