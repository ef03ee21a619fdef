// libHostMetrics.so through its nine exports: on fixture trees of /proc and
// /sys, and on this machine. Each test loads its own copy of the library so the
// sampling state starts fresh (a first call is really a first call).
#include "SysinfoFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

namespace {

// Owns the dlopen handle, and the function pointers are usable only while it lives. Hold it
// through one unique_ptr, because a plain copy would close the same handle twice.
struct HostMetricsApi {
    void* handle = nullptr;
    int (*GetCPUUsage)() = nullptr;
    int (*GetGPUUsage)() = nullptr;
    int (*GetMemoryUsage)() = nullptr;
    // Despite the name, the two results are total and used memory in MiB, as MemoryFigures checks.
    int (*GetFreeMemory)(int*, int*) = nullptr;
    int (*GetStorageUsage)() = nullptr;
    // Adds to what the two arguments already hold, so a caller starts them at zero to get a plain
    // total.
    int (*GetStorageTotalBytes)(uint64_t*, uint64_t*) = nullptr;
    int (*GetNetworkSpeedSend)() = nullptr;
    int (*GetNetworkSpeedDownload)() = nullptr;
    int (*GetCurrentUserName)(char*, unsigned) = nullptr;
    ~HostMetricsApi()
    {
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
};

// Copies the built library into dir and loads the copy: a separate image with
// its own sampling state.
std::unique_ptr<HostMetricsApi> LoadFresh(const QTemporaryDir& dir)
{
    const QString copy = dir.filePath("libHostMetrics.so");
    // QFile::copy does not overwrite an existing file, so an earlier copy has to go first. The
    // result is ignored because usually there is nothing to remove.
    QFile::remove(copy);
    if (!QFile::copy(QStringLiteral(KG_PROGRAM_DIR "/libHostMetrics.so"), copy)) {
        return nullptr;
    }
    auto api = std::make_unique<HostMetricsApi>();
    // RTLD_NOW makes an unresolved function symbol fail here rather than in the middle of a test.
    // RTLD_LOCAL keeps this copy's symbols out of the lookup for libraries loaded later.
    api->handle = dlopen(copy.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (api->handle == nullptr) {
        return nullptr;
    }
    const auto bind = [&api](const char* name, auto& slot) {
        // decltype(slot) is a reference type, so the reference is stripped to get the function
        // pointer type for the cast. A missing symbol leaves the slot null and gives false.
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(api->handle, name));
        return slot != nullptr;
    };
    const bool ok = bind("GetCPUUsage", api->GetCPUUsage) && bind("GetGPUUsage", api->GetGPUUsage)
        && bind("GetMemoryUsage", api->GetMemoryUsage) && bind("GetFreeMemory", api->GetFreeMemory)
        && bind("GetStorageUsage", api->GetStorageUsage) && bind("GetStorageTotalBytes", api->GetStorageTotalBytes)
        && bind("GetNetworkSpeedSend", api->GetNetworkSpeedSend)
        && bind("GetNetworkSpeedDownload", api->GetNetworkSpeedDownload)
        && bind("GetCurrentUserName", api->GetCurrentUserName);
    // After a failed bind the local api is destroyed on return, which closes the library again. A
    // non-null result therefore has every pointer set.
    return ok ? std::move(api) : nullptr;
}

uint64_t NowMs()
{
    // The steady clock does not jump when the system time is set. Only differences between two
    // results mean anything.
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Runs nm on the library and collects the names it defines for others. If nm cannot run or prints
// nothing the set is empty, which a caller cannot tell from a library without exports.
std::set<std::string> DynamicExports(const std::string& library)
{
    std::set<std::string> names;
    FILE* p = popen(("nm -D --defined-only '" + library + "' 2>/dev/null").c_str(), "r");
    if (p == nullptr) {
        return names;
    }
    char line[512];
    while (fgets(line, sizeof line, p) != nullptr) {
        char type = 0;
        char name[400] = {};
        // "%*s" skips the address and is not counted, so a full line gives 2: "0000000000001139 T
        // GetCPUUsage" yields 'T' and the name. The width 399 leaves room for the NUL in name.
        // Symbols of other types, such as read-only data, are dropped.
        if (sscanf(line, "%*s %c %399s", &type, name) == 2
            && (type == 'T' || type == 'D' || type == 'B' || type == 'W')) {
            names.insert(name);
        }
    }
    pclose(p);
    return names;
}

} // namespace

// Members are destroyed in reverse order, so api is unloaded first, then the environment is
// restored, and only then are the directories deleted. Keep api last.
class HostMetricsFixture : public ::testing::Test {
protected:
    FixtureTree tree;
    QTemporaryDir libDir;
    std::unique_ptr<EnvGuard> proc, sys, mounts, passwd;
    std::unique_ptr<HostMetricsApi> api;

    void SetUp() override
    {
        ASSERT_TRUE(tree.IsValid());
        // The variables are set before the library is loaded, so the fixture paths hold whether it
        // reads them on loading or on each call.
        proc = std::make_unique<EnvGuard>("KESTROVANE_PROC_ROOT", tree.Path("proc"));
        sys = std::make_unique<EnvGuard>("KESTROVANE_SYS_ROOT", tree.Path("sys"));
        mounts = std::make_unique<EnvGuard>("KESTROVANE_MOUNTS", tree.Path("mounts"));
        passwd = std::make_unique<EnvGuard>("KESTROVANE_PASSWD", tree.Path("passwd"));
        api = LoadFresh(libDir);
        ASSERT_TRUE(api) << dlerror();
    }
};

TEST_F(HostMetricsFixture, CpuUsageFirstCallRepeatAndWrap)
{
    // Busy is 100 + 100 of 1000 in total, which makes 20 percent. The fourth figure, 800, is idle
    // time.
    tree.ProcStat("cpu  100 0 100 800 0 0 0 0 0 0");
    EXPECT_EQ(api->GetCPUUsage(), 20); // since system start
    // Against the line before, user grows by 150, nice by 50, idle by 50 and iowait by 50. Iowait
    // counts as idle, so 200 of 300 is 66.67, cut to 66.
    tree.ProcStat("cpu  250 50 100 850 50 0 0 0 0 0");
    EXPECT_EQ(api->GetCPUUsage(), 66); // 200 busy of 300
    EXPECT_EQ(api->GetCPUUsage(), 0); // no time passed
    tree.ProcStat("cpu  5 0 5 10 0 0 0 0 0 0"); // counters started again
    EXPECT_EQ(api->GetCPUUsage(), 0);
    // Only user time grows, by 10 of 10. Getting 100 shows that the restarted counters became the
    // new base although that call returned 0.
    tree.ProcStat("cpu  15 0 5 10 0 0 0 0 0 0");
    EXPECT_EQ(api->GetCPUUsage(), 100);
    tree.Remove("proc/stat");
    EXPECT_EQ(api->GetCPUUsage(), 0);
}

TEST_F(HostMetricsFixture, MemoryFigures)
{
    // MemFree differs widely from MemAvailable to show which one is used: (8388608 - 2097152) /
    // 1024 is 6144, or 75 percent of 8192. With MemFree the used figure would be 8094.
    tree.Meminfo("MemTotal:        8388608 kB\nMemFree:          100000 kB\nMemAvailable:    2097152 kB\n");
    // -5 is neither an expected figure nor a return code, so an unwanted write would show.
    int total = -5, used = -5;
    EXPECT_EQ(api->GetFreeMemory(&total, &used), 0);
    EXPECT_EQ(total, 8192);
    EXPECT_EQ(used, 6144);
    EXPECT_EQ(api->GetMemoryUsage(), 75);
    EXPECT_EQ(api->GetFreeMemory(nullptr, &used), -1);

    tree.Remove("proc/meminfo");
    total = used = -5;
    EXPECT_EQ(api->GetFreeMemory(&total, &used), -2);
    EXPECT_EQ(total, -5); // untouched on failure
    EXPECT_EQ(used, -5);
    EXPECT_EQ(api->GetMemoryUsage(), 0);
}

TEST_F(HostMetricsFixture, StorageCountsFixedDrivesOnce)
{
    for (const char* d : { "c", "c2", "usb", "snap", "t" }) {
        tree.MakeDir(std::string("mnt/") + d);
    }
    // loop0 is marked not removable, just like sda, so the removable flag alone cannot keep it out
    // of the sums.
    tree.BlockDevice("sda", false, { "sda1", "sda2" });
    tree.BlockDevice("sdb", true, { "sdb1" });
    tree.BlockDevice("loop0", false, {});
    const std::string m = tree.Path("mnt/");
    tree.Write("mounts",
        "/dev/sda1 " + m
            + "c ext4 rw 0 0\n"
              "/dev/sdb1 "
            + m
            + "usb vfat rw 0 0\n"
              "/dev/loop0 "
            + m
            + "snap squashfs ro 0 0\n"
              "tmpfs "
            + m
            + "t tmpfs rw 0 0\n"
              "/dev/sda2 "
            + m
            + "c2 ext4 rw 0 0\n"
              "/dev/sda1 "
            + m + "c2 ext4 rw 0 0\n"); // a bind mount of sda1 again
    struct statvfs st { };
    ASSERT_EQ(statvfs(m.c_str(), &st), 0);
    // f_blocks counts units of f_frsize, not of f_bsize. All the mount folders lie in the fixture
    // tree, so this one total holds for each of them.
    const uint64_t total = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
    // sda1 and sda2: two drives on the same file system here.
    uint64_t sumTotal = 0, sumFree = 0;
    EXPECT_EQ(api->GetStorageTotalBytes(&sumTotal, &sumFree), 0);
    EXPECT_EQ(sumTotal, 2 * total);
    EXPECT_GT(sumFree, 0u);
    EXPECT_LE(sumFree, sumTotal);
    // Not cleared by the library: a second call adds again.
    EXPECT_EQ(api->GetStorageTotalBytes(&sumTotal, &sumFree), 0);
    EXPECT_EQ(sumTotal, 4 * total);
    // A percentage is not affected by counting the same file system as two drives, since used and
    // total both double. It can be compared with the figures of one.
    const int usage = api->GetStorageUsage();
    const uint64_t used = total - static_cast<uint64_t>(st.f_bfree) * st.f_frsize;
    EXPECT_NEAR(usage, static_cast<int>(used * 100 / total), 1); // the file system may move a little
    EXPECT_EQ(api->GetStorageTotalBytes(nullptr, &sumFree), -1);

    // Only removable, virtual and memory file systems: no fixed drive.
    tree.Write("mounts", "/dev/sdb1 " + m + "usb vfat rw 0 0\ntmpfs " + m + "t tmpfs rw 0 0\n");
    EXPECT_EQ(api->GetStorageUsage(), -1);
    uint64_t t0 = 7, f0 = 9;
    // Finding no drive is still a success here and adds nothing, so 7 and 9 stay. GetStorageUsage
    // reports the same state as -1.
    EXPECT_EQ(api->GetStorageTotalBytes(&t0, &f0), 0);
    EXPECT_EQ(t0, 7u);
    EXPECT_EQ(f0, 9u);
}

TEST_F(HostMetricsFixture, StorageCountsARootMountedFromDevRoot)
{
    // A root given on the kernel command line is mounted from "/dev/root",
    // which has no node; the drive is found through the mount point's device.
    tree.MakeDir("mnt/root");
    tree.BlockDevice("vda", false, { "vda1" });
    const std::string root = tree.Path("mnt/root");
    // The link is named after the real device number of the file system holding the temporary
    // folder, so a lookup from the mount point's device ends at the made-up vda1.
    ASSERT_TRUE(tree.DeviceNumberLink(root, "block/vda/vda1"));
    tree.Write("mounts", "/dev/root " + root + " ext4 rw,relatime 0 0\n");
    struct statvfs st { };
    ASSERT_EQ(statvfs(root.c_str(), &st), 0);
    uint64_t total = 0, free = 0;
    EXPECT_EQ(api->GetStorageTotalBytes(&total, &free), 0);
    EXPECT_EQ(total, static_cast<uint64_t>(st.f_blocks) * st.f_frsize);
    EXPECT_GE(api->GetStorageUsage(), 0);

    // The same on a removable device stays out.
    tree.Write("sys/block/vda/removable", "1\n");
    // The flag belongs to the disk vda while the link leads to the partition vda1, so the lookup
    // has to get from the partition to its disk.
    EXPECT_EQ(api->GetStorageUsage(), -1);
}

TEST_F(HostMetricsFixture, NetworkRatesPerDirection)
{
    tree.NetCounter("lo", "tx_bytes", 1000000);
    tree.NetCounter("eth0", "tx_bytes", 1000);
    tree.NetCounter("wlan0", "tx_bytes", 500);
    tree.NetCounter("eth0", "rx_bytes", 7000);
    // The library takes its own time somewhere inside the call. Reading the clock before and after
    // each call brackets that moment, which gives firm limits for the rate below.
    const uint64_t before1 = NowMs();
    EXPECT_EQ(api->GetNetworkSpeedSend(), 0); // first call sets the base
    const uint64_t after1 = NowMs();
    EXPECT_EQ(api->GetNetworkSpeedDownload(), 0);

    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let time pass for a rate
    tree.NetCounter("lo", "tx_bytes", 900000000); // the loopback never counts
    tree.NetCounter("eth0", "tx_bytes", 31000);
    tree.NetCounter("wlan0", "tx_bytes", 20500);
    const uint64_t before2 = NowMs();
    const int rate = api->GetNetworkSpeedSend();
    const uint64_t after2 = NowMs();
    // eth0 sends 30000 more bytes and wlan0 20000 more. Over 50 ms that would be 1000000 bytes per
    // second.
    const uint64_t delta = 50000;
    // The longest possible interval gives the lowest rate, with 1 ms added for the rounding of the
    // clock readings. The next check uses the shortest interval, at least 1 ms to avoid dividing
    // by zero.
    EXPECT_GE(rate, static_cast<int>(delta * 1000 / (after2 - before1 + 1)));
    EXPECT_LE(rate, static_cast<int>(delta * 1000 / std::max<uint64_t>(before2 - after1, 1)));

    // wlan0 disappears: eth0's traffic is still reported.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The sum over both interfaces falls from 51500 to 41000 although eth0 sent 10000 more, so
    // differences must be taken per interface and not on the sum.
    tree.RemoveNetInterface("wlan0");
    tree.NetCounter("eth0", "tx_bytes", 41000);
    EXPECT_GT(api->GetNetworkSpeedSend(), 0);
    // eth0's counter wraps: no made-up jump.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tree.NetCounter("eth0", "tx_bytes", 5);
    EXPECT_EQ(api->GetNetworkSpeedSend(), 0);
    // Receive keeps its own base.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tree.NetCounter("eth0", "rx_bytes", 9000);
    EXPECT_GT(api->GetNetworkSpeedDownload(), 0);
}

TEST_F(HostMetricsFixture, GpuUsageFromDrmOrUnavailable)
{
    tree.NoSensors();
    EXPECT_EQ(api->GetGPUUsage(), -1);
    tree.IntelCpu(); // i915 card without a load figure
    EXPECT_EQ(api->GetGPUUsage(), -1);
    // The i915 card0 is still in the tree, so a card without a load figure must not end the
    // search.
    tree.AmdGpu("card1", "37");
    EXPECT_EQ(api->GetGPUUsage(), 37);
    tree.Write("sys/class/drm/card1/device/gpu_busy_percent", "garbage\n");
    EXPECT_EQ(api->GetGPUUsage(), -1);
}

TEST_F(HostMetricsFixture, UserNameFromPasswordFile)
{
    tree.Write(
        "passwd", "root:x:0:0::/root:/bin/sh\nkgtester:x:" + std::to_string(geteuid()) + ":100::/home:/bin/sh\n");
    // As root, both lines above carry user id 0 and "root" comes first, so the file is replaced by
    // one with a single match.
    if (geteuid() == 0) {
        tree.Write("passwd", "kgtester:x:0:0::/root:/bin/sh\n");
    }
    char buf[64] = {};
    EXPECT_EQ(api->GetCurrentUserName(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "kgtester");
    char small[8] = {};
    EXPECT_EQ(api->GetCurrentUserName(small, sizeof small), -1); // "kgtester" + NUL needs 9
    EXPECT_EQ(api->GetCurrentUserName(nullptr, 10), -1);
    tree.Write("passwd", "someone:x:4242:4242::/:/bin/sh\n");
    if (geteuid() != 4242) {
        EXPECT_EQ(api->GetCurrentUserName(buf, sizeof buf), -1);
    }
}

TEST(HostMetricsRealMachine, ReturnsRealFigures)
{
    QTemporaryDir libDir;
    auto api = LoadFresh(libDir);
    ASSERT_TRUE(api);
    const int cpu = api->GetCPUUsage();
    EXPECT_GE(cpu, 0);
    EXPECT_LE(cpu, 100);
    int total = 0, used = 0;
    ASSERT_EQ(api->GetFreeMemory(&total, &used), 0);
    const long long pages = sysconf(_SC_PHYS_PAGES);
    const long long pageSize = sysconf(_SC_PAGE_SIZE);
    EXPECT_NEAR(total, pages * pageSize / (1 << 20), 2);
    EXPECT_GT(used, 0);
    EXPECT_LE(used, total);
    const int memory = api->GetMemoryUsage();
    EXPECT_GT(memory, 0);
    EXPECT_LE(memory, 100);
    const int storage = api->GetStorageUsage();
    // -1 is a valid answer on a machine without a fixed drive, such as many containers.
    EXPECT_GE(storage, -1);
    EXPECT_LE(storage, 100);
    uint64_t bytes = 0, freeBytes = 0;
    EXPECT_EQ(api->GetStorageTotalBytes(&bytes, &freeBytes), 0);
    EXPECT_LE(freeBytes, bytes);
    // Both calls must agree on whether a fixed drive exists.
    EXPECT_EQ(storage >= 0, bytes > 0);
    EXPECT_EQ(api->GetNetworkSpeedSend(), 0);
    EXPECT_GE(api->GetNetworkSpeedSend(), 0);
    const int gpu = api->GetGPUUsage();
    EXPECT_TRUE(gpu == -1 || (gpu >= 0 && gpu <= 100));
    char name[256] = {};
    ASSERT_EQ(api->GetCurrentUserName(name, sizeof name), 0);
    // The result points to storage that later password lookups may overwrite, so it is fetched
    // after the library's call and used at once.
    const passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_STREQ(name, pw->pw_name);
}

TEST(HostMetricsLibraries, ExportOnlyTheirInterface)
{
    // Without nm the export sets would come back empty and the comparisons would fail for the
    // wrong reason.
    if (system("command -v nm >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "nm is not installed";
    }
    // Whole sets are compared, so an extra export fails the test just as a missing one does.
    EXPECT_EQ(DynamicExports(KG_PROGRAM_DIR "/libHostMetrics.so"),
        (std::set<std::string> { "GetCPUUsage", "GetGPUUsage", "GetMemoryUsage", "GetFreeMemory", "GetStorageUsage",
            "GetStorageTotalBytes", "GetNetworkSpeedSend", "GetNetworkSpeedDownload", "GetCurrentUserName" }));
    EXPECT_EQ(DynamicExports(KG_PROGRAM_DIR "/libcpuidsdk.so"), std::set<std::string> { "QueryInterface" });
}
