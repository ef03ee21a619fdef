// Worker of the online update. Mode 0 fetches the program's version file from
// the update host and judges it against the installed version; mode 1
// downloads the installer into the download cache folder (never the program
// folder), checks its MD5 and hands it to the desktop (the
// desktop's opener, never run by us), then asks the application to quit
// through its orderly shut-down. A failed hand-off is reported, not followed
// by a quit.
#pragma once

#include "WebService.h"

#include <QString>
#include <QThread>

#include <atomic>

class ThreadUpdateOnline : public QThread {
    Q_OBJECT
public:
    // Result codes of signal_NoticeDownloadInstallComplete (bSuccessful false).
    enum { eiDownloadFailed = 0, eiMd5Mismatch = 1, eiHandOffFailed = 2, eiTooLarge = 3, eiNoSpace = 4, eiTooSlow = 5 };

    // settleMs: pause after the download before the file is checked;
    // handOffWaitMs: how long the opener may take to say it failed.
    explicit ThreadUpdateOnline(QObject* parent = nullptr, int settleMs = 2000, int handOffWaitMs = 10000);
    ~ThreadUpdateOnline() override; // cancels a download and waits for the thread

    void GetUpdateInfo();
    void DownloadInstall();
    // Ends a download in progress (as a failure) and the settle pause.
    void Cancel();

    // Program that opens a file with the desktop's application for it.
    static void SetOpenerProgram(const QString& program);
    static QString OpenerProgram();
    // Lets a thread that may still be working go: it is deleted once it has
    // ended, and the application waits for it before it quits.
    static void ReleaseWhenDone(ThreadUpdateOnline* thread);
    // Waits for every released thread and deletes it (before the application ends).
    static void DeleteReleased();
    // Asks the application's event loop to end (queued, from any thread).
    static void RequestOrderlyQuit();

    int m_iMode = 0; // set by the owner before start
    bool m_bNewVersion = false;
    bool m_bForceUpdate = false;
    structVersionFileInfo m_structVersionFileInfo;
    QString m_qstrInstallerPath; // after a download

signals:
    void signal_NoticeGetUpdateInfoComplete(bool bSuccessful, int iData);
    void signal_NoticeDownloadInstallComplete(bool bSuccessful, int iData);

protected:
    void run() override;

private:
    bool HandOff(const QString& path);

    int m_settleMs;
    int m_handOffWaitMs;
    std::atomic<bool> m_cancel { false };
};
