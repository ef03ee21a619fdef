/*
 * Turns scene requests into missions and answers them with signals. A static request packs its
 * arguments into a structCenterMission, and Queue hands out the mission's GUID and starts it.
 * ExecuteMission later picks the database call by mission type and emits the matching completion
 * signal with the same GUID, by which a requester recognises its answer. The bool a request
 * returns concerns the queueing; the outcome of the database work comes only with the signal.
 */
#include "Qlc31CoolerDataCenter.h"

#include "TraceLog.h"

namespace {

// Carries both arguments of AddSceneProcess as one parameter block. ExecuteMission must ask for
// exactly this type to get them back.
struct SceneProcessBlock {
    int iConfigIndex = 0;
    QString strExePath;
};

// The index outside config selects the scene to change; the iConfigIndex inside config plays no
// part in the update.
struct SceneConfigBlock {
    int iConfigIndex = 0;
    StructQlc31SceneConfig config;
};

// Qt needs these types registered before it can copy them into a queued signal between threads.
// The static initialiser runs once, however many centres are constructed.
void registerTypes()
{
    static const bool done = [] {
        qRegisterMetaType<StructQlc31SceneConfig>("StructQlc31SceneConfig");
        qRegisterMetaType<StructQlc31SceneProcess>("StructQlc31SceneProcess");
        // Registered under the alias because the single-mission signal is declared with that name.
        qRegisterMetaType<structCenterMission>("StructQlc31CoolerDataCenterMission");
        return true;
    }();
    (void)done;
}

void traceFailure(const char* what, const std::string& error)
{
    WriteTraceLog("CQlc31CoolerDataCenter::%s failed: %s", what, error.c_str());
}

} // namespace

CQlc31CoolerDataCenter::CQlc31CoolerDataCenter(int busyTimeoutMs, int idleWaitMs)
    : CMissionCenterBase("CQlc31CoolerDataCenter", "Qlc31 Cooler Data Center Thread", idleWaitMs)
    , m_busyTimeoutMs(busyTimeoutMs)
{
    registerTypes();
}

bool CQlc31CoolerDataCenter::Queue(structCenterMission& mission, QString& strMissionGUID)
{
    // The id is handed out before the mission starts, as the completion signal may be emitted
    // before this function returns.
    strMissionGUID = mission.strMissionGUID;
    return StartExecuteAsynchronization(mission);
}

bool CQlc31CoolerDataCenter::AddSceneConfig(StructQlc31SceneConfig config, QString& strMissionGUID)
{
    structCenterMission mission;
    mission.nMissionType = MissionType_AddSceneConfig;
    mission.SetParameter(config);
    return Queue(mission, strMissionGUID);
}

bool CQlc31CoolerDataCenter::AddSceneProcess(int iConfigIndex, QString strExePath, QString& strMissionGUID)
{
    structCenterMission mission;
    mission.nMissionType = MissionType_AddSceneProcess;
    mission.SetParameter(SceneProcessBlock { iConfigIndex, std::move(strExePath) });
    return Queue(mission, strMissionGUID);
}

bool CQlc31CoolerDataCenter::DeleteSceneProcess(int iConfigIndex, QString strExePath, QString& strMissionGUID)
{
    structCenterMission mission;
    mission.nMissionType = MissionType_DeleteSceneProcess;
    // Path and index travel in the mission's plain fields instead of a block; ExecuteMission has
    // to read the same two fields for this type.
    mission.strMissionParameter = std::move(strExePath);
    mission.llMissionParameter = iConfigIndex;
    return Queue(mission, strMissionGUID);
}

bool CQlc31CoolerDataCenter::SetSceneConfig(int iConfigIndex, StructQlc31SceneConfig config, QString& strMissionGUID)
{
    structCenterMission mission;
    mission.nMissionType = MissionType_SetSceneConfig;
    mission.SetParameter(SceneConfigBlock { iConfigIndex, config });
    return Queue(mission, strMissionGUID);
}

bool CQlc31CoolerDataCenter::GetSceneConfig(int iConfigIndex, QString& strMissionGUID)
{
    structCenterMission mission;
    mission.nMissionType = MissionType_GetSceneConfig;
    mission.llMissionParameter = iConfigIndex;
    return Queue(mission, strMissionGUID);
}

bool CQlc31CoolerDataCenter::GetSceneProcess(QString strExePath, QString& strMissionGUID)
{
    structCenterMission mission;
    mission.nMissionType = MissionType_GetSceneProcess;
    mission.strMissionParameter = std::move(strExePath);
    return Queue(mission, strMissionGUID);
}

bool CQlc31CoolerDataCenter::GetSceneProcessList(int iConfigIndex, QString& strMissionGUID)
{
    structCenterMission mission;
    mission.nMissionType = MissionType_GetSceneProcessList;
    mission.llMissionParameter = iConfigIndex;
    return Queue(mission, strMissionGUID);
}

// The return value tells whether the mission could be carried out at all, not whether the database
// work succeeded: a failed insert emits ok = false yet returns true, while a missing block returns
// false. known is only ever set to false here, so the caller must preset it to true.
bool CQlc31CoolerDataCenter::ExecuteMission(structCenterMission& mission, bool& known)
{
    std::string error;
    const QString& guid = mission.strMissionGUID;
    switch (mission.nMissionType) {
    case MissionType_AddSceneConfig: {
        // A mission without its block still answers, with a failure, so the
        // requester is never left waiting.
        const auto* block = mission.Parameter<StructQlc31SceneConfig>();
        // The && keeps a missing block from being dereferenced. error is then still empty, which
        // is why the trace uses a fixed text.
        const bool ok = block != nullptr && CQlc31CoolerSQLiteShell::AddSceneConfig(*block, error, m_busyTimeoutMs);
        if (!ok) {
            traceFailure("AddSceneConfig", block ? error : std::string("no parameter block"));
        }
        emit signal_NoticeComplete_AddSceneConfig(guid, ok);
        return block != nullptr;
    }
    case MissionType_AddSceneProcess: {
        const auto* block = mission.Parameter<SceneProcessBlock>();
        // Paths are turned into UTF-8 here and in the delete and lookup cases alike. They are
        // compared byte for byte, so a different encoding in one of them would stop finding stored
        // programs.
        const bool ok = block != nullptr
            && CQlc31CoolerSQLiteShell::AddSceneProcess(
                block->iConfigIndex, block->strExePath.toUtf8().toStdString(), error, m_busyTimeoutMs);
        if (!ok) {
            traceFailure("AddSceneProcess", block ? error : std::string("no parameter block"));
        }
        emit signal_NoticeComplete_AddSceneProcess(guid, ok);
        return block != nullptr;
    }
    case MissionType_DeleteSceneProcess: {
        const bool ok = CQlc31CoolerSQLiteShell::DeleteSceneProcess(static_cast<int>(mission.llMissionParameter),
            mission.strMissionParameter.toUtf8().toStdString(), error, m_busyTimeoutMs);
        if (!ok) {
            traceFailure("DeleteSceneProcess", error);
        }
        emit signal_NoticeComplete_DeleteSceneProcess(guid, ok);
        return true;
    }
    case MissionType_SetSceneConfig: {
        const auto* block = mission.Parameter<SceneConfigBlock>();
        const bool ok = block != nullptr
            && CQlc31CoolerSQLiteShell::SetSceneConfig(block->iConfigIndex, block->config, error, m_busyTimeoutMs);
        if (!ok) {
            traceFailure("SetSceneConfig", block ? error : std::string("no parameter block"));
        }
        emit signal_NoticeComplete_SetSceneConfig(guid, ok);
        return block != nullptr;
    }
    case MissionType_GetSceneConfig: {
        StructQlc31SceneConfig config;
        const bool ok = CQlc31CoolerSQLiteShell::GetSceneConfig(
            static_cast<int>(mission.llMissionParameter), config, error, m_busyTimeoutMs);
        // A scene without a row also counts as a failure. The receiver then gets a default
        // configuration, and nothing is traced.
        if (!ok) {
            config = StructQlc31SceneConfig();
        }
        emit signal_NoticeComplete_GetSceneConfig(guid, ok, config);
        return true;
    }
    case MissionType_GetSceneProcess: {
        // false means either that no scene lists the program or that the query failed; the signal
        // does not tell the two apart.
        const bool ok = CQlc31CoolerSQLiteShell::GetSceneProcess(
            mission.strMissionParameter.toUtf8().toStdString(), error, m_busyTimeoutMs);
        emit signal_NoticeComplete_GetSceneProcess(guid, ok);
        return true;
    }
    case MissionType_GetSceneProcessList: {
        StructQlc31SceneProcess list;
        // After a failure the list can hold paths read before the error, so receivers must look at
        // bSuccessful first.
        const bool ok = CQlc31CoolerSQLiteShell::GetSceneProcessList(
            static_cast<int>(mission.llMissionParameter), list, error, m_busyTimeoutMs);
        if (!ok) {
            traceFailure("GetSceneProcessList", error);
        }
        emit signal_NoticeComplete_GetSceneProcessList(guid, ok, list);
        return true;
    }
    default:
        // An unknown type emits no completion signal; known = false is the only sign of it.
        known = false;
        return false;
    }
}

void CQlc31CoolerDataCenter::NoticeSingle(const structCenterMission& mission)
{
    // The signal takes the mission by value, so each queued receiver works on its own copy.
    emit signal_NoticeCompleteSingleQlc31CoolerDataCenterMission(mission);
}

void CQlc31CoolerDataCenter::NoticeAll()
{
    emit signal_NoticeCompleteAllQlc31CoolerDataCenterMission();
}
