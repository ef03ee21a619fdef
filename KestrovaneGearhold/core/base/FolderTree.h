// Walking and removing what lies below an open folder through descriptors
// only: links are never followed and no path is rebuilt from strings, so a
// folder swapped for a link meanwhile leads nowhere else.
#pragma once

#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>

namespace kgtree {

// Closes the descriptor it holds.
class FdGuard {
public:
    explicit FdGuard(int fd = -1)
        : m_fd(fd)
    {
    }
    ~FdGuard() { reset(); }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1);
    // Gives the descriptor up to the caller, who closes it.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Opens the folder name in the open folder at; -1 (ELOOP or ENOTDIR) for a
// link or anything else that is not a folder.
int OpenFolderNoFollow(int at, const char* name);

bool SameFile(const struct stat& a, const struct stat& b);

// Called for every entry below a folder: the folder holding it (open), its
// name there and its status (links not followed). False stops the walk.
using TreeVisit = std::function<bool(int folder, const std::string& name, const struct stat& st)>;
// Whether the walk goes into a folder (its status given); a folder not
// entered is visited as a whole, like a file.
using TreeEnter = std::function<bool(const struct stat& st)>;

// Walks everything below the open folder root, depth first, holding at most
// three descriptors whatever the depth: a folder's names are read whole before
// the walk goes down, and it climbs back through "..", which must be the
// folder it came from. Entries that are not folders are visited as they are
// read, a folder after everything in it. Links are never followed; an entry
// that vanished meanwhile is passed over. Without enter every folder is entered.
bool WalkTree(int root, const TreeVisit& visit, QString& why, const TreeEnter& enter = TreeEnter());

// Removes the entry name in the open folder parent and, for a folder,
// everything in it, at any depth; a link is removed, never followed.
bool RemoveTree(int parent, const std::string& name, QString& why);

// Removes what belongs to owner below the open folder root, at any depth:
// files, links (never followed) and folders once empty. Folders of anyone
// else are not gone into, and nothing of anyone else is removed; a folder
// of owner's that still holds such an entry stays. Returns how many entries
// were left for that reason or because they could not be removed.
int RemoveOwnedBelow(int root, uid_t owner, QString& why);

} // namespace kgtree
