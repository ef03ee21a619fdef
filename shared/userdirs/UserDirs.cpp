#include "UserDirs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kguserdirs {

std::string StateFolderUnder(const std::string& home)
{
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
        return state;
    }
    if (home.empty()) {
        return {};
    }
    std::string folder = home;
    folder += "/.local/state";
    return folder;
}

std::string UserStateFolder()
{
    const char* home = std::getenv("HOME");
    return StateFolderUnder(home != nullptr && *home == '/' ? std::string(home) : std::string());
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
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') {
        name.pop_back();
    }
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

std::string LocalHourStamp(std::time_t when)
{
    std::tm local {};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H", &local);
    return stamp;
}

} // namespace kguserdirs
