// The host metrics library's own log, independent of the application's trace
// log. One file per hour and per thread:
//   <host program>.<YYYY-mm-dd_HH>.<pid>.<tid>.data
// in the folder "HostMetrics" of the user's trace-log folder
// ($XDG_STATE_HOME/KestrovaneGearhold/Logs, ~/.local/state/... by default),
// made 0700, files 0600. That folder and this one are held open: each new file
// keeps the trace-log folder, this folder included, within its cap
// (kguserdirs::kLogFolderCapBytes), and the first line a process writes
// deletes this folder's ".data" files older than three days, all through the
// held folders. Lines are "<YYYY-mm-dd HH:MM:SS>:<ms> - <text>". Failures to
// log are silent (the program says when it has no log folder).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace hostmetrics {

constexpr int kLogRetentionSeconds = 3 * 24 * 3600;

// The folder's name; empty when there is no trace-log folder.
std::string LogFolder();
// Full path of the calling thread's log file for the given local time.
std::string LogFilePathFor(std::time_t when);

void WriteLogLineA(const std::string& text);
void LogPrintfA(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Deletes the user's plain "*.data" files in folder (not followed if a link)
// last modified before now - maxAgeSeconds; returns how many were deleted.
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
