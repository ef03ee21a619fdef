#include "HostSources.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <poll.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <set>

namespace hostmetrics {

namespace {

std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return (v != nullptr && *v != '\0') ? std::string(v) : fallback;
}

std::vector<std::string> ListDir(const std::string& path)
{
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);
    return names;
}

bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Removable flag of a block device by its kernel name: a disk has it in
// block/<name>, a partition in its disk's folder, which class/block/<name>/..
// reaches (class/block entries link into the disk's folder). Empty when sysfs
// does not know the device.
std::optional<bool> IsRemovableBlockDevice(const std::string& name)
{
    const std::string sys = SysRoot();
    auto text = ReadSmallFile(sys + "/block/" + name + "/removable", 64);
    if (!text && Exists(sys + "/class/block/" + name + "/partition")) {
        text = ReadSmallFile(sys + "/class/block/" + name + "/../removable", 64);
    }
    if (!text) {
        return std::nullopt;
    }
    return ParseCounter(*text).value_or(0) != 0;
}

// Kernel name of the block device a mounted folder lies on, through the
// device number sysfs links under dev/block/<major>:<minor>; empty when unknown.
std::string BlockNameOfMountPoint(const std::string& mountPoint)
{
    struct stat st { };
    if (stat(mountPoint.c_str(), &st) != 0) {
        return {};
    }
    const std::string link
        = SysRoot() + "/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    char target[PATH_MAX];
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) {
        return {};
    }
    const std::string path(target, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name == "." || name == ".." ? std::string() : name;
}

// Reads from the start of fd to its end (at most maxBytes) with pread, so an
// open file can be read again and again.
std::optional<std::string> ReadFromStart(int fd, size_t maxBytes)
{
    std::string text;
    char buf[4096];
    while (text.size() < maxBytes) {
        const ssize_t n = pread(fd, buf, sizeof buf, static_cast<off_t>(text.size()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    if (text.size() > maxBytes) {
        text.resize(maxBytes);
    }
    return text;
}

// A file read once a pass. A procfs file stays open between reads (procfs
// writes its text anew for every read from the start), which spares the
// path lookup, open and close each time; any other file (a fixture named
// through the environment) is opened for every read, so it may be replaced
// between reads. A new path drops the kept one.
class KeptFile {
public:
    std::optional<std::string> Read(const std::string& path, size_t maxBytes = 1 << 20)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return ReadLocked(path, maxBytes);
    }

    // The derived value of the mount table at path: derive(text) is called
    // again only when the kernel has marked the table changed since the last
    // read (a kept procfs mount table turns POLLPRI on every mount or
    // unmount), otherwise the last value is handed back.
    template <typename T, typename Derive> T Derived(const std::string& path, T& kept, Derive derive)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (path == m_path && m_fd >= 0 && m_bDerived) {
            pollfd fd { m_fd, POLLPRI, 0 };
            if (poll(&fd, 1, 0) == 0) {
                return kept;
            }
        }
        const auto text = ReadLocked(path, 1 << 20);
        kept = text ? derive(*text) : T();
        m_bDerived = text.has_value() && m_fd >= 0;
        return kept;
    }

private:
    std::optional<std::string> ReadLocked(const std::string& path, size_t maxBytes)
    {
        if (path != m_path) {
            dropLocked();
            m_path = path;
        }
        if (m_fd < 0) {
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                return std::nullopt;
            }
            struct statfs fs { };
            if (fstatfs(fd, &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC) {
                auto text = ReadFromStart(fd, maxBytes);
                close(fd);
                return text;
            }
            m_fd = fd;
        }
        auto text = ReadFromStart(m_fd, maxBytes);
        if (!text) {
            dropLocked();
        }
        return text;
    }

    void dropLocked()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
        m_fd = -1;
        m_path.clear();
        m_bDerived = false;
    }

    std::mutex m_mutex;
    std::string m_path;
    int m_fd = -1;
    bool m_bDerived = false;
};

enum class Kept { ProcStat, Meminfo, MountTable, NetDev, Count };

// Never destroyed: a host may still call in while the process takes its
// statics down.
KeptFile& keptFile(Kept which)
{
    static auto* files = new KeptFile[static_cast<size_t>(Kept::Count)];
    return files[static_cast<size_t>(which)];
}

struct FixedDrive {
    std::string mountPoint;
};

// Fixed drives of a mount table: mounted block devices neither removable nor
// virtual, each device once (its first mount point).
std::vector<FixedDrive> FixedDrivesOf(const std::string& table)
{
    std::vector<FixedDrive> drives;
    std::set<std::string> seen;
    for (const auto& m : ParseMounts(table)) {
        std::string name = BlockDeviceName(m.source);
        if (name.empty() || IsVirtualBlockDeviceName(name)) {
            continue;
        }
        std::optional<bool> removable = IsRemovableBlockDevice(name);
        if (!removable) {
            // /dev/mapper/x, /dev/disk/by-uuid/y and the like link to the kernel name.
            char resolved[PATH_MAX];
            if (realpath(m.source.c_str(), resolved) != nullptr) {
                name = BlockDeviceName(resolved);
                removable = name.empty() ? std::nullopt : IsRemovableBlockDevice(name);
            }
        }
        if (!removable) {
            // A source without a node of its own ("/dev/root" of a root given on
            // the kernel command line): the device the mount point lies on.
            name = BlockNameOfMountPoint(m.mountPoint);
            removable = name.empty() ? std::nullopt : IsRemovableBlockDevice(name);
        }
        if (!removable || *removable || IsVirtualBlockDeviceName(name) || !seen.insert(name).second) {
            continue;
        }
        drives.push_back({ m.mountPoint });
    }
    return drives;
}

} // namespace

std::string ProcRoot()
{
    return EnvOr("KESTROVANE_PROC_ROOT", "/proc");
}
std::string SysRoot()
{
    return EnvOr("KESTROVANE_SYS_ROOT", "/sys");
}
std::string MountsFile()
{
    return EnvOr("KESTROVANE_MOUNTS", ProcRoot() + "/self/mounts");
}

std::optional<std::string> ReadSmallFile(const std::string& path, size_t maxBytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    auto text = ReadFromStart(fd, maxBytes);
    close(fd);
    return text;
}

std::optional<CpuTimes> ReadCpuTimes()
{
    const auto text = keptFile(Kept::ProcStat).Read(ProcRoot() + "/stat");
    return text ? ParseProcStatCpu(*text) : std::nullopt;
}

std::optional<MemoryFigures> ReadMemoryFigures()
{
    const auto text = keptFile(Kept::Meminfo).Read(ProcRoot() + "/meminfo");
    if (!text) {
        return std::nullopt;
    }
    const auto info = ParseMeminfo(*text);
    return info ? std::optional<MemoryFigures>(ToMemoryFigures(*info)) : std::nullopt;
}

std::vector<DriveSpace> ReadFixedDrives()
{
    // The drive list is worked out again only when the mount table changed;
    // the space figures are taken anew on every call.
    static auto* kept = new std::vector<FixedDrive>();
    const std::vector<FixedDrive> fixed = keptFile(Kept::MountTable).Derived(MountsFile(), *kept, FixedDrivesOf);
    std::vector<DriveSpace> drives;
    drives.reserve(fixed.size());
    for (const auto& f : fixed) {
        struct statvfs st { };
        DriveSpace d;
        if (statvfs(f.mountPoint.c_str(), &st) == 0) {
            d.totalBytes = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
            d.freeBytes = static_cast<uint64_t>(st.f_bfree) * st.f_frsize;
        }
        drives.push_back(d);
    }
    return drives;
}

std::map<std::string, uint64_t> ReadNetCounters(NetDirection direction)
{
    // One kept file for every interface and both directions: no folder to
    // list and no file per interface to open on every pass.
    const auto text = keptFile(Kept::NetDev).Read(ProcRoot() + "/net/dev");
    return text ? ParseNetDev(*text, direction) : std::map<std::string, uint64_t>();
}

std::optional<int> ReadGpuBusyPercent()
{
    std::optional<int> best;
    const std::string drm = SysRoot() + "/class/drm";
    for (const auto& name : ListDir(drm)) {
        // Cards only ("card0"), not their connectors ("card0-DP-1") or render nodes.
        if (name.size() <= 4 || name.compare(0, 4, "card") != 0
            || name.find_first_not_of("0123456789", 4) != std::string::npos) {
            continue;
        }
        const auto text = ReadSmallFile(drm + "/" + name + "/device/gpu_busy_percent", 64);
        const auto v = text ? ParseCounter(*text) : std::nullopt;
        if (v && *v <= 100 && (!best || static_cast<int>(*v) > *best)) {
            best = static_cast<int>(*v);
        }
    }
    return best;
}

std::optional<std::string> ReadCurrentUserName()
{
    const uid_t uid = geteuid();
    if (const char* file = std::getenv("KESTROVANE_PASSWD"); file != nullptr && *file != '\0') {
        const auto text = ReadSmallFile(file, 16 << 20);
        return text ? FindUserNameInPasswd(*text, uid) : std::nullopt;
    }
    std::vector<char> buf(16384);
    passwd pw {};
    passwd* result = nullptr;
    while (getpwuid_r(uid, &pw, buf.data(), buf.size(), &result) == ERANGE && buf.size() < (1u << 20)) {
        buf.resize(buf.size() * 2);
    }
    if (result == nullptr || result->pw_name == nullptr) {
        return std::nullopt;
    }
    return std::string(result->pw_name);
}

uint64_t MonotonicMs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

} // namespace hostmetrics
