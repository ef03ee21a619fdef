// Log retention: once at start and then once a day, deletes the log files older
// than three days in the trace-log folder and its "Pointerwire" and
// "HostMetrics" folders. Each folder is opened once, as a folder of this user
// that is not a link (a mode wider than 0700 narrowed), and held: every pass
// works through the held descriptor, so a folder above it swapped for a link
// later leads no deletion elsewhere. Only plain files of this user are
// deleted. The thread sleeps between passes and can be stopped and joined.
#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <vector>

class ThreadDeleteLogFile : public QThread {
    Q_OBJECT
public:
    explicit ThreadDeleteLogFile(QObject* parent = nullptr, qint64 intervalMs = 86400LL * 1000, int maxAgeDays = 3);
    ~ThreadDeleteLogFile() override;
    ThreadDeleteLogFile(const ThreadDeleteLogFile&) = delete;
    ThreadDeleteLogFile& operator=(const ThreadDeleteLogFile&) = delete;

    // Folders cleaned by each pass, opened here and held (one missing now is
    // looked for again by the next pass); by default the trace-log folder,
    // with its subfolders above reached through it.
    void SetFolders(const QStringList& folders);
    QStringList Folders() const;

    // Asks the thread to end (it wakes at once) and joins it.
    void StopAndWait();

    // One cleaning pass against the given limit; false when a folder was refused
    // (a link, another user's) or a file could not be deleted, with the reasons.
    bool CleanOnce(const QDateTime& limit, QString& error);

signals:
    void signal_NoticeCompleteSingle(bool bSuccessful, QString strError);
    void signal_NoticeCompleteAll(bool bSuccessful, QString strError);

protected:
    void run() override;

private:
    // A folder cleaned by each pass, held open; subfolders (names) are
    // opened through it on each pass.
    struct Held {
        QString path;
        int fd = -1;
        int error = 0; // why it could not be opened
        QStringList subfolders;
    };
    void openHeld(Held& held);
    void closeHeld();

    qint64 m_intervalMs;
    int m_maxAgeDays;
    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_stop = false;
    std::vector<Held> m_held;
};
