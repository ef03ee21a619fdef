#include "SQLiteAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes a missing database file empty (a valid empty database) with mode
// 0600. Only a new file is opened here: closing a descriptor of a database
// another connection of this process holds would drop that connection's
// locks. Whatever already stands at path is left for SQLite to judge.
void createPrivateFile(const std::string& path)
{
    if (path.empty() || path[0] == ':') {
        return;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        fchmod(fd, 0600);
        close(fd);
    }
}

} // namespace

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
    createPrivateFile(path);
    db.SetBusyTimeout(busyTimeoutMs);
    // No path (no settings folder of the user's own this run): a database in
    // memory, never SQLite's temporary file in the shared temporary folder.
    db.Open(path.empty() ? ":memory:" : path.c_str());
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
