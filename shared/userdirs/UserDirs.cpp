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

// The name of user uid for messages, else its number.
std::string userName(uid_t uid)
{
    char buf[16384];
    struct passwd pw { };
    struct passwd* found = nullptr;
    if (getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found != nullptr && found->pw_name != nullptr) {
        return found->pw_name;
    }
    return std::to_string(uid);
}

// The name of group gid for messages, else its number.
std::string groupName(gid_t gid)
{
    char buf[65536];
    struct group gr { };
    struct group* found = nullptr;
    if (getgrgid_r(gid, &gr, buf, sizeof buf, &found) == 0 && found != nullptr && found->gr_name != nullptr) {
        return found->gr_name;
    }
    return std::to_string(gid);
}

// What the accounts database says of the user's primary group.
GroupFacts primaryGroupFacts()
{
    GroupFacts facts;
    char buf[16384];
    struct passwd pw { };
    struct passwd* me = nullptr;
    const uid_t uid = geteuid();
    if (getpwuid_r(uid, &pw, buf, sizeof buf, &me) != 0 || me == nullptr) {
        return facts;
    }
    facts.userName = me->pw_name;
    facts.primary = true;
    const gid_t primary = me->pw_gid;
    char gbuf[65536];
    struct group gr { };
    struct group* group = nullptr;
    if (getgrgid_r(primary, &gr, gbuf, sizeof gbuf, &group) != 0 || group == nullptr) {
        return GroupFacts();
    }
    facts.groupName = group->gr_name;
    for (char** member = group->gr_mem; member != nullptr && *member != nullptr; ++member) {
        facts.members.push_back(*member);
    }
    // Every other account that has the group as its primary one shares it.
    setpwent();
    struct passwd* other = nullptr;
    while (getpwent_r(&pw, buf, sizeof buf, &other) == 0 && other != nullptr) {
        if (other->pw_gid == primary && other->pw_uid != uid) {
            ++facts.otherPrimaryAccounts;
        }
    }
    endpwent();
    facts.gid = primary;
    return facts;
}

// True when gid is the user's own private group (GroupIsPrivate()).
bool isPrivateGroup(gid_t gid)
{
    static std::once_flag once;
    static bool known = false;
    static gid_t privateGid = 0;
    std::call_once(once, [] {
        const GroupFacts facts = primaryGroupFacts();
        known = GroupIsPrivate(facts);
        privateGid = facts.gid;
    });
    return known && gid == privateGid;
}

// True when someone besides the user may write in the folder st: others, or
// a group that is not the user's private one.
bool othersMayWrite(const struct stat& st)
{
    return (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && !isPrivateGroup(st.st_gid));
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
        return fail(EPERM, "belongs to user " + userName(st.st_uid));
    }
    const bool sticky = !last && (st.st_mode & S_ISVTX) != 0;
    if ((st.st_mode & S_IWOTH) != 0 && !sticky) {
        return fail(EPERM, "is writable by others");
    }
    if ((st.st_mode & S_IWGRP) != 0 && !sticky && !isPrivateGroup(st.st_gid)) {
        return fail(EPERM, "is writable by its group " + groupName(st.st_gid));
    }
    return 0;
}

// The levels of an absolute path, with "." and ".." taken as they read.
std::vector<std::string> pathLevels(const std::string& path)
{
    std::vector<std::string> parts;
    for (size_t pos = 0; pos < path.size();) {
        const size_t next = std::min(path.find('/', pos), path.size());
        const std::string part = path.substr(pos, next - pos);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = next + 1;
    }
    return parts;
}

// Opens the folder name in the folder at, never through a link; with create,
// makes it first when missing, owner-only whatever the umask or a setgid
// folder above would give it. -1 with errno set otherwise.
int openLevel(int at, const std::string& name, bool create)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(at, name.c_str(), flags);
    if (fd >= 0 || errno != ENOENT || !create) {
        return fd;
    }
    const bool made = mkdirat(at, name.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) {
        return -1;
    }
    fd = openat(at, name.c_str(), flags);
    struct stat st { };
    if (made && fd >= 0 && fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 07777) != 0700) {
        fchmod(fd, 0700);
    }
    return fd;
}

// What the link name in the folder at (st, shown as folder) points to, read
// from the link that was looked at, never looked up again. A link in a
// folder that others may write is followed only when it is the user's,
// root's or that folder's owner's, as the kernel's own rule for sticky
// folders has it whatever fs.protected_symlinks says. 0, or an errno with why
// filled: ENOTDIR when name is no link at all.
int linkTarget(int at, const struct stat& st, const std::string& folder, const std::string& name, std::string& target,
    std::string* why)
{
    const std::string shown = (folder == "/" ? std::string() : folder) + "/" + name;
    Fd link(openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat ls { };
    if (link.fd < 0 || fstat(link.fd, &ls) != 0 || !S_ISLNK(ls.st_mode)) {
        if (why != nullptr) {
            *why = shown + " is not a folder";
        }
        return ENOTDIR;
    }
    if (othersMayWrite(st) && ls.st_uid != geteuid() && ls.st_uid != 0 && ls.st_uid != st.st_uid) {
        if (why != nullptr) {
            *why = shown + " is a link of user " + userName(ls.st_uid) + " in " + folder + ", which others can write";
        }
        return EPERM;
    }
    char text[PATH_MAX];
    const ssize_t n = readlinkat(link.fd, "", text, sizeof text - 1);
    if (n <= 0) {
        if (why != nullptr) {
            *why = shown + " is a link that cannot be read";
        }
        return EINVAL;
    }
    target.assign(text, static_cast<size_t>(n));
    return 0;
}

// One walk of path from "/": each level checked before the next is opened
// below it. Returns the last level's descriptor with resolved set; or -1 with
// errno set and why filled; or -1 with errno 0 and next set to what the walk
// must start over on, a link having been met.
int walkOnce(const std::string& path, bool create, std::string* resolved, std::string* why, std::string& next)
{
    const auto fail = [why](int code, const std::string& reason) {
        if (why != nullptr && !reason.empty()) {
            *why = reason;
        }
        errno = code;
        return -1;
    };
    const std::vector<std::string> parts = pathLevels(path);
    Fd at(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string walked;
    for (size_t i = 0;; ++i) {
        const std::string shown = walked.empty() ? "/" : walked;
        struct stat st { };
        if (at.fd < 0 || fstat(at.fd, &st) != 0) {
            return fail(errno, shown + " cannot be opened: " + strerror(errno));
        }
        if (const int code = levelError(st, shown, i == parts.size(), why); code != 0) {
            errno = code;
            return -1;
        }
        if (i == parts.size()) {
            if (resolved != nullptr) {
                *resolved = shown;
            }
            const int fd = at.fd;
            at.fd = -1;
            return fd;
        }
        const std::string name = walked + "/" + parts[i];
        const int level = openLevel(at.fd, parts[i], create);
        if (level < 0 && (errno == ELOOP || errno == ENOTDIR)) {
            std::string target;
            if (const int code = linkTarget(at.fd, st, shown, parts[i], target, why); code != 0) {
                errno = code;
                return -1;
            }
            next = target[0] == '/' ? target : walked + "/" + target;
            for (size_t j = i + 1; j < parts.size(); ++j) {
                next += "/" + parts[j];
            }
            errno = 0;
            return -1;
        }
        if (level < 0) {
            return fail(errno,
                name + (create && errno != ENOENT ? " cannot be made: " : " cannot be opened: ") + strerror(errno));
        }
        at.reset(level);
        walked = name;
    }
}

// Walks path from "/" through descriptors (walkOnce()); a link is resolved
// only where the folder it sits in passed and the link's owner may be
// trusted, and the walk starts over on what it names. With create, missing
// levels are made 0700. Returns the descriptor of the last level (close it)
// with resolved set, or -1 with errno set and why filled.
int walkOwnFolder(const std::string& path, bool create, std::string* resolved, std::string* why)
{
    if (path.empty() || path[0] != '/') {
        if (why != nullptr) {
            *why = "\"" + path + "\" is not an absolute path";
        }
        errno = EINVAL;
        return -1;
    }
    std::string todo = path;
    for (int links = 0; links < 40; ++links) {
        std::string next;
        const int fd = walkOnce(todo, create, resolved, why, next);
        if (fd >= 0 || errno != 0) {
            return fd;
        }
        todo = next;
    }
    if (why != nullptr) {
        *why = path + " goes through too many links";
    }
    errno = ELOOP;
    return -1;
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

// A base folder: its variable, its default below $HOME and what is off
// without it.
struct Purpose {
    const char* variable;
    const char* below;
    const char* off;
};

constexpr Purpose kConfig { "XDG_CONFIG_HOME", "/.config", "settings are not kept" };
constexpr Purpose kData { "XDG_DATA_HOME", "/.local/share", "macros and cooler scenes are not kept" };
constexpr Purpose kState { "XDG_STATE_HOME", "/.local/state", "nothing is logged and no crash report is kept" };
constexpr Purpose kCache { "XDG_CACHE_HOME", "/.cache", "downloads are not cached" };

std::mutex g_notesMutex;
std::vector<std::string> g_notes;
std::vector<std::string> g_notedVariables;
// While SettleEnvironment() chooses every base folder, a default that fails
// is kept here, to be told in one line with the others that fail alike.
bool g_settling = false;
std::vector<std::pair<const Purpose*, std::string>> g_unusableDefaults;
std::vector<std::pair<std::string, std::string>> g_toldDefaults; // variable, why
// This module settled its process's environment: it tells what the folders
// lack. Another module of the same process (a library the program loaded)
// leaves the telling to it.
bool g_settledHere = false;
constexpr const char* kSettledVariable = "KG_FOLDERS_SETTLED_BY";

bool anotherModuleTells()
{
    if (g_settledHere) {
        return false;
    }
    const char* by = std::getenv(kSettledVariable);
    return by != nullptr && std::to_string(getpid()) == by;
}

// Under g_notesMutex: keeps line and says it on standard error.
void tellLocked(const std::string& line)
{
    g_notes.push_back(line);
    if (!anotherModuleTells()) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
    }
}

// Tells once, on standard error and in FolderNotes(), that variable is not
// used and why.
void notePassedOver(const char* variable, const char* value, const std::string& why, const std::string& instead)
{
    std::lock_guard<std::mutex> lock(g_notesMutex);
    if (std::find(g_notedVariables.begin(), g_notedVariables.end(), variable) != g_notedVariables.end()) {
        return;
    }
    g_notedVariables.push_back(variable);
    tellLocked(std::string(variable) + "=" + value + " is not used: " + why + "; "
        + (instead.empty() ? std::string("no folder of the user's own takes its place")
                           : "the program uses " + instead + " instead"));
}

// Tells a line once, on standard error and in FolderNotes().
void note(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_notesMutex);
    if (std::find(g_notes.begin(), g_notes.end(), line) == g_notes.end()) {
        tellLocked(line);
    }
}

// The default of purpose cannot be had, for why: told once with what is off
// (gathered with the others while the environment is settled).
void noteUnusableDefault(const Purpose& purpose, const std::string& why)
{
    std::lock_guard<std::mutex> lock(g_notesMutex);
    for (auto& [variable, told] : g_toldDefaults) {
        if (variable == purpose.variable) {
            told = why; // the reason now, though told already
            return;
        }
    }
    g_toldDefaults.emplace_back(purpose.variable, why);
    if (g_settling) {
        g_unusableDefaults.emplace_back(&purpose, why);
    } else {
        tellLocked(why + ": " + purpose.off);
    }
}

// One line for each reason the settled defaults failed, with all that is off
// for it; dataElsewhere: the data folder's default is not needed.
void tellUnusableDefaults(bool dataElsewhere)
{
    std::lock_guard<std::mutex> lock(g_notesMutex);
    std::vector<std::pair<std::string, std::string>> lines; // reason, what is off
    for (const auto& [purpose, why] : g_unusableDefaults) {
        if (purpose == &kData && dataElsewhere) {
            continue;
        }
        auto same = std::find_if(lines.begin(), lines.end(), [&why = why](const auto& l) { return l.first == why; });
        if (same == lines.end()) {
            lines.emplace_back(why, purpose->off);
        } else {
            same->second += std::string(", ") + purpose->off;
        }
    }
    g_unusableDefaults.clear();
    for (const auto& [why, off] : lines) {
        tellLocked(why + ": " + off);
    }
}

// The folder the variable names when it is one of the user's own, else the
// default below $HOME when that is; missing levels made 0700. variableUsed
// (when given) tells whether the variable's folder was taken.
std::string ownBaseFolder(const Purpose& purpose, bool* variableUsed = nullptr)
{
    const char* set = std::getenv(purpose.variable);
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
    std::string fallbackWhy = std::getenv("HOME") == nullptr
        ? "there is no home folder: HOME is not set"
        : "there is no home folder: HOME=" + std::string(std::getenv("HOME")) + " is not an absolute path";
    if (home.empty()) {
        errno = ENOENT;
    } else {
        fd = walkOwnFolder(home + purpose.below, true, &resolved, &fallbackWhy);
    }
    const int error = errno;
    if (named) {
        notePassedOver(purpose.variable, set, why, fd >= 0 ? resolved : std::string());
    }
    if (fd < 0) {
        noteUnusableDefault(purpose, fallbackWhy);
        errno = error;
        return std::string();
    }
    close(fd);
    return resolved;
}

} // namespace

int OpenOwnFolder(const std::string& path, bool create, std::string* resolved, std::string* why)
{
    return walkOwnFolder(path, create, resolved, why);
}

bool GroupIsPrivate(const GroupFacts& facts)
{
    if (!facts.primary || facts.userName.empty() || facts.groupName != facts.userName
        || facts.otherPrimaryAccounts != 0) {
        return false;
    }
    return std::all_of(facts.members.begin(), facts.members.end(),
        [&facts](const std::string& member) { return member == facts.userName; });
}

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

std::string DefaultFolderProblem(const char* variable)
{
    std::lock_guard<std::mutex> lock(g_notesMutex);
    for (const auto& [named, why] : g_toldDefaults) {
        if (named == variable) {
            return why;
        }
    }
    return std::string();
}

bool FolderProblemsToldByHost()
{
    return anotherModuleTells();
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
    return ownBaseFolder(kState);
}

std::string CacheFolderUnder(const std::string& home)
{
    return xdgFolderUnder("XDG_CACHE_HOME", home, "/.cache");
}

std::string UserCacheFolder()
{
    return ownBaseFolder(kCache);
}

std::string ConfigFolderUnder(const std::string& home)
{
    return xdgFolderUnder("XDG_CONFIG_HOME", home, "/.config");
}

std::string UserConfigFolder()
{
    return ownBaseFolder(kConfig);
}

std::string UserDataFolder()
{
    return ownBaseFolder(kData);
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

namespace {

// $PROGRAMDATA when it names a folder of the user's own (never made here);
// empty otherwise, told once when it was set.
std::string programDataVariableFolder()
{
    const char* set = std::getenv("PROGRAMDATA");
    if (set == nullptr || *set == '\0') {
        return std::string();
    }
    std::string resolved;
    std::string why;
    const int fd = walkOwnFolder(set, false, &resolved, &why);
    if (fd >= 0) {
        close(fd);
        return resolved;
    }
    const std::string data = UserDataFolder();
    notePassedOver("PROGRAMDATA", set, why, data);
    return std::string();
}

} // namespace

std::string ProgramDataFolder()
{
    const std::string named = programDataVariableFolder();
    return named.empty() ? UserDataFolder() : named;
}

void SettleEnvironment(bool privateRuntime)
{
    // Libraries of this process that keep their own copy of these folders
    // leave the telling to this one.
    g_settledHere = true;
    setenv(kSettledVariable, std::to_string(getpid()).c_str(), 1);
    {
        std::lock_guard<std::mutex> lock(g_notesMutex);
        g_settling = true;
    }
    // Each variable names the folder its walk resolved from here on, so
    // whoever reads it later opens what was checked, not the name as written.
    for (const Purpose* purpose : { &kConfig, &kData, &kState, &kCache }) {
        bool used = false;
        const std::string folder = ownBaseFolder(*purpose, &used);
        if (used) {
            setenv(purpose->variable, folder.c_str(), 1);
        } else {
            unsetenv(purpose->variable);
        }
    }
    const std::string programData = programDataVariableFolder();
    if (programData.empty()) {
        unsetenv("PROGRAMDATA");
    } else {
        setenv("PROGRAMDATA", programData.c_str(), 1);
    }
    {
        std::lock_guard<std::mutex> lock(g_notesMutex);
        g_settling = false;
    }
    tellUnusableDefaults(!programData.empty());
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') {
        const std::string own = UserRuntimeFolder();
        if (own.empty()) {
            unsetenv("XDG_RUNTIME_DIR");
        } else {
            setenv("XDG_RUNTIME_DIR", own.c_str(), 1);
        }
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
            if (mkdir(part.c_str(), 0700) == 0) {
                // Made now: owner-only whatever the umask or a setgid folder above says.
                Fd made(open(part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                struct stat st { };
                if (made.fd >= 0 && fstat(made.fd, &st) == 0 && st.st_uid == geteuid()
                    && (st.st_mode & 07777) != 0700) {
                    fchmod(made.fd, 0700);
                }
            } else if (errno != EEXIST) {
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

int MakePrivateFolderAt(int at, const std::string& name)
{
    const bool made = mkdirat(at, name.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) {
        return -1;
    }
    const int fd = OpenPrivateFolderAt(at, name);
    // Made now: owner-only whatever the umask or a setgid folder above says.
    if (made && fd >= 0) {
        fchmod(fd, 0700);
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

// Why the folder path could not be had as a private one (errno code).
std::string privateFolderWhy(const std::string& path, int code)
{
    struct stat st { };
    switch (code) {
    case ELOOP:
    case ENOTDIR:
        return path + (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? " is a link" : " is not a folder");
    case EPERM:
        return path + " is not a folder of the user's own";
    default:
        return path + " cannot be made or opened: " + strerror(code);
    }
}

// The program's level named path below a checked base folder; off (told once
// with why) when it cannot be had.
std::string productLevel(const std::string& path, const char* off)
{
    const int fd = MakePrivateFolderAt(AT_FDCWD, path);
    if (fd >= 0) {
        close(fd);
        return path;
    }
    const int code = errno;
    note(privateFolderWhy(path, code) + ": " + off);
    errno = code;
    return std::string();
}

} // namespace

bool MakePrivateFolder(const std::string& path)
{
    const int fd = MakePrivateFolderAt(AT_FDCWD, withoutTrailingSlashes(path));
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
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
    return productLevel((state == "/" ? std::string() : state) + "/KestrovaneGearhold", kState.off);
}

std::string TraceLogFolder()
{
    const std::string state = StateFolder();
    return state.empty() ? std::string() : productLevel(state + "/Logs", "nothing is logged");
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
