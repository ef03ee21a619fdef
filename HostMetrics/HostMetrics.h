// Exports of libHostMetrics.so: the host's CPU, GPU, memory, storage and
// network figures and the current user name, measured in process from /proc,
// /sys, the mount table and the password database (see core/HostSources.h for
// the environment variables that point those at a fixture tree).
//
// The library needs no initialisation. The CPU and the two network exports keep
// their previous sample inside the library; each host calls them from one
// thread. Nothing here starts a thread or a process.
#pragma once

#include <cstdint>

#define HOSTMETRICS_API extern "C" __attribute__((visibility("default")))

// Busy percent (0..100) of all processors since the previous call; the first
// call measures from system start. 0 when no time passed or /proc/stat is unreadable.
HOSTMETRICS_API int GetCPUUsage();
// Busy percent (0..100) of the busiest GPU whose driver reports one; -1 when no
// driver exposes it.
HOSTMETRICS_API int GetGPUUsage();
// Used physical memory in percent of the total; 0 on failure.
HOSTMETRICS_API int GetMemoryUsage();
// Total and used physical memory in MB (2^20 bytes): 0 on success, -1 when an
// output is null, -2 when the memory figures cannot be read (outputs untouched).
HOSTMETRICS_API int GetFreeMemory(int* totalMB, int* usedMB);
// Mean used percent of the fixed drives (truncated); -1 when there is none.
HOSTMETRICS_API int GetStorageUsage();
// Adds the fixed drives' total and free bytes to the outputs (the caller zeroes
// them first): 0, or -1 when an output is null.
HOSTMETRICS_API int GetStorageTotalBytes(uint64_t* totalBytes, uint64_t* freeBytes);
// Bytes per second sent / received by all interfaces but the loopback since the
// previous call, over the real elapsed milliseconds; 0 on the first call.
HOSTMETRICS_API int GetNetworkSpeedSend();
HOSTMETRICS_API int GetNetworkSpeedDownload();
// Writes the effective user's name, NUL-terminated, into buffer: 0, or -1 when
// it is unknown or does not fit into size bytes.
HOSTMETRICS_API int GetCurrentUserName(char* buffer, unsigned size);
