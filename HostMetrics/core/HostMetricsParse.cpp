/*
 * Turns text in the layout of the kernel's tables into numbers, and numbers into percentages and
 * rates. The line-by-line parsers share ForEachLine, whose callback decides whether to go on, and
 * mostly cut lines with Fields and check figures with ParseU64. Their results are meant for the
 * arithmetic below them: CpuTimes for CpuUsageSampler, MemInfo for ToMemoryFigures, interface
 * counters for NetRateSampler. The two samplers alone keep state between calls and take no lock,
 * so threads sharing one must serialise Sample themselves. The string and time helpers at the end
 * stand apart from this flow.
 */
#include "HostMetricsParse.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace hostmetrics {

namespace {

constexpr size_t kMaxMounts = 4096;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Splits a line at runs of blanks.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) {
            ++i;
        }
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) {
            ++i;
        }
        if (i > start) {
            out.push_back(line.substr(start, i - start));
        }
    }
    return out;
}

// Whole field as an unsigned decimal; empty on any other character or overflow.
std::optional<uint64_t> ParseU64(std::string_view s)
{
    // UINT64_MAX has 20 digits, so longer text is refused at once, even when it only has leading
    // zeros.
    if (s.empty() || s.size() > 20) {
        return std::nullopt;
    }
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const uint64_t d = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, because unsigned arithmetic would wrap silently. With v =
        // 1844674407370955161 a next digit 5 still fits exactly, while 6 is refused.
        if (v > (UINT64_MAX - d) / 10) {
            return std::nullopt;
        }
        v = v * 10 + d;
    }
    return v;
}

// Calls fn(line) for every line of text.
template <class Fn> void ForEachLine(std::string_view text, Fn&& fn)
{
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (!fn(text.substr(pos, end - pos))) {
            return;
        }
        pos = end + 1;
    }
}

// Undoes backslash escapes of exactly three octal digits; anything else, such as a backslash too
// near the end, is copied unchanged. The first digit may be at most 3, which keeps the value
// within one byte. For \040 the sum is 0 * 64 + 4 * 8 + 0 = 32, a space.
std::string Unescape(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' && s[i + 2] <= '7'
            && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out.push_back(static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

} // namespace

// ---- CPU ----

std::optional<CpuTimes> ParseProcStatCpu(std::string_view text)
{
    std::optional<CpuTimes> result;
    ForEachLine(text, [&result](std::string_view line) {
        const auto f = Fields(line);
        // Compares the whole first field, so the per-processor lines "cpu0", "cpu1" and so on do
        // not match.
        if (f.empty() || f[0] != "cpu") {
            return true;
        }
        // user nice system idle iowait irq softirq steal guest guest_nice;
        // guest time is already part of user time.
        uint64_t v[8] = {};
        size_t n = 0;
        for (size_t i = 1; i < f.size() && n < 8; ++i, ++n) {
            const auto x = ParseU64(f[i]);
            // A bad figure ends the reading but keeps those before it. Columns not reached stay 0,
            // so a short line with four good numbers still counts.
            if (!x) {
                break;
            }
            v[n] = *x;
        }
        if (n >= 4) {
            CpuTimes t;
            // For "cpu 10 0 20 60 10 1 2 3" busy is 10 + 0 + 20 + 1 + 2 + 3 = 36 and idle is 60 +
            // 10 = 70.
            t.busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
            t.idle = v[3] + v[4];
            result = t;
        }
        // Stops at the first aggregate line, even one with too few numbers, in which case the
        // result stays empty.
        return false;
    });
    return result;
}

// Going from busy 100, idle 900 to busy 150, idle 1050 gives differences of 50 and 150, so 50 *
// 100 / 200 = 25 percent.
int CpuUsageSampler::Sample(const CpuTimes& now)
{
    // The counters are unsigned, so subtracting a larger previous value would wrap to a huge
    // difference.
    if (now.busy < m_prev.busy || now.idle < m_prev.idle) {
        m_prev = now;
        return 0;
    }
    const uint64_t dBusy = now.busy - m_prev.busy;
    const uint64_t dIdle = now.idle - m_prev.idle;
    m_prev = now;
    // Added as doubles because the sum of two 64-bit differences could overflow. A total of zero
    // means neither counter moved, and the division must be skipped.
    const double total = static_cast<double>(dBusy) + static_cast<double>(dIdle);
    if (total <= 0.0) {
        return 0;
    }
    const double percent = static_cast<double>(dBusy) * 100.0 / total;
    return percent >= 100.0 ? 100 : static_cast<int>(percent);
}

// ---- Memory ----

std::optional<MemInfo> ParseMeminfo(std::string_view text)
{
    std::optional<uint64_t> total, available, memFree, buffers, cached;
    ForEachLine(text, [&](std::string_view line) {
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return true;
        }
        const std::string_view key = line.substr(0, colon);
        // Only the first field after the colon is read, so a unit such as "kB" is ignored. If a
        // key appears twice, the later valid value wins.
        const auto f = Fields(line.substr(colon + 1));
        if (f.empty()) {
            return true;
        }
        const auto value = ParseU64(f[0]);
        if (!value) {
            return true;
        }
        if (key == "MemTotal") {
            total = value;
        } else if (key == "MemAvailable") {
            available = value;
        } else if (key == "MemFree") {
            memFree = value;
        } else if (key == "Buffers") {
            buffers = value;
        } else if (key == "Cached") {
            cached = value;
        }
        return true;
    });
    if (!total) {
        return std::nullopt;
    }
    MemInfo info;
    info.totalKb = *total;
    if (available) {
        info.availableKb = *available;
    } else {
        // Saturating sum of the older kernels' estimate.
        uint64_t sum = 0;
        for (const auto& part : { memFree, buffers, cached }) {
            const uint64_t x = part.value_or(0);
            sum = sum > UINT64_MAX - x ? UINT64_MAX : sum + x;
        }
        info.availableKb = sum;
    }
    // ToMemoryFigures subtracts available from total without a check of its own, so this clamp
    // keeps that unsigned subtraction from wrapping.
    if (info.availableKb > info.totalKb) {
        info.availableKb = info.totalKb;
    }
    return info;
}

// Expects availableKb not above totalKb, as ParseMeminfo guarantees. A total of 16384000 kB with
// 12288000 available gives 16000 MB and 4000 MB used, which MemoryUsagePercent turns into 25.
MemoryFigures ToMemoryFigures(const MemInfo& info)
{
    const uint64_t totalMb = info.totalKb / 1024;
    const uint64_t usedMb = (info.totalKb - info.availableKb) / 1024;
    MemoryFigures f;
    f.totalMb = totalMb > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(totalMb);
    // Holding used at or below the possibly capped total keeps the percentage from exceeding 100.
    f.usedMb = usedMb > f.totalMb ? f.totalMb : static_cast<uint32_t>(usedMb);
    return f;
}

int MemoryUsagePercent(const MemoryFigures& figures)
{
    if (figures.totalMb == 0) {
        return 0;
    }
    // Widened to 64 bits first, since usedMb * 100 overflows 32 bits above about 42.9 million MB.
    return static_cast<int>(static_cast<uint64_t>(figures.usedMb) * 100 / figures.totalMb);
}

// ---- Storage ----

std::vector<MountEntry> ParseMounts(std::string_view text)
{
    std::vector<MountEntry> out;
    ForEachLine(text, [&out](std::string_view line) {
        const auto f = Fields(line);
        if (f.size() >= 3) {
            // Unescaping comes after the split; done earlier, an escaped space in a mount point
            // would cut the path into two fields.
            out.push_back(MountEntry { Unescape(f[0]), Unescape(f[1]), Unescape(f[2]) });
        }
        return out.size() < kMaxMounts;
    });
    return out;
}

// Keeps only the last path component, so "/dev/mapper/data" gives "data". A bare "/dev/" and the
// names "." and ".." give an empty string, so the result can be used as a single path component.
std::string BlockDeviceName(std::string_view source)
{
    constexpr std::string_view prefix = "/dev/";
    if (source.substr(0, prefix.size()) != prefix) {
        return {};
    }
    const size_t slash = source.rfind('/');
    std::string name(source.substr(slash + 1));
    if (name.empty() || name == "." || name == "..") {
        return {};
    }
    return name;
}

// Matches by prefix, so "loop0" and "sr1" count, and so does any longer name that begins with one
// of these.
bool IsVirtualBlockDeviceName(std::string_view name)
{
    for (std::string_view p : { "loop", "ram", "zram", "sr", "fd", "nbd" }) {
        if (name.substr(0, p.size()) == p) {
            return true;
        }
    }
    return false;
}

int DriveUsedPercent(const DriveSpace& drive)
{
    // Free space at or above the total reads as 0 percent used, which also keeps the subtraction
    // below from wrapping.
    if (drive.totalBytes == 0 || drive.freeBytes >= drive.totalBytes) {
        return 0;
    }
    const uint64_t used = drive.totalBytes - drive.freeBytes;
    // used * 100 without overflow for any size.
    return static_cast<int>(static_cast<unsigned __int128>(used) * 100 / drive.totalBytes);
}

// Each drive weighs the same whatever its size, and its percentage is already truncated. Drives at
// 90 and 25 percent give 57.5, returned as 57.
int MeanStorageUsage(const std::vector<DriveSpace>& drives)
{
    if (drives.empty()) {
        return -1;
    }
    double sum = 0;
    for (const auto& d : drives) {
        sum += DriveUsedPercent(d);
    }
    return static_cast<int>(sum / static_cast<double>(drives.size()));
}

// ---- Network ----

std::optional<uint64_t> ParseCounter(std::string_view text)
{
    // Only the first line is looked at, so the newline ending a one-line attribute file does no
    // harm; more than one field on it is refused.
    const auto f = Fields(text.substr(0, text.find('\n')));
    if (f.size() != 1) {
        return std::nullopt;
    }
    return ParseU64(f[0]);
}

std::map<std::string, uint64_t> ParseNetDev(std::string_view text, NetDirection direction)
{
    std::map<std::string, uint64_t> out;
    // Eight receive columns come before the send columns, so the send byte counter has index 8.
    const size_t column = direction == NetDirection::Receive ? 0 : 8;
    ForEachLine(text, [&](std::string_view line) {
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return true;
        }
        // Cutting at the colon before splitting copes with a counter that follows the colon
        // without a blank, as in "eth0:123".
        const auto name = Fields(line.substr(0, colon));
        const auto figures = Fields(line.substr(colon + 1));
        if (name.size() != 1 || name[0] == "lo" || figures.size() < 9) {
            return true;
        }
        uint64_t counter = 0;
        // All nine figures are checked whichever direction is wanted, so a damaged line is dropped
        // for sending and receiving alike.
        for (size_t i = 0; i < 9; ++i) {
            const auto figure = ParseU64(figures[i]);
            if (!figure) {
                return true;
            }
            counter = i == column ? *figure : counter;
        }
        out[std::string(name[0])] = counter;
        return true;
    });
    return out;
}

// nowMs must come from the same clock on every call. A growth of 3000 bytes over 1500 ms gives
// 3000 * 1000 / 1500 = 2000 bytes per second.
int NetRateSampler::Sample(const std::map<std::string, uint64_t>& counters, uint64_t nowMs)
{
    if (!m_hasBase) {
        m_hasBase = true;
        m_prev = counters;
        m_prevMs = nowMs;
        return 0;
    }
    if (nowMs <= m_prevMs) {
        return 0; // no time has passed: keep the base for the next sample
    }
    uint64_t delta = 0;
    for (const auto& [name, value] : counters) {
        const auto it = m_prev.find(name);
        // A new interface has no earlier value, and a counter that fell would wrap when
        // subtracted; both are left out of this sample.
        if (it != m_prev.end() && value >= it->second) {
            const uint64_t d = value - it->second;
            delta = delta > UINT64_MAX - d ? UINT64_MAX : delta + d;
        }
    }
    const uint64_t elapsed = nowMs - m_prevMs;
    // Replaces the whole map, so vanished interfaces are forgotten and one that returns later
    // starts from a fresh base.
    m_prev = counters;
    m_prevMs = nowMs;
    // The product with 1000 may exceed 64 bits, hence the wider type. Elapsed cannot be zero here
    // because of the earlier return.
    const unsigned __int128 rate = static_cast<unsigned __int128>(delta) * 1000 / elapsed;
    return rate > INT_MAX ? INT_MAX : static_cast<int>(rate);
}

// ---- User ----

std::optional<std::string> FindUserNameInPasswd(std::string_view text, uint32_t uid)
{
    std::optional<std::string> result;
    ForEachLine(text, [&](std::string_view line) {
        // name:password:uid:gid:gecos:home:shell
        const size_t c1 = line.find(':');
        if (c1 == std::string_view::npos || c1 == 0) {
            return true;
        }
        const size_t c2 = line.find(':', c1 + 1);
        if (c2 == std::string_view::npos) {
            return true;
        }
        const size_t c3 = line.find(':', c2 + 1);
        if (c3 == std::string_view::npos) {
            return true;
        }
        const auto id = ParseU64(line.substr(c2 + 1, c3 - c2 - 1));
        // Compared as 64-bit values, so an id of 4294967296 in the text does not match uid 0 by
        // truncation.
        if (id && *id == uid) {
            result = std::string(line.substr(0, c1));
            return false;
        }
        return true;
    });
    return result;
}

// ---- Text helpers ----

std::string GetStringBetweenTwoStringFromString(
    const std::string& source, const std::string& start, const std::string& end, std::string& error)
{
    // On success error is left as it was, so a caller reusing the string must clear it first. A
    // missing end is not an error: the rest of the source is returned.
    const size_t s = source.find(start);
    if (s == std::string::npos) {
        error = "wstringStart not be found\r\nCStaticPubFunc::GetStringBetweenTwoStringFromString";
        return {};
    }
    const size_t from = s + start.size();
    const size_t e = end.empty() ? std::string::npos : source.find(end, from);
    return source.substr(from, e == std::string::npos ? std::string::npos : e - from);
}

// The order of the steps matters. In " \r\nabc\r\n " the outer spaces must go first to expose the
// line breaks, then CR before LF in front and LF before CR at the back, leaving "abc". Spaces
// inside the line breaks stay, so "\n a" becomes " a".
std::string TrimText(std::string text)
{
    const auto dropFront = [&text](char c) {
        const size_t n = text.find_first_not_of(c);
        text.erase(0, n == std::string::npos ? text.size() : n);
    };
    const auto dropBack = [&text](char c) {
        const size_t n = text.find_last_not_of(c);
        text.erase(n == std::string::npos ? 0 : n + 1);
    };
    dropFront(' ');
    dropBack(' ');
    dropFront('\r');
    dropFront('\n');
    dropBack('\n');
    dropBack('\r');
    return text;
}

std::vector<std::string> SplitText(const std::string& text, const std::string& separator)
{
    std::vector<std::string> out;
    // An empty separator would be found at every position without moving forward, so the text is
    // returned as one piece.
    if (separator.empty()) {
        if (!text.empty()) {
            out.push_back(text);
        }
        return out;
    }
    size_t pos = 0;
    while (pos <= text.size()) {
        const size_t next = text.find(separator, pos);
        const size_t end = next == std::string::npos ? text.size() : next;
        if (end > pos) {
            out.push_back(text.substr(pos, end - pos));
        }
        if (next == std::string::npos) {
            break;
        }
        pos = next + separator.size();
    }
    return out;
}

std::string ReplaceAllText(std::string text, const std::string& what, const std::string& with)
{
    if (what.empty()) {
        return text;
    }
    size_t pos = 0;
    while ((pos = text.find(what, pos)) != std::string::npos) {
        text.replace(pos, what.size(), with);
        // Continues after the inserted text, so replacing "a" by "aa" ends instead of finding its
        // own output again.
        pos += with.size();
    }
    return text;
}

std::string MakeFileNameSafe(std::string text)
{
    for (const char* c : { " ", "\\", "/", ":", "*", "?", "\"", "<", ">", "|" }) {
        text = ReplaceAllText(std::move(text), c, "_");
    }
    return text;
}

std::string GetLocalTimeText()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    // Taken from the same clock reading as the seconds, so the two parts of the stamp belong to
    // one moment.
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm {};
    localtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%4d-%02d-%02d %02d:%02d:%02d:%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
        tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
}

std::string FormatSystemErrorText(int code)
{
    char buf[256] = {};
    // GNU strerror_r returns the message (possibly not in buf).
    const char* msg = strerror_r(code, buf, sizeof buf);
    return std::to_string(code) + " : " + (msg != nullptr && *msg != '\0' ? msg : "FormatMessage failed");
}

} // namespace hostmetrics
