/*
 * Moves unusable database files out of the way under a time-stamped name and lets the caller's
 * prepare function start afresh. PrepareDatabaseKeepingDamagedAside drives it: it checks what
 * stands at the path, runs prepare, and on damage calls MoveDamagedDatabaseAside and runs prepare
 * once more. The move picks a free numbered name, renames without replacing, and then prunes older
 * copies. Failures travel as an empty path with errno set, so errno has to survive from the rename
 * to the caller. Damage is recognised from the number in the error text, not from the code's name.
 */
#include "DamagedDatabase.h"

#include "Globals.h"
#include "TraceLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QRegularExpression>
#include <QStringList>

#include <sqlite3.h>

#include "UserDirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// SQLite result code at the start of an error text ("SQLITE_NOTADB[26]: ...").
int errorCodeOf(const std::string& error)
{
    const auto open = error.find('[');
    if (open == std::string::npos || error.find(']') == std::string::npos) {
        return -1;
    }
    return std::atoi(error.c_str() + open + 1);
}

} // namespace

bool IsDamagedDatabaseError(const std::string& error)
{
    // The low byte is the primary code, so an extended code such as 267 (11 + 256) still counts as
    // SQLITE_CORRUPT. A text without brackets gives -1, which becomes 255 and matches neither.
    const int code = errorCodeOf(error) & 0xff;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

namespace {

// Leaves the kKeptDamagedCopies newest copies of the file name kept aside in
// folder ("<name>.damaged-<stamp>[-n]", with their "-wal" and "-shm"); the
// older ones are deleted. Folders set aside are left alone and not counted.
void pruneKeptCopies(const QString& folder, const QString& name)
{
    // Captures the stamp, the optional number and the optional companion suffix. The file's name
    // is escaped so that its dots match only dots.
    const QRegularExpression pattern(QStringLiteral("^%1\\.damaged-(\\d{8}-\\d{6})(?:-(\\d{1,6}))?(-wal|-shm)?$")
                                         .arg(QRegularExpression::escape(name)));
    struct structCopy {
        QString stamp;
        int number = 1;
        QString base;
    };
    std::vector<structCopy> copies;
    QStringList companions;
    const QByteArray folderName = QFile::encodeName(folder);
    DIR* dir = opendir(folderName.constData());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const QString entryName = QFile::decodeName(entry->d_name);
        const QRegularExpressionMatch match = pattern.match(entryName);
        if (!match.hasMatch()) {
            continue;
        }
        // Companions are only noted: they don't count as copies and go when their base goes.
        if (!match.captured(3).isEmpty()) {
            companions << entryName;
            continue;
        }
        struct stat st { };
        // A link is judged as itself, not by its target, and folders are skipped here, so they
        // never use up a place.
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) {
            continue;
        }
        copies.push_back({ match.captured(1), match.captured(2).isEmpty() ? 1 : match.captured(2).toInt(), entryName });
    }
    std::sort(copies.begin(), copies.end(), [](const structCopy& a, const structCopy& b) {
        // Newest first. Stamps have a fixed width, so text order is time order; numbers are
        // compared as integers, which puts 10 ahead of 9.
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.number > b.number;
    });
    // With five copies, indexes 3 and 4 are deleted, the two oldest.
    for (size_t i = kKeptDamagedCopies; i < copies.size(); ++i) {
        const QString& base = copies[i].base;
        for (const QString& gone : QStringList { base, base + "-wal", base + "-shm" }) {
            if (gone == base || companions.contains(gone)) {
                // The name is resolved against the open folder, and with flags 0 unlinkat does not
                // remove a directory.
                if (unlinkat(dirfd(dir), QFile::encodeName(gone).constData(), 0) == 0) {
                    WriteTraceLog("%s removed: only the %d newest copies are kept",
                        QFile::encodeName(folder + "/" + gone).constData(), kKeptDamagedCopies);
                }
            }
        }
    }
    closedir(dir);
}

} // namespace

bool RenameWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // EINVAL means the file system lacks the flag, ENOSYS that the kernel lacks the call. Other
    // errors, EEXIST among them, are final and stay in errno for the caller.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without it: a look first, then the plain rename.
    struct stat st { };
    // lstat also finds a link that leads nowhere, so such a name counts as taken.
    if (lstat(target.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(source.constData(), target.constData()) == 0;
}

QString MoveDamagedFileAside(const QString& path, const QDateTime& when)
{
    const QString stamp
        = (when.isValid() ? when : QDateTime::currentDateTime()).toString(QStringLiteral("yyyyMMdd-hhmmss"));
    // After the highest number of that second kept so far: a name freed by
    // the pruning is not taken again, or the newest copy would count as the
    // oldest of its second.
    const QFileInfo info(path);
    const QString prefix = info.fileName() + QStringLiteral(".damaged-") + stamp;
    int first = 1;
    for (const QString& entry :
        QDir(info.absolutePath())
            .entryList({ prefix + "*" }, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QString rest = entry.mid(prefix.size());
        // A companion reserves its number even when its base is gone; otherwise a new copy could
        // end up beside a foreign "-wal".
        if (rest.endsWith(QLatin1String("-wal")) || rest.endsWith(QLatin1String("-shm"))) {
            rest.chop(4);
        }
        bool ok = rest.isEmpty();
        // The bare name counts as 1, "-3" as 3, and anything else is ignored. If the bare name and
        // "-3" exist, first becomes 4, though 2 is free.
        const int number = ok ? 1 : (rest.startsWith('-') ? rest.mid(1).toInt(&ok) : 0);
        if (ok && number >= first) {
            first = number + 1;
        }
    }
    constexpr int kNamesPerSecond = 1000;
    for (int number = first; number < first + kNamesPerSecond; ++number) {
        const QString aside = path + QStringLiteral(".damaged-") + stamp
            + (number == 1 ? QString() : QStringLiteral("-%1").arg(number));
        if (RenameWithoutReplacing(path, aside)) {
            pruneKeptCopies(info.absolutePath(), info.fileName());
            return aside;
        }
        // Only a taken name is worth another number; other errors would recur, so errno is left
        // for the caller.
        if (errno != EEXIST) {
            return QString();
        }
    }
    errno = EEXIST;
    return QString();
}

QString MoveDamagedDatabaseAside(const QString& path)
{
    const QString aside = MoveDamagedFileAside(path);
    if (aside.isEmpty()) {
        return aside;
    }
    // SQLite finds these files by the database's name plus the suffix. They must follow the copy
    // to keep its unmerged writes with it, and must not stay beside the fresh database.
    for (const char* suffix : { "-wal", "-shm" }) {
        const QByteArray from = QFile::encodeName(path + suffix);
        struct stat st { };
        if (lstat(from.constData(), &st) == 0) {
            RenameWithoutReplacing(path + suffix, aside + suffix);
        }
    }
    return aside;
}

QString PrepareDatabaseKeepingDamagedAside(
    const QString& path, const structDatabaseNotice& notice, const std::function<bool(std::string&)>& prepare)
{
    CTraceScope scope("PrepareDatabaseKeepingDamagedAside");
    // SQLite would wait for ever on a pipe; a folder or a device is no
    // database either. Nor is a link: SQLite would read and write where it
    // leads, and make a file there (with the umask's mode) where nothing is.
    bool notPlain = false;
    {
        // The probe is closed before prepare runs, because closing any descriptor of a file drops
        // the POSIX locks this process holds on it, SQLite's included.
        const int fd = kguserdirs::OpenPlainFile(QFile::encodeName(path).toStdString(), false);
        if (fd >= 0) {
            ::close(fd);
        } else {
            // Other failures, such as a missing file, are left to prepare, which may create the
            // database.
            notPlain = errno == EISDIR || errno == ENXIO || errno == ELOOP;
        }
    }
    std::string error;
    // prepare should have closed its connection by the time it returns false: an open descriptor
    // would follow the file to its new name.
    if (!notPlain && prepare(error)) {
        return QString();
    }
    const bool chinese = g_enumLanguage != enumLanguage_EN_US;
    const QByteArray name = path.toUtf8();
    if (notPlain) {
        error = "not a plain file";
    }
    // Errors such as a locked database or a full disk do not count as damage, so the file stays
    // where it is.
    if (notPlain || IsDamagedDatabaseError(error)) {
        WriteTraceLog("%s is damaged: %s", name.constData(), error.c_str());
        const QString aside = MoveDamagedDatabaseAside(path);
        if (!aside.isEmpty()) {
            WriteTraceLog("%s kept as %s", name.constData(), aside.toUtf8().constData());
            std::string again;
            if (prepare(again)) {
                const QString message = (chinese ? notice.damagedZh : notice.damagedEn)
                                            .arg(QFileInfo(path).fileName(), QFileInfo(aside).fileName());
                WriteTraceLog("%s", message.toUtf8().constData());
                return message;
            }
            // The fresh file failed as well, so its error is the one reported; the copy set aside
            // stays there.
            error = again;
        }
    }
    // Without a '\r', find gives npos and the whole text is taken.
    const std::string firstLine = error.substr(0, error.find('\r'));
    // Both values go into one arg call, so a "%2" inside the file name is not taken for a
    // placeholder.
    const QString message = (chinese ? notice.unusableZh : notice.unusableEn)
                                .arg(QFileInfo(path).fileName(), QString::fromStdString(firstLine));
    WriteTraceLog("%s cannot be used", name.constData());
    WriteTraceLog("%s", message.toUtf8().constData());
    WriteTraceLog("%s", error.c_str());
    return message;
}
