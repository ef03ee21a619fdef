#include "AppPresence.h"

#include "UnixSocket.h"
#include "UserDirs.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned kAcceptConnections = 0x10000; // __SO_ACCEPTCON: a listening socket

// True when another process holds the application's lock (of this name or
// of the doubled name of earlier versions) in the user's lock folder: the one
// place whatever runtime folder the application was started with.
bool applicationLockHeld()
{
    const std::string folder = kguserdirs::InstanceLockFolder();
    if (folder.empty()) {
        return false;
    }
    for (const char* name : { "/KestrovaneGearhold.lock", "/KestrovaneKestrovaneGearhold.lock" }) {
        const std::string path = folder + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat st { };
        struct flock lock { };
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const bool held = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()
            && fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
        ::close(fd);
        if (held) {
            return true;
        }
    }
    return false;
}

} // namespace

QString InstanceFolderPath()
{
    const std::string folder = kguserdirs::InstanceFolder();
    return folder.empty() ? QString() : QFile::decodeName(folder.c_str());
}

QString ApplicationSocketPath()
{
    const QString folder = InstanceFolderPath();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("KestrovaneKestrovaneGearhold"));
}

bool UnixTableHasListener(const QByteArray& table, const QString& path)
{
    const QByteArray wanted = QFile::encodeName(path);
    for (const QByteArray& line : table.split('\n')) {
        // Num RefCount Protocol Flags Type St Inode Path
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 8 || fields.at(7) != wanted) {
            continue;
        }
        bool ok = false;
        const unsigned flags = fields.at(3).toUInt(&ok, 16);
        if (ok && (flags & kAcceptConnections) != 0) {
            return true;
        }
    }
    return false;
}

bool ApplicationRuns()
{
    if (applicationLockHeld()) {
        return true;
    }
    const QString path = ApplicationSocketPath();
    struct stat st { };
    if (path.isEmpty() || lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISSOCK(st.st_mode)
        || st.st_uid != geteuid()) {
        return false;
    }
    QFile table(QStringLiteral("/proc/net/unix"));
    if (table.open(QIODevice::ReadOnly) && !UnixTableHasListener(table.readAll(), path)) {
        return false;
    }
    // The table shows path names only: whose listener, and on which file,
    // the kernel's socket diagnostics tell.
    const int mine = UnixListenerOfUser(path, geteuid());
    return mine >= 0 ? mine == 1 : UnixServerOfThisUserAnswers(path);
}
