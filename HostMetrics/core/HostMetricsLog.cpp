#include "HostMetricsLog.h"
#include "HostMetricsParse.h"
#include "LogFolder.h"
#include "UserDirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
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
    const std::string logs = kguserdirs::TraceLogFolder();
    return logs.empty() ? std::string() : logs + "/HostMetrics";
}

namespace {

std::string LogFileName(std::time_t when)
{
    return HostProgramName() + "." + kguserdirs::LocalHourStamp(when) + "." + std::to_string(getpid()) + "."
        + std::to_string(ThreadId()) + ".data";
}

// The trace-log folder and this library's folder in it, held open: files are
// made, capped and aged out through them, never by their paths again. Opened
// again only when the environment that names the state folder changes (a
// test's own), so a line costs no walk of the folders above.
struct HeldFolders {
    std::mutex mutex;
    std::string named; // $XDG_STATE_HOME and $HOME when last opened
    int logsFd = -1;
    int dirFd = -1;
    bool pruned = false;

    void Close()
    {
        for (int* fd : { &dirFd, &logsFd }) {
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
        }
    }

    // Under mutex: the folders of the state folder now named, or false.
    bool Open()
    {
        const char* state = std::getenv("XDG_STATE_HOME");
        const char* home = std::getenv("HOME");
        const std::string now = std::string(state != nullptr ? state : "") + '\0' + (home != nullptr ? home : "");
        if (now == named && dirFd >= 0) {
            return true;
        }
        Close();
        named = now;
        pruned = false;
        const std::string logs = kguserdirs::TraceLogFolder();
        logsFd = logs.empty() ? -1 : kglogfolder::OpenFolder(logs);
        dirFd = logsFd < 0 ? -1 : kglogfolder::OpenSubfolder(logsFd, "HostMetrics");
        return dirFd >= 0;
    }
};

HeldFolders& Held()
{
    static auto* held = new HeldFolders(); // lines may come during static destruction
    return *held;
}

// Room kept for the files of the hour within the log folder's cap.
constexpr int64_t kRoomBytes = 1024 * 1024;

} // namespace

std::string LogFilePathFor(std::time_t when)
{
    return LogFolder() + "/" + LogFileName(when);
}

int PruneOldLogFiles(const std::string& folder, std::time_t now, int maxAgeSeconds)
{
    // Only a folder of this user that is not a link, and everything in it by
    // its descriptor: a link in place of the folder never leads elsewhere.
    const int dirFd = kguserdirs::OpenPrivateFolder(folder);
    if (dirFd < 0) {
        return 0;
    }
    std::vector<std::string> failed;
    const int deleted
        = kglogfolder::DeleteOlderAt(dirFd, static_cast<int64_t>(now - maxAgeSeconds) * 1000, failed, ".data");
    close(dirFd);
    return deleted < 0 ? 0 : deleted;
}

void WriteLogLineA(const std::string& text)
{
    const std::string line = GetLocalTimeText() + " - " + text + "\n";
    const std::time_t now = std::time(nullptr);
    HeldFolders& held = Held();
    std::lock_guard<std::mutex> lock(held.mutex);
    if (!held.Open()) {
        return;
    }
    if (!held.pruned) {
        held.pruned = true;
        std::vector<std::string> failed;
        kglogfolder::DeleteOlderAt(
            held.dirFd, static_cast<int64_t>(now - kLogRetentionSeconds) * 1000, failed, ".data");
    }
    const std::string name = LogFileName(now);
    int fd = kglogfolder::OpenLogFile(held.dirFd, name, true);
    if (fd >= 0) {
        // A new file: the whole log folder stays within its cap.
        kglogfolder::TrimFolderAt(held.logsFd, kguserdirs::kLogFolderCapBytes - kRoomBytes);
    } else if (errno == EEXIST) {
        fd = kglogfolder::OpenLogFile(held.dirFd, name);
    }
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
