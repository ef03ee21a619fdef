// Key/value settings of the application, backed by "ConfigDictionary.db". The
// whole table is held in memory: reads are answered on the caller's thread,
// every change is written back to the database on the centre's thread.
#pragma once

#include "ConfigDictionarySQLite.h"
#include "MissionCenter.h"

#include <QMetaType>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <string>
#include <vector>

using structConfigDictionaryCenterMission = structCenterMission;

Q_DECLARE_METATYPE(structConfigDictionaryInfo)
Q_DECLARE_METATYPE(std::vector<structConfigDictionaryInfo>)

// Busy time-out of the start-up load on the GUI thread: short, so a database held
// by another process cannot freeze the start; the defaults apply instead.
constexpr int kConfigDictionaryStartupBusyTimeoutMs = 2000;

class CConfigDictionaryCenter : public CMissionCenterBase, public CCenterSingleton<CConfigDictionaryCenter> {
    Q_OBJECT
public:
    enum MissionType {
        MissionType_AddConfigDictionaryInfo = 0,
        MissionType_GetConfigDictionaryInfoByKeyName = 1,
        MissionType_GetAllConfigDictionaryInfo = 2,
    };

    CConfigDictionaryCenter();

    // Reads the whole table into the cache on the calling thread.
    static bool LoadAllConfigDictionaryInfo(int busyTimeoutMs = kConfigDictionaryStartupBusyTimeoutMs);
    // Start-up: creates the table and its index and loads the whole table.
    // A file that is not (or no longer) a database is kept, renamed aside to
    // "<name>.damaged-<yyyyMMdd-hhmmss>", and a fresh database takes its place.
    // Returns an empty text when the settings are read and can be saved;
    // otherwise what happened, for the user (also written to the trace log,
    // there with the full paths).
    static QString OpenAtStartup(int busyTimeoutMs = kConfigDictionaryStartupBusyTimeoutMs);
    static std::string GetConfigDictionaryValue(std::string key);
    static bool SetCachedConfigDictionaryValue(structConfigDictionaryInfo info);
    static bool AddConfigDictionaryInfo(structConfigDictionaryInfo info, QString& strMissionGUID);
    static bool SetConfigDictionaryValue(structConfigDictionaryInfo info);
    static bool GetConfigDictionaryInfoByKeyName(const QString& key, QString& strMissionGUID);
    static bool GetAllConfigDictionaryInfo(QString& strMissionGUID);

    // Skin (enumSkin): 1 (black) when the dictionary has no value.
    static int GetSkin();
    // Updates the cache at once and queues the database write; false when the
    // write could not be queued.
    static bool SetSkin(int skin);

    // Waits until every queued write has reached the database (shut-down uses it
    // so that a change made just before quitting is kept); false on time-out.
    static bool WaitForPendingWrites(int timeoutMs);

signals:
    void signal_NoticeComplete_AddConfigDictionaryInfo(QString strMissionGUID, bool bSuccessful);
    void signal_NoticeComplete_GetConfigDictionaryInfoByKeyName(
        QString strMissionGUID, bool bSuccessful, structConfigDictionaryInfo structConfigDictionaryInfoThis);
    void signal_NoticeComplete_GetAllConfigDictionaryInfo(QString strMissionGUID, bool bSuccessful,
        std::vector<structConfigDictionaryInfo> vector_structConfigDictionaryInfo);
    void signal_NoticeCompleteSingleConfigDictionaryCenterMission(
        structConfigDictionaryCenterMission structConfigDictionaryCenterMissionThis);
    void signal_NoticeCompleteAllConfigDictionaryCenterMission();

protected:
    bool ExecuteMission(structCenterMission& mission, bool& known) override;
    void NoticeSingle(const structCenterMission& mission) override;
    void NoticeAll() override;

private:
    bool ExecuteMission_AddConfigDictionaryInfo(structCenterMission& mission);
    bool ExecuteMission_GetConfigDictionaryInfoByKeyName(structCenterMission& mission);
    bool ExecuteMission_GetAllConfigDictionaryInfo(structCenterMission& mission, int busyTimeoutMs);
    void WriteFinished();

    std::vector<structConfigDictionaryInfo> m_vectorConfigDictionaryInfo;
    QMutex m_QMutexConfigDictionaryInfo;

    QMutex m_writesMutex;
    QWaitCondition m_writesDone;
    qint64 m_writesPending = 0;
};
