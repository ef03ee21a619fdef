#include "SQLiteAccess.h"

void AppendSQLiteErrorLine(std::string& error, const char* where)
{
    error += "\r\n";
    error += where;
}

void SetSQLiteError(std::string& error, const std::string& message, const char* where)
{
    error = message;
    AppendSQLiteErrorLine(error, where);
}

void OpenSQLiteDatabase(CppSQLite3DB& db, const std::string& path, int busyTimeoutMs, const char* settings)
{
    db.SetBusyTimeout(busyTimeoutMs);
    db.Open(path.c_str());
    db.SetBusyTimeout(busyTimeoutMs);
    db.ExecuteUpdate(settings);
}

bool ExecuteSQLiteUpdate(CppSQLite3DB& db, const char* sql, std::string& error, const char* where)
{
    try {
        db.ExecuteUpdate(sql);
        return true;
    } catch (const CppSQLite3Exception& e) {
        SetSQLiteError(error, e.ErrorMessage(), where);
        return false;
    }
}
