// Pure parsers and arithmetic of the host metrics library: text of /proc and
// /sys files in, figures out. No I/O here, so tests and the fuzzer drive them
// with any bytes. Every parser is bounded by its input and never divides by zero.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostmetrics {

// ---- CPU (/proc/stat) ----
struct CpuTimes {
    uint64_t busy = 0; // user + nice + system + irq + softirq + steal
    uint64_t idle = 0; // idle + iowait
};

// Reads the aggregate "cpu" line (the first line starting with "cpu ").
// Empty when it is missing or has fewer than four numbers.
std::optional<CpuTimes> ParseProcStatCpu(std::string_view text);

// Busy share since the previous sample. The state starts at zero, so the first
// sample measures from system start. A counter that went backwards (wrap, CPU
// taken offline) re-bases the state and gives 0 for that sample.
class CpuUsageSampler {
public:
    int Sample(const CpuTimes& now);

private:
    CpuTimes m_prev;
};

// ---- Memory (/proc/meminfo) ----
struct MemInfo {
    uint64_t totalKb = 0;
    uint64_t availableKb = 0;
};

// MemTotal and MemAvailable (or, on kernels without it, MemFree + Buffers +
// Cached). Empty without MemTotal.
std::optional<MemInfo> ParseMeminfo(std::string_view text);

struct MemoryFigures {
    uint32_t totalMb = 0;
    uint32_t usedMb = 0;
};
MemoryFigures ToMemoryFigures(const MemInfo& info);
// Used percent of the total (truncated); 0 when the total is 0.
int MemoryUsagePercent(const MemoryFigures& figures);

// ---- Storage (mount table + statvfs figures) ----
struct MountEntry {
    std::string source;
    std::string mountPoint;
    std::string fsType;
};

// Lines "source mountpoint fstype options ..." with the kernel's octal escapes
// (\040 for a space) undone. Malformed lines are skipped; at most 4096 entries.
std::vector<MountEntry> ParseMounts(std::string_view text);

// Kernel name of a block device source such as "/dev/nvme0n1p2" ("nvme0n1p2");
// empty when the source is not under /dev/.
std::string BlockDeviceName(std::string_view source);

// Device names that never count as a fixed drive: loop, ram, zram, optical,
// floppy and network block devices.
bool IsVirtualBlockDeviceName(std::string_view name);

struct DriveSpace {
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0; // free for everyone, not the caller's quota
};

// Used percent of one drive (integer quotient); 0 for an empty total.
int DriveUsedPercent(const DriveSpace& drive);
// Mean used percent of the drives, truncated; -1 when there is none.
int MeanStorageUsage(const std::vector<DriveSpace>& drives);

// One unsigned decimal counter with optional surrounding blanks (a sysfs
// attribute such as a block device's "removable").
std::optional<uint64_t> ParseCounter(std::string_view text);

// ---- Network (/proc/net/dev) ----
enum class NetDirection { Send, Receive };

// Byte counters per interface, the loopback left out: the receive counter is
// the first figure after "name:", the send counter the ninth. A line without
// a colon (the two headings) or with fewer than nine whole numbers is skipped.
std::map<std::string, uint64_t> ParseNetDev(std::string_view text, NetDirection direction);

// Bytes per second over the real elapsed milliseconds between two samples,
// counted per interface: an interface that disappears or whose counter went
// backwards (wrap, driver reset) contributes nothing to that sample, a new one
// only sets its base. The first sample gives 0.
class NetRateSampler {
public:
    int Sample(const std::map<std::string, uint64_t>& counters, uint64_t nowMs);

private:
    bool m_hasBase = false;
    uint64_t m_prevMs = 0;
    std::map<std::string, uint64_t> m_prev;
};

// ---- User (password database file) ----
// Name of the first entry of the passwd text with that user id.
std::optional<std::string> FindUserNameInPasswd(std::string_view text, uint32_t uid);

// ---- Text helpers of the library ----
// Text after the first occurrence of start up to the next occurrence of end
// (or to the end of source); empty with an error text when start is missing.
std::string GetStringBetweenTwoStringFromString(
    const std::string& source, const std::string& start, const std::string& end, std::string& error);
// Drops leading and trailing spaces, then leading CR and LF and trailing LF and
// CR runs; tabs stay.
std::string TrimText(std::string text);
// Pieces between separators, empty pieces dropped.
std::vector<std::string> SplitText(const std::string& text, const std::string& separator);
std::string ReplaceAllText(std::string text, const std::string& what, const std::string& with);
// Replaces characters that are unsafe in file names by '_'.
std::string MakeFileNameSafe(std::string text);
// "%4d-%02d-%02d %02d:%02d:%02d:%03d" of the local time.
std::string GetLocalTimeText();
// "code : message" for an errno value.
std::string FormatSystemErrorText(int code);

} // namespace hostmetrics
