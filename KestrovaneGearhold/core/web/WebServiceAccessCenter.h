// Download centre: fetches files in the background on its own thread, checks
// their MD5 and reports each outcome with a signal carrying the mission id.
// Every download goes into the download cache folder (DownloadCache.h) under
// the size cap of its kind; a destination anywhere else is refused.
#pragma once

#include "DownloadCache.h"
#include "MissionCenter.h"
#include "WebService.h"

#include <QMetaType>
#include <QString>

#include <atomic>
#include <string>

using structWebServiceAccessCenterMission = structCenterMission;

// Parameter block of mission type 0 (8-bit texts, UTF-8).
struct structDownloadToFileParameter {
    std::string strURL;
    std::string strLocalFilePath;
    std::string strMD5; // hex, may be empty
    long long llMaxBytes = 0; // the cap of the download's kind
    int nTotalTimeMs = 0; // the time limit of the download's kind
};

class CWebServiceAccessCenter : public CMissionCenterBase, public CCenterSingleton<CWebServiceAccessCenter> {
    Q_OBJECT
public:
    enum { eiMissionType_DownloadToFile = 0 };

    // settleMs: pause after a transfer before the file is looked at.
    explicit CWebServiceAccessCenter(int settleMs = 1000, int idleWaitMs = 60000);

    // Queues a download into strLocalFilePath, which must be a file directly in
    // the download cache folder; writes the new mission id before the mission
    // can run. kind gives the size cap and the time limit.
    static bool DownloadToFile(std::string strURL, std::string strLocalFilePath, QString& strMissionGUID,
        std::string strMD5, enumDownloadKind kind);
    static bool DownloadToFile(std::string strURL, std::string strLocalFilePath, std::string strMD5,
        QString& strMissionGUID, enumDownloadKind kind);

    // Builds the mission the request queues.
    static structWebServiceAccessCenterMission DownloadToFileMission(
        std::string strURL, std::string strLocalFilePath, std::string strMD5, enumDownloadKind kind);

    // Registers the signal argument types for queued delivery (idempotent).
    static void RegisterMetaTypes();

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
