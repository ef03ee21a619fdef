// Stand-in for Qlc31Service in the service-stop tests: listens on the close
// socket in the runtime folder and ends on "close". With --deaf it never reads
// requests, so only a signal ends it.
#include <QCoreApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool deaf = app.arguments().contains("--deaf");
    const QString path = QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath("Qlc31Service");
    QLocalServer::removeServer(path);
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server.listen(path)) {
        return 2;
    }
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        QLocalSocket* socket = server.nextPendingConnection();
        if (deaf) {
            return;
        }
        QObject::connect(socket, &QLocalSocket::readyRead, [socket] {
            if (socket->readAll().contains("close\n")) {
                QCoreApplication::quit();
            }
        });
    });
    printf("ready\n");
    fflush(stdout);
    return app.exec();
}
