// The application object. While it is being constructed it decides whether
// another instance of the same user is already serving: a system semaphore
// serialises simultaneous starts and a local socket server (reachable by this
// user only) is the presence sign. A second instance sends one text to the
// first and ends; the first brings its main window to the front.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>

class QLocalServer;
class QWidget;

class SingleApplication : public QApplication {
    Q_OBJECT
public:
    SingleApplication(int& argc, char** argv, int connectTimeoutMs = 500);
    ~SingleApplication() override;

    bool isRunning();
    void setMainWindow(QWidget* window);

    // Name the local server listens on for the given application name: a socket
    // in the user's runtime folder, or a name carrying the user id.
    static QString ServerNameFor(const QString& applicationName);
    QString serverName() const { return m_strServerName; }

public slots:
    void newLocalConnection();
    void slot_ChangeServerName(QString name);

private:
    bool listenOn(QLocalServer* server, const QString& name);

    bool m_bRunning = false;
    QLocalServer* m_pLocalServer = nullptr;
    QPointer<QWidget> m_pMainWindow;
    QString m_strServerName;
};
