// Moves every access to the cooler database off the GUI thread: each static
// request queues a mission, the centre's thread runs the database operation and
// the result comes back as a completion signal carrying the mission id.
#pragma once

#include "MissionCenter.h"
#include "Qlc31CoolerSQLite.h"

#include <QString>

using StructQlc31CoolerDataCenterMission = structCenterMission;

class CQlc31CoolerDataCenter : public CMissionCenterBase, public CCenterSingleton<CQlc31CoolerDataCenter> {
    Q_OBJECT
public:
    enum MissionType {
        MissionType_AddSceneConfig = 0,
        MissionType_AddSceneProcess = 1,
        MissionType_DeleteSceneProcess = 2,
        MissionType_SetSceneConfig = 3,
        MissionType_GetSceneConfig = 4,
        MissionType_GetSceneProcess = 5,
        MissionType_GetSceneProcessList = 6,
    };

    // busyTimeoutMs: how long a database operation waits for a lock another
    // connection holds; idleWaitMs: longest sleep of the idle thread.
    explicit CQlc31CoolerDataCenter(int busyTimeoutMs = kQlc31CoolerBusyTimeoutMs, int idleWaitMs = 60000);

    static bool AddSceneConfig(StructQlc31SceneConfig structQlc31SceneConfig, QString& strMissionGUID);
    static bool AddSceneProcess(int iConfigIndex, QString strExePath, QString& strMissionGUID);
    // Removes the program from scene iConfigIndex only.
    static bool DeleteSceneProcess(int iConfigIndex, QString strExePath, QString& strMissionGUID);
    static bool SetSceneConfig(
        int iConfigIndex, StructQlc31SceneConfig structQlc31SceneConfig, QString& strMissionGUID);
    static bool GetSceneConfig(int iConfigIndex, QString& strMissionGUID);
    static bool GetSceneProcess(QString strExePath, QString& strMissionGUID);
    static bool GetSceneProcessList(int iConfigIndex, QString& strMissionGUID);

signals:
    void signal_NoticeCompleteSingleQlc31CoolerDataCenterMission(StructQlc31CoolerDataCenterMission structMission);
    void signal_NoticeComplete_AddSceneConfig(QString strMissionGUID, bool bSuccessful);
    void signal_NoticeComplete_AddSceneProcess(QString strMissionGUID, bool bSuccessful);
    void signal_NoticeComplete_DeleteSceneProcess(QString strMissionGUID, bool bSuccessful);
    void signal_NoticeComplete_SetSceneConfig(QString strMissionGUID, bool bSuccessful);
    void signal_NoticeComplete_GetSceneConfig(
        QString strMissionGUID, bool bSuccessful, StructQlc31SceneConfig structQlc31SceneConfig);
    void signal_NoticeComplete_GetSceneProcess(QString strMissionGUID, bool bSuccessful);
    void signal_NoticeComplete_GetSceneProcessList(
        QString strMissionGUID, bool bSuccessful, StructQlc31SceneProcess structQlc31SceneProcess);
    void signal_NoticeCompleteAllQlc31CoolerDataCenterMission();

protected:
    bool ExecuteMission(structCenterMission& mission, bool& known) override;
    void NoticeSingle(const structCenterMission& mission) override;
    void NoticeAll() override;

private:
    static bool Queue(structCenterMission& mission, QString& strMissionGUID);

    int m_busyTimeoutMs;
};
