/*
 * Opens a user's private log folders and files and removes old or surplus files from them. Callers
 * get a descriptor from OpenFolder or OpenSubfolder, pass it to the other functions and close it
 * themselves; file names are then resolved against that descriptor, not a path. Failed opens
 * return -1 with errno, which is saved across calls that may change it. The trim and the age
 * clean-up share one listing that takes in only the user's plain files.
 */
#include "LogFolder.h"

#include "UserDirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kglogfolder {

namespace {

// Looks for a plainer cause than the errno text. lstat reports a link itself, not its target;
// error is used only when lstat fails or none of the three cases fits.
std::string reasonFor(int error, const std::string& path)
{
    struct stat st { };
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            return "it is a link";
        }
        if (!S_ISDIR(st.st_mode)) {
            return "it is not a folder";
        }
        if (st.st_uid != geteuid()) {
            return "it belongs to another user (uid " + std::to_string(st.st_uid) + ")";
        }
    }
    return std::strerror(error);
}

// A second descriptor of the held folder with its own read position: listing
// through a dup would leave the held one at the end for the next listing.
DIR* listing(int dirFd)
{
    const int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // On success the stream owns fd and closedir closes it; only a failed fdopendir leaves it to
    // be closed here.
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (dir == nullptr && fd >= 0) {
        close(fd);
    }
    return dir;
}

bool isDots(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

struct Entry {
    int dirFd;
    std::string name;
    int64_t size;
    int64_t modifiedNs;
};

// The plain files of this user directly in dirFd; with subfolders, the
// user's folders there too (opened, never through a link).
bool listOwnFiles(int dirFd, std::vector<Entry>& files, std::vector<int>* subfolders)
{
    DIR* dir = listing(dirFd);
    if (dir == nullptr) {
        return false;
    }
    while (const dirent* entry = readdir(dir)) {
        if (isDots(entry->d_name)) {
            continue;
        }
        struct stat st { };
        // Links are looked at as links, not by their target, so they match neither branch below.
        if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != geteuid()) {
            continue;
        }
        if (S_ISREG(st.st_mode)) {
            files.push_back({ dirFd, entry->d_name, static_cast<int64_t>(st.st_size),
                static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec });
        } else if (S_ISDIR(st.st_mode) && subfolders != nullptr) {
            // The name may have changed since fstatat, so a link is refused at the open and the
            // owner is checked again on the descriptor. Pushed descriptors are the caller's to
            // close.
            const int sub = openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat subSt { };
            if (sub >= 0 && fstat(sub, &subSt) == 0 && subSt.st_uid == geteuid()) {
                subfolders->push_back(sub);
            } else if (sub >= 0) {
                close(sub);
            }
        }
    }
    closedir(dir);
    return true;
}

} // namespace

int OpenFolder(const std::string& path, std::string* why)
{
    if (path.empty()) {
        errno = ENOENT;
        if (why != nullptr) {
            *why = "(no folder): no home folder known";
        }
        return -1;
    }
    int fd = -1;
    // An existing name is no error yet: OpenPrivateFolder decides whether it will do. Only the
    // last level is made, so the parent must exist.
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
        fd = kguserdirs::OpenPrivateFolder(path);
    }
    if (fd < 0 && why != nullptr) {
        // reasonFor makes calls that can overwrite errno, which the caller still needs.
        const int saved = errno;
        *why = path + ": " + reasonFor(saved, path);
        errno = saved;
    }
    return fd;
}

int OpenSubfolder(int dirFd, const std::string& name)
{
    if (mkdirat(dirFd, name.c_str(), 0700) != 0 && errno != EEXIST) {
        return -1;
    }
    return kguserdirs::OpenPrivateFolderAt(dirFd, name);
}

int OpenLogFile(int dirFd, const std::string& name, bool exclusive)
{
    // O_NONBLOCK: a pipe planted under the name never holds the open.
    const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const int fd = openat(dirFd, name.c_str(), flags | O_CREAT | (exclusive ? O_EXCL : 0), 0600);
    if (fd < 0) {
        return -1;
    }
    // The checks run on the open descriptor, so they concern the very file that will be written.
    struct stat st { };
    int error = 0;
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        error = ENXIO;
    } else if ((st.st_mode & 07777) != 0600 && fchmod(fd, 0600) != 0) {
        error = errno;
    }
    if (error != 0) {
        close(fd);
        // close may change errno, so the first cause is put back after it.
        errno = error;
        return -1;
    }
    return fd;
}

int64_t TrimFolderAt(int dirFd, int64_t capBytes)
{
    if (dirFd < 0) {
        return -1;
    }
    std::vector<Entry> files;
    std::vector<int> subfolders;
    listOwnFiles(dirFd, files, &subfolders);
    for (int sub : subfolders) {
        listOwnFiles(sub, files, nullptr);
    }
    int64_t total = 0;
    for (const Entry& f : files) {
        total += f.size;
    }
    int64_t removed = 0;
    if (total > capBytes) {
        std::sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) {
            return a.modifiedNs != b.modifiedNs ? a.modifiedNs < b.modifiedNs : a.name < b.name;
        });
        // Stops as soon as the rest fits: with sizes 50, 30 and 40 from the oldest and a cap of
        // 80, the total of 120 drops to 70 after the first, and 50 is returned.
        for (const Entry& f : files) {
            if (total <= capBytes) {
                break;
            }
            // A file that has vanished meanwhile is counted off too; one that cannot be removed
            // stays in the total and the next oldest is tried.
            if (unlinkat(f.dirFd, f.name.c_str(), 0) == 0 || errno == ENOENT) {
                total -= f.size;
                removed += f.size;
            }
        }
    }
    // Closed only now, since the entries unlink through these descriptors.
    for (int sub : subfolders) {
        close(sub);
    }
    return removed;
}

int DeleteOlderAt(int dirFd, int64_t beforeMs, std::vector<std::string>& failed, const std::string& suffix)
{
    std::vector<Entry> files;
    if (dirFd < 0) {
        errno = EBADF;
        return -1;
    }
    if (!listOwnFiles(dirFd, files, nullptr)) {
        return -1;
    }
    int deleted = 0;
    for (const Entry& f : files) {
        // The size test comes first so that the subtraction cannot wrap: for "trace.log" and
        // ".log" the comparison starts at 9 - 4 = 5.
        const bool named = f.name.size() >= suffix.size()
            && f.name.compare(f.name.size() - suffix.size(), suffix.size(), suffix) == 0;
        // Whole milliseconds are compared and an equal one is kept: 1999999 ns counts as 1 ms, so
        // the file goes for beforeMs 2 but stays for 1.
        if (!named || f.modifiedNs / 1000000 >= beforeMs) {
            continue;
        }
        if (unlinkat(dirFd, f.name.c_str(), 0) == 0) {
            ++deleted;
        } else if (errno != ENOENT) {
            failed.push_back(f.name);
        }
    }
    return deleted;
}

std::string TraceLogFolderProblem()
{
    const std::string state = kguserdirs::UserStateFolder();
    if (state.empty()) {
        const std::string why = kguserdirs::DefaultFolderProblem("XDG_STATE_HOME");
        return why.empty() ? std::string("(no state folder of the user's own)") : why;
    }
    // Empty for "/" so that the joined path does not begin with two slashes.
    const std::string base = state == "/" ? std::string() : state; // resolved by its walk
    std::string why;
    // One level at a time, because OpenFolder makes only the last one; the check thus creates
    // missing folders as it goes.
    const int product = OpenFolder(base + "/KestrovaneGearhold", &why);
    if (product < 0) {
        return why;
    }
    close(product);
    const int logs = OpenFolder(base + "/KestrovaneGearhold/Logs", &why);
    if (logs < 0) {
        return why;
    }
    close(logs);
    return std::string();
}

} // namespace kglogfolder
