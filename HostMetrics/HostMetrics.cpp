/*
 * Answers each exported query by reading the host's current figures through the HostSources
 * readers and reducing them to a number or to output values. CPU load and network speed compare
 * two readings, so three file-level samplers carry the previous one from call to call, with no
 * lock here; the other exports keep nothing. A failed reading gives 0 for CPU and memory usage,
 * but -1 for the GPU, where 0 can be a real figure.
 */
#include "HostMetrics.h"

#include "HostSources.h"

#include <climits>
#include <cstring>

using namespace hostmetrics;

namespace {

// Sampling state kept between calls; each host calls from one thread.
CpuUsageSampler g_cpu;
// Each direction needs its own sampler: with a shared one, received bytes would be compared with
// the previous sent count.
NetRateSampler g_netSend;
NetRateSampler g_netReceive;

int NetRate(NetRateSampler& sampler, NetDirection direction)
{
    const uint64_t now = MonotonicMs();
    return sampler.Sample(ReadNetCounters(direction), now);
}

} // namespace

int GetCPUUsage()
{
    const auto times = ReadCpuTimes();
    return times ? g_cpu.Sample(*times) : 0;
}

int GetGPUUsage()
{
    return ReadGpuBusyPercent().value_or(-1);
}

int GetMemoryUsage()
{
    const auto figures = ReadMemoryFigures();
    return figures ? MemoryUsagePercent(*figures) : 0;
}

int GetFreeMemory(int* totalMB, int* usedMB)
{
    if (totalMB == nullptr || usedMB == nullptr) {
        return -1;
    }
    const auto figures = ReadMemoryFigures();
    if (!figures) {
        return -2;
    }
    *totalMB = figures->totalMb > INT_MAX ? INT_MAX : static_cast<int>(figures->totalMb);
    *usedMB = figures->usedMb > INT_MAX ? INT_MAX : static_cast<int>(figures->usedMb);
    return 0;
}

int GetStorageUsage()
{
    return MeanStorageUsage(ReadFixedDrives());
}

int GetStorageTotalBytes(uint64_t* totalBytes, uint64_t* freeBytes)
{
    if (totalBytes == nullptr || freeBytes == nullptr) {
        return -1;
    }
    for (const auto& d : ReadFixedDrives()) {
        *totalBytes += d.totalBytes;
        *freeBytes += d.freeBytes;
    }
    return 0;
}

int GetNetworkSpeedSend()
{
    return NetRate(g_netSend, NetDirection::Send);
}

int GetNetworkSpeedDownload()
{
    return NetRate(g_netReceive, NetDirection::Receive);
}

int GetCurrentUserName(char* buffer, unsigned size)
{
    if (buffer == nullptr || size == 0) {
        return -1;
    }
    const auto name = ReadCurrentUserName();
    // The terminating NUL counts too: "root" needs a size of at least 5.
    if (!name || name->size() + 1 > size) {
        return -1;
    }
    std::memcpy(buffer, name->c_str(), name->size() + 1);
    return 0;
}
