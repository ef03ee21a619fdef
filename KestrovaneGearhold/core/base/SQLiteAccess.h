// What the database classes share around CppSQLite3DB: opening a file with the
// busy time-out in force from the first statement, a write inside an immediate
// transaction, the opened-once connection of the static "Shell" calls, and the
// error trail to which every layer appends "\r\n" and its own name.
#pragma once

#include "CppSQLite3.h"

#include <string>

// Appends "\r\n" and where to error.
void AppendSQLiteErrorLine(std::string& error, const char* where);

// error becomes message followed by "\r\n" and where.
void SetSQLiteError(std::string& error, const std::string& message, const char* where);

// Sets the busy time-out, opens path, sets the time-out again on the new
// connection and runs settings (one or more statements). A missing file is
// first made empty with mode 0600 whatever the umask (never through a link),
// so that SQLite's "-wal", "-shm" and journal files, which take the
// database's mode, are 0600 too. An empty path opens a database in memory.
// Throws CppSQLite3Exception.
void OpenSQLiteDatabase(CppSQLite3DB& db, const std::string& path, int busyTimeoutMs, const char* settings);

// Runs sql (one or more statements without outside values); false with the
// database's message and where in error when it fails.
bool ExecuteSQLiteUpdate(CppSQLite3DB& db, const char* sql, std::string& error, const char* where);

// BEGIN IMMEDIATE, body(), COMMIT. When the body or the commit throws, the
// transaction is rolled back and the exception passes on; a failing ROLLBACK is
// ignored, as a failed commit may already have ended the transaction.
template <class Body> void RunInImmediateTransaction(CppSQLite3DB& db, Body body)
{
    db.ExecuteUpdate("BEGIN IMMEDIATE TRANSACTION");
    try {
        body();
        db.ExecuteUpdate("COMMIT TRANSACTION");
    } catch (const CppSQLite3Exception&) {
        try {
            db.ExecuteUpdate("ROLLBACK TRANSACTION");
        } catch (const CppSQLite3Exception&) {
        }
        throw;
    }
}

// Opens a Db at path with the busy time-out, runs op on it and closes it again;
// a failure gets where appended to its error.
template <class Db, class Op>
bool RunSQLiteShell(const std::string& path, std::string& error, int busyTimeoutMs, const char* where, Op op)
{
    bool ok = false;
    {
        Db db;
        db.SetDatabasePath(path);
        ok = db.InitData(error, busyTimeoutMs) && op(db);
    }
    if (!ok) {
        AppendSQLiteErrorLine(error, where);
    }
    return ok;
}
