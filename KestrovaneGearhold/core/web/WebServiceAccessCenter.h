// Download centre: fetches files in the background on its own thread, checks
// their MD5 and reports each outcome with a signal carrying the mission id.
#pragma once

#include "MissionCenter.h"

#include <QMetaType>
#include <QString>

#include <atomic>
#include <string>

using structWebServiceAccessCenterMission = structCenterMission;

enum enumDownloadToFileResult {
    eiDownloadToFileResult_Success = 0, // in place: downloaded (and matching), or already present with the MD5
    eiDownloadToFileResult_MD5Mismatch
    = 1, // downloaded, but the MD5 differs (the download is removed; a file already at the path stays)
    eiDownloadToFileResult_Failed = 2, // transfer failed, or no file after it
};
Q_DECLARE_METATYPE(enumDownloadToFileResult)

// Parameter block of mission type 0 (8-bit texts, UTF-8).
struct structDownloadToFileParameter {
    std::string strURL;
    std::string strLocalFilePath;
    std::string strMD5; // hex, may be empty
};

class CWebServiceAccessCenter : public CMissionCenterBase, public CCenterSingleton<CWebServiceAccessCenter> {
    Q_OBJECT
public:
    enum { eiMissionType_DownloadToFile = 0 };

    // settleMs: pause after a transfer before the file is looked at.
    explicit CWebServiceAccessCenter(int settleMs = 1000, int idleWaitMs = 60000);

    // Queues a download; writes the new mission id before the mission can run.
    static bool DownloadToFile(
        std::string strURL, std::string strLocalFilePath, QString& strMissionGUID, std::string strMD5);
    static bool DownloadToFile(
        std::string strURL, std::string strLocalFilePath, std::string strMD5, QString& strMissionGUID);

    // Builds the mission the request queues.
    static structWebServiceAccessCenterMission DownloadToFileMission(
        std::string strURL, std::string strLocalFilePath, std::string strMD5);

    // Registers the signal argument types for queued delivery (idempotent).
    static void RegisterMetaTypes();

    // Hex MD5 of a file (lower case); empty and error set when it cannot be read.
    static QString FileMD5(const QString& path, QString& error);

signals:
    void signal_NoticeComplete_DownloadToFile(QString strMissionGUID, enumDownloadToFileResult result);
    void signal_NoticeCompleteSingleWebServiceAccessCenterMission(structWebServiceAccessCenterMission mission);
    void signal_NoticeCompleteAllWebServiceAccessCenterMission();

protected:
    bool ExecuteMission(structCenterMission& mission, bool& known) override;
    void NoticeSingle(const structCenterMission& mission) override;
    void NoticeAll() override;
    // Ends a download in progress so that stopping the centre never waits for it.
    void OnStopRequested() override;

private:
    bool ExecuteMission_DownloadToFile(structWebServiceAccessCenterMission& mission);

    int m_settleMs;
    std::atomic<bool> m_stopRequested { false };
};
