// Pointerwire's own rotating log ("async_log"): "async_log.log" in the folder
// "Pointerwire" of the user's trace-log folder (kguserdirs::TraceLogFolder()),
// never in the current folder. Records are kept in memory and written to the
// file in batches, off the requesting threads.
#pragma once

#include <memory>
#include <spdlog/fmt/bin_to_hex.h>
#include <spdlog/spdlog.h>

namespace pwlog {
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
