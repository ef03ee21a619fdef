#include "HostMetricsLog.h"
#include "HostMetricsParse.h"
#include "UserDirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace hostmetrics {

namespace {

std::mutex& DepthMutex()
{
    static auto* m = new std::mutex();
    return *m;
}

std::map<long, int>& DepthTable()
{
    static auto* t = new std::map<long, int>();
    return *t;
}

long ThreadId()
{
    return static_cast<long>(syscall(SYS_gettid));
}

// The home folder of the account, for when $HOME is not usable.
std::string AccountHomeFolder()
{
    passwd pw {};
    passwd* result = nullptr;
    std::vector<char> buf(16384);
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr
        && result->pw_dir != nullptr) {
        return result->pw_dir;
    }
    return {};
}

std::string HostProgramName()
{
    static const std::string name = [] {
        char buf[PATH_MAX] = {};
        const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        std::string path = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("unknown");
        return path.substr(path.rfind('/') + 1);
    }();
    return name;
}

void AdjustDepth(int delta)
{
    std::lock_guard<std::mutex> lock(DepthMutex());
    int& d = DepthTable()[ThreadId()];
    d = d + delta < 0 ? 0 : d + delta;
}

} // namespace

std::string LogFolder()
{
    std::string base = kguserdirs::UserStateFolder();
    if (base.empty()) {
        base = kguserdirs::StateFolderUnder(AccountHomeFolder());
    }
    if (base.empty()) {
        return {};
    }
    return base + "/KestrovaneGearhold/HostMetrics";
}

std::string LogFilePathFor(std::time_t when)
{
    return LogFolder() + "/" + HostProgramName() + "." + kguserdirs::LocalHourStamp(when) + "."
        + std::to_string(getpid()) + "." + std::to_string(ThreadId()) + ".data";
}

int PruneOldLogFiles(const std::string& folder, std::time_t now, int maxAgeSeconds)
{
    // Only a folder of this user that is not a link, and everything in it by
    // its descriptor: a link in place of the folder never leads elsewhere.
    const int dirFd = kguserdirs::OpenPrivateFolder(folder);
    if (dirFd < 0) {
        return 0;
    }
    const int listFd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (dir == nullptr) {
        if (listFd >= 0) {
            close(listFd);
        }
        close(dirFd);
        return 0;
    }
    int deleted = 0;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".data") != 0) {
            continue;
        }
        struct stat st { };
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && st.st_mtime < now - maxAgeSeconds && unlinkat(dirFd, name.c_str(), 0) == 0) {
            ++deleted;
        }
    }
    closedir(dir);
    close(dirFd);
    return deleted;
}

void WriteLogLineA(const std::string& text)
{
    const std::string folder = LogFolder();
    if (folder.empty()) {
        return;
    }
    static std::once_flag prepared;
    std::call_once(prepared, [&folder] {
        if (kguserdirs::MakePrivateFolders(folder)) {
            PruneOldLogFiles(folder, std::time(nullptr), kLogRetentionSeconds);
        }
    });
    const std::string line = GetLocalTimeText() + " - " + text + "\n";
    const int fd = open(
        LogFilePathFor(std::time(nullptr)).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return;
    }
    kguserdirs::WriteAll(fd, line.data(), line.size());
    close(fd);
}

int LogDepth()
{
    std::lock_guard<std::mutex> lock(DepthMutex());
    return DepthTable()[ThreadId()];
}

void LogPrintfA(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) {
        va_end(args);
        return;
    }
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(static_cast<size_t>(n));
    std::string indent;
    for (int i = LogDepth(); i > 0; --i) {
        indent += "----";
    }
    WriteLogLineA(indent + text);
}

CLogScope::CLogScope(const char* name, int kind)
    : m_name(name)
    , m_kind(kind)
{
    // The scope's own lines are indented by the scopes around it.
    if (m_kind == 0) {
        LogPrintfA("%s Enter", m_name);
    } else if (m_kind == 1) {
        LogPrintfA("%s Created", m_name);
    }
    AdjustDepth(+1);
}

CLogScope::~CLogScope()
{
    AdjustDepth(-1);
    if (m_kind == 0) {
        LogPrintfA("%s Exit", m_name);
    } else if (m_kind == 1) {
        LogPrintfA("%s Destroyed", m_name);
    }
}

} // namespace hostmetrics
