// Opening a database at start-up when the file may be damaged. A file that
// SQLite calls damaged (not a database, or corrupt) is kept for the user,
// renamed aside to "<name>.damaged-<yyyyMMdd-hhmmss>" together with its
// "-wal" and "-shm" files, and a fresh database takes its place. What happened
// is written to the trace log and returned as one text for the user, who is
// told once.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <string>

// The user's texts of one database, in simplified Chinese and in English.
// damaged: %1 the file's name, %2 the name it was kept under.
// unusable: %1 the file's name, %2 the first line of the error.
struct structDatabaseNotice {
    QString damagedZh;
    QString damagedEn;
    QString unusableZh;
    QString unusableEn;
};

// True when an error text of the database classes ("SQLITE_NOTADB[26]: ...")
// says that the file is no database or is corrupt.
bool IsDamagedDatabaseError(const std::string& error);

// Renames from to to only when nothing has that name (renameat2 with
// RENAME_NOREPLACE; a look first on a file system without it). False with
// errno EEXIST when to exists, which stays as it was.
bool RenameWithoutReplacing(const QString& from, const QString& to);

// How many copies of one file are kept aside at most: the newest ones.
constexpr int kKeptDamagedCopies = 3;

// Renames a damaged file (or whatever is at path: a folder, a pipe) aside to
// "<name>.damaged-<yyyyMMdd-hhmmss>" in its folder, the time being when (now
// when invalid), never over a name that exists: a second one of the same
// second is kept as "<name>.damaged-<yyyyMMdd-hhmmss>-2", and so on. Then only
// the kKeptDamagedCopies newest copies of that file stay (folders set aside
// are never removed). Returns the new name's path, or an empty text (errno
// set) when the file could not be moved.
QString MoveDamagedFileAside(const QString& path, const QDateTime& when = QDateTime());

// Renames the file and its "-wal" and "-shm" files aside under one new name
// (MoveDamagedFileAside()); returns that name's path, or an empty text when the
// file could not be moved.
QString MoveDamagedDatabaseAside(const QString& path);

// Runs prepare (create tables, indexes, load) on the database at path. When it
// fails because the file is damaged, or when something that is not a plain
// file (a folder, a pipe, a device, a link) stands at path, that is moved aside and
// prepare runs on a fresh file. Returns an empty text when prepare succeeded at
// once; otherwise the notice for the user in the current language (the
// damaged text when the fresh file worked, the unusable text when nothing
// did).
QString PrepareDatabaseKeepingDamagedAside(
    const QString& path, const structDatabaseNotice& notice, const std::function<bool(std::string&)>& prepare);
