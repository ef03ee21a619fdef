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

namespace {

// A folder on the way down: its status, its name in the folder above, and
// the folders in it, in the order they are gone into.
struct Level {
    struct stat st { };
    std::string name; // in the level above
    std::vector<std::string> folders;
    size_t next = 0;
};

// One walk below a root. It stands in one folder at a time (here), and holds
// the levels on the way down to it.
class TreeWalk {
public:
    TreeWalk(const TreeVisit& visit, const TreeEnter& enter, QString& why)
        : m_visit(visit)
        , m_enter(enter)
        , m_why(why)
    {
    }
    bool run(int root);

private:
    bool readLevel(int folder, Level& level);
    bool takeEntry(int folder, const std::string& name, Level& level);
    bool goDown(std::string name);
    bool climb();

    const TreeVisit& m_visit;
    const TreeEnter& m_enter;
    QString& m_why;
    // One buffer for the whole walk: a folder's names are read into it in
    // pieces, through a descriptor of its own.
    std::vector<char> m_buffer = std::vector<char>(32 * 1024);
    FdGuard m_here;
    std::vector<Level> m_stack;
};

bool TreeWalk::run(int root)
{
    m_here.reset(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    m_stack.resize(1);
    if (m_here.get() < 0 || fstat(m_here.get(), &m_stack[0].st) != 0) {
        m_why = QStringLiteral("cannot open the unpacked folder");
        return false;
    }
    if (!readLevel(m_here.get(), m_stack[0])) {
        return false;
    }
    while (true) {
        Level& level = m_stack.back();
        if (level.next < level.folders.size()) {
            if (!goDown(level.folders[level.next++])) {
                return false;
            }
        } else if (m_stack.size() == 1) {
            return true;
        } else if (!climb()) {
            return false;
        }
    }
}

// Reads the names in the open folder: a folder to go into is kept in level,
// anything else is visited at once.
bool TreeWalk::readLevel(int folder, Level& level)
{
    const FdGuard listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listing.get() < 0) {
        m_why = QStringLiteral("cannot list an unpacked folder: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    while (true) {
        const ssize_t got = getdents64(listing.get(), m_buffer.data(), m_buffer.size());
        if (got < 0) {
            m_why = QStringLiteral("cannot list an unpacked folder: ") + QString::fromLocal8Bit(strerror(errno));
            return false;
        }
        if (got == 0) {
            return true;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(m_buffer.data() + at);
            at += entry->d_reclen;
            if (!takeEntry(folder, entry->d_name, level)) {
                return false;
            }
        }
    }
}

bool TreeWalk::takeEntry(int folder, const std::string& name, Level& level)
{
    if (name == "." || name == "..") {
        return true;
    }
    struct stat st { };
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return true;
        }
        m_why = QStringLiteral("cannot examine an unpacked entry: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    if (S_ISDIR(st.st_mode) && (!m_enter || m_enter(st))) {
        level.folders.push_back(name);
        return true;
    }
    return m_visit(folder, name, st);
}

// Into the folder name of the current level, read whole; one that vanished
// meanwhile is passed over.
bool TreeWalk::goDown(std::string name)
{
    FdGuard child(OpenFolderNoFollow(m_here.get(), name.c_str()));
    if (child.get() < 0) {
        if (errno == ENOENT) {
            return true;
        }
        m_why = QStringLiteral("cannot open an unpacked folder: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    Level level;
    level.name = std::move(name);
    if (fstat(child.get(), &level.st) != 0) {
        m_why = QStringLiteral("cannot examine an unpacked folder");
        return false;
    }
    m_here.reset(::fcntl(child.get(), F_DUPFD_CLOEXEC, 0));
    if (m_here.get() < 0) {
        m_why = QStringLiteral("out of descriptors in an unpacked folder");
        return false;
    }
    m_stack.push_back(std::move(level));
    return readLevel(m_here.get(), m_stack.back());
}

// Back up through "..", which must be the folder the walk came down from,
// and the folder left is visited.
bool TreeWalk::climb()
{
    const Level done = std::move(m_stack.back());
    m_stack.pop_back();
    FdGuard parent(::openat(m_here.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st { };
    if (parent.get() < 0 || fstat(parent.get(), &st) != 0 || !SameFile(st, m_stack.back().st)) {
        m_why = QStringLiteral("an unpacked folder was moved while it was looked at");
        return false;
    }
    m_here.reset(::fcntl(parent.get(), F_DUPFD_CLOEXEC, 0));
    if (m_here.get() < 0 || !m_visit(m_here.get(), done.name, done.st)) {
        m_why = QStringLiteral("cannot go on in an unpacked folder");
        return false;
    }
    return true;
}

} // namespace

bool WalkTree(int root, const TreeVisit& visit, QString& why, const TreeEnter& enter)
{
    return TreeWalk(visit, enter, why).run(root);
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
