/*
 * Keeps the settings table in a vector that answers reads directly, while writes change that
 * vector at once and travel to the database as missions on the centre's thread. Two mutexes keep
 * separate things: one guards the cached rows, the other the count of writes not yet finished. The
 * count rises before a write is queued and falls in WriteFinished, which is what
 * WaitForPendingWrites sleeps on. Mission results come back through signals carrying the mission's
 * GUID. OpenAtStartup should run before the first read, as an unfilled cache answers with empty
 * values.
 */
#include "ConfigDictionaryCenter.h"

#include "DamagedDatabase.h"
#include "Globals.h"
#include "TraceLog.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

namespace {

// Creates what the dictionary needs and loads it; error says what failed.
bool createAndLoad(int busyTimeoutMs, std::string& error)
{
    // Text from an earlier attempt must not survive into this one. The chain stops at the first
    // failing step, and the index can only be made once the table exists; each step is given the
    // full time-out.
    error.clear();
    return CConfigDictionarySQLiteVelmarshTryShell::CreateTable(error, busyTimeoutMs)
        && CConfigDictionarySQLiteVelmarshTryShell::CreateIndex(error, busyTimeoutMs)
        && CConfigDictionaryCenter::LoadAllConfigDictionaryInfo(busyTimeoutMs);
}

// Signals that cross threads are queued, and Qt then needs their argument types registered under
// the spelling used in the signal. That is why the mission type goes in under its alias. The
// static initialiser makes this run once, however often it is called.
void registerTypes()
{
    static const bool done = [] {
        qRegisterMetaType<structConfigDictionaryInfo>("structConfigDictionaryInfo");
        qRegisterMetaType<std::vector<structConfigDictionaryInfo>>("std::vector<structConfigDictionaryInfo>");
        qRegisterMetaType<structCenterMission>("structConfigDictionaryCenterMission");
        return true;
    }();
    (void)done;
}

} // namespace

CConfigDictionaryCenter::CConfigDictionaryCenter()
    : CMissionCenterBase("CConfigDictionaryCenter", "Config Dictionary Center Thread")
{
    registerTypes();
}

// Runs the mission body directly instead of queueing it, so the cache is filled when this returns
// and the completion signal is emitted on the caller's thread.
bool CConfigDictionaryCenter::LoadAllConfigDictionaryInfo(int busyTimeoutMs)
{
    CConfigDictionaryCenter* centre = GetInstance();
    if (centre == nullptr) {
        return false;
    }
    structConfigDictionaryCenterMission mission;
    mission.nMissionType = MissionType_GetAllConfigDictionaryInfo;
    return centre->ExecuteMission_GetAllConfigDictionaryInfo(mission, busyTimeoutMs);
}

QString CConfigDictionaryCenter::OpenAtStartup(int busyTimeoutMs)
{
    CTraceScope scope("CConfigDictionaryCenter::OpenAtStartup");
    static const structDatabaseNotice notice {
        QStringLiteral("设置文件 %1 已损坏，无法读取。它已保留为同一文件夹中的 %2，所有设置恢复为默认值。"),
        QStringLiteral("The settings file %1 is damaged and could not be read. It has been kept as %2 "
                       "in the same folder; every setting starts from its default."),
        QStringLiteral("无法读取或保存设置文件 %1（%2）。本次运行使用默认设置，所做的更改不会被保存。"),
        QStringLiteral("The settings file %1 cannot be read or saved (%2). This run uses the default "
                       "settings and changes will not be kept."),
    };
    if (g_strConfigDictionaryDBFullPathName.empty()) {
        // No settings folder: its own notice told the user, naming why; this
        // run keeps its settings in memory only.
        return QString();
    }
    return PrepareDatabaseKeepingDamagedAside(QString::fromStdString(g_strConfigDictionaryDBFullPathName), notice,
        [busyTimeoutMs](std::string& error) { return createAndLoad(busyTimeoutMs, error); });
}

// Returns a copy taken under the lock. An empty result means either a missing key or an empty
// value. The comparison is case-sensitive although the table's key column is NOCASE, so a key has
// to be spelled the same way everywhere.
std::string CConfigDictionaryCenter::GetConfigDictionaryValue(std::string key)
{
    CConfigDictionaryCenter* centre = GetInstance();
    if (centre == nullptr) {
        return std::string();
    }
    QMutexLocker lock(&centre->m_QMutexConfigDictionaryInfo);
    for (const auto& row : centre->m_vectorConfigDictionaryInfo) {
        if (row.stringFKeyName == key) {
            return row.stringFValue;
        }
    }
    return std::string();
}

// Changes memory only: it overwrites the first row with the same key or appends a new one, and the
// database is left as it is.
bool CConfigDictionaryCenter::SetCachedConfigDictionaryValue(structConfigDictionaryInfo info)
{
    CConfigDictionaryCenter* centre = GetInstance();
    if (centre == nullptr) {
        return false;
    }
    QMutexLocker lock(&centre->m_QMutexConfigDictionaryInfo);
    for (auto& row : centre->m_vectorConfigDictionaryInfo) {
        if (row.stringFKeyName == info.stringFKeyName) {
            row.stringFValue = info.stringFValue;
            return true;
        }
    }
    centre->m_vectorConfigDictionaryInfo.push_back(std::move(info));
    return true;
}

bool CConfigDictionaryCenter::AddConfigDictionaryInfo(structConfigDictionaryInfo info, QString& strMissionGUID)
{
    CConfigDictionaryCenter* centre = GetInstance();
    if (centre == nullptr) {
        return false;
    }
    structConfigDictionaryCenterMission mission;
    mission.nMissionType = MissionType_AddConfigDictionaryInfo;
    // Handed out before queueing, so the caller's variable is already filled if the worker
    // finishes before this method returns.
    strMissionGUID = mission.strMissionGUID;
    mission.SetParameter(info);
    {
        QMutexLocker lock(&centre->m_writesMutex);
        // Counted before the mission is queued; otherwise a fast worker could report the write
        // finished before it was counted, and the count would stay one too high.
        ++centre->m_writesPending;
    }
    const bool queued = StartExecuteAsynchronization(mission);
    if (!queued) {
        // No worker will finish this write, so the count is taken back here, or a shut-down would
        // wait for it until the time-out.
        centre->WriteFinished();
    }
    // Done even when queueing failed: the new value then holds for this run, and the false result
    // tells that it will not be saved.
    SetCachedConfigDictionaryValue(std::move(info));
    return queued;
}

bool CConfigDictionaryCenter::SetConfigDictionaryValue(structConfigDictionaryInfo info)
{
    QString unused;
    return AddConfigDictionaryInfo(std::move(info), unused);
}

// Asks the database, not the cache; the row arrives later in the signal with this GUID.
bool CConfigDictionaryCenter::GetConfigDictionaryInfoByKeyName(const QString& key, QString& strMissionGUID)
{
    structConfigDictionaryCenterMission mission;
    mission.nMissionType = MissionType_GetConfigDictionaryInfoByKeyName;
    mission.strMissionParameter = key;
    strMissionGUID = mission.strMissionGUID;
    return StartExecuteAsynchronization(mission);
}

// Besides delivering the rows by signal, the mission replaces the cached ones with what it read.
bool CConfigDictionaryCenter::GetAllConfigDictionaryInfo(QString& strMissionGUID)
{
    structConfigDictionaryCenterMission mission;
    mission.nMissionType = MissionType_GetAllConfigDictionaryInfo;
    strMissionGUID = mission.strMissionGUID;
    return StartExecuteAsynchronization(mission);
}

int CConfigDictionaryCenter::GetSkin()
{
    // A stored empty value counts as missing and also gives 1; "2x" gives 2 and "x" gives 0.
    const std::string value = GetConfigDictionaryValue("Skin");
    if (value.empty()) {
        return 1;
    }
    // C decimal conversion: leading digits, 0 when there are none.
    return static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
}

bool CConfigDictionaryCenter::SetSkin(int skin)
{
    structConfigDictionaryInfo info;
    info.stringFKeyName = "Skin";
    info.stringFValue = std::to_string(skin);
    return SetConfigDictionaryValue(std::move(info));
}

bool CConfigDictionaryCenter::WaitForPendingWrites(int timeoutMs)
{
    // With no centre there are no queued writes to wait for.
    if (!HasInstance()) {
        return true;
    }
    CConfigDictionaryCenter* centre = GetInstance();
    // One deadline covers the whole loop. With 1000 ms, a wake-up after 600 ms that still leaves
    // writes pending gives the next wait only 400 ms.
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&centre->m_writesMutex);
    while (centre->m_writesPending > 0) {
        // The wait releases m_writesMutex while it sleeps, which lets WriteFinished take it and
        // lower the count.
        if (!centre->m_writesDone.wait(&centre->m_writesMutex, deadline)) {
            // The mutex is held again here, so a last write that finished right at the deadline
            // still counts as success.
            return centre->m_writesPending == 0;
        }
    }
    return true;
}

// Wakes the waiters after each write, and they check the count themselves. The count never drops
// below zero.
void CConfigDictionaryCenter::WriteFinished()
{
    QMutexLocker lock(&m_writesMutex);
    if (m_writesPending > 0) {
        --m_writesPending;
    }
    m_writesDone.wakeAll();
}

bool CConfigDictionaryCenter::ExecuteMission(structCenterMission& mission, bool& known)
{
    switch (mission.nMissionType) {
    case MissionType_AddConfigDictionaryInfo:
        return ExecuteMission_AddConfigDictionaryInfo(mission);
    case MissionType_GetConfigDictionaryInfoByKeyName:
        return ExecuteMission_GetConfigDictionaryInfoByKeyName(mission);
    case MissionType_GetAllConfigDictionaryInfo:
        return ExecuteMission_GetAllConfigDictionaryInfo(mission, kConfigDictionaryBusyTimeoutMs);
    default:
        // Tells the base class that the type is unknown, which is different from a known mission
        // that failed.
        known = false;
        return false;
    }
}

bool CConfigDictionaryCenter::ExecuteMission_AddConfigDictionaryInfo(structCenterMission& mission)
{
    const auto* info = mission.Parameter<structConfigDictionaryInfo>();
    if (info == nullptr) {
        return false;
    }
    std::string error;
    const bool ok = CConfigDictionarySQLiteVelmarshTryShell::AddConfigDictionaryInfo(
        *info, error, kConfigDictionaryBusyTimeoutMs);
    if (!ok) {
        WriteTraceLog("CConfigDictionaryCenter::ExecuteMission_AddConfigDictionaryInfo failed: %s", error.c_str());
    }
    mission.pMissionParameter.reset();
    // Reached after a failed write too, since a write that was tried must not hold up shut-down.
    // The true below only means that the mission ran; the outcome travels in the signal's ok.
    WriteFinished();
    emit signal_NoticeComplete_AddConfigDictionaryInfo(mission.strMissionGUID, ok);
    return true;
}

bool CConfigDictionaryCenter::ExecuteMission_GetConfigDictionaryInfoByKeyName(structCenterMission& mission)
{
    structConfigDictionaryInfo row;
    std::string error;
    const bool ok = CConfigDictionarySQLiteVelmarshTryShell::GetConfigDictionaryInfoByKeyName(
        mission.strMissionParameter.toStdString(), row, error, kConfigDictionaryBusyTimeoutMs);
    if (!ok) {
        // A failed lookup sends an empty row, so receivers never get half-read fields along with a
        // false result.
        row = structConfigDictionaryInfo();
    }
    emit signal_NoticeComplete_GetConfigDictionaryInfoByKeyName(mission.strMissionGUID, ok, row);
    return true;
}

bool CConfigDictionaryCenter::ExecuteMission_GetAllConfigDictionaryInfo(structCenterMission& mission, int busyTimeoutMs)
{
    // Read into a local vector first, so the slow database work does not hold the lock and readers
    // wait only for the assignment below.
    std::vector<structConfigDictionaryInfo> rows;
    std::string error;
    const bool ok = CConfigDictionarySQLiteVelmarshTryShell::GetAllConfigDictionaryInfo(rows, error, busyTimeoutMs);
    if (!ok) {
        WriteTraceLog("CConfigDictionaryCenter::ExecuteMission_GetAllConfigDictionaryInfo failed: %s", error.c_str());
    }
    {
        QMutexLocker lock(&m_QMutexConfigDictionaryInfo);
        m_vectorConfigDictionaryInfo = rows;
    }
    // Emitted after the lock is released: a directly connected slot may call
    // GetConfigDictionaryValue, which takes the same mutex.
    emit signal_NoticeComplete_GetAllConfigDictionaryInfo(mission.strMissionGUID, ok, rows);
    return true;
}

void CConfigDictionaryCenter::NoticeSingle(const structCenterMission& mission)
{
    emit signal_NoticeCompleteSingleConfigDictionaryCenterMission(mission);
}

void CConfigDictionaryCenter::NoticeAll()
{
    emit signal_NoticeCompleteAllConfigDictionaryCenterMission();
}
