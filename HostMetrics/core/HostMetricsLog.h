// The host metrics library's own log, independent of the application's trace
// log. One file per hour and per thread:
//   <state folder>/<host program>.<YYYY-mm-dd_HH>.<pid>.<tid>.data
// in the per-user state folder $XDG_STATE_HOME/KestrovaneGearhold/HostMetrics
// (~/.local/state/... when XDG_STATE_HOME is unset), created with mode 0700.
// Lines are "<YYYY-mm-dd HH:MM:SS>:<ms> - <text>". The first line a process
// writes also deletes the folder's ".data" files older than three days.
// Failures to log are silent.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace hostmetrics {

constexpr int kLogRetentionSeconds = 3 * 24 * 3600;

std::string LogFolder();
// Full path of the calling thread's log file for the given local time.
std::string LogFilePathFor(std::time_t when);

void WriteLogLineA(const std::string& text);
void LogPrintfA(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Deletes "*.data" files in folder last modified before now - maxAgeSeconds;
// returns how many were deleted.
int PruneOldLogFiles(const std::string& folder, std::time_t now, int maxAgeSeconds);

// Nesting depth of the calling thread (indentation "----" per level).
int LogDepth();

class CLogScope {
public:
    // kind 0: "%s Enter"/"%s Exit"; kind 1: "%s Created"/"%s Destroyed";
    // any other kind writes nothing but still nests.
    CLogScope(const char* name, int kind = 0);
    ~CLogScope();
    CLogScope(const CLogScope&) = delete;
    CLogScope& operator=(const CLogScope&) = delete;

private:
    const char* m_name;
    int m_kind;
};

} // namespace hostmetrics
