#include "UserDirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kguserdirs {

namespace {

// "dir/" names what a link "dir" points to; "dir" names the link itself.
std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    return home != nullptr && *home == '/' ? std::string(home) : std::string();
}

std::string xdgFolderUnder(const char* variable, const std::string& home, const char* below)
{
    if (const char* set = std::getenv(variable); set != nullptr && *set == '/') {
        return set;
    }
    return home.empty() ? std::string() : home + below;
}

} // namespace

std::string StateFolderUnder(const std::string& home)
{
    return xdgFolderUnder("XDG_STATE_HOME", home, "/.local/state");
}

std::string UserStateFolder()
{
    return StateFolderUnder(homeFolder());
}

std::string CacheFolderUnder(const std::string& home)
{
    return xdgFolderUnder("XDG_CACHE_HOME", home, "/.cache");
}

std::string UserCacheFolder()
{
    return CacheFolderUnder(homeFolder());
}

std::string ConfigFolderUnder(const std::string& home)
{
    return xdgFolderUnder("XDG_CONFIG_HOME", home, "/.config");
}

std::string UserConfigFolder()
{
    return ConfigFolderUnder(homeFolder());
}

std::string ConfigFolder()
{
    const std::string config = UserConfigFolder();
    return config.empty() ? std::string() : withoutTrailingSlashes(config) + "/KestrovaneGearhold";
}

bool MakeFolderLevels(const std::string& path)
{
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            const std::string part = path.substr(0, pos);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    return true;
}

bool IsOwnFolder(const std::string& path)
{
    struct stat st { };
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

int OpenPrivateFolder(const std::string& path)
{
    // A trailing "/" would make the open follow a link in the last place.
    const std::string name = withoutTrailingSlashes(path);
    const int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat st { };
    if (fstat(fd, &st) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    if ((st.st_mode & 07077) != 0 && fchmod(fd, st.st_mode & 0700) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

namespace {

bool checkPrivate(const std::string& path)
{
    const int fd = OpenPrivateFolder(path);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

} // namespace

bool MakePrivateFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return checkPrivate(path);
}

bool MakePrivateFolders(const std::string& path)
{
    return MakeFolderLevels(path) && checkPrivate(path);
}

std::string StateFolder()
{
    const std::string state = withoutTrailingSlashes(UserStateFolder());
    if (state.empty()) {
        errno = ENOENT;
        return std::string();
    }
    char resolved[PATH_MAX];
    if (!MakeFolderLevels(state) || realpath(state.c_str(), resolved) == nullptr) {
        return std::string();
    }
    const std::string base = resolved;
    const std::string folder = (base == "/" ? std::string() : base) + "/KestrovaneGearhold";
    return MakePrivateFolder(folder) ? folder : std::string();
}

std::string TraceLogFolder()
{
    const std::string state = StateFolder();
    if (state.empty()) {
        return std::string();
    }
    const std::string logs = state + "/Logs";
    return MakePrivateFolder(logs) ? logs : std::string();
}

namespace {

struct CappedFile {
    int dirFd;
    std::string name;
    int64_t size;
    int64_t modifiedNs;
};

// The plain files of this user directly in the folder dirFd.
void listOwnFiles(int dirFd, std::vector<CappedFile>& files, std::vector<int>& subfolders, bool withSubfolders)
{
    const int listFd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (dir == nullptr) {
        if (listFd >= 0) {
            close(listFd);
        }
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        struct stat st { };
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != geteuid()) {
            continue;
        }
        if (S_ISREG(st.st_mode)) {
            files.push_back({ dirFd, name, static_cast<int64_t>(st.st_size),
                static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec });
        } else if (S_ISDIR(st.st_mode) && withSubfolders) {
            const int sub = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat subSt { };
            if (sub >= 0 && fstat(sub, &subSt) == 0 && S_ISDIR(subSt.st_mode) && subSt.st_uid == geteuid()) {
                subfolders.push_back(sub);
            } else if (sub >= 0) {
                close(sub);
            }
        }
    }
    closedir(dir);
}

} // namespace

int64_t TrimFolderToCap(const std::string& path, int64_t capBytes)
{
    const int dirFd = OpenPrivateFolder(path);
    if (dirFd < 0) {
        return -1;
    }
    std::vector<CappedFile> files;
    std::vector<int> subfolders;
    listOwnFiles(dirFd, files, subfolders, true);
    for (size_t i = 0, n = subfolders.size(); i < n; ++i) {
        listOwnFiles(subfolders[i], files, subfolders, false);
    }
    int64_t total = 0;
    for (const CappedFile& f : files) {
        total += f.size;
    }
    int64_t removed = 0;
    if (total > capBytes) {
        std::sort(files.begin(), files.end(), [](const CappedFile& a, const CappedFile& b) {
            return a.modifiedNs != b.modifiedNs ? a.modifiedNs < b.modifiedNs : a.name < b.name;
        });
        for (const CappedFile& f : files) {
            if (total <= capBytes) {
                break;
            }
            if (unlinkat(f.dirFd, f.name.c_str(), 0) == 0 || errno == ENOENT) {
                total -= f.size;
                removed += f.size;
            }
        }
    }
    for (int sub : subfolders) {
        close(sub);
    }
    close(dirFd);
    return removed;
}

namespace {

// 0 when path itself (not followed if a link) is a folder of this user that
// grants group and others nothing; else the errno that says why not.
int instanceFolderError(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    struct stat st { };
    int error = 0;
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        error = EPERM;
    }
    close(fd);
    return error;
}

constexpr int kInstanceFolderPlaces = 8;

} // namespace

std::string InstanceLockFolder()
{
    const std::string cache = UserCacheFolder();
    if (cache.empty()) {
        errno = ENOENT;
        return std::string();
    }
    const std::string folder = withoutTrailingSlashes(cache) + "/KestrovaneGearhold";
    return MakePrivateFolders(folder) ? folder : std::string();
}

std::string InstanceFolder(std::vector<PassedOverFolder>* passedOver)
{
    const auto passOver = [passedOver](const std::string& path, int error) {
        if (passedOver != nullptr) {
            passedOver->push_back({ path, error });
        }
    };
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        const std::string path = withoutTrailingSlashes(runtime);
        const int error = instanceFolderError(path);
        if (error == 0) {
            return path;
        }
        passOver(path, error);
    }
    const std::string cache = UserCacheFolder();
    if (cache.empty()) {
        errno = ENOENT;
        return std::string();
    }
    const std::string parent = withoutTrailingSlashes(cache) + "/KestrovaneGearhold";
    if (!MakePrivateFolders(parent)) {
        const int error = errno;
        passOver(parent, error);
        errno = error;
        return std::string();
    }
    int error = 0;
    for (int place = 1; place <= kInstanceFolderPlaces; ++place) {
        const std::string path = parent + (place == 1 ? "/run" : "/run-" + std::to_string(place));
        error = mkdir(path.c_str(), 0700) != 0 && errno != EEXIST ? errno : instanceFolderError(path);
        if (error == 0) {
            return path;
        }
        passOver(path, error);
    }
    errno = error;
    return std::string();
}

int OpenPlainFile(const std::string& path, bool followLinks, struct stat* info)
{
    struct stat before { };
    if ((followLinks ? stat(path.c_str(), &before) : lstat(path.c_str(), &before)) != 0) {
        return -1;
    }
    const auto refuse = [](const struct stat& st) {
        errno = S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        return -1;
    };
    if (!S_ISREG(before.st_mode)) {
        return refuse(before);
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        return -1;
    }
    struct stat st { };
    if (fstat(fd, &st) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return refuse(st);
    }
    if (st.st_dev != before.st_dev || st.st_ino != before.st_ino) {
        // Replaced between the look and the open: another try may do.
        close(fd);
        errno = EAGAIN;
        return -1;
    }
    if (info != nullptr) {
        *info = st;
    }
    return fd;
}

bool ReadPlainFile(const std::string& path, size_t cap, std::string& bytes, bool followLinks)
{
    bytes.clear();
    struct stat st { };
    const int fd = OpenPlainFile(path, followLinks, &st);
    if (fd < 0) {
        return false;
    }
    if (st.st_size > 0 && static_cast<unsigned long long>(st.st_size) > cap) {
        close(fd);
        errno = EFBIG;
        return false;
    }
    // The size may change while it is read: one byte over the cap is damage.
    char chunk[65536];
    while (true) {
        const size_t room = cap + 1 - bytes.size();
        const ssize_t n = read(fd, chunk, room < sizeof chunk ? room : sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int saved = errno;
            close(fd);
            errno = saved;
            return false;
        }
        if (n == 0) {
            break;
        }
        bytes.append(chunk, static_cast<size_t>(n));
        if (bytes.size() > cap) {
            close(fd);
            bytes.clear();
            errno = EFBIG;
            return false;
        }
    }
    close(fd);
    return true;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string LocalHourStamp(std::time_t when)
{
    std::tm local {};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H", &local);
    return stamp;
}

int DeleteFilesOlderThan(const std::string& path, int64_t beforeMs, std::vector<std::string>& failed)
{
    const std::string folder = withoutTrailingSlashes(path); // a trailing "/" would make the open follow a link
    if (folder.empty()) {
        return 0;
    }
    const int dirFd = OpenPrivateFolder(folder);
    if (dirFd < 0) {
        return errno == ENOENT ? 0 : errno;
    }
    const int listFd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (dir == nullptr) {
        const int code = errno;
        if (listFd >= 0) {
            close(listFd);
        }
        close(dirFd);
        return code;
    }
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        struct stat st { };
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        const int64_t modifiedMs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        if (modifiedMs < beforeMs && unlinkat(dirFd, name, 0) != 0 && errno != ENOENT) {
            failed.push_back(name);
        }
    }
    closedir(dir);
    close(dirFd);
    return 0;
}

} // namespace kguserdirs
