// Pointerwire's own rotating log ("async_log"): "async_log.log" in the folder
// "Pointerwire" of the user's trace-log folder (kguserdirs::TraceLogFolder()),
// never in the current folder. Records are kept in memory and written to the
// file in batches, off the requesting threads. A file is rotated at
// kLogFileBytes, and kLogFiles earlier ones are kept ("async_log.1.log" ...):
// at most a quarter of the trace-log folder's cap, which each rotation holds
// for the whole folder (kglogfolder::TrimFolderAt() on the trace-log folder,
// held open with this one from the first record on). A folder that cannot be
// had is said once on standard error, naming it and why; nothing is logged.
#pragma once

#include <memory>
#include <spdlog/fmt/bin_to_hex.h>
#include <spdlog/spdlog.h>

namespace pwlog {
constexpr size_t kLogFileBytes = 4 * 1024 * 1024;
constexpr size_t kLogFiles = 3;
// The library's logger, created on first use; null when it could not be made
// or after Shutdown.
std::shared_ptr<spdlog::logger> GetLogger();
// Switches records on (information level) or off.
void SetEnabled(bool on);
// Flushes and drops the logger and joins its worker thread.
void Shutdown();
// The folder the log file was placed in (empty before the first record).
std::string LogFolder();
} // namespace pwlog

#define PWLOG(func, ...)                                                                                               \
    do {                                                                                                               \
        if (auto pwLogger_ = pwlog::GetLogger()) {                                                                     \
            pwLogger_->log(spdlog::source_loc { __FILE__, __LINE__, func }, spdlog::level::info, __VA_ARGS__);         \
        }                                                                                                              \
    } while (0)
