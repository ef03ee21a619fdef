#include "SettingsFolder.h"

#include "Globals.h"
#include "TraceLog.h"
#include "UserDirs.h"

#include <QFile>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

QString withoutSlash(QString path)
{
    while (path.size() > 1 && path.endsWith('/')) {
        path.chop(1);
    }
    return path;
}

// Closes a descriptor at the end of its scope.
struct FdCloser {
    int fd = -1;
    ~FdCloser()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// Copies the plain file name in fromFd to name in toFd (made new, never over
// anything), then removes the original: a move across file systems.
bool copyThenRemove(int fromFd, int toFd, const char* name)
{
    FdCloser in { openat(fromFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) };
    struct stat st { };
    if (in.fd < 0 || fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        return false;
    }
    const std::string part = std::string(".") + name + ".moving";
    unlinkat(toFd, part.c_str(), 0);
    bool ok = false;
    {
        FdCloser out { openat(toFd, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) };
        if (out.fd < 0) {
            return false;
        }
        char buf[65536];
        ok = true;
        for (;;) {
            const ssize_t n = read(in.fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            if (!kguserdirs::WriteAll(out.fd, buf, static_cast<size_t>(n))) {
                ok = false;
                break;
            }
        }
        ok = ok && fsync(out.fd) == 0;
    }
    // The final name is taken only while it is free.
    ok = ok && renameat2(toFd, part.c_str(), toFd, name, RENAME_NOREPLACE) == 0;
    if (!ok) {
        unlinkat(toFd, part.c_str(), 0);
        return false;
    }
    unlinkat(fromFd, name, 0);
    return true;
}

// Moves name from the folder fromFd to the folder toFd when it is a plain
// file of this user there and nothing of that name is in toFd.
bool moveOne(int fromFd, int toFd, const char* name)
{
    struct stat st { };
    if (fstatat(fromFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        return false;
    }
    struct stat there { };
    if (fstatat(toFd, name, &there, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
        return false;
    }
    if (renameat2(fromFd, name, toFd, name, RENAME_NOREPLACE) == 0) {
        return true;
    }
    return errno == EXDEV && copyThenRemove(fromFd, toFd, name);
}

} // namespace

QStringList SettingsFileNames()
{
    return { QStringLiteral("KestrovaneGearhold.ini"), QStringLiteral("LangCfg.ini"),
        QStringLiteral("ConfigDictionary.db"), QStringLiteral("MsgBox.ini") };
}

QStringList MoveOldSettingsOver(const QString& programFolder, const QString& settingsFolder)
{
    QStringList moved;
    const QByteArray from = QFile::encodeName(withoutSlash(programFolder));
    const QByteArray to = QFile::encodeName(withoutSlash(settingsFolder));
    if (from.isEmpty() || to.isEmpty()) {
        return moved;
    }
    FdCloser fromFd { open(from.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) };
    if (fromFd.fd < 0 || faccessat(fromFd.fd, ".", W_OK, AT_EACCESS) != 0) {
        return moved; // a read-only program folder keeps what it holds
    }
    FdCloser toFd { kguserdirs::OpenPrivateFolder(to.toStdString()) };
    if (toFd.fd < 0) {
        return moved;
    }
    for (const QString& name : SettingsFileNames()) {
        const QByteArray file = QFile::encodeName(name);
        if (!moveOne(fromFd.fd, toFd.fd, file.constData())) {
            continue;
        }
        moved << name;
        if (name == QLatin1String("ConfigDictionary.db")) {
            // The database's write-ahead log may hold changes not yet in the file.
            for (const char* suffix : { "-wal", "-shm" }) {
                const QByteArray companion = file + suffix;
                if (moveOne(fromFd.fd, toFd.fd, companion.constData())) {
                    moved << QFile::decodeName(companion);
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
    for (const QString& name : MoveOldSettingsOver(g_qstrCurrentPath, folder)) {
        WriteTraceLog("%s moved from the program folder to %s", name.toUtf8().constData(), folder.toUtf8().constData());
    }
    return 0;
}

QString SettingsFolderNotice(const QString& folder, int error)
{
    if (error == 0) {
        return QString();
    }
    const QString where = folder.isEmpty() ? QStringLiteral("~/.config/KestrovaneGearhold") : withoutSlash(folder);
    const QString why = QString::fromLocal8Bit(std::strerror(error));
    return (g_enumLanguage != enumLanguage_EN_US
            ? QStringLiteral("无法使用设置文件夹 %1（%2）。本次运行使用默认设置，所做的更改不会被保存。")
            : QStringLiteral("The settings folder %1 cannot be used (%2). This run uses the default settings and "
                             "changes will not be kept."))
        .arg(where, why);
}
