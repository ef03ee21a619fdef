#include "UserDirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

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

// Closes a descriptor at the end of its scope.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f)
        : fd(f)
    {
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(-1); }
    void reset(int f)
    {
        if (fd >= 0) {
            close(fd);
        }
        fd = f;
    }
};

// True when gid is the user's own private group: the user's primary group,
// of the user's name, with no other member (as Debian makes each user's).
bool isPrivateGroup(gid_t gid)
{
    static std::once_flag once;
    static bool known = false;
    static gid_t privateGid = 0;
    std::call_once(once, [] {
        char buf[16384];
        struct passwd pw { };
        struct passwd* me = nullptr;
        if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &me) != 0 || me == nullptr) {
            return;
        }
        const std::string name = me->pw_name;
        const gid_t primary = me->pw_gid;
        char gbuf[65536];
        struct group gr { };
        struct group* group = nullptr;
        if (getgrgid_r(primary, &gr, gbuf, sizeof gbuf, &group) != 0 || group == nullptr || name != group->gr_name) {
            return;
        }
        for (char** member = group->gr_mem; member != nullptr && *member != nullptr; ++member) {
            if (name != *member) {
                return;
            }
        }
        known = true;
        privateGid = primary;
    });
    return known && gid == privateGid;
}

// 0 when the folder st (named shown) may lie on the way to a folder of the
// user's own; last: it is that folder itself (no sticky exception, and it
// must be the user's).
int levelError(const struct stat& st, const std::string& shown, bool last, std::string* why)
{
    const auto fail = [&](int code, const std::string& reason) {
        if (why != nullptr) {
            *why = shown + " " + reason;
        }
        return code;
    };
    if (!S_ISDIR(st.st_mode)) {
        return fail(ENOTDIR, "is not a folder");
    }
    const uid_t me = geteuid();
    if (st.st_uid != me && (last || st.st_uid != 0)) {
        return fail(EPERM, "belongs to user " + std::to_string(st.st_uid));
    }
    const bool sticky = !last && (st.st_mode & S_ISVTX) != 0;
    if ((st.st_mode & S_IWOTH) != 0 && !sticky) {
        return fail(EPERM, "is writable by others");
    }
    if ((st.st_mode & S_IWGRP) != 0 && !sticky && !isPrivateGroup(st.st_gid)) {
        return fail(EPERM, "is writable by its group " + std::to_string(st.st_gid));
    }
    return 0;
}

// Walks path from "/" through descriptors, each level checked before the
// next is opened below it; a link is resolved only when the folder it sits
// in passed, and the walk starts over on what it names. With create, missing
// levels are made 0700. Returns the descriptor of the last level (close it)
// with resolved set, or -1 with errno set and why filled.
int walkOwnFolder(const std::string& path, bool create, std::string* resolved, std::string* why)
{
    const auto fail = [why](int code, const std::string& reason) {
        if (why != nullptr && !reason.empty()) {
            *why = reason;
        }
        errno = code;
        return -1;
    };
    if (path.empty() || path[0] != '/') {
        return fail(EINVAL, "\"" + path + "\" is not an absolute path");
    }
    std::string todo = path;
    for (int restarts = 0; restarts < 40; ++restarts) {
        std::vector<std::string> parts;
        for (size_t pos = 0; pos < todo.size();) {
            const size_t next = std::min(todo.find('/', pos), todo.size());
            const std::string part = todo.substr(pos, next - pos);
            if (part == "..") {
                if (!parts.empty()) {
                    parts.pop_back();
                }
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            pos = next + 1;
        }
        Fd at(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::string walked;
        bool restarted = false;
        for (size_t i = 0; i <= parts.size() && !restarted; ++i) {
            struct stat st { };
            if (at.fd < 0 || fstat(at.fd, &st) != 0) {
                return fail(errno, (walked.empty() ? "/" : walked) + " cannot be opened: " + strerror(errno));
            }
            const int code = levelError(st, walked.empty() ? "/" : walked, i == parts.size(), why);
            if (code != 0) {
                errno = code;
                return -1;
            }
            if (i == parts.size()) {
                if (resolved != nullptr) {
                    *resolved = walked.empty() ? "/" : walked;
                }
                const int fd = at.fd;
                at.fd = -1;
                return fd;
            }
            const std::string& part = parts[i];
            const std::string name = walked + "/" + part;
            int next = openat(at.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0 && errno == ENOENT && create) {
                if (mkdirat(at.fd, part.c_str(), 0700) != 0 && errno != EEXIST) {
                    return fail(errno, name + " cannot be made: " + strerror(errno));
                }
                next = openat(at.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                struct stat made { };
                // Made by us now: owner-only whatever the umask said.
                if (next >= 0 && fstat(next, &made) == 0 && made.st_uid == geteuid()
                    && (made.st_mode & 07777) != 0700) {
                    fchmod(next, 0700);
                }
            }
            if (next < 0 && (errno == ELOOP || errno == ENOTDIR)) {
                struct stat link { };
                if (fstatat(at.fd, part.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode)) {
                    char target[PATH_MAX];
                    const ssize_t n = readlinkat(at.fd, part.c_str(), target, sizeof target - 1);
                    if (n <= 0) {
                        return fail(EINVAL, name + " is a link that cannot be read");
                    }
                    target[n] = '\0';
                    std::string rest;
                    for (size_t j = i + 1; j < parts.size(); ++j) {
                        rest += "/" + parts[j];
                    }
                    todo = (target[0] == '/' ? std::string(target) : walked + "/" + target) + rest;
                    restarted = true;
                    continue;
                }
                return fail(ENOTDIR, name + " is not a folder");
            }
            if (next < 0) {
                return fail(errno, name + " cannot be opened: " + strerror(errno));
            }
            at.reset(next);
            walked = name;
        }
        if (!restarted) {
            break;
        }
    }
    return fail(ELOOP, path + " goes through too many links");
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

std::mutex g_notesMutex;
std::vector<std::string> g_notes;
std::vector<std::string> g_notedVariables;

// Tells once, on standard error and in FolderNotes(), that variable is not
// used and why.
void notePassedOver(const char* variable, const char* value, const std::string& why, const std::string& instead)
{
    std::lock_guard<std::mutex> lock(g_notesMutex);
    if (std::find(g_notedVariables.begin(), g_notedVariables.end(), variable) != g_notedVariables.end()) {
        return;
    }
    g_notedVariables.push_back(variable);
    const std::string line = std::string(variable) + "=" + value + " is not used: " + why + "; "
        + (instead.empty() ? std::string("no folder of the user's own takes its place")
                           : "the program uses " + instead + " instead");
    g_notes.push_back(line);
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
}

// Tells a line once, on standard error and in FolderNotes().
void note(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_notesMutex);
    if (std::find(g_notes.begin(), g_notes.end(), line) != g_notes.end()) {
        return;
    }
    g_notes.push_back(line);
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
}

// The folder the variable names when it is one of the user's own, else the
// default below $HOME when that is; missing levels made 0700. variableUsed
// (when given) tells whether the variable's folder was taken.
std::string ownBaseFolder(const char* variable, const char* below, bool* variableUsed = nullptr)
{
    const char* set = std::getenv(variable);
    const bool named = set != nullptr && *set != '\0';
    if (variableUsed != nullptr) {
        *variableUsed = false;
    }
    std::string resolved;
    std::string why;
    if (named) {
        const int fd = walkOwnFolder(set, true, &resolved, &why);
        if (fd >= 0) {
            close(fd);
            if (variableUsed != nullptr) {
                *variableUsed = true;
            }
            return resolved;
        }
    }
    const std::string home = homeFolder();
    int fd = -1;
    std::string fallbackWhy;
    if (home.empty()) {
        errno = ENOENT;
    } else {
        fd = walkOwnFolder(home + below, true, &resolved, &fallbackWhy);
    }
    const int error = errno;
    if (named) {
        notePassedOver(variable, set, why, fd >= 0 ? resolved : std::string());
    }
    if (fd < 0) {
        errno = error;
        return std::string();
    }
    close(fd);
    return resolved;
}

} // namespace

int OwnFolderError(const std::string& path, std::string* why)
{
    const int fd = walkOwnFolder(path, false, nullptr, why);
    if (fd < 0) {
        return errno;
    }
    close(fd);
    return 0;
}

std::string MakeOwnFolder(const std::string& path, std::string* why)
{
    std::string resolved;
    const int fd = walkOwnFolder(path, true, &resolved, why);
    if (fd < 0) {
        return std::string();
    }
    close(fd);
    return resolved;
}

std::vector<std::string> FolderNotes()
{
    std::lock_guard<std::mutex> lock(g_notesMutex);
    return g_notes;
}

std::string StateFolderUnder(const std::string& home)
{
    return xdgFolderUnder("XDG_STATE_HOME", home, "/.local/state");
}

std::string UserStateFolder()
{
    return ownBaseFolder("XDG_STATE_HOME", "/.local/state");
}

std::string CacheFolderUnder(const std::string& home)
{
    return xdgFolderUnder("XDG_CACHE_HOME", home, "/.cache");
}

std::string UserCacheFolder()
{
    return ownBaseFolder("XDG_CACHE_HOME", "/.cache");
}

std::string ConfigFolderUnder(const std::string& home)
{
    return xdgFolderUnder("XDG_CONFIG_HOME", home, "/.config");
}

std::string UserConfigFolder()
{
    return ownBaseFolder("XDG_CONFIG_HOME", "/.config");
}

std::string UserDataFolder()
{
    return ownBaseFolder("XDG_DATA_HOME", "/.local/share");
}

std::string UserRuntimeFolder()
{
    const char* set = std::getenv("XDG_RUNTIME_DIR");
    if (set == nullptr || *set == '\0') {
        errno = ENOENT;
        return std::string();
    }
    std::string resolved;
    std::string why;
    const int fd = walkOwnFolder(set, false, &resolved, &why);
    struct stat st { };
    if (fd >= 0 && fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) {
        why = resolved + " is open to its group or others";
        close(fd);
        errno = EPERM;
    } else if (fd >= 0) {
        close(fd);
        return resolved;
    }
    const int code = errno;
    notePassedOver("XDG_RUNTIME_DIR", set, why, "a runtime folder of its own");
    errno = code;
    return std::string();
}

void SettleEnvironment(bool privateRuntime)
{
    struct Base {
        const char* variable;
        const char* below;
    };
    static const Base bases[] = {
        { "XDG_CONFIG_HOME", "/.config" },
        { "XDG_DATA_HOME", "/.local/share" },
        { "XDG_STATE_HOME", "/.local/state" },
        { "XDG_CACHE_HOME", "/.cache" },
    };
    for (const Base& base : bases) {
        bool used = false;
        ownBaseFolder(base.variable, base.below, &used);
        if (!used) {
            unsetenv(base.variable);
        }
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0' && UserRuntimeFolder().empty()) {
        unsetenv("XDG_RUNTIME_DIR");
    }
    if (privateRuntime && std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        std::vector<PassedOverFolder> passedOver;
        const std::string own = InstanceFolder(&passedOver);
        for (const PassedOverFolder& place : passedOver) {
            note("the runtime folder " + place.path + " (" + strerror(place.error)
                + ") is passed over: it must be a folder of this user with mode 0700, not a link");
        }
        if (!own.empty()) {
            setenv("XDG_RUNTIME_DIR", own.c_str(), 1);
        }
    }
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
    return OpenPrivateFolderAt(AT_FDCWD, withoutTrailingSlashes(path));
}

int OpenPrivateFolderAt(int at, const std::string& name)
{
    const int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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
    // Made, checked and with its links resolved already.
    const std::string state = UserStateFolder();
    if (state.empty()) {
        return std::string();
    }
    const std::string folder = (state == "/" ? std::string() : state) + "/KestrovaneGearhold";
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
    const std::string folder = cache.empty() ? std::string() : withoutTrailingSlashes(cache) + "/KestrovaneGearhold";
    if (!folder.empty() && MakePrivateFolders(folder)) {
        return folder;
    }
    // Without a cache folder of the user's own, the runtime folder holds it.
    const int error = cache.empty() ? ENOENT : errno;
    const std::string runtime = UserRuntimeFolder();
    errno = runtime.empty() ? error : 0;
    return runtime;
}

std::string InstanceFolder(std::vector<PassedOverFolder>* passedOver)
{
    const auto passOver = [passedOver](const std::string& path, int error) {
        if (passedOver != nullptr) {
            passedOver->push_back({ path, error });
        }
    };
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') {
        const std::string own = UserRuntimeFolder();
        if (!own.empty()) {
            return own;
        }
        passOver(withoutTrailingSlashes(runtime), errno);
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

} // namespace kguserdirs
