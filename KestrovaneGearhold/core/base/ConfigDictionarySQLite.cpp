/*
 * Stores the key/value rows in SQLite through two layers. CConfigDictionarySQLiteVelmarshTry works
 * on one connection, which InitData opens and the other methods use; the Shell functions pass each
 * request, with the database path, to RunSQLiteShell. SQLite exceptions are caught in the lower
 * layer and become a false result plus an error text, to which the outer methods append their
 * names, so the text reads like a call path. The table has to be created before its index and
 * before rows are read or written.
 */
#include "ConfigDictionarySQLite.h"

#include "Globals.h"
#include "SQLiteAccess.h"

// WAL lets other connections read while one writes. With synchronous NORMAL in that mode a power
// cut can lose the latest commits but does not corrupt the file. case_sensitive_like changes LIKE
// only, so the "=" lookups on the NOCASE columns still ignore case.
const char* const kSQLiteConnectionSettings = "PRAGMA journal_mode=WAL;\r\n"
                                              "PRAGMA auto_vacuum = 0;\r\n"
                                              "PRAGMA cache_size = 8000;\r\n"
                                              "PRAGMA case_sensitive_like = 1;\r\n"
                                              "PRAGMA count_changes = 1;\r\n"
                                              "PRAGMA page_size = 32768;\r\n"
                                              "PRAGMA synchronous = NORMAL;\r\n"
                                              "PRAGMA temp_store = MEMORY;\r\n";

namespace {

// The FID line is an SQL comment that ends at its line break, so the table has just two columns:
// FKeyName at 0 and FValue at 1. The SELECT * readers below depend on those positions. NOCASE with
// UNIQUE makes "Skin" and "skin" the same key.
const char* const kCreateTable = "CREATE TABLE if not exists t_ConfigDictionary(\r\n"
                                 "--FID INTEGER PRIMARY KEY ASC AUTOINCREMENT,\r\n"
                                 "FKeyName TEXT COLLATE NOCASE UNIQUE,\r\n"
                                 "FValue TEXT COLLATE NOCASE DEFAULT '');\r\n";
// The index takes over the column's NOCASE collation, so it treats keys that differ only in case
// as equal too.
const char* const kCreateIndex
    = "CREATE UNIQUE INDEX if not exists Index_Unique_t_ConfigDictionary_FKeyName ON t_ConfigDictionary(FKeyName);";

} // namespace

CConfigDictionarySQLiteVelmarshTry::~CConfigDictionarySQLiteVelmarshTry()
{
    // An exception leaving a destructor would end the program, so a failing close is swallowed.
    try {
        m_CppSQLite3DB.Close();
    } catch (const CppSQLite3Exception&) {
    }
}

bool CConfigDictionarySQLiteVelmarshTry::InitData(std::string& error, int busyTimeoutMs)
{
    // Stored first, because InitDataDatabase reads the time-out from the member when it opens the
    // file.
    m_nBusyTimeoutMs = busyTimeoutMs;
    if (!InitDataDatabase(error)) {
        AppendSQLiteErrorLine(error, "CConfigDictionarySQLiteVelmarshTry::InitData");
        return false;
    }
    return true;
}

// Opens the file at m_strDatabasePath, which has to be set beforehand, and applies the connection
// settings as part of the opening.
bool CConfigDictionarySQLiteVelmarshTry::InitDataDatabase(std::string& error)
{
    try {
        OpenSQLiteDatabase(m_CppSQLite3DB, m_strDatabasePath, m_nBusyTimeoutMs, kSQLiteConnectionSettings);
        return true;
    } catch (const CppSQLite3Exception& e) {
        SetSQLiteError(error, e.ErrorMessage(), "CConfigDictionarySQLiteVelmarshTry::InitDataDatabase");
        return false;
    }
}

// The statement says "if not exists", so running it on each start leaves an existing table and its
// rows alone.
bool CConfigDictionarySQLiteVelmarshTry::CreateTable(std::string& error)
{
    if (!CreateTable_t_ConfigDictionary(error)) {
        AppendSQLiteErrorLine(error, "CConfigDictionarySQLiteVelmarshTry::CreateTable");
        return false;
    }
    return true;
}

bool CConfigDictionarySQLiteVelmarshTry::CreateTable_t_ConfigDictionary(std::string& error)
{
    return ExecuteSQLiteUpdate(
        m_CppSQLite3DB, kCreateTable, error, "CConfigDictionarySQLiteVelmarshTry::CreateTable_t_ConfigDictionary");
}

// Fails when the table is missing, so CreateTable has to come first; an existing index is kept.
bool CConfigDictionarySQLiteVelmarshTry::CreateIndex(std::string& error)
{
    if (!CreateIndex_t_ConfigDictionary(error)) {
        AppendSQLiteErrorLine(error, "CConfigDictionarySQLiteVelmarshTry::CreateIndex");
        return false;
    }
    return true;
}

bool CConfigDictionarySQLiteVelmarshTry::CreateIndex_t_ConfigDictionary(std::string& error)
{
    return ExecuteSQLiteUpdate(
        m_CppSQLite3DB, kCreateIndex, error, "CConfigDictionarySQLiteVelmarshTry::CreateIndex_t_ConfigDictionary");
}

bool CConfigDictionarySQLiteVelmarshTry::AddConfigDictionaryInfo(structConfigDictionaryInfo info, std::string& error)
{
    static const char* const where = "CConfigDictionarySQLiteVelmarshTry::AddConfigDictionaryInfo";
    // SQLite would accept an empty text as a key, so it is refused here before a transaction
    // starts.
    if (info.stringFKeyName.empty()) {
        error = "structConfigDictionaryInfoThis.stringFKeyName Is Empty";
        AppendSQLiteErrorLine(error, where);
        return false;
    }
    try {
        RunInImmediateTransaction(m_CppSQLite3DB, [&] {
            // REPLACE deletes the row that has the same key and inserts the new one, so one
            // statement both adds and updates. Writing "Skin" = 1 and then "skin" = 2 leaves a
            // single row, spelled "skin", with 2. The values are bound to the placeholders, so
            // quotes in them are plain data.
            m_CppSQLite3DB.ExecuteUpdate("INSERT OR REPLACE INTO t_ConfigDictionary(FKeyName, FValue) VALUES(?, ?);",
                { info.stringFKeyName, info.stringFValue });
        });
        return true;
    } catch (const CppSQLite3Exception& e) {
        SetSQLiteError(error, e.ErrorMessage(), where);
        return false;
    }
}

// Matches without regard to case and returns the key as it is stored, which may be spelled
// differently from the one asked for.
bool CConfigDictionarySQLiteVelmarshTry::GetConfigDictionaryInfoByKeyName(
    std::string key, structConfigDictionaryInfo& info, std::string& error)
{
    static const char* const where = "CConfigDictionarySQLiteVelmarshTry::GetConfigDictionaryInfoByKeyName";
    try {
        CppSQLite3Query query = m_CppSQLite3DB.ExecuteQuery(
            "SELECT * FROM t_ConfigDictionary WHERE FKeyName = ? LIMIT 1 OFFSET 0;", { key });
        // A missing key gives false just like a database error, and only the error text tells them
        // apart; info is left unchanged.
        if (query.AtEnd()) {
            error = "No This Record";
            AppendSQLiteErrorLine(error, where);
            return false;
        }
        info.stringFKeyName = query.GetFieldString(0, "");
        info.stringFValue = query.GetFieldString(1, "");
        return true;
    } catch (const CppSQLite3Exception& e) {
        SetSQLiteError(error, e.ErrorMessage(), where);
        return false;
    }
}

// Appends to rows without clearing them, so pass an empty vector. Rows read before an exception
// stay in it even though the result is false.
bool CConfigDictionarySQLiteVelmarshTry::GetAllConfigDictionaryInfo(
    std::vector<structConfigDictionaryInfo>& rows, std::string& error)
{
    try {
        CppSQLite3Query query = m_CppSQLite3DB.ExecuteQuery("SELECT * FROM t_ConfigDictionary");
        // The query already stands on its first row after ExecuteQuery, so the row is read before
        // Step; an empty table skips the loop and still succeeds.
        while (!query.AtEnd()) {
            rows.push_back({ query.GetFieldString(0, ""), query.GetFieldString(1, "") });
            query.Step();
        }
        return true;
    } catch (const CppSQLite3Exception& e) {
        SetSQLiteError(error, e.ErrorMessage(), "CConfigDictionarySQLiteVelmarshTry::GetAllConfigDictionaryInfo");
        return false;
    }
}

// ---------------------------------------------------------------------------

namespace {

// Shared path of the Shell functions: it adds the class and the global database path, which is
// read anew on each call, so the path must be set before the first one. The where text names the
// calling function.
template <class Op> bool runShell(std::string& error, int busyTimeoutMs, const char* where, Op op)
{
    return RunSQLiteShell<CConfigDictionarySQLiteVelmarshTry>(
        g_strConfigDictionaryDBFullPathName, error, busyTimeoutMs, where, op);
}

} // namespace

bool CConfigDictionarySQLiteVelmarshTryShell::CreateTable(std::string& error, int busyTimeoutMs)
{
    return runShell(error, busyTimeoutMs, "CConfigDictionarySQLiteVelmarshTryShell::CreateTable",
        [&](CConfigDictionarySQLiteVelmarshTry& db) { return db.CreateTable(error); });
}

// Separate from CreateTable's call, so it relies on the table already being in the file, not on a
// connection left open.
bool CConfigDictionarySQLiteVelmarshTryShell::CreateIndex(std::string& error, int busyTimeoutMs)
{
    return runShell(error, busyTimeoutMs, "CConfigDictionarySQLiteVelmarshTryShell::CreateIndex",
        [&](CConfigDictionarySQLiteVelmarshTry& db) { return db.CreateIndex(error); });
}

bool CConfigDictionarySQLiteVelmarshTryShell::AddConfigDictionaryInfo(
    structConfigDictionaryInfo info, std::string& error, int busyTimeoutMs)
{
    return runShell(error, busyTimeoutMs, "CConfigDictionarySQLiteVelmarshTryShell::AddConfigDictionaryInfo",
        [&](CConfigDictionarySQLiteVelmarshTry& db) { return db.AddConfigDictionaryInfo(info, error); });
}

bool CConfigDictionarySQLiteVelmarshTryShell::GetConfigDictionaryInfoByKeyName(
    std::string key, structConfigDictionaryInfo& info, std::string& error, int busyTimeoutMs)
{
    return runShell(error, busyTimeoutMs, "CConfigDictionarySQLiteVelmarshTryShell::GetConfigDictionaryInfoByKeyName",
        [&](CConfigDictionarySQLiteVelmarshTry& db) { return db.GetConfigDictionaryInfoByKeyName(key, info, error); });
}

// The caller's vector goes straight through to the reading method, so the appending and the
// partial rows after a failure apply here too.
bool CConfigDictionarySQLiteVelmarshTryShell::GetAllConfigDictionaryInfo(
    std::vector<structConfigDictionaryInfo>& rows, std::string& error, int busyTimeoutMs)
{
    return runShell(error, busyTimeoutMs, "CConfigDictionarySQLiteVelmarshTryShell::GetAllConfigDictionaryInfo",
        [&](CConfigDictionarySQLiteVelmarshTry& db) { return db.GetAllConfigDictionaryInfo(rows, error); });
}
