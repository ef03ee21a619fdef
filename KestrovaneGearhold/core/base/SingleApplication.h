// The application object. While it is being constructed it decides whether
// another instance of the same user is already serving. The instance holds a
// lock file for its whole life, in one place of this user whatever the
// environment says ("KestrovaneGearhold" in the user's cache folder, not the
// runtime folder), and writes into it its process id, when it took the lock
// and the path of its local socket server (reachable by this user only, in
// the instance folder: the runtime folder, or "KestrovaneGearhold/run" in the
// user's cache folder; mode 0700, not a link). A later start that finds the
// lock taken asks the holder over that socket to bring its window to the
// front and ends once it answers. A holder that does not answer although it
// has held the lock longer than the bound for showing a window (or, once its
// window was there, stays silent that long) is taken for hung: when it is
// this user's process of the same program it is ended (SIGTERM, then
// SIGKILL) and this start serves instead. When there is no place for the
// socket (no runtime or cache folder of the user's own, or every place
// another user's or a link) the start serves without the check, saying so;
// one that cannot decide otherwise says why (startProblem()) instead of
// ending without a word.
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
    // connectTimeoutMs: the wait for the holder's socket to accept;
    // lockTimeoutMs: the longest wait beyond the others for the lock;
    // answerTimeoutMs: the wait for the holder's answer; showBoundMs: how long
    // a holder may take to show its window before its silence counts as hung;
    // endWaitMs: the wait for a hung holder to end after each signal.
    SingleApplication(int& argc, char** argv, int connectTimeoutMs = 500, int lockTimeoutMs = 10000,
        int answerTimeoutMs = 5000, int showBoundMs = 30000, int endWaitMs = 5000);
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
    // Lock file of the given application name ("<name>.lock") in
    // kguserdirs::InstanceLockFolder(); empty when there is no such folder.
    static QString LockFileFor(const QString& applicationName);
    // The lock file of earlier versions, of a doubled name
    // ("Kestrovane<name>.lock") in the same folder: a start holds it too when
    // it is there, and treats its holder as the running instance.
    static QString EarlierLockFileFor(const QString& applicationName);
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
    struct structTimeouts {
        int connectMs;
        int lockMs;
        int answerMs;
        int showBoundMs;
        int endWaitMs;
    };
    // The lock files of this user's starts, open.
    struct structLocks {
        int lockFd = -1;
        int earlierFd = -1; // earlier versions' lock, -1 when there is none
        QByteArray path;
        QByteArray earlierPath;
        void close();
    };
    // The holder that stays silent, and since when (ms since boot).
    struct structSilence {
        long holder = 0;
        qint64 sinceMs = 0;
    };
    enum class Holder { Answered, Silent, Ended, CannotEnd };
    void decide(const structTimeouts& timeouts);
    // The folder for the socket; empty when there is none, the start then
    // serving without the check (said).
    QString chooseInstanceFolder();
    bool openLocks(const QString& folder, structLocks& locks);
    // Serves once the locks are this start's, or ends when another instance
    // answers or the start cannot be decided.
    void waitForTurn(structLocks& locks, const structTimeouts& timeouts);
    // Asks the holder of the lock on heldFd to come forward; a hung one is
    // ended once it has had its time to show a window.
    Holder meetHolder(int heldFd, long holder, structSilence& silence, const structTimeouts& timeouts);
    void cannotDecide(const QString& why);
    // True when the instance at name (of process pid, or any of this user's
    // when pid is 0) answers a request to come forward within the waits.
    bool askToComeForward(const QString& name, long pid, const structTimeouts& timeouts);
    // Listens as the instance of this user, the lock taken on lockFd (and
    // the earlier versions' lock on earlierLockFd, -1 when there is none).
    void serve(int lockFd, int earlierLockFd, const structTimeouts& timeouts);
    // Ends the lock holder pid, a hung start of this program; true once the
    // lock on lockFd is this start's.
    bool endHungHolder(int lockFd, long pid, const structTimeouts& timeouts, QString& why);
    void warnLater(const QString& text);
    // The lock file's record of this instance (serve()).
    void writeRecord(bool shown);

    bool m_bRunning = false;
    QLocalServer* m_pLocalServer = nullptr;
    QPointer<QWidget> m_pMainWindow;
    QString m_strServerName;
    QString m_strStartProblem;
    int m_lockFd = -1;
    int m_earlierLockFd = -1;
    qint64 m_lockedAtMs = 0;
    QStringList m_startWarnings;
};
