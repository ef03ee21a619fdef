/*
 * Keeps cooler scenes and the programs assigned to them in two SQLite tables that are related only
 * by the value of ConfigIndex. CQlc31CoolerSQLite does the work on one connection, which InitData
 * has to open before any other call. The shell functions wrap these operations: runShell supplies
 * the database object and a lambda calls the method of the same name. Database exceptions in
 * opening, reading and writing end inside the class, where they become false plus a text in
 * strError.
 */
#include "Qlc31CoolerSQLite.h"

#include "ConfigDictionarySQLite.h"
#include "DamagedDatabase.h"
#include "Globals.h"
#include "SQLiteAccess.h"
#include "StaticPubFunc.h"

namespace {

// ConfigIndex is not unique, so adding the same scene twice leaves two rows. "if not exists" makes
// the statement harmless on an existing file, but also means that a column added here would not
// appear in tables already created.
const char* const kCreateTableSceneConfig = "CREATE TABLE if not exists t_Qlc31SceneConfig(\r\n"
                                            "ConfigId INTEGER PRIMARY KEY ASC AUTOINCREMENT,\r\n"
                                            "ConfigIndex INTEGER DEFAULT 0,\r\n"
                                            "LightEffectMode INTEGER DEFAULT 0,\r\n"
                                            "RotateSpeedGear INTEGER DEFAULT 0,\r\n"
                                            "IsSel INTEGER DEFAULT 0,\r\n"
                                            "IsEnable INTEGER DEFAULT 0);\r\n";
// A program may be listed in several scenes, and nothing in the table prevents a repeated pair of
// scene and path. The column compares without regard to ASCII case unless a query names another
// collation.
const char* const kCreateTableSceneProcess = "CREATE TABLE if not exists t_Qlc31SceneProcess(\r\n"
                                             "ProcessId INTEGER PRIMARY KEY ASC AUTOINCREMENT,\r\n"
                                             "ConfigIndex INTEGER DEFAULT 0,\r\n"
                                             "ExePath TEXT COLLATE NOCASE DEFAULT '');\r\n";
const char* const kCreateIndexSceneConfig = "CREATE INDEX if not exists Index_t_Qlc31SceneConfig_ConfigIndex "
                                            "ON t_Qlc31SceneConfig(ConfigIndex);";
const char* const kCreateIndexSceneProcess
    = "CREATE INDEX if not exists Index_t_Qlc31SceneProcess_ConfigIndex ON t_Qlc31SceneProcess(ConfigIndex);\r\n"
      "CREATE INDEX if not exists Index_t_Qlc31SceneProcess_ExePath "
      "ON t_Qlc31SceneProcess(ExePath COLLATE NOCASE);\r\n";

// Linux paths differ by letter case, so programs are matched byte for byte
// although the column keeps its case-blind collation for existing files.
const char* const kExePathEquals = "ExePath = ? COLLATE BINARY";

// Numbers and paths share one vector of strings for binding, so integers are sent as text and the
// statements turn them back with CAST.
std::string num(int value)
{
    return std::to_string(value);
}

} // namespace

CQlc31CoolerSQLite::~CQlc31CoolerSQLite()
{
    // An exception leaving a destructor would end the program, so a failure to close is swallowed.
    try {
        m_CppSQLite3DB.Close();
    } catch (const CppSQLite3Exception&) {
    }
}

bool CQlc31CoolerSQLite::InitData(std::string& strError, int busyTimeoutMs)
{
    // The timeout must be stored first, because InitDataDatabase reads it when it opens the
    // connection.
    m_nBusyTimeoutMs = busyTimeoutMs;
    if (!InitDataDatabase(strError)) {
        AppendSQLiteErrorLine(strError, "CQlc31CoolerSQLite::InitData");
        return false;
    }
    return true;
}

bool CQlc31CoolerSQLite::InitDataDatabase(std::string& strError)
{
    // m_strDatabasePath must already be set by now; it is not checked here.
    try {
        OpenSQLiteDatabase(m_CppSQLite3DB, m_strDatabasePath, m_nBusyTimeoutMs, kSQLiteConnectionSettings);
        return true;
    } catch (const CppSQLite3Exception& e) {
        SetSQLiteError(strError, e.ErrorMessage(), "CQlc31CoolerSQLite::InitDataDatabase");
        return false;
    }
}

bool CQlc31CoolerSQLite::CreateTable(std::string& strError)
{
    // Both tables are attempted; every failing step's text is kept.
    std::string collected;
    bool ok = true;
    std::string stepError;
    if (!CreateTable_t_Qlc31SceneConfig(stepError)) {
        ok = false;
        collected += stepError;
    }
    // Without the reset, text from the first table could turn up again in the second table's
    // error.
    stepError.clear();
    if (!CreateTable_t_Qlc31SceneProcess(stepError)) {
        // The separator is added only when the first table failed too: two failures A and B give
        // "A", a line break and "B", while B alone starts without an empty line.
        if (!collected.empty()) {
            collected += "\r\n";
        }
        ok = false;
        collected += stepError;
    }
    if (!ok) {
        strError = collected;
        AppendSQLiteErrorLine(strError, "CQlc31CoolerSQLite::CreateTable");
    }
    return ok;
}

bool CQlc31CoolerSQLite::CreateTable_t_Qlc31SceneConfig(std::string& strError)
{
    return ExecuteSQLiteUpdate(
        m_CppSQLite3DB, kCreateTableSceneConfig, strError, "CQlc31CoolerSQLite::CreateTable_t_Qlc31SceneConfig");
}

bool CQlc31CoolerSQLite::CreateTable_t_Qlc31SceneProcess(std::string& strError)
{
    return ExecuteSQLiteUpdate(
        m_CppSQLite3DB, kCreateTableSceneProcess, strError, "CQlc31CoolerSQLite::CreateTable_t_Qlc31SceneProcess");
}

bool CQlc31CoolerSQLite::CreateIndex(std::string& strError)
{
    // Unlike CreateTable, this stops at the first failure: if the scene index cannot be created,
    // the process indexes are not attempted.
    if (!CreateIndex_t_Qlc31SceneConfig(strError) || !CreateIndex_t_Qlc31SceneProcess(strError)) {
        AppendSQLiteErrorLine(strError, "CQlc31CoolerSQLite::CreateIndex");
        return false;
    }
    return true;
}

bool CQlc31CoolerSQLite::CreateIndex_t_Qlc31SceneConfig(std::string& strError)
{
    return ExecuteSQLiteUpdate(
        m_CppSQLite3DB, kCreateIndexSceneConfig, strError, "CQlc31CoolerSQLite::CreateIndex_t_Qlc31SceneConfig");
}

bool CQlc31CoolerSQLite::CreateIndex_t_Qlc31SceneProcess(std::string& strError)
{
    return ExecuteSQLiteUpdate(
        m_CppSQLite3DB, kCreateIndexSceneProcess, strError, "CQlc31CoolerSQLite::CreateIndex_t_Qlc31SceneProcess");
}

// Common path of the four writing methods. The values bind to the question marks in order, and
// where names the calling method in the error text. The number of changed rows is not looked at,
// so an UPDATE or DELETE that matches nothing still returns true.
bool CQlc31CoolerSQLite::RunWrite(
    const char* where, const char* sql, const std::vector<std::string>& values, std::string& strError)
{
    try {
        RunInImmediateTransaction(m_CppSQLite3DB, [&] { m_CppSQLite3DB.ExecuteUpdate(sql, values); });
        return true;
    } catch (const CppSQLite3Exception& e) {
        SetSQLiteError(strError, e.ErrorMessage(), where);
        return false;
    }
}

// Inserts without looking for an existing row of the same ConfigIndex; callers that want to change
// a scene use SetSceneConfig. Flags are stored as 1 or 0.
bool CQlc31CoolerSQLite::AddSceneConfig(StructQlc31SceneConfig config, std::string& strError)
{
    return RunWrite("CQlc31CoolerSQLite::AddSceneConfig",
        "INSERT INTO t_Qlc31SceneConfig(ConfigIndex, LightEffectMode, RotateSpeedGear, IsSel, IsEnable) "
        "VALUES(CAST(? AS INTEGER), CAST(? AS INTEGER), CAST(? AS INTEGER), CAST(? AS INTEGER), "
        "CAST(? AS INTEGER));",
        { num(config.iConfigIndex), num(config.iLightEffectMode), num(config.iRotateSpeedGear),
            num(config.bIsSel ? 1 : 0), num(config.bIsEnable ? 1 : 0) },
        strError);
}

// The scene is chosen by iConfigIndex, bound last because its question mark stands last;
// config.iConfigIndex is ignored. All rows with that index change, and a scene that was never
// added is not created.
bool CQlc31CoolerSQLite::SetSceneConfig(int iConfigIndex, StructQlc31SceneConfig config, std::string& strError)
{
    return RunWrite("CQlc31CoolerSQLite::SetSceneConfig",
        "UPDATE t_Qlc31SceneConfig SET LightEffectMode = CAST(? AS INTEGER), "
        "RotateSpeedGear = CAST(? AS INTEGER), IsSel = CAST(? AS INTEGER), IsEnable = CAST(? AS INTEGER) "
        "WHERE ConfigIndex = CAST(? AS INTEGER);",
        { num(config.iLightEffectMode), num(config.iRotateSpeedGear), num(config.bIsSel ? 1 : 0),
            num(config.bIsEnable ? 1 : 0), num(iConfigIndex) },
        strError);
}

// The path is stored exactly as passed. "/opt/Game" and "/opt/game" are two programs to the
// lookups, so later calls must pass the same bytes.
bool CQlc31CoolerSQLite::AddSceneProcess(int iConfigIndex, std::string strExePath, std::string& strError)
{
    return RunWrite("CQlc31CoolerSQLite::AddSceneProcess",
        "INSERT INTO t_Qlc31SceneProcess(ConfigIndex, ExePath) VALUES(CAST(? AS INTEGER), ?);",
        { num(iConfigIndex), strExePath }, strError);
}

bool CQlc31CoolerSQLite::DeleteSceneProcess(int iConfigIndex, std::string strExePath, std::string& strError)
{
    static const char* const where = "CQlc31CoolerSQLite::DeleteSceneProcess";
    // An empty path is refused before the database is touched.
    if (strExePath.empty()) {
        SetSQLiteError(strError, "strExePath Is Empty", where);
        return false;
    }
    // Both conditions are needed: without the index, the program would vanish from every scene
    // that lists it.
    const std::string sql = std::string("DELETE FROM t_Qlc31SceneProcess WHERE ConfigIndex = CAST(? AS INTEGER) AND ")
        + kExePathEquals + ";";
    return RunWrite(where, sql.c_str(), { num(iConfigIndex), strExePath }, strError);
}

bool CQlc31CoolerSQLite::GetSceneConfig(int iConfigIndex, StructQlc31SceneConfig& config, std::string& strError)
{
    static const char* const where = "CQlc31CoolerSQLite::GetSceneConfig";
    try {
        CppSQLite3Query query = m_CppSQLite3DB.ExecuteQuery(
            "SELECT ConfigId, ConfigIndex, LightEffectMode, RotateSpeedGear, IsSel, IsEnable FROM t_Qlc31SceneConfig "
            "WHERE ConfigIndex = CAST(? AS INTEGER);",
            { num(iConfigIndex) });
        // No row is reported as an error and leaves config untouched.
        if (query.AtEnd()) {
            SetSQLiteError(strError, "No This Record", where);
            return false;
        }
        config.iConfigIndex = iConfigIndex;
        // Field numbers follow the SELECT list, where 0 is ConfigId and 1 is ConfigIndex, so
        // LightEffectMode is 2. Reordering that list means renumbering these reads. The second
        // argument stands in for a NULL field.
        config.iLightEffectMode = query.GetFieldInt(2, 0);
        config.iRotateSpeedGear = query.GetFieldInt(3, 0);
        config.bIsSel = query.GetFieldInt(4, 0) != 0;
        config.bIsEnable = query.GetFieldInt(5, 0) != 0;
        return true;
    } catch (const CppSQLite3Exception& e) {
        SetSQLiteError(strError, e.ErrorMessage(), where);
        return false;
    }
}

// Existence is the whole answer, whichever scene lists the program, so one row is enough. "No This
// Record" in strError separates an unlisted program from a database error.
bool CQlc31CoolerSQLite::GetSceneProcess(std::string strExePath, std::string& strError)
{
    static const char* const where = "CQlc31CoolerSQLite::GetSceneProcess";
    try {
        const std::string sql
            = std::string("SELECT ProcessId FROM t_Qlc31SceneProcess WHERE ") + kExePathEquals + " LIMIT 1;";
        CppSQLite3Query query = m_CppSQLite3DB.ExecuteQuery(sql.c_str(), { strExePath });
        if (query.AtEnd()) {
            SetSQLiteError(strError, "No This Record", where);
            return false;
        }
        return true;
    } catch (const CppSQLite3Exception& e) {
        SetSQLiteError(strError, e.ErrorMessage(), where);
        return false;
    }
}

bool CQlc31CoolerSQLite::GetSceneProcessList(int iConfigIndex, StructQlc31SceneProcess& list, std::string& strError)
{
    list.iConfigIndex = iConfigIndex;
    // Cleared before the query so that paths from an earlier call do not mix in. A scene without
    // programs is a success with an empty list, unlike a missing row in GetSceneConfig.
    list.vecExePath.clear();
    try {
        CppSQLite3Query query = m_CppSQLite3DB.ExecuteQuery(
            "SELECT ExePath FROM t_Qlc31SceneProcess WHERE ConfigIndex = CAST(? AS INTEGER);", { num(iConfigIndex) });
        // The query already stands on its first row, so each path is read before stepping on.
        // Without ORDER BY the order of the paths is not guaranteed.
        while (!query.AtEnd()) {
            list.vecExePath.emplace_back(query.GetFieldString(0, ""));
            query.Step();
        }
        return true;
    } catch (const CppSQLite3Exception& e) {
        SetSQLiteError(strError, e.ErrorMessage(), "CQlc31CoolerSQLite::GetSceneProcessList");
        return false;
    }
}

// ---------------------------------------------------------------------------

namespace {

// Binds the shared helper to this class and to the cooler database path, which is read anew at
// each call. op receives the database object and returns the success of its one operation.
template <class Op> bool runShell(std::string& strError, int busyTimeoutMs, const char* where, Op op)
{
    return RunSQLiteShell<CQlc31CoolerSQLite>(g_strQlc31CoolerDBFullPathName, strError, busyTimeoutMs, where, op);
}

} // namespace

QString CQlc31CoolerSQLiteShell::OpenAtStartup(int busyTimeoutMs)
{
    // The texts come in pairs, Chinese then English: first for a damaged file that was set aside,
    // then for one that cannot be used. The order must stay, since the fields are filled by
    // position. In the first pair %2 is the name of the kept file, in the second the reason.
    static const structDatabaseNotice notice {
        QStringLiteral("散热器场景数据库 %1 已损坏，无法读取。它已保留为同一文件夹中的 %2，场景设置恢复为默认值。"),
        QStringLiteral("The cooler scene database %1 is damaged and could not be read. It has been kept as %2 in "
                       "the same folder; the scene settings start from their defaults."),
        QStringLiteral("无法读取或保存散热器场景数据库 %1（%2）。本次运行的场景设置不会被保存。"),
        QStringLiteral("The cooler scene database %1 cannot be read or saved (%2). Scene settings will not be "
                       "kept in this run."),
    };
    const QString path = QString::fromStdString(g_strQlc31CoolerDBFullPathName);
    if (path.isEmpty()) {
        // No data folder of the user's own: nothing is created anywhere, and
        // the user is told once for both databases.
        return DataFolderNotice();
    }
    return PrepareDatabaseKeepingDamagedAside(path, notice, [busyTimeoutMs](std::string& error) {
        // Tables come first because SQLite refuses an index on a table that does not exist; the &&
        // skips the indexes when the tables fail.
        return CreateTable(error, busyTimeoutMs) && CreateIndex(error, busyTimeoutMs);
    });
}

bool CQlc31CoolerSQLiteShell::CreateTable(std::string& strError, int busyTimeoutMs)
{
    return runShell(strError, busyTimeoutMs, "CQlc31CoolerSQLiteShell::CreateTable",
        [&](CQlc31CoolerSQLite& db) { return db.CreateTable(strError); });
}

bool CQlc31CoolerSQLiteShell::CreateIndex(std::string& strError, int busyTimeoutMs)
{
    return runShell(strError, busyTimeoutMs, "CQlc31CoolerSQLiteShell::CreateIndex",
        [&](CQlc31CoolerSQLite& db) { return db.CreateIndex(strError); });
}

bool CQlc31CoolerSQLiteShell::AddSceneConfig(StructQlc31SceneConfig config, std::string& strError, int busyTimeoutMs)
{
    // Capturing by reference is sound here because the lambda is used up before this function
    // returns; the method and runShell write to the same strError.
    return runShell(strError, busyTimeoutMs, "CQlc31CoolerSQLiteShell::AddSceneConfig",
        [&](CQlc31CoolerSQLite& db) { return db.AddSceneConfig(config, strError); });
}

bool CQlc31CoolerSQLiteShell::SetSceneConfig(
    int iConfigIndex, StructQlc31SceneConfig config, std::string& strError, int busyTimeoutMs)
{
    // A true result does not prove that the scene exists, as the update may have matched no row.
    return runShell(strError, busyTimeoutMs, "CQlc31CoolerSQLiteShell::SetSceneConfig",
        [&](CQlc31CoolerSQLite& db) { return db.SetSceneConfig(iConfigIndex, config, strError); });
}

bool CQlc31CoolerSQLiteShell::AddSceneProcess(
    int iConfigIndex, std::string strExePath, std::string& strError, int busyTimeoutMs)
{
    return runShell(strError, busyTimeoutMs, "CQlc31CoolerSQLiteShell::AddSceneProcess",
        [&](CQlc31CoolerSQLite& db) { return db.AddSceneProcess(iConfigIndex, strExePath, strError); });
}

bool CQlc31CoolerSQLiteShell::DeleteSceneProcess(
    int iConfigIndex, std::string strExePath, std::string& strError, int busyTimeoutMs)
{
    return runShell(strError, busyTimeoutMs, "CQlc31CoolerSQLiteShell::DeleteSceneProcess",
        [&](CQlc31CoolerSQLite& db) { return db.DeleteSceneProcess(iConfigIndex, strExePath, strError); });
}

bool CQlc31CoolerSQLiteShell::GetSceneConfig(
    int iConfigIndex, StructQlc31SceneConfig& config, std::string& strError, int busyTimeoutMs)
{
    // config is filled only when a row was found, so the caller must not read it after false
    // unless it was set beforehand.
    return runShell(strError, busyTimeoutMs, "CQlc31CoolerSQLiteShell::GetSceneConfig",
        [&](CQlc31CoolerSQLite& db) { return db.GetSceneConfig(iConfigIndex, config, strError); });
}

bool CQlc31CoolerSQLiteShell::GetSceneProcess(std::string strExePath, std::string& strError, int busyTimeoutMs)
{
    // strExePath must hold the same bytes that AddSceneProcess stored, including letter case.
    return runShell(strError, busyTimeoutMs, "CQlc31CoolerSQLiteShell::GetSceneProcess",
        [&](CQlc31CoolerSQLite& db) { return db.GetSceneProcess(strExePath, strError); });
}

bool CQlc31CoolerSQLiteShell::GetSceneProcessList(
    int iConfigIndex, StructQlc31SceneProcess& list, std::string& strError, int busyTimeoutMs)
{
    // list is reset inside the operation itself, so it keeps its old contents if the operation is
    // never reached.
    return runShell(strError, busyTimeoutMs, "CQlc31CoolerSQLiteShell::GetSceneProcessList",
        [&](CQlc31CoolerSQLite& db) { return db.GetSceneProcessList(iConfigIndex, list, strError); });
}
