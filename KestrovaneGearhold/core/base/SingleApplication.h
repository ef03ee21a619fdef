// The application object. While it is being constructed it decides whether
// another instance of the same user is already serving: a lock file serialises
// simultaneous starts and a local socket server (reachable by this user only)
// is the presence sign. Both live in a folder of this user only (the runtime
// folder, or "KestrovaneGearhold/run" in the user's cache folder; mode 0700,
// not a link), and an answering server counts only when it runs as this user. A
// second instance sends one text to the first and ends; the first brings its
// main window to the front. A start that cannot decide says why
// (startProblem()) instead of ending without a word.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QStringList>

class QLocalServer;
class QWidget;

class SingleApplication : public QApplication {
    Q_OBJECT
public:
    SingleApplication(int& argc, char** argv, int connectTimeoutMs = 500, int lockTimeoutMs = 10000);
    ~SingleApplication() override;

    // True when another instance serves (this one should end) and also when
    // the start could not be decided; startProblem() tells them apart.
    bool isRunning();
    // Why this start could not decide whether another instance serves; empty
    // when it could.
    QString startProblem() const { return m_strStartProblem; }
    // What the start passed over on its way to the instance folder (said on
    // the terminal at once; for the trace log once it exists).
    QStringList startWarnings() const { return m_startWarnings; }
    void setMainWindow(QWidget* window);

    // Folder of this user for the lock file and the socket
    // (kguserdirs::InstanceFolder()): $XDG_RUNTIME_DIR when it is this user's
    // folder of mode 0700, else "KestrovaneGearhold/run" in the user's cache
    // folder (created 0700). A place that is someone else's, a link or open to
    // others is passed over, with a line for each in warnings. Empty, with the
    // reason in why, when there is none.
    static QString InstanceFolder(QString* why = nullptr, QStringList* warnings = nullptr);
    // Socket path for the given application name in InstanceFolder(); empty
    // when there is no such folder.
    static QString ServerNameFor(const QString& applicationName);
    // User id of the process at the other end of a connected local socket;
    // -1 when unknown.
    static long PeerUserId(int socketDescriptor);
    QString serverName() const { return m_strServerName; }

public slots:
    void newLocalConnection();
    void slot_ChangeServerName(QString name);

private:
    // Listens on name; a socket file left there by an instance that ended (or
    // one of another user, when replaceForeign) is removed first.
    bool listenOn(QLocalServer* server, const QString& name, bool replaceForeign);
    void decide(int connectTimeoutMs, int lockTimeoutMs);
    void cannotDecide(const QString& why);

    bool m_bRunning = false;
    QLocalServer* m_pLocalServer = nullptr;
    QPointer<QWidget> m_pMainWindow;
    QString m_strServerName;
    QString m_strStartProblem;
    QStringList m_startWarnings;
};
