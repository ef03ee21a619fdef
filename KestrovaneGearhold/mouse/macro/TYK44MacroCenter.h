// The pages' only way to the macro database: a centre thread that runs the
// queued requests in order through CTYK44MacroSQLiteVelmarshTryShell and reports
// each by its completion signal, the mission id first. Every mission completes:
// with bSuccessful false when the operation failed, and for the two list
// requests with a negative total count when reading failed. The per-mission
// signal carries the operation's result in bMissionExecuted.
#pragma once

#include "MissionCenter.h"
#include "TYK44MacroInfo.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

using structTYK44MacroCenterMission = structCenterMission;

// The parameter blocks from here on are for requests that don't fit into the mission's one number.
// ExecuteMacroMission and ExecuteStepMission fetch a block by its exact type, so a request must
// set the type that its case asks for.
struct structModifyTYK44MacroByFIDParam {
    int32_t iFID = 0;
    structTYK44MacroInfo structTYK44MacroInfoThis;
};
struct structSetTYK44MacroBindKeyByFIDParam {
    int32_t iFID = 0;
    int32_t iMouseKey = 0;
};
// A range of rows in the macro list, newest macro first. The default count of 0 asks for no rows.
struct structGetTYK44MacroListParam {
    int32_t iOffset = 0;
    int32_t iCount = 0;
};
// iFIndex is the position the new step follows; 0 or a negative number puts it first.
struct structAddTYK44MacroStepInsertAfterFIndexParam {
    int32_t iFMacroID = 0;
    int32_t iFIndex = 0;
    structTYK44MacroStepInfo structTYK44MacroStepInfoThis;
};
// iFID picks the step row. From the step itself the keys and the two times are stored; its
// position and its macro stay as they are.
struct structModifyTYK44MacroStepByFIDParam {
    int32_t iFID = 0;
    structTYK44MacroStepInfo structTYK44MacroStepInfoThis;
};
struct structGetTYK44MacroStepListParam {
    int32_t iFMacroID = 0;
    int32_t iOffset = 0;
    int32_t iCount = 0;
};
// Serves both the interval and the duration request; iMilliseconds is written to the undeleted
// steps of the macro.
struct structModifyTYK44MacroStepTimeByFMacroIDParam {
    int32_t iFMacroID = 0;
    int32_t iMilliseconds = 0;
};

// CMissionCenterBase has to stay first in the base list, as Qt's meta-object compiler requires the
// QObject side of a multiple inheritance to come first.
class CTYK44MacroCenter : public CMissionCenterBase, public CCenterSingleton<CTYK44MacroCenter> {
    Q_OBJECT
public:
    // Types 0 to 6 are handled by ExecuteMacroMission and 7 to 14 by ExecuteStepMission. A new
    // type needs a case in exactly one of them: without one the mission is reported as unknown,
    // and with two only the macro case would run.
    enum {
        eiMissionType_AddTYK44Macro = 0,
        eiMissionType_DeleteTYK44MacroByFID = 1,
        eiMissionType_ModifyTYK44MacroByFID = 2,
        eiMissionType_SetTYK44MacroBindKeyByFID = 3,
        eiMissionType_GetTYK44MacroInfoByFID = 4,
        eiMissionType_GetTYK44MacroList = 5,
        eiMissionType_GetTYK44MacroInfoByMouseKeyToBindLast = 6,
        eiMissionType_AddTYK44MacroStepAppend = 7,
        eiMissionType_AddTYK44MacroStepInsertAfterFIndex = 8,
        eiMissionType_DeleteTYK44MacroStepByFID = 9,
        eiMissionType_DeleteTYK44MacroStepByFMacroID = 10,
        eiMissionType_ModifyTYK44MacroStepByFID = 11,
        eiMissionType_GetTYK44MacroStepList = 12,
        eiMissionType_ModifyTYK44MacroStepIntervalTimeByFMacroID = 13,
        eiMissionType_ModifyTYK44MacroStepDurationTimeByFMacroID = 14,
    };

    // busyTimeoutMs goes with every database call a mission makes; the default is 600000 ms, ten
    // minutes, and a call that waits so long holds up the missions queued behind it. idleWaitMs is
    // passed on to the base class, by default one minute.
    explicit CTYK44MacroCenter(int busyTimeoutMs = 600000, int idleWaitMs = 60000);
    ~CTYK44MacroCenter() override;

    // Requests: each writes the new mission id before queueing and returns true.
    static bool AddTYK44Macro(QString name, QString& strMissionGUID, int32_t trigerType, int32_t mouseKey);
    // Marks the macro and its steps as deleted; the rows stay in the database.
    static bool DeleteTYK44MacroByFID(int32_t fid, QString& strMissionGUID);
    // Stores the name, trigger type and loop interval of macro. An empty name or an unknown FID
    // makes the mission fail.
    static bool ModifyTYK44MacroByFID(int32_t fid, structTYK44MacroInfo macro, QString& strMissionGUID);
    static bool GetTYK44MacroInfoByFID(int32_t fid, QString& strMissionGUID);
    static bool GetTYK44MacroList(int32_t offset, int32_t count, QString& strMissionGUID);
    static bool AddTYK44MacroStepAppend(int32_t macroId, structTYK44MacroStepInfo step, QString& strMissionGUID);
    // fid is the step's own row id, while the next function takes the id of the macro.
    static bool DeleteTYK44MacroStepByFID(int32_t fid, QString& strMissionGUID);
    static bool DeleteTYK44MacroStepByFMacroID(int32_t macroId, QString& strMissionGUID);
    static bool ModifyTYK44MacroStepByFID(int32_t fid, structTYK44MacroStepInfo step, QString& strMissionGUID);
    // Steps come in FIndex order. offset counts rows from 0 and isn't an FIndex, which starts at 1
    // and can have gaps after a delete.
    static bool GetTYK44MacroStepList(int32_t macroId, int32_t offset, int32_t count, QString& strMissionGUID);
    static bool ModifyTYK44MacroStepIntervalTimeByFMacroID(int32_t macroId, int32_t ms, QString& strMissionGUID);
    static bool ModifyTYK44MacroStepDurationTimeByFMacroID(int32_t macroId, int32_t ms, QString& strMissionGUID);

signals:
    // Carries the whole mission by value, so it suits a receiver that watches missions of every
    // type; the signals below deliver the data of one operation.
    void signal_NoticeCompleteSingleTYK44MacroCenterMission(
        structTYK44MacroCenterMission structTYK44MacroCenterMissionThis);
    void signal_NoticeComplete_AddTYK44Macro(QString strMissionGUID, bool bSuccessful);
    void signal_NoticeComplete_DeleteTYK44MacroByFID(QString strMissionGUID, bool bSuccessful);
    void signal_NoticeComplete_ModifyTYK44MacroByFID(QString strMissionGUID, bool bSuccessful);
    void signal_NoticeComplete_SetTYK44MacroBindKeyByFID(QString strMissionGUID, bool bSuccessful);
    // The record is meaningful only when bSuccessful is true.
    void signal_NoticeComplete_GetTYK44MacroInfoByFID(
        QString strMissionGUID, bool bSuccessful, structTYK44MacroInfo structTYK44MacroInfoThis);
    // The vector type must be spelled as it is in RegisterTYK44MacroMetaTypes, since queued
    // delivery finds the type by its name.
    void signal_NoticeComplete_GetTYK44MacroList(QString strMissionGUID, int iTYK44MacroTotalCount,
        std::vector<structTYK44MacroInfo> vector_structTYK44MacroInfo);
    void signal_NoticeComplete_GetTYK44MacroInfoByMouseKeyToBindLast(
        QString strMissionGUID, bool bSuccessful, structTYK44MacroInfo structTYK44MacroInfoThis);
    void signal_NoticeComplete_AddTYK44MacroStepAppend(QString strMissionGUID, bool bSuccessful);
    void signal_NoticeComplete_AddTYK44MacroStepInsertAfterFIndex(QString strMissionGUID, bool bSuccessful);
    void signal_NoticeComplete_DeleteTYK44MacroStepByFID(QString strMissionGUID, bool bSuccessful);
    void signal_NoticeComplete_DeleteTYK44MacroStepByFMacroID(QString strMissionGUID, bool bSuccessful);
    void signal_NoticeComplete_ModifyTYK44MacroStepByFID(QString strMissionGUID, bool bSuccessful);
    // The total covers the macro's undeleted steps and not just vectorSteps, so a pager can work
    // out its pages from one answer.
    void signal_NoticeComplete_GetTYK44MacroStepList(
        QString strMissionGUID, int iTYK44MacroStepTotalCount, std::vector<structTYK44MacroStepInfo> vectorSteps);
    void signal_NoticeComplete_ModifyTYK44MacroStepIntervalTimeByFMacroID(QString strMissionGUID, bool bSuccessful);
    void signal_NoticeComplete_ModifyTYK44MacroStepDurationTimeByFMacroID(QString strMissionGUID, bool bSuccessful);
    void signal_NoticeCompleteAllTYK44MacroCenterMission();

protected:
    // Returns the operation's result. known is set to false for a type that neither table handles
    // and is otherwise left as the caller passed it.
    bool ExecuteMission(structCenterMission& mission, bool& known) override;
    void NoticeSingle(const structCenterMission& mission) override;
    void NoticeAll() override;

private:
    // Static like the requests that call it, so it can't use members of a centre object.
    static bool Queue(structTYK44MacroCenterMission& mission, QString& strMissionGUID);
    // Run one mission of the macro table or of the step table; false when the
    // type belongs to the other table (or to neither).
    bool ExecuteMacroMission(structCenterMission& mission, bool& ok, std::string& error);
    // Tried second, after ExecuteMacroMission has returned false.
    bool ExecuteStepMission(structCenterMission& mission, bool& ok, std::string& error);
    // Constant after construction, so the centre thread can read it without a lock.
    const int m_busyTimeoutMs;
};
