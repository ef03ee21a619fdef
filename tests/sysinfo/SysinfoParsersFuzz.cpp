// Feeds any bytes to the /proc, /sys and passwd parsers of the host metrics
// library and the sensor reading parsers of the SDK; derived figures must stay
// in range and nothing may crash or divide by zero.
#include "HostMetricsParse.h"
#include "SensorScan.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace hostmetrics;

// Reads one input as several file formats in turn, so each section stands alone and gets the same
// text. A figure out of range ends in abort(), which the fuzzer reports as a crash; calls whose
// results are dropped can fail only by crashing. The samplers are local, so no input affects the
// next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CpuUsageSampler cpu;
    if (const auto t = ParseProcStatCpu(text)) {
        // The second round repeats the same counters, so the difference between samples is zero.
        for (int i = 0; i < 2; ++i) {
            const int v = cpu.Sample(*t);
            if (v < 0 || v > 100) {
                std::abort();
            }
        }
    }
    if (const auto m = ParseMeminfo(text)) {
        const auto f = ToMemoryFigures(*m);
        const int p = MemoryUsagePercent(f);
        if (f.usedMb > f.totalMb || p < 0 || p > 100) {
            std::abort();
        }
    }
    std::vector<DriveSpace> drives;
    for (const auto& m : ParseMounts(text)) {
        BlockDeviceName(m.source);
        IsVirtualBlockDeviceName(m.source);
        // Text lengths stand in for sizes, so the second figure may exceed the first.
        drives.push_back({ m.source.size() * 1000ull, m.mountPoint.size() * 1000ull });
    }
    const int storage = MeanStorageUsage(drives);
    if (storage < -1 || storage > 100) {
        std::abort();
    }
    NetRateSampler net;
    const auto counter = ParseCounter(text);
    net.Sample({ { "a", 0 } }, 0);
    // Empty input repeats the first call's 0 here, so both samples carry the same second argument.
    if (net.Sample({ { "a", counter.value_or(0) } }, size) < 0) {
        std::abort();
    }
    for (const auto direction : { NetDirection::Receive, NetDirection::Send }) {
        NetRateSampler perInterface;
        perInterface.Sample(ParseNetDev(text, direction), 0);
        // The later half may lack interfaces the whole text had; size + 1 always differs from the
        // first 0.
        if (perInterface.Sample(ParseNetDev(text.substr(size / 2), direction), size + 1) < 0) {
            std::abort();
        }
    }
    FindUserNameInPasswd(text, static_cast<uint32_t>(size));
    cpuidsdk::TemperatureFromMillidegrees(text);
    cpuidsdk::PercentFromText(text);
    std::string error;
    const std::string s(text);
    // The start marker is the input's own first three bytes, so it is always found; empty input
    // makes it empty.
    GetStringBetweenTwoStringFromString(s, s.substr(0, 3), "\r\n", error);
    TrimText(s);
    SplitText(s, "\r\n\r\n");
    return 0;
}
