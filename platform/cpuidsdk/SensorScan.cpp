/*
 * Turns the small text files below a sysfs root into Device and Sensor records. ScanSensors runs
 * the CPU pass and then the GPU pass into one list; both walk numbered folders in numeric order,
 * gather temperatures through HwmonTemperatures, choose a primary and a secondary one by label and
 * let AddTemperatures assign the ids. Nothing is kept between scans, so ids stay the same only
 * while the same devices and readings are found. A file that is missing or holds an unusable value
 * costs just that reading, or the CPU entry if it is the driver name.
 */
#include "SensorScan.h"

#include "CpuidSdkContract.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace cpuidsdk {

namespace {

// Takes the result of one read, so text past 256 bytes is cut off. An empty file gives an empty
// string; only a failed open or read gives no value.
std::optional<std::string> ReadSmall(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    char buf[256];
    ssize_t n;
    do {
        n = read(fd, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    close(fd);
    if (n < 0) {
        return std::nullopt;
    }
    return std::string(buf, static_cast<size_t>(n));
}

std::string Trim(std::string s)
{
    // For "edge\n" b is 0 and e is 3, which keeps four characters. Text of blanks alone has no b,
    // and is answered before the length would be used.
    const size_t b = s.find_first_not_of(" \t\r\n");
    const size_t e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Whole (optionally negative) decimal number; empty otherwise.
std::optional<long long> ParseInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    const size_t start = i;
    long long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Tested before the multiplication, so v never passes 10000000000009 and cannot overflow,
        // however many digits follow.
        if (v > 1000000000000LL) {
            return std::nullopt;
        }
        v = v * 10 + (text[i] - '0');
        ++i;
    }
    // Rejects empty text and a lone minus sign, which would otherwise read as 0.
    if (i == start) {
        return std::nullopt;
    }
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
        ++i;
    }
    // Anything but blanks after the digits spoils the number: "45000\n" passes, "45 C" does not.
    if (i != text.size()) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

// Entries of dir named prefix<number><suffix...>, sorted by number.
std::vector<std::pair<int, std::string>> NumberedEntries(
    const std::string& dir, const std::string& prefix, const std::string& suffix)
{
    std::vector<std::pair<int, std::string>> out;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        return out;
    }
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // The length test comes first: it leaves at least one character for the number and keeps
        // the suffix position from going below zero. "card" with prefix "card" is refused here.
        if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0
            || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        // Leaves out names such as "card0-DP-1", whose middle part "0-DP-1" is not all digits. Six
        // digits at most keep atoi within int.
        if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        out.emplace_back(std::atoi(digits.c_str()), name);
    }
    closedir(d);
    // readdir promises no order. Sorting by number puts hwmon2 before hwmon10 and keeps the
    // ordinals derived from this order steady from scan to scan.
    std::sort(out.begin(), out.end());
    return out;
}

// One temperature before it has an id: raw in millidegrees, value in °C.
struct Reading {
    std::string label;
    float raw = 0;
    float value = 0;
};

// Plausible temperatures of one hwmon folder, in temp<n> order.
std::vector<Reading> HwmonTemperatures(const std::string& hwmonDir)
{
    std::vector<Reading> out;
    for (const auto& [n, file] : NumberedEntries(hwmonDir, "temp", "_input")) {
        const auto text = ReadSmall(hwmonDir + "/" + file);
        const auto value = text ? TemperatureFromMillidegrees(*text) : std::nullopt;
        if (!value) {
            continue;
        }
        const auto label = ReadSmall(hwmonDir + "/temp" + std::to_string(n) + "_label");
        // A reading without a label file is named after its number, such as "temp3", which none of
        // the label searches match.
        out.push_back(Reading { label ? Trim(*label) : std::string("temp" + std::to_string(n)),
            static_cast<float>(*value * 1000.0f), *value });
    }
    return out;
}

// Puts the ordinal into the top four bits, which the base ids leave clear: 0x01802000 with ordinal
// 1 becomes 0x11802000. The shift is done unsigned because ordinals from 8 up reach the sign bit.
int WithOrdinal(int id, int ordinal)
{
    return static_cast<int>(static_cast<unsigned>(id) | (static_cast<unsigned>(ordinal & 0xF) << 28));
}

// Gives the device's temperature readings their ids: the reading chosen as
// primary gets primaryId, one as secondary secondaryId, the rest "other" ids.
void AddTemperatures(Device& device, const std::vector<Reading>& readings, int primary, int secondary, int primaryId,
    int secondaryId, int ordinal)
{
    // Counts only readings that are neither primary nor secondary, so the chosen ones use up no
    // number. The fourth such reading has n = 3 and, on ordinal 0, id 0x0A032000.
    int other = 0;
    for (int i = 0; i < static_cast<int>(readings.size()); ++i) {
        Sensor s;
        s.sensorClass = kSensorClassTemperature;
        s.name = readings[static_cast<size_t>(i)].label;
        s.raw = readings[static_cast<size_t>(i)].raw;
        s.value = readings[static_cast<size_t>(i)].value;
        // An index of -1 matches no reading, which is how callers say that there is no primary or
        // secondary.
        if (i == primary) {
            s.id = WithOrdinal(primaryId, ordinal);
        } else if (i == secondary) {
            s.id = WithOrdinal(secondaryId, ordinal);
        } else {
            s.id = WithOrdinal(kIdOtherTemperature | ((other++ & 0xF) << 16), ordinal);
        }
        device.sensors.push_back(std::move(s));
    }
}

// Index of the first reading whose label starts with prefix, or -1. Matching the start lets
// "Package id" find "Package id 0"; case matters.
int FindLabel(const std::vector<Reading>& readings, std::string_view prefix)
{
    for (size_t i = 0; i < readings.size(); ++i) {
        if (readings[i].label.compare(0, prefix.size(), prefix) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void ScanCpus(const std::string& sysRoot, std::vector<Device>& out)
{
    const std::string base = sysRoot + "/class/hwmon";
    int ordinal = 0;
    for (const auto& [n, entry] : NumberedEntries(base, "hwmon", "")) {
        const std::string dir = base + "/" + entry;
        const auto name = ReadSmall(dir + "/name");
        if (!name || !IsCpuSensorDriver(Trim(*name))) {
            continue;
        }
        Device device;
        device.deviceClass = kDeviceClassCpu;
        device.name = Trim(*name);
        const auto readings = HwmonTemperatures(dir);
        int primary = -1;
        int secondary = -1;
        if (device.name == "coretemp") {
            primary = FindLabel(readings, "Package id");
        } else {
            primary = FindLabel(readings, "Tdie");
            secondary = FindLabel(readings, "Tctl");
            // With Tctl alone, it takes the primary place and gets the package id. The swap also
            // sets secondary to -1, so no control temperature is listed for that device.
            if (primary < 0 && secondary >= 0) {
                std::swap(primary, secondary);
            }
        }
        if (primary < 0 && readings.size() == 1) {
            primary = 0; // a driver with one unlabelled temperature
        }
        AddTemperatures(device, readings, primary, secondary, kIdCpuPackage, kIdCpuControl, ordinal);
        // Only a device that received a package id uses up an ordinal, so the package ids of two
        // processors are 0x01802000 and 0x11802000 even if a device without one lies between them.
        if (primary >= 0) {
            ++ordinal;
        }
        out.push_back(std::move(device));
    }
}

std::string DriverName(const std::string& deviceDir)
{
    if (const auto uevent = ReadSmall(deviceDir + "/uevent")) {
        const size_t p = uevent->find("DRIVER=");
        if (p != std::string::npos) {
            // For "DRIVER=amdgpu\n" at p = 0 the line ends at 13, and 13 - 0 - 7 leaves the six
            // letters of the name. Without a line end the length becomes huge and substr stops at
            // the end of the text.
            return Trim(uevent->substr(p + 7, uevent->find('\n', p) - p - 7));
        }
    }
    // Without a DRIVER line the last part of the driver link's target serves as the name. readlink
    // adds no terminator, so the string is built from the returned length.
    char buf[PATH_MAX] = {};
    const ssize_t n = readlink((deviceDir + "/driver").c_str(), buf, sizeof buf - 1);
    if (n > 0) {
        const std::string link(buf, static_cast<size_t>(n));
        return link.substr(link.rfind('/') + 1);
    }
    return "gpu";
}

void ScanGpus(const std::string& sysRoot, std::vector<Device>& out)
{
    const std::string base = sysRoot + "/class/drm";
    // Temperatures and loads are numbered apart. If the first card has only a load and the second
    // has both, the second gets temperature ordinal 0 but load id 0x1180E000.
    int tempOrdinal = 0;
    int loadOrdinal = 0;
    for (const auto& [n, entry] : NumberedEntries(base, "card", "")) {
        const std::string deviceDir = base + "/" + entry + "/device";
        if (access(deviceDir.c_str(), F_OK) != 0) {
            continue;
        }
        Device device;
        device.deviceClass = kDeviceClassGpu;
        device.name = DriverName(deviceDir);
        std::vector<Reading> readings;
        for (const auto& [m, hw] : NumberedEntries(deviceDir + "/hwmon", "hwmon", "")) {
            const auto r = HwmonTemperatures(deviceDir + "/hwmon/" + hw);
            readings.insert(readings.end(), r.begin(), r.end());
        }
        int primary = FindLabel(readings, "edge");
        int secondary = FindLabel(readings, "junction");
        if (secondary < 0) {
            secondary = FindLabel(readings, "hotspot");
        }
        // Without an "edge" label the first reading that is not the hot spot becomes the GPU
        // temperature. If the hot spot is the only reading, primary stays -1.
        if (primary < 0) {
            for (size_t i = 0; i < readings.size(); ++i) {
                if (static_cast<int>(i) != secondary) {
                    primary = static_cast<int>(i);
                    break;
                }
            }
        }
        AddTemperatures(device, readings, primary, secondary, kIdGpuTemperature, kIdGpuHotSpot, tempOrdinal);
        // Counts a card with any temperature, even the hot spot alone, since primary and hot spot
        // ids share this ordinal.
        if (!readings.empty()) {
            ++tempOrdinal;
        }
        const auto busy = ReadSmall(deviceDir + "/gpu_busy_percent");
        if (const auto load = busy ? PercentFromText(*busy) : std::nullopt) {
            Sensor s;
            s.id = WithOrdinal(kIdGpuLoad, loadOrdinal++);
            s.sensorClass = kSensorClassLoad;
            s.name = "GPU busy";
            s.raw = *load;
            s.value = *load;
            device.sensors.push_back(std::move(s));
        }
        // A card without a single usable reading is still listed, so it counts as a device with no
        // sensors.
        out.push_back(std::move(device));
    }
}

} // namespace

std::optional<float> TemperatureFromMillidegrees(std::string_view text)
{
    const auto v = ParseInt(text);
    // Both limits are included: 1000 gives 1.0 and 150000 gives 150.0, while 0, 999 and negative
    // values are dropped.
    if (!v || *v < 1000 || *v > 150000) {
        return std::nullopt;
    }
    return static_cast<float>(*v) / 1000.0f;
}

std::optional<float> PercentFromText(std::string_view text)
{
    const auto v = ParseInt(text);
    if (!v || *v < 0 || *v > 100) {
        return std::nullopt;
    }
    return static_cast<float>(*v);
}

bool IsCpuSensorDriver(std::string_view hwmonName)
{
    return hwmonName == "k10temp" || hwmonName == "zenpower" || hwmonName == "coretemp" || hwmonName == "via_cputemp";
}

// Device indexes follow this order: the CPUs come first, then the GPUs.
std::vector<Device> ScanSensors(const std::string& sysRoot)
{
    std::vector<Device> out;
    ScanCpus(sysRoot, out);
    ScanGpus(sysRoot, out);
    return out;
}

std::string SysRootFromEnvironment()
{
    const char* v = std::getenv("KESTROVANE_SYS_ROOT");
    // A variable set to an empty string counts as unset.
    return (v != nullptr && *v != '\0') ? std::string(v) : std::string("/sys");
}

} // namespace cpuidsdk
