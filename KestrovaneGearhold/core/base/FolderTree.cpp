#include "FolderTree.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kgtree {

void FdGuard::reset(int fd)
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

int OpenFolderNoFollow(int at, const char* name)
{
    return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool WalkTree(int root, const TreeVisit& visit, QString& why, const TreeEnter& enter)
{
    struct Level {
        struct stat st { };
        std::string name; // in the level above
        std::vector<std::string> folders;
        size_t next = 0;
    };
    // One buffer for the whole walk: a folder's names are read into it in
    // pieces, through a descriptor of its own.
    std::vector<char> buffer(32 * 1024);
    const auto readLevel = [&](int folder, Level& level) {
        const FdGuard listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (listing.get() < 0) {
            why = QStringLiteral("cannot list an unpacked folder: ") + QString::fromLocal8Bit(strerror(errno));
            return false;
        }
        while (true) {
            const ssize_t got = getdents64(listing.get(), buffer.data(), buffer.size());
            if (got < 0) {
                why = QStringLiteral("cannot list an unpacked folder: ") + QString::fromLocal8Bit(strerror(errno));
                return false;
            }
            if (got == 0) {
                return true;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.data() + at);
                at += entry->d_reclen;
                const std::string name = entry->d_name;
                if (name == "." || name == "..") {
                    continue;
                }
                struct stat st { };
                if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (errno == ENOENT) {
                        continue;
                    }
                    why = QStringLiteral("cannot examine an unpacked entry: ")
                        + QString::fromLocal8Bit(strerror(errno));
                    return false;
                }
                if (S_ISDIR(st.st_mode) && (!enter || enter(st))) {
                    level.folders.push_back(name);
                } else if (!visit(folder, name, st)) {
                    return false;
                }
            }
        }
    };

    FdGuard here(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    std::vector<Level> stack(1);
    if (here.get() < 0 || fstat(here.get(), &stack[0].st) != 0) {
        why = QStringLiteral("cannot open the unpacked folder");
        return false;
    }
    if (!readLevel(here.get(), stack[0])) {
        return false;
    }
    while (true) {
        if (stack.back().next < stack.back().folders.size()) {
            const std::string name = stack.back().folders[stack.back().next++];
            FdGuard child(OpenFolderNoFollow(here.get(), name.c_str()));
            if (child.get() < 0) {
                if (errno == ENOENT) {
                    continue;
                }
                why = QStringLiteral("cannot open an unpacked folder: ") + QString::fromLocal8Bit(strerror(errno));
                return false;
            }
            Level level;
            level.name = name;
            if (fstat(child.get(), &level.st) != 0) {
                why = QStringLiteral("cannot examine an unpacked folder");
                return false;
            }
            here.reset(::fcntl(child.get(), F_DUPFD_CLOEXEC, 0));
            if (here.get() < 0) {
                why = QStringLiteral("out of descriptors in an unpacked folder");
                return false;
            }
            stack.push_back(std::move(level));
            if (!readLevel(here.get(), stack.back())) {
                return false;
            }
            continue;
        }
        const Level done = std::move(stack.back());
        stack.pop_back();
        if (stack.empty()) {
            return true;
        }
        FdGuard parent(::openat(here.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st { };
        if (parent.get() < 0 || fstat(parent.get(), &st) != 0 || !SameFile(st, stack.back().st)) {
            why = QStringLiteral("an unpacked folder was moved while it was looked at");
            return false;
        }
        here.reset(::fcntl(parent.get(), F_DUPFD_CLOEXEC, 0));
        if (here.get() < 0 || !visit(here.get(), done.name, done.st)) {
            why = QStringLiteral("cannot go on in an unpacked folder");
            return false;
        }
    }
}

bool RemoveTree(int parent, const std::string& name, QString& why)
{
    struct stat st { };
    if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT;
    }
    if (S_ISDIR(st.st_mode)) {
        const FdGuard folder(OpenFolderNoFollow(parent, name.c_str()));
        const TreeVisit remove = [&why](int at, const std::string& entry, const struct stat& entrySt) {
            if (unlinkat(at, entry.c_str(), S_ISDIR(entrySt.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
                why = QStringLiteral("cannot remove %1: %2")
                          .arg(QFile::decodeName(entry.c_str()), QString::fromLocal8Bit(strerror(errno)));
                return false;
            }
            return true;
        };
        if (folder.get() < 0 || !WalkTree(folder.get(), remove, why)) {
            if (why.isEmpty()) {
                why = QStringLiteral("cannot open ") + QFile::decodeName(name.c_str());
            }
            return false;
        }
    }
    if (unlinkat(parent, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
        why = QStringLiteral("cannot remove %1: %2")
                  .arg(QFile::decodeName(name.c_str()), QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    return true;
}

int RemoveOwnedBelow(int root, uid_t owner, QString& why)
{
    int left = 0;
    const TreeEnter ownersOnly = [owner](const struct stat& st) { return st.st_uid == owner; };
    const TreeVisit remove = [&](int at, const std::string& entry, const struct stat& st) {
        if (st.st_uid != owner) {
            ++left;
            return true;
        }
        if (unlinkat(at, entry.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
            // A folder that still holds something of another user's stays.
            ++left;
        }
        return true;
    };
    if (!WalkTree(root, remove, why, ownersOnly)) {
        ++left;
    }
    return left;
}

} // namespace kgtree
