// Log retention: once at start and then once a day, deletes the log files older
// than three days in the trace-log folder, its "Pointerwire" folder and the
// program folder's "Log" and "Logs". Only folders of this user that are not links are cleaned (see
// CStaticPubFunc::DeleteFilesOlderThan). The thread sleeps between passes and
// can be stopped and joined.
#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

class ThreadDeleteLogFile : public QThread {
    Q_OBJECT
public:
    explicit ThreadDeleteLogFile(QObject* parent = nullptr, qint64 intervalMs = 86400LL * 1000, int maxAgeDays = 3);
    ~ThreadDeleteLogFile() override;

    // Folders cleaned by each pass; by default the trace-log folder and the
    // program folder's "Log" and "Logs".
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
    qint64 m_intervalMs;
    int m_maxAgeDays;
    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_stop = false;
    QStringList m_folders;
};
