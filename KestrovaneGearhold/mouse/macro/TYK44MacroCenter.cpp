/*
 * Turns macro requests into missions for the centre thread and runs them there against the macro
 * database. A static request function packs its arguments into the mission's number, its parameter
 * block or both, and Queue hands back the id before the mission starts. ExecuteMission offers the
 * mission to the macro switch first and then to the step switch; the matching case unpacks the
 * arguments, calls the database shell and emits the completion signal with the same id. Packing
 * and unpacking must therefore agree on where each argument travels. The missions share no state
 * here but the busy timeout, which is constant.
 */
#include "TYK44MacroCenter.h"

#include "TYK44MacroSQLite.h"
#include "TraceLog.h"

namespace {
// Starts a mission of the given type. A single integer argument fits in value; requests with more
// to carry add a block with SetParameter, and value stays 0 when it isn't used.
structTYK44MacroCenterMission Mission(int type, qint64 value = 0)
{
    structTYK44MacroCenterMission mission;
    mission.nMissionType = type;
    mission.llMissionParameter = value;
    return mission;
}
} // namespace

CTYK44MacroCenter::CTYK44MacroCenter(int busyTimeoutMs, int idleWaitMs)
    : CMissionCenterBase("CTYK44MacroCenter", "TYK44 Macro Center Thread", idleWaitMs)
    , m_busyTimeoutMs(busyTimeoutMs)
{
    CTraceScope scope("CTYK44MacroCenter::CTYK44MacroCenter", CTraceScope::Lifetime);
    // The completion signals are emitted on the centre thread and reach objects on other threads
    // through queued connections, which can copy only registered argument types. Registering in
    // the constructor puts this before the first mission of this object.
    RegisterTYK44MacroMetaTypes();
    qRegisterMetaType<structTYK44MacroCenterMission>("structTYK44MacroCenterMission");
}

CTYK44MacroCenter::~CTYK44MacroCenter()
{
    CTraceScope scope("CTYK44MacroCenter::~CTYK44MacroCenter", CTraceScope::Lifetime);
    // Stopped here and not left to the base class: once this destructor has finished, virtual
    // calls no longer reach ExecuteMission, NoticeSingle and NoticeAll of this class, and its
    // members are gone.
    Stop();
}

// Shared last step of the request functions. The true it returns means that the mission was handed
// over, not that the operation worked; that comes later with the completion signal.
bool CTYK44MacroCenter::Queue(structTYK44MacroCenterMission& mission, QString& strMissionGUID)
{
    // Copied out before the mission is started, because the centre thread may finish it at once
    // and the caller needs the id to recognise the answer.
    strMissionGUID = mission.strMissionGUID;
    StartExecuteAsynchronization(mission);
    return true;
}

bool CTYK44MacroCenter::AddTYK44Macro(QString name, QString& strMissionGUID, int32_t trigerType, int32_t mouseKey)
{
    auto mission = Mission(eiMissionType_AddTYK44Macro);
    // Fields not set here keep the defaults of the record, so a new macro gets a loop interval of
    // 100.
    structTYK44MacroInfo macro;
    macro.stringFMacroName = name.toStdString();
    macro.iFTrigerType = trigerType;
    macro.iFMouseKeyToBind = mouseKey;
    mission.SetParameter(macro);
    return Queue(mission, strMissionGUID);
}

bool CTYK44MacroCenter::DeleteTYK44MacroByFID(int32_t fid, QString& strMissionGUID)
{
    // The FID travels as the mission's number, and ExecuteMacroMission reads it back as value; no
    // block is needed.
    auto mission = Mission(eiMissionType_DeleteTYK44MacroByFID, fid);
    return Queue(mission, strMissionGUID);
}

bool CTYK44MacroCenter::ModifyTYK44MacroByFID(int32_t fid, structTYK44MacroInfo macro, QString& strMissionGUID)
{
    auto mission = Mission(eiMissionType_ModifyTYK44MacroByFID);
    // Two arguments, so both go into the block. The mission's number stays 0 and must not be read
    // as the FID for this type.
    mission.SetParameter(structModifyTYK44MacroByFIDParam { fid, macro });
    return Queue(mission, strMissionGUID);
}

bool CTYK44MacroCenter::GetTYK44MacroInfoByFID(int32_t fid, QString& strMissionGUID)
{
    auto mission = Mission(eiMissionType_GetTYK44MacroInfoByFID, fid);
    return Queue(mission, strMissionGUID);
}

bool CTYK44MacroCenter::GetTYK44MacroList(int32_t offset, int32_t count, QString& strMissionGUID)
{
    auto mission = Mission(eiMissionType_GetTYK44MacroList);
    // offset and count are row positions in the list, not FIDs: offset 25 with count 25 asks for
    // the 26th to the 50th macro.
    mission.SetParameter(structGetTYK44MacroListParam { offset, count });
    return Queue(mission, strMissionGUID);
}

bool CTYK44MacroCenter::AddTYK44MacroStepAppend(int32_t macroId, structTYK44MacroStepInfo step, QString& strMissionGUID)
{
    // Uses both carriers: the macro's id is the mission's number and the step is the block. The
    // iFMacroID inside step isn't consulted when the step is stored.
    auto mission = Mission(eiMissionType_AddTYK44MacroStepAppend, macroId);
    mission.SetParameter(step);
    return Queue(mission, strMissionGUID);
}

bool CTYK44MacroCenter::DeleteTYK44MacroStepByFID(int32_t fid, QString& strMissionGUID)
{
    auto mission = Mission(eiMissionType_DeleteTYK44MacroStepByFID, fid);
    return Queue(mission, strMissionGUID);
}

bool CTYK44MacroCenter::DeleteTYK44MacroStepByFMacroID(int32_t macroId, QString& strMissionGUID)
{
    // Here the number is the id of the macro whose steps are deleted, not the id of a step as in
    // DeleteTYK44MacroStepByFID.
    auto mission = Mission(eiMissionType_DeleteTYK44MacroStepByFMacroID, macroId);
    return Queue(mission, strMissionGUID);
}

bool CTYK44MacroCenter::ModifyTYK44MacroStepByFID(int32_t fid, structTYK44MacroStepInfo step, QString& strMissionGUID)
{
    auto mission = Mission(eiMissionType_ModifyTYK44MacroStepByFID);
    mission.SetParameter(structModifyTYK44MacroStepByFIDParam { fid, step });
    return Queue(mission, strMissionGUID);
}

bool CTYK44MacroCenter::GetTYK44MacroStepList(int32_t macroId, int32_t offset, int32_t count, QString& strMissionGUID)
{
    auto mission = Mission(eiMissionType_GetTYK44MacroStepList);
    mission.SetParameter(structGetTYK44MacroStepListParam { macroId, offset, count });
    return Queue(mission, strMissionGUID);
}

bool CTYK44MacroCenter::ModifyTYK44MacroStepIntervalTimeByFMacroID(int32_t macroId, int32_t ms, QString& strMissionGUID)
{
    auto mission = Mission(eiMissionType_ModifyTYK44MacroStepIntervalTimeByFMacroID);
    // The interval and duration requests share this block type, so the mission type alone decides
    // which of the two columns is written.
    mission.SetParameter(structModifyTYK44MacroStepTimeByFMacroIDParam { macroId, ms });
    return Queue(mission, strMissionGUID);
}

bool CTYK44MacroCenter::ModifyTYK44MacroStepDurationTimeByFMacroID(int32_t macroId, int32_t ms, QString& strMissionGUID)
{
    auto mission = Mission(eiMissionType_ModifyTYK44MacroStepDurationTimeByFMacroID);
    mission.SetParameter(structModifyTYK44MacroStepTimeByFMacroIDParam { macroId, ms });
    return Queue(mission, strMissionGUID);
}

void CTYK44MacroCenter::NoticeSingle(const structCenterMission& mission)
{
    emit signal_NoticeCompleteSingleTYK44MacroCenterMission(mission);
}

void CTYK44MacroCenter::NoticeAll()
{
    emit signal_NoticeCompleteAllTYK44MacroCenterMission();
}

// Runs one mission and returns the result of its operation. The two table functions return whether
// they know the type, while ok says whether the operation succeeded, so a known mission that
// failed doesn't go on to the second switch.
bool CTYK44MacroCenter::ExecuteMission(structCenterMission& mission, bool& known)
{
    const QString& id = mission.strMissionGUID;
    std::string error;
    bool ok = false;
    if (!ExecuteMacroMission(mission, ok, error) && !ExecuteStepMission(mission, ok, error)) {
        // Written only for a type that neither switch has. Such a mission gets no completion
        // signal here, since no case ran.
        known = false;
        return false;
    }
    // The completion signals carry no error text, so this trace line is where the reason for a
    // failure is kept.
    if (!ok) {
        WriteTraceLog("CTYK44MacroCenter: mission %s (type %d) failed: %s", id.toUtf8().constData(),
            mission.nMissionType, error.c_str());
    }
    return ok;
}

// ok and error are outputs for a known type and stay untouched when false is returned. The
// completion signal is emitted inside the case, so it goes out before ExecuteMission returns.
bool CTYK44MacroCenter::ExecuteMacroMission(structCenterMission& mission, bool& ok, std::string& error)
{
    using Shell = CTYK44MacroSQLiteVelmarshTryShell;
    const QString& id = mission.strMissionGUID;
    // The number is a 64-bit field; the ids and key numbers put into it are int32_t, so narrowing
    // gives back the same value. For types that use a block it has no meaning.
    const int32_t value = static_cast<int32_t>(mission.llMissionParameter);
    const int busy = m_busyTimeoutMs;
    // A mission queued without the block its type needs fails, but still completes.
    switch (mission.nMissionType) {
    case eiMissionType_AddTYK44Macro: {
        const auto* p = mission.Parameter<structTYK44MacroInfo>();
        // The null test comes first and && stops there, so a missing block is neither dereferenced
        // nor passed to the database; error then stays empty.
        ok = p != nullptr && Shell::AddTYK44Macro(*p, error, busy);
        emit signal_NoticeComplete_AddTYK44Macro(id, ok);
        break;
    }
    case eiMissionType_DeleteTYK44MacroByFID:
        ok = Shell::DeleteTYK44MacroByFID(value, error, busy);
        emit signal_NoticeComplete_DeleteTYK44MacroByFID(id, ok);
        break;
    case eiMissionType_ModifyTYK44MacroByFID: {
        const auto* p = mission.Parameter<structModifyTYK44MacroByFIDParam>();
        ok = p != nullptr && Shell::ModifyTYK44MacroByFID(p->iFID, p->structTYK44MacroInfoThis, error, busy);
        emit signal_NoticeComplete_ModifyTYK44MacroByFID(id, ok);
        break;
    }
    case eiMissionType_SetTYK44MacroBindKeyByFID: {
        const auto* p = mission.Parameter<structSetTYK44MacroBindKeyByFIDParam>();
        ok = p != nullptr && Shell::SetTYK44MacroBindKeyByFID(p->iFID, p->iMouseKey, error, busy);
        emit signal_NoticeComplete_SetTYK44MacroBindKeyByFID(id, ok);
        break;
    }
    case eiMissionType_GetTYK44MacroInfoByFID: {
        structTYK44MacroInfo macro;
        ok = Shell::GetTYK44MacroInfoByFID(value, macro, error, busy);
        emit signal_NoticeComplete_GetTYK44MacroInfoByFID(id, ok, macro);
        break;
    }
    case eiMissionType_GetTYK44MacroList: {
        const auto* p = mission.Parameter<structGetTYK44MacroListParam>();
        int32_t total = -1;
        std::vector<structTYK44MacroInfo> macros;
        // The total is read before the page and both reads must succeed. They are two separate
        // shell calls, not one snapshot.
        ok = p != nullptr && Shell::GetTYK44MacroTotalCount(total, error, busy)
            && Shell::GetTYK44MacroByIndexAndCount(p->iOffset, p->iCount, macros, error, busy);
        // The total may have been read although the page failed, so it is replaced by -1 then.
        // Without that, a failed page would look like an empty one with a valid count.
        emit signal_NoticeComplete_GetTYK44MacroList(id, ok ? total : -1, macros);
        break;
    }
    case eiMissionType_GetTYK44MacroInfoByMouseKeyToBindLast: {
        structTYK44MacroInfo macro;
        // For this type value is a mouse key number and not a FID.
        ok = Shell::GetTYK44MacroInfoByMouseKeyToBindLast(value, macro, error, busy);
        emit signal_NoticeComplete_GetTYK44MacroInfoByMouseKeyToBindLast(id, ok, macro);
        break;
    }
    default:
        return false;
    }
    return true;
}

// Counterpart of ExecuteMacroMission for the step table, with the same contract: false leaves ok
// and error alone and emits nothing.
bool CTYK44MacroCenter::ExecuteStepMission(structCenterMission& mission, bool& ok, std::string& error)
{
    using Shell = CTYK44MacroSQLiteVelmarshTryShell;
    const QString& id = mission.strMissionGUID;
    const int32_t value = static_cast<int32_t>(mission.llMissionParameter);
    const int busy = m_busyTimeoutMs;
    // A mission queued without the block its type needs fails, but still completes.
    switch (mission.nMissionType) {
    case eiMissionType_AddTYK44MacroStepAppend: {
        const auto* p = mission.Parameter<structTYK44MacroStepInfo>();
        // value is the macro the step is added to; the step itself comes from the block.
        ok = p != nullptr && Shell::AddTYK44MacroStepAppend(value, *p, error, busy);
        emit signal_NoticeComplete_AddTYK44MacroStepAppend(id, ok);
        break;
    }
    case eiMissionType_AddTYK44MacroStepInsertAfterFIndex: {
        const auto* p = mission.Parameter<structAddTYK44MacroStepInsertAfterFIndexParam>();
        // The macro id comes from the block here, unlike the append above, because a position has
        // to travel with it.
        ok = p != nullptr
            && Shell::AddTYK44MacroStepInsertAfterFIndex(
                p->iFMacroID, p->iFIndex, p->structTYK44MacroStepInfoThis, error, busy);
        emit signal_NoticeComplete_AddTYK44MacroStepInsertAfterFIndex(id, ok);
        break;
    }
    case eiMissionType_DeleteTYK44MacroStepByFID:
        ok = Shell::DeleteTYK44MacroStepByFID(value, error, busy);
        emit signal_NoticeComplete_DeleteTYK44MacroStepByFID(id, ok);
        break;
    case eiMissionType_DeleteTYK44MacroStepByFMacroID:
        // value is a macro id in this case and a step's own id in the case before.
        ok = Shell::DeleteTYK44MacroStepByFMacroID(value, error, busy);
        emit signal_NoticeComplete_DeleteTYK44MacroStepByFMacroID(id, ok);
        break;
    case eiMissionType_ModifyTYK44MacroStepByFID: {
        const auto* p = mission.Parameter<structModifyTYK44MacroStepByFIDParam>();
        ok = p != nullptr && Shell::ModifyTYK44MacroStepByFID(p->iFID, p->structTYK44MacroStepInfoThis, error, busy);
        emit signal_NoticeComplete_ModifyTYK44MacroStepByFID(id, ok);
        break;
    }
    case eiMissionType_GetTYK44MacroStepList: {
        const auto* p = mission.Parameter<structGetTYK44MacroStepListParam>();
        int32_t total = -1;
        std::vector<structTYK44MacroStepInfo> steps;
        // Count and page use the same macro id, so the total belongs to the list that the page was
        // cut from. With 60 steps and offset 50, total is 60 and steps holds at most 10.
        ok = p != nullptr && Shell::GetTYK44MacroStepTotalCountByMacroID(p->iFMacroID, total, error, busy)
            && Shell::GetTYK44MacroStepByFMacroIDAndIndexAndCount(
                p->iFMacroID, p->iOffset, p->iCount, steps, error, busy);
        emit signal_NoticeComplete_GetTYK44MacroStepList(id, ok ? total : -1, steps);
        break;
    }
    case eiMissionType_ModifyTYK44MacroStepIntervalTimeByFMacroID: {
        const auto* p = mission.Parameter<structModifyTYK44MacroStepTimeByFMacroIDParam>();
        ok = p != nullptr
            && Shell::ModifyTYK44MacroStepIntervalTimeByFMacroID(p->iFMacroID, p->iMilliseconds, error, busy);
        emit signal_NoticeComplete_ModifyTYK44MacroStepIntervalTimeByFMacroID(id, ok);
        break;
    }
    case eiMissionType_ModifyTYK44MacroStepDurationTimeByFMacroID: {
        const auto* p = mission.Parameter<structModifyTYK44MacroStepTimeByFMacroIDParam>();
        ok = p != nullptr
            && Shell::ModifyTYK44MacroStepDurationTimeByFMacroID(p->iFMacroID, p->iMilliseconds, error, busy);
        emit signal_NoticeComplete_ModifyTYK44MacroStepDurationTimeByFMacroID(id, ok);
        break;
    }
    default:
        return false;
    }
    return true;
}
