// Where the host metrics come from on Linux, and the reads of those sources.
//
// Every source root can be pointed at a fixture tree through the environment,
// read on every call (so a test can switch trees between calls):
//   KESTROVANE_PROC_ROOT  folder used in place of /proc (stat, meminfo)
//   KESTROVANE_SYS_ROOT   folder used in place of /sys (block, class/net, class/drm)
//   KESTROVANE_MOUNTS     mount table file in place of /proc/self/mounts
//                         (default: <proc root>/self/mounts)
//   KESTROVANE_PASSWD     password file searched for the user id in place of the
//                         system's password database
// The mount points named by the mount table are queried with statvfs as they
// stand, so a fixture table names real folders.
#pragma once

#include "HostMetricsParse.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hostmetrics {

std::string ProcRoot();
std::string SysRoot();
std::string MountsFile();

// Whole small file (at most maxBytes); empty when it cannot be read.
std::optional<std::string> ReadSmallFile(const std::string& path, size_t maxBytes = 1 << 20);

std::optional<CpuTimes> ReadCpuTimes();
std::optional<MemoryFigures> ReadMemoryFigures();

// statvfs figures of every fixed drive: a mounted block device that is neither
// removable nor virtual, each device counted once (its first mount point).
std::vector<DriveSpace> ReadFixedDrives();

// Byte counter of every network interface but the loopback.
std::map<std::string, uint64_t> ReadNetCounters(NetDirection direction);

// Busy percent of the busiest DRM card that reports one (amdgpu's
// gpu_busy_percent); empty when no driver exposes it.
std::optional<int> ReadGpuBusyPercent();

// Name of the effective user; empty when unknown.
std::optional<std::string> ReadCurrentUserName();

// Milliseconds of a monotonic clock.
uint64_t MonotonicMs();

} // namespace hostmetrics
