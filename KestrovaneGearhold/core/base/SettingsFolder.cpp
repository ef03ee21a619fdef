#include "SettingsFolder.h"

#include "FolderTree.h"
#include "Globals.h"
#include "IniAccess.h"
#include "StaticPubFunc.h"
#include "TraceLog.h"
#include "UserDirs.h"

#include <QFile>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

void (*g_pfnSettingsCopiedHook)(const char* name) = nullptr;

namespace {

QString withoutSlash(QString path)
{
    while (path.size() > 1 && path.endsWith('/')) {
        path.chop(1);
    }
    return path;
}

// The most an old settings file may hold to be taken over: an ini file as
// CIniAccess reads them, and the dictionary database (with its write-ahead
// log), which holds a few dozen short keys: 64 MiB is far above any real one
// and still a bounded copy.
constexpr off_t kMaxIniBytes = CIniAccess::kMaxFileBytes;
constexpr off_t kMaxDatabaseBytes = 64LL << 20;

// Copies the old settings file name from the folder fromFd into a new 0600
// file of that name in toFd, read only through its own descriptor: opened
// without following a link and without waiting on a pipe, it must be a plain
// file of this user with one link and at most cap bytes. The new name is
// taken only while it is free; the old file is removed only while its name
// still holds that same file. Returns true when copied; otherwise why says
// what stays, or is empty when there is nothing of that name.
bool moveOne(int fromFd, int toFd, const char* name, off_t cap, std::string& why)
{
    why.clear();
    kgtree::FdGuard in(openat(fromFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0) {
        if (errno != ENOENT) {
            why = errno == ELOOP ? "a link" : std::strerror(errno);
        }
        return false;
    }
    struct stat st { };
    if (fstat(in.get(), &st) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "a folder" : "not a plain file";
    } else if (st.st_uid != geteuid()) {
        why = "another user's file";
    } else if (st.st_nlink != 1) {
        why = "a file with more than one name (a hard link)";
    } else if (st.st_size > cap) {
        why = "larger than " + std::to_string(cap) + " bytes";
    } else {
        struct stat there { };
        if (fstatat(toFd, name, &there, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
            why = "the settings folder has one already";
        }
    }
    if (!why.empty()) {
        return false;
    }
    std::string part;
    bool ok = false;
    {
        kgtree::FdGuard out(CStaticPubFunc::CreateTemporaryFileIn(toFd, name, 0600, part));
        if (out.get() < 0) {
            why = std::string("no new file in the settings folder: ") + std::strerror(errno);
            return false;
        }
        char buf[65536];
        off_t copied = 0;
        ok = true;
        for (;;) {
            const ssize_t n = read(in.get(), buf, sizeof buf);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            copied += n;
            if (copied > cap || !kguserdirs::WriteAll(out.get(), buf, static_cast<size_t>(n))) {
                ok = false; // grew past the cap while read, or the copy failed
                break;
            }
        }
        ok = ok && fsync(out.get()) == 0;
    }
    // The final name is taken only while it is free.
    if (!ok || renameat2(toFd, part.c_str(), toFd, name, RENAME_NOREPLACE) != 0) {
        why = std::string("not copied: ") + std::strerror(errno);
        unlinkat(toFd, part.c_str(), 0);
        return false;
    }
    if (g_pfnSettingsCopiedHook != nullptr) {
        g_pfnSettingsCopiedHook(name);
    }
    // The old name goes only while it still is the file that was copied.
    struct stat now { };
    if (fstatat(fromFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
        unlinkat(fromFd, name, 0);
    }
    return true;
}

} // namespace

QStringList SettingsFileNames()
{
    return { QStringLiteral("KestrovaneGearhold.ini"), QStringLiteral("LangCfg.ini"),
        QStringLiteral("ConfigDictionary.db"), QStringLiteral("MsgBox.ini") };
}

QStringList MoveOldSettingsOver(const QString& programFolder, const QString& settingsFolder, QStringList* left)
{
    QStringList moved;
    const QByteArray from = QFile::encodeName(withoutSlash(programFolder));
    const QByteArray to = QFile::encodeName(withoutSlash(settingsFolder));
    if (from.isEmpty() || to.isEmpty()) {
        return moved;
    }
    kgtree::FdGuard fromFd(open(from.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fromFd.get() < 0 || faccessat(fromFd.get(), ".", W_OK, AT_EACCESS) != 0) {
        return moved; // a read-only program folder keeps what it holds
    }
    kgtree::FdGuard toFd(kguserdirs::OpenPrivateFolder(to.toStdString()));
    if (toFd.get() < 0) {
        return moved;
    }
    const auto tell = [left](const QString& name, const std::string& why) {
        if (left != nullptr && !why.empty()) {
            *left << name + QStringLiteral(": ") + QString::fromStdString(why);
        }
    };
    for (const QString& name : SettingsFileNames()) {
        const QByteArray file = QFile::encodeName(name);
        const bool database = name == QLatin1String("ConfigDictionary.db");
        std::string why;
        if (!moveOne(fromFd.get(), toFd.get(), file.constData(), database ? kMaxDatabaseBytes : kMaxIniBytes, why)) {
            tell(name, why);
            continue;
        }
        moved << name;
        if (database) {
            // The database's write-ahead log may hold changes not yet in the file.
            for (const char* suffix : { "-wal", "-shm" }) {
                const QByteArray companion = file + suffix;
                if (moveOne(fromFd.get(), toFd.get(), companion.constData(), kMaxDatabaseBytes, why)) {
                    moved << QFile::decodeName(companion);
                } else {
                    tell(QFile::decodeName(companion), why);
                }
            }
        }
    }
    return moved;
}

int PrepareSettingsFolder()
{
    CTraceScope scope("PrepareSettingsFolder");
    const QString folder = withoutSlash(g_qstrConfigPath);
    int error = ENOENT;
    if (!folder.isEmpty()) {
        error = kguserdirs::MakePrivateFolders(QFile::encodeName(folder).toStdString()) ? 0 : errno;
    }
    if (error != 0) {
        WriteTraceLog("the settings folder %s cannot be used: %s", folder.toUtf8().constData(), std::strerror(error));
        g_qstrConfigPath.clear();
        g_qstrIniFileFullPathName.clear();
        g_strConfigDictionaryDBFullPathName.clear();
        return error;
    }
    QStringList left;
    for (const QString& name : MoveOldSettingsOver(g_qstrCurrentPath, folder, &left)) {
        WriteTraceLog("%s moved from the program folder to %s", name.toUtf8().constData(), folder.toUtf8().constData());
    }
    for (const QString& line : left) {
        WriteTraceLog("%s stays in the program folder: %s", line.section(": ", 0, 0).toUtf8().constData(),
            line.section(": ", 1).toUtf8().constData());
    }
    return 0;
}

QString SettingsFolderNotice(const QString& folder, int error)
{
    if (error == 0) {
        return QString();
    }
    const QString where = folder.isEmpty() ? QStringLiteral("~/.config/KestrovaneGearhold") : withoutSlash(folder);
    // Without a configuration folder, what failed is a folder above it: named
    // as its walk found it, never as a missing file.
    const std::string above = kguserdirs::DefaultFolderProblem("XDG_CONFIG_HOME");
    const QString why = !folder.isEmpty() ? QString::fromLocal8Bit(std::strerror(error))
        : above.empty()                   ? QStringLiteral("no configuration folder of the user's own")
                                          : QString::fromStdString(above);
    return (g_enumLanguage != enumLanguage_EN_US
            ? QStringLiteral("无法使用设置文件夹 %1（%2）。本次运行使用默认设置，所做的更改不会被保存。")
            : QStringLiteral("The settings folder %1 cannot be used (%2). This run uses the default settings and "
                             "changes will not be kept."))
        .arg(where, why);
}
