#include "AppPresence.h"

#include "UnixSocket.h"
#include "UserDirs.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned kAcceptConnections = 0x10000; // __SO_ACCEPTCON: a listening socket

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
