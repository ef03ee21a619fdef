// The cooler database "Qlc31Cooler.db" in the product folder: the four scenes'
// settings and the programs that switch the cooler into each scene.
// CQlc31CoolerSQLite holds one connection and turns every database exception
// into a false result and an error text; the Shell's static functions each open
// the database at the process-wide path, run one operation and close it again.
#pragma once

#include "CppSQLite3.h"

#include <QMetaType>
#include <QString>

#include <string>
#include <vector>

// One scene's settings (all zero or false when default-constructed).
struct StructQlc31SceneConfig {
    qint32 iConfigIndex = 0;
    qint32 iLightEffectMode = 0;
    qint32 iRotateSpeedGear = 0;
    bool bIsSel = false;
    bool bIsEnable = false;
};

// The programs of one scene, UTF-8 paths in the order the database returned them.
struct StructQlc31SceneProcess {
    qint32 iConfigIndex = 0;
    std::vector<std::string> vecExePath;
};

Q_DECLARE_METATYPE(StructQlc31SceneConfig)
Q_DECLARE_METATYPE(StructQlc31SceneProcess)

// Busy time-out of the calls made from the cooler data centre's thread: a
// database held by another process fails the mission after a few seconds
// instead of stalling every scene request queued behind it.
constexpr int kQlc31CoolerBusyTimeoutMs = 5000;
// Busy time-out of the start-up calls on the GUI thread.
constexpr int kQlc31CoolerStartupBusyTimeoutMs = 2000;

class CQlc31CoolerSQLite {
public:
    CQlc31CoolerSQLite() = default;
    ~CQlc31CoolerSQLite();

    void SetDatabasePath(const std::string& path) { m_strDatabasePath = path; }

    bool InitData(std::string& strError, int busyTimeoutMs = kQlc31CoolerBusyTimeoutMs);
    bool InitDataDatabase(std::string& strError);
    bool CreateTable(std::string& strError);
    bool CreateTable_t_Qlc31SceneConfig(std::string& strError);
    bool CreateTable_t_Qlc31SceneProcess(std::string& strError);
    bool CreateIndex(std::string& strError);
    bool CreateIndex_t_Qlc31SceneConfig(std::string& strError);
    bool CreateIndex_t_Qlc31SceneProcess(std::string& strError);
    bool AddSceneConfig(StructQlc31SceneConfig structQlc31SceneConfig, std::string& strError);
    bool SetSceneConfig(int iConfigIndex, StructQlc31SceneConfig structQlc31SceneConfig, std::string& strError);
    bool AddSceneProcess(int iConfigIndex, std::string strExePath, std::string& strError);
    // Removes the program from the one scene given; the same program kept by
    // another scene stays there.
    bool DeleteSceneProcess(int iConfigIndex, std::string strExePath, std::string& strError);
    bool GetSceneConfig(int iConfigIndex, StructQlc31SceneConfig& structQlc31SceneConfig, std::string& strError);
    bool GetSceneProcess(std::string strExePath, std::string& strError);
    bool GetSceneProcessList(int iConfigIndex, StructQlc31SceneProcess& structQlc31SceneProcess, std::string& strError);

private:
    // BEGIN IMMEDIATE, the one statement, COMMIT; ROLLBACK when it fails.
    bool RunWrite(const char* where, const char* sql, const std::vector<std::string>& values, std::string& strError);

    CppSQLite3DB m_CppSQLite3DB;
    std::string m_strDatabasePath;
    int m_nBusyTimeoutMs = kQlc31CoolerBusyTimeoutMs;
};

class CQlc31CoolerSQLiteShell {
public:
    // Start-up: creates the folder, the tables and the indexes. A damaged file
    // is kept aside and a fresh one takes its place. Returns an empty text, or
    // what the user must be told (the trace log has it too).
    static QString OpenAtStartup(int busyTimeoutMs = kQlc31CoolerStartupBusyTimeoutMs);
    static bool CreateTable(std::string& strError, int busyTimeoutMs = kQlc31CoolerStartupBusyTimeoutMs);
    static bool CreateIndex(std::string& strError, int busyTimeoutMs = kQlc31CoolerStartupBusyTimeoutMs);
    static bool AddSceneConfig(StructQlc31SceneConfig structQlc31SceneConfig, std::string& strError,
        int busyTimeoutMs = kQlc31CoolerBusyTimeoutMs);
    static bool SetSceneConfig(int iConfigIndex, StructQlc31SceneConfig structQlc31SceneConfig, std::string& strError,
        int busyTimeoutMs = kQlc31CoolerBusyTimeoutMs);
    static bool AddSceneProcess(
        int iConfigIndex, std::string strExePath, std::string& strError, int busyTimeoutMs = kQlc31CoolerBusyTimeoutMs);
    static bool DeleteSceneProcess(
        int iConfigIndex, std::string strExePath, std::string& strError, int busyTimeoutMs = kQlc31CoolerBusyTimeoutMs);
    static bool GetSceneConfig(int iConfigIndex, StructQlc31SceneConfig& structQlc31SceneConfig, std::string& strError,
        int busyTimeoutMs = kQlc31CoolerBusyTimeoutMs);
    static bool GetSceneProcess(
        std::string strExePath, std::string& strError, int busyTimeoutMs = kQlc31CoolerBusyTimeoutMs);
    static bool GetSceneProcessList(int iConfigIndex, StructQlc31SceneProcess& structQlc31SceneProcess,
        std::string& strError, int busyTimeoutMs = kQlc31CoolerBusyTimeoutMs);
};
