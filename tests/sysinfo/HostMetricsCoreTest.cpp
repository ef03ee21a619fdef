// Parsers, arithmetic, text helpers, log and command runner of the host
// metrics library (its internal static library, linked directly).
#include "CmdLineExecuter.h"
#include "HostMetricsLog.h"
#include "HostMetricsParse.h"
#include "HostSources.h"
#include "SysinfoFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <net/if.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

using namespace hostmetrics;

namespace {

// Returns the whole file as text. A file that cannot be opened gives an empty string, so a missing
// log shows up as a failed search in the caller.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST(HostMetricsParse, ProcStatCpuLine)
{
    const auto t = ParseProcStatCpu("cpu  100 5 50 800 20 3 2 1 40 0\ncpu0 1 1 1 1\n");
    ASSERT_TRUE(t);
    // Busy is 161. The ninth field, 40, is left out, because adding it would count guest time
    // twice. Idle is the idle and iowait fields together, 800 + 20.
    EXPECT_EQ(t->busy, 100u + 5 + 50 + 3 + 2 + 1); // guest time is inside user time
    EXPECT_EQ(t->idle, 820u);
    // Old kernels print only four fields.
    const auto old = ParseProcStatCpu("cpu 1 2 3 4\n");
    ASSERT_TRUE(old);
    // The missing fields count as zero: 1 + 2 + 3 busy, 4 idle.
    EXPECT_EQ(old->busy, 6u);
    EXPECT_EQ(old->idle, 4u);
    // The line must be the total "cpu" line, not "cpu0", with at least four unsigned numbers that
    // fit in 64 bits. Otherwise there is no result, rather than a partial one.
    for (const char* bad : { "", "cpu0 1 2 3 4\n", "cpu 1 2 3\n", "cpu x y z w\n", "cpu 1 2 -3 4\n",
             "cpu 99999999999999999999999 1 1 1\n", "intr 1\n" }) {
        EXPECT_FALSE(ParseProcStatCpu(bad)) << bad;
    }
}

// The sampler keeps the last busy and idle totals and returns the busy share of the growth since
// then, truncated. The calls therefore build on one another and their order matters.
TEST(HostMetricsParse, CpuUsageSamplerFirstCallRepeatAndWrap)
{
    CpuUsageSampler s;
    EXPECT_EQ(s.Sample({ 200, 800 }), 20); // first call: share since system start
    // The base is now 200 and 800, so busy grew by 200 and idle by 100: 200 of 300 is 66.67, cut
    // to 66.
    EXPECT_EQ(s.Sample({ 400, 900 }), 66); // 200 busy of 300
    EXPECT_EQ(s.Sample({ 400, 900 }), 0); // no time passed
    EXPECT_EQ(s.Sample({ 10, 20 }), 0); // counters went back: re-based, no division
    // Shows that the previous call did replace the base: from 10 and 20, busy grew by 100 and idle
    // by nothing.
    EXPECT_EQ(s.Sample({ 110, 20 }), 100);
    // Sums that overflow are still clamped, never out of 0..100.
    CpuUsageSampler big;
    // Busy plus idle does not fit in 64 bits here, so the exact figure carries no meaning and the
    // range alone is checked.
    const int v = big.Sample({ UINT64_MAX, UINT64_MAX });
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 100);
}

TEST(HostMetricsParse, MeminfoFigures)
{
    const auto info = ParseMeminfo("MemTotal:        8388608 kB\nMemFree:  100 kB\nMemAvailable:    2097152 kB\n");
    ASSERT_TRUE(info);
    const auto f = ToMemoryFigures(*info);
    // 8388608 kB / 1024 is 8192 MB. Used is the total minus MemAvailable, 6291456 kB or 6144 MB,
    // which is 75 percent. The MemFree line has no influence when MemAvailable is present.
    EXPECT_EQ(f.totalMb, 8192u);
    EXPECT_EQ(f.usedMb, 6144u);
    EXPECT_EQ(MemoryUsagePercent(f), 75);
    // Without MemAvailable: free + buffers + cached.
    const auto old = ParseMeminfo("MemTotal: 4096 kB\nMemFree: 1024 kB\nBuffers: 1024 kB\nCached: 1024 kB\n");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->availableKb, 3072u);
    // More available than total is capped, not a negative used figure.
    const auto odd = ParseMeminfo("MemTotal: 2048 kB\nMemAvailable: 9999 kB\n");
    ASSERT_TRUE(odd);
    EXPECT_EQ(ToMemoryFigures(*odd).usedMb, 0u);
    // Without MemTotal no figure can be derived, so the parse fails as a whole.
    EXPECT_FALSE(ParseMeminfo("MemFree: 1 kB\n"));
    // A total of 0 gives 0 percent instead of a division by zero.
    EXPECT_EQ(MemoryUsagePercent(MemoryFigures {}), 0);
}

TEST(HostMetricsParse, MountsAndBlockDevices)
{
    const auto m = ParseMounts("/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /media/My\\040Disk vfat rw 0 0\nbroken\n"
                               "tmpfs /tmp tmpfs rw 0 0\n");
    // The line "broken" has too few fields and is dropped, so tmpfs moves up to index 2. The
    // kernel writes a space inside a path as \040, because spaces separate the fields.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[1].mountPoint, "/media/My Disk");
    EXPECT_EQ(m[2].fsType, "tmpfs");
    // The name is what follows the last slash of a /dev path. A source outside /dev, or with
    // nothing after the slash, gives an empty string.
    EXPECT_EQ(BlockDeviceName("/dev/nvme0n1p2"), "nvme0n1p2");
    EXPECT_EQ(BlockDeviceName("/dev/mapper/vg-root"), "vg-root");
    EXPECT_EQ(BlockDeviceName("tmpfs"), "");
    EXPECT_EQ(BlockDeviceName("/dev/"), "");
    EXPECT_TRUE(IsVirtualBlockDeviceName("loop3"));
    EXPECT_TRUE(IsVirtualBlockDeviceName("zram0"));
    EXPECT_TRUE(IsVirtualBlockDeviceName("sr0"));
    EXPECT_FALSE(IsVirtualBlockDeviceName("sda1"));
    EXPECT_FALSE(IsVirtualBlockDeviceName("nvme0n1p1"));
}

TEST(HostMetricsParse, StorageMean)
{
    // The fields are total and free space: 300 of 1000 used is 30 percent, and 900 of 2000 is 45.
    const DriveSpace at30 { 1000, 700 };
    const DriveSpace at45 { 2000, 1100 };
    EXPECT_EQ(DriveUsedPercent(at30), 30);
    // The mean is taken over the drives' percentages, not over their bytes. Weighted by size,
    // these two would give 1200 of 3000, or 40.
    EXPECT_EQ(MeanStorageUsage({ at30, at45 }), 37); // 37.5 truncated
    EXPECT_EQ(MeanStorageUsage({}), -1); // no fixed drive
    EXPECT_EQ(DriveUsedPercent({ 0, 0 }), 0); // failed query
    // The plain formula, used times 100, would overflow 64 bits for this size.
    EXPECT_EQ(DriveUsedPercent({ UINT64_MAX, 0 }), 100); // no overflow
}

// Each sample carries byte counters by interface and a time in milliseconds. The rate is the sum
// of each interface's growth since the base, scaled to one second, so these calls form one running
// sequence.
TEST(HostMetricsParse, NetRateOverRealMilliseconds)
{
    NetRateSampler s;
    EXPECT_EQ(s.Sample({ { "eth0", 1000 } }, 10000), 0); // first call only sets the base
    EXPECT_EQ(s.Sample({ { "eth0", 5001000 } }, 12500), 2000000); // 5,000,000 bytes in 2.5 s
    // Same instant again: no rate, base kept.
    EXPECT_EQ(s.Sample({ { "eth0", 5002000 } }, 12500), 0);
    // The base is still 5001000 at 12500, because the call at the same instant did not move it:
    // 1000 bytes in one second. wlan0 is new, so it just gets a base and adds nothing.
    EXPECT_EQ(s.Sample({ { "eth0", 5002000 }, { "wlan0", 50 } }, 13500), 1000);
    // wlan0 disappears; eth0's traffic still counts.
    EXPECT_EQ(s.Sample({ { "eth0", 5003000 } }, 14500), 1000);
    // eth0 wraps (or its driver resets): that interface gives nothing this time.
    EXPECT_EQ(s.Sample({ { "eth0", 10 } }, 15500), 0);
    // The wrapped value 10 became the new base, so counting resumes at once: 2000 bytes in one
    // second.
    EXPECT_EQ(s.Sample({ { "eth0", 2010 } }, 16500), 2000);
    // Huge rates are capped to int.
    NetRateSampler big;
    // The first call at time 0 must still count as a base, so 0 cannot serve as a mark for "no
    // sample yet".
    big.Sample({ { "a", 0 } }, 0);
    EXPECT_EQ(big.Sample({ { "a", UINT64_MAX } }, 1), INT_MAX);
    EXPECT_EQ(ParseCounter(" 123 \n"), std::optional<uint64_t>(123));
    EXPECT_FALSE(ParseCounter("12a"));
    EXPECT_FALSE(ParseCounter(""));
}

TEST(HostMetricsParse, NetDevCountersPerDirection)
{
    // The table mixes good rows with traps: two header lines, the loopback, a name with no space
    // before its number, a row with 8 numbers instead of 16, a non-number, a name containing a
    // space, and a last row without a newline.
    const std::string text
        = "Inter-|   Receive                                                |  Transmit\n"
          " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls "
          "carrier compressed\n"
          "    lo: 9000000     100    0    0    0     0          0         0  9000000     100    0    0    0     0 "
          "      0          0\n"
          "  eth0: 1234567    2000    0    0    0     0          0        12   765432    1500    0    0    0     0 "
          "      0          0\n"
          "wlp0s20f3:18446744073709551615 1 0 0 0 0 0 0 42 1 0 0 0 0 0 0\n"
          " short: 1 2 3 4 5 6 7 8\n"
          "   bad: 1 2 3 4 5 6 7 x 9 10 11 12 13 14 15 16\n"
          "two words: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n"
          "  ens1: 5 0 0 0 0 0 0 0 6 0 0 0 0 0 0 0";
    using Counters = std::map<std::string, uint64_t>;
    // Received bytes are the first number of a row and sent bytes the ninth. The row "bad" has its
    // x in the eighth column, which neither direction uses, and is still dropped: a row is
    // accepted whole or not at all.
    EXPECT_EQ(ParseNetDev(text, NetDirection::Receive),
        (Counters { { "eth0", 1234567 }, { "wlp0s20f3", UINT64_MAX }, { "ens1", 5 } }));
    EXPECT_EQ(
        ParseNetDev(text, NetDirection::Send), (Counters { { "eth0", 765432 }, { "wlp0s20f3", 42 }, { "ens1", 6 } }));
    EXPECT_TRUE(ParseNetDev("", NetDirection::Send).empty());
}

TEST(HostMetricsParse, PasswdLookup)
{
    const std::string passwd
        = "root:x:0:0:root:/root:/bin/bash\n#comment\nbad line\nkg:x:1000:1000::/home/kg:/bin/sh\n";
    // The lookup goes by the third field. The comment and the malformed line between the two
    // entries are passed over and do not end the search.
    EXPECT_EQ(FindUserNameInPasswd(passwd, 0), std::optional<std::string>("root"));
    EXPECT_EQ(FindUserNameInPasswd(passwd, 1000), std::optional<std::string>("kg"));
    EXPECT_FALSE(FindUserNameInPasswd(passwd, 42));
    EXPECT_FALSE(FindUserNameInPasswd(":x:5:5::/:/bin/sh\n", 5)); // empty name
}

// Corrupted /proc and /sys files: every parser answers without crashing and
// every derived figure stays in range.
TEST(HostMetricsParse, CorruptedSourcesTable)
{
    // Each text goes to every parser called below, whatever format it imitates. The explicit
    // length keeps the embedded NULs, and 4294967296 is one more than 32 bits can hold, so a
    // careless cut would turn it into uid 0.
    const std::string cases[] = {
        "",
        std::string("\0\0\0cpu 1 2 3 4", 13),
        "cpu",
        "cpu \n",
        "cpu 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n",
        "cpu 18446744073709551615 18446744073709551615 18446744073709551615 18446744073709551615 "
        "18446744073709551615 18446744073709551615 18446744073709551615 18446744073709551615\n",
        "MemTotal: 0 kB\nMemAvailable: 0 kB\n",
        "MemTotal:\nMemAvailable: kB\n",
        "MemTotal: 18446744073709551615 kB\nMemFree: 18446744073709551615 kB\nBuffers: 18446744073709551615 kB\n",
        "\\\\\\ \\0 \\777 \\3\n",
        "/dev/ / / / / /\n/dev/.. x y\n",
        std::string(5000, '\n'),
        std::string(5000, ' ') + "cpu 1 1 1 1",
        "::::\n:x::\nname:x:4294967296:0\n",
    };
    for (const auto& c : cases) {
        // A new sampler for each case, so the result depends on this text alone and uses the
        // first-call rule.
        CpuUsageSampler sampler;
        if (const auto t = ParseProcStatCpu(c)) {
            const int v = sampler.Sample(*t);
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 100);
        }
        if (const auto m = ParseMeminfo(c)) {
            const int p = MemoryUsagePercent(ToMemoryFigures(*m));
            EXPECT_GE(p, 0);
            EXPECT_LE(p, 100);
        }
        for (const auto& m : ParseMounts(c)) {
            BlockDeviceName(m.source);
        }
        // The results are dropped on purpose: returning at all is what is tested here.
        ParseCounter(c);
        ParseNetDev(c, NetDirection::Send);
        FindUserNameInPasswd(c, 0);
    }
}

// /proc/stat and /proc/meminfo stay open between passes: every pass must
// still get the kernel's current text, and a tree named in between must be
// read, then the real files again.
TEST(HostMetricsSources, KeptProcFilesGiveFreshFiguresAndYieldToAFixture)
{
    // Read before a fixture root is set, so the real files are the ones already in use when the
    // fixture comes in.
    const auto first = ReadCpuTimes();
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(ReadMemoryFigures().has_value());
    // Burn CPU time until the counters move (they tick at the clock rate).
    std::optional<CpuTimes> later;
    // At most 200 rounds of 20 ms, about 4 seconds. A failed read also repeats, and the assertion
    // after the loop catches the case where it never recovers.
    for (int i = 0; i < 200 && (!later || later->busy + later->idle == first->busy + first->idle); ++i) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        while (std::chrono::steady_clock::now() < until) { }
        later = ReadCpuTimes();
    }
    ASSERT_TRUE(later.has_value());
    // Text kept from the first read would give equal sums here.
    EXPECT_GT(later->busy + later->idle, first->busy + first->idle);

    FixtureTree tree;
    tree.Write("proc/stat", "cpu  10 0 10 80 0 0 0 0 0 0\n");
    tree.Write("proc/meminfo", "MemTotal: 4194304 kB\nMemFree: 1048576 kB\nMemAvailable: 1048576 kB\n");
    {
        // The inner block limits the variable's life: when it ends, the next read must go back to
        // the real files.
        EnvGuard proc("KESTROVANE_PROC_ROOT", tree.Path("proc"));
        const auto fixture = ReadCpuTimes();
        ASSERT_TRUE(fixture.has_value());
        EXPECT_EQ(fixture->busy, 20u);
        EXPECT_EQ(fixture->idle, 80u);
        // A fixture file is opened anew each time, so it may be replaced.
        tree.Write("proc/stat", "cpu  30 0 10 80 0 0 0 0 0 0\n");
        // 30 + 0 + 10. A file held open or cached from the previous read would still give 20.
        EXPECT_EQ(ReadCpuTimes()->busy, 40u);
        const auto memory = ReadMemoryFigures();
        ASSERT_TRUE(memory.has_value());
        EXPECT_EQ(memory->totalMb, 4096u);
        EXPECT_EQ(memory->usedMb, 3072u);
    }
    const auto real = ReadCpuTimes();
    ASSERT_TRUE(real.has_value());
    // At least as large, not larger, because the counters may not have ticked since. It also shows
    // that the fixture's figures are gone.
    EXPECT_GE(real->busy + real->idle, later->busy + later->idle);
}

// The kept /proc/net/dev names the interfaces of this network namespace (as
// the kernel lists them to if_nameindex), the loopback aside, and a counter
// never goes back from one read to the next.
TEST(HostMetricsSources, NetCountersOfEveryInterfaceButTheLoopback)
{
    std::set<std::string> listed;
    // The array ends with an entry of index 0 and a null name, and must be given back with
    // if_freenameindex.
    if (struct if_nameindex* names = if_nameindex()) {
        for (const struct if_nameindex* n = names; n->if_index != 0 && n->if_name != nullptr; ++n) {
            if (std::string(n->if_name) != "lo") {
                listed.insert(n->if_name);
            }
        }
        if_freenameindex(names);
    }
    for (const auto direction : { NetDirection::Receive, NetDirection::Send }) {
        const auto first = ReadNetCounters(direction);
        const auto second = ReadNetCounters(direction);
        std::set<std::string> named;
        for (const auto& [name, counter] : second) {
            named.insert(name);
            // Asserted first because at() throws for a name that is missing from the first read.
            ASSERT_TRUE(first.count(name)) << name;
            EXPECT_GE(counter, first.at(name)) << name;
        }
        // Comparing whole sets catches both an interface that was left out and one that should not
        // be there, such as the loopback.
        EXPECT_EQ(named, listed);
    }
}

TEST(HostMetricsText, Helpers)
{
    EXPECT_EQ(MakeFileNameSafe("2024-05-06 13:04:05:123"), "2024-05-06_13_04_05_123");
    EXPECT_EQ(MakeFileNameSafe("a\\b/c*d?e\"f<g>h|i"), "a_b_c_d_e_f_g_h_i");
    // Tabs are not trimmed, and here they shield the spaces inside them.
    EXPECT_EQ(TrimText("\t x \t"), "\t x \t");
    EXPECT_EQ(TrimText("     "), "");
    EXPECT_EQ(TrimText("  \r\nvalue\r\n  "), "value");
    EXPECT_EQ(TrimText("\r\n\r\nv"), "\r\nv"); // one run of CR, then one of LF
    // Empty pieces are dropped, at the start as well as between two separators in a row.
    EXPECT_EQ(SplitText("\r\n\r\na\r\n\r\n\r\n\r\nb", "\r\n\r\n"), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(SplitText("", ","), std::vector<std::string> {});
    std::string error;
    // A missing end marker is no error: the text runs to the end. A missing start marker, below,
    // gives an empty string and an error text.
    EXPECT_EQ(GetStringBetweenTwoStringFromString("SentBytes : 123", "SentBytes", "\r\n", error), " : 123");
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(GetStringBetweenTwoStringFromString("abc", "x", "c", error), "");
    EXPECT_NE(error.find("wstringStart not be found"), std::string::npos);
    // Scanning the inserted text again would never end, since the replacement contains the
    // searched text.
    EXPECT_EQ(ReplaceAllText("aaa", "a", "aa"), "aaaaaa"); // scans on after each replacement
    EXPECT_EQ(GetLocalTimeText().size(), 23u);
    // rfind with position 0 tests for a prefix. The system's own message after it is not compared.
    EXPECT_EQ(FormatSystemErrorText(2).rfind("2 : ", 0), 0u);
}

// Sends the log to a temporary folder through XDG_STATE_HOME. env is declared after state, so the
// guard is destroyed while the folder still exists.
class HostMetricsLogTest : public ::testing::Test {
protected:
    QTemporaryDir state;
    std::unique_ptr<EnvGuard> env;
    void SetUp() override { env = std::make_unique<EnvGuard>("XDG_STATE_HOME", state.path().toStdString()); }
};

TEST_F(HostMetricsLogTest, ScopesIndentAndThreadsWriteTheirOwnFiles)
{
    std::string mainFile;
    {
        // A scope writes one line when it is built and one when it is destroyed. Whatever is
        // logged in between is indented by four hyphens per open scope, so the value inside two
        // scopes gets eight.
        CLogScope outer("Outer::Run");
        {
            // The second argument selects the words Created and Destroyed in place of Enter and
            // Exit.
            CLogScope inner("Inner::Step", 1);
            LogPrintfA("value(%d)", 7);
        }
        mainFile = LogFilePathFor(std::time(nullptr));
    }
    // A later top-level scope starts again without indentation.
    {
        CLogScope again("Outer::Again");
    }
    const std::string text = ReadAll(mainFile);
    EXPECT_NE(text.find(" - Outer::Run Enter\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" - ----Inner::Step Created\n"), std::string::npos);
    EXPECT_NE(text.find(" - --------value(7)\n"), std::string::npos);
    EXPECT_NE(text.find(" - ----Inner::Step Destroyed\n"), std::string::npos);
    EXPECT_NE(text.find(" - Outer::Run Exit\n"), std::string::npos);
    EXPECT_NE(text.find(" - Outer::Again Enter\n"), std::string::npos);

    std::string otherFile;
    std::thread t([&otherFile] {
        LogPrintfA("from another thread");
        // The path depends on the calling thread, so it has to be asked for inside this one. The
        // join below makes otherFile ready to read.
        otherFile = LogFilePathFor(std::time(nullptr));
    });
    t.join();
    EXPECT_NE(otherFile, mainFile);
    EXPECT_NE(ReadAll(otherFile).find("from another thread"), std::string::npos);
    EXPECT_EQ(ReadAll(mainFile).find("from another thread"), std::string::npos);

    struct stat st { };
    ASSERT_EQ(stat(LogFolder().c_str(), &st), 0);
    // Owner access alone: other users of the machine cannot list or read the logs.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // In the trace-log folder, under its cap.
    EXPECT_EQ(LogFolder(), QDir(state.path()).canonicalPath().toStdString() + "/KestrovaneGearhold/Logs/HostMetrics");
}

// A new file of the library's log keeps the whole trace-log folder, the
// program's logs and its own, within the folder's cap (64 MiB), the oldest
// going first.
TEST_F(HostMetricsLogTest, ANewFileKeepsTheTraceLogFolderWithinItsCap)
{
    const std::string logs = QDir(state.path()).canonicalPath().toStdString() + "/KestrovaneGearhold/Logs";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(logs + "/HostMetrics")));
    // One hour old, well within the retention time, so age cannot be what removes these files and
    // the cap is tested on its own.
    const std::time_t old = std::time(nullptr) - 3600;
    constexpr off_t kMiB = 1024 * 1024;
    // 70 files of 1 MiB, 6 over the cap, alternating between the two folders. Their times rise
    // with i, so old.100 is the oldest and old.169 the newest.
    for (int i = 0; i < 70; ++i) {
        const std::string name = logs + (i % 2 ? "/HostMetrics/old." : "/old.") + std::to_string(100 + i) + ".data";
        std::ofstream(name).close();
        // Sets the size without writing data, so the files count in full but take hardly any disk
        // space.
        ASSERT_EQ(truncate(name.c_str(), kMiB), 0);
        const timeval tv[2] = { { old + i, 0 }, { old + i, 0 } };
        ASSERT_EQ(utimes(name.c_str(), tv), 0);
    }
    // The first line in this state folder creates a log file, and that is what triggers the
    // clean-up.
    LogPrintfA("a new file");
    off_t total = 0;
    // Each folder is listed separately because entryInfoList does not descend into subfolders.
    for (const std::string& folder : { logs, logs + "/HostMetrics" }) {
        for (const QFileInfo& fi : QDir(QString::fromStdString(folder)).entryInfoList(QDir::Files)) {
            total += fi.size();
        }
    }
    EXPECT_LE(total, 64 * kMiB);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(logs + "/old.100.data")));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(logs + "/HostMetrics/old.169.data")));
}

TEST_F(HostMetricsLogTest, HourStampAndRetention)
{
    std::tm tm {};
    // tm counts years from 1900 and months from 0, so this is 6 May 2024, 13:59 local time. With
    // tm_isdst at -1, mktime works out daylight saving itself.
    tm.tm_year = 124;
    tm.tm_mon = 4;
    tm.tm_mday = 6;
    tm.tm_hour = 13;
    tm.tm_min = 59;
    tm.tm_isdst = -1;
    const std::time_t before = std::mktime(&tm);
    const std::string a = LogFilePathFor(before);
    // One minute later is 14:00, so the path changes with the hour.
    const std::string b = LogFilePathFor(before + 60);
    EXPECT_NE(a.find(".2024-05-06_13."), std::string::npos) << a;
    EXPECT_NE(b.find(".2024-05-06_14."), std::string::npos) << b;

    const std::string folder = state.path().toStdString();
    // Creates a file with a chosen age. The temporary stream is closed at the end of its
    // statement, before utimes: a later write would set the time back to now.
    const auto touch = [&folder](const std::string& name, std::time_t when) {
        std::ofstream(folder + "/" + name) << "x";
        const timeval tv[2] = { { when, 0 }, { when, 0 } };
        utimes((folder + "/" + name).c_str(), tv);
    };
    const std::time_t now = std::time(nullptr);
    touch("old.data", now - 4 * 24 * 3600);
    touch("fresh.data", now - 3600);
    touch("old.txt", now - 30 * 24 * 3600); // not a log file
    // The return value counts the deleted files. old.data alone is both past the limit and named
    // as a log: fresh.data is too young, and old.txt, though oldest, has another extension.
    EXPECT_EQ(PruneOldLogFiles(folder, now, kLogRetentionSeconds), 1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder + "/old.data")));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "/fresh.data")));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "/old.txt")));

    // A link in place of the log folder is never followed.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const std::string victim = elsewhere.path().toStdString() + "/old.data";
    std::ofstream(victim) << "x";
    const timeval old[2] = { { now - 10 * 24 * 3600, 0 }, { now - 10 * 24 * 3600, 0 } };
    utimes(victim.c_str(), old);
    ASSERT_EQ(symlink(elsewhere.path().toStdString().c_str(), (folder + "/linked").c_str()), 0);
    EXPECT_EQ(PruneOldLogFiles(folder + "/linked", now, kLogRetentionSeconds), 0);
    // The trailing slash is a case of its own, because it makes the system resolve the link before
    // looking at it.
    EXPECT_EQ(PruneOldLogFiles(folder + "/linked/", now, kLogRetentionSeconds), 0);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(victim)));
}

// Reuses the temporary state folder, which also holds the files these tests write.
class CmdLineExecuterTest : public HostMetricsLogTest { };

TEST_F(CmdLineExecuterTest, CapturesOutputOfAnArgumentList)
{
    std::string out, error;
    // Arguments reach the program verbatim: no shell sees them.
    ASSERT_TRUE(
        CCmdLineExecuter::ExecuteAndGetStdOutput({ "printf", "%s|%s", "a; rm -rf /", "$(id)" }, 5000, out, error))
        << error;
    // A shell would have run a second command and replaced $(id); here both arrive as plain text.
    EXPECT_EQ(out, "a; rm -rf /|$(id)");
    // Both output streams land in one string, in the order written. A nonzero exit code is not a
    // failure of the call, which returns true and leaves the code to LastExitCode.
    ASSERT_TRUE(CCmdLineExecuter::ExecuteAndGetStdOutput(
        { "sh", "-c", "echo out; echo err >&2; exit 3" }, CCmdLineExecuter::kInfinite, out, error));
    EXPECT_EQ(out, "out\nerr\n");
    EXPECT_EQ(CCmdLineExecuter::LastExitCode(), 3);

    const std::string file = state.path().toStdString() + "/out.txt";
    // The old content is longer than the new, so a file that was not emptied first would keep a
    // visible tail.
    std::ofstream(file) << "stale text that is longer than the output";
    ASSERT_TRUE(CCmdLineExecuter::ExecuteAndSaveStdOutputToFile({ "echo", "hello" }, file, 5000, error)) << error;
    EXPECT_EQ(ReadAll(file), "hello\n");
}

TEST_F(CmdLineExecuterTest, ProgramThatDoesNotStartIsAFailure)
{
    // The old content of out must be gone after a failure, so a caller cannot take it for output.
    std::string out = "untouched", error;
    EXPECT_FALSE(CCmdLineExecuter::ExecuteAndGetStdOutput({ "/nonexistent/kg-no-such-program" }, 5000, out, error));
    EXPECT_NE(error.find("CreateProcess failed"), std::string::npos) << error;
    EXPECT_EQ(out, "");
    // Cleared so that the next check cannot pass on the text of the previous call.
    error.clear();
    EXPECT_FALSE(CCmdLineExecuter::ExecuteAndSaveStdOutputToFile(
        { "/nonexistent/kg-no-such-program" }, state.path().toStdString() + "/o.txt", 5000, error));
    EXPECT_NE(error.find("CreateProcess failed"), std::string::npos);
    EXPECT_FALSE(CCmdLineExecuter::ExecuteAndGetStdOutput({}, 5000, out, error));
    // The program exists, but its output file cannot be created, which is a failure too.
    EXPECT_FALSE(CCmdLineExecuter::ExecuteAndSaveStdOutputToFile({ "true" }, "/nonexistent/dir/o.txt", 5000, error));
}

TEST_F(CmdLineExecuterTest, LimitLongerThanOneWaitSliceIsWaitedOutInFull)
{
    // The wait is made of slices (60 s in the program, 50 ms here): a limit of
    // several slices holds in full, and a time-out reports the whole limit.
    CCmdLineExecuter::SetWaitSliceMs(50);
    std::string out, error;
    const auto start = std::chrono::steady_clock::now();
    // 0.4 seconds spans eight slices of 50 ms, so giving up after the first slice would fail here.
    EXPECT_TRUE(CCmdLineExecuter::ExecuteAndGetStdOutput({ "sh", "-c", "sleep 0.4; echo done" }, 5000, out, error))
        << error;
    EXPECT_EQ(out, "done\n");
    EXPECT_FALSE(CCmdLineExecuter::ExecuteAndGetStdOutput({ "sleep", "5" }, 400, out, error));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_NE(error.find("after 400 ms"), std::string::npos) << error;
    // 400 ms for the program that finished and 400 ms for the one that was stopped at its limit.
    EXPECT_GE(elapsed, std::chrono::milliseconds(800));
    // The slice is a static setting that outlives this test. The checks above are all EXPECT, so a
    // failed one does not skip this line.
    CCmdLineExecuter::SetWaitSliceMs(0); // back to the program's slice
}

TEST_F(CmdLineExecuterTest, TimeLimitKillsTheProgramAndItsChildren)
{
    // The path is passed after the script and so becomes $0 there. The shell writes its own pid
    // ($$) and that of the background child ($!) to it, then waits, which keeps it alive until the
    // limit.
    const std::string pidFile = state.path().toStdString() + "/pids";
    std::string out, error;
    // The shell starts a background child and then sleeps; both must go.
    EXPECT_FALSE(CCmdLineExecuter::ExecuteAndGetStdOutput(
        { "sh", "-c", "sleep 60 & echo $$ $! > \"$0\"; echo started; wait", pidFile }, 300, out, error));
    EXPECT_NE(error.find("Time out"), std::string::npos);
    EXPECT_EQ(out, "started\n"); // what it wrote before the limit is kept
    std::ifstream in(pidFile);
    pid_t shell = 0, child = 0;
    // Both pids must have been read: kill with pid 0 addresses the caller's own process group
    // instead of one process.
    ASSERT_TRUE(in >> shell >> child);
    // Signal 0 sends nothing and just tests whether the process exists. A zombie would still be
    // found, so -1 means the shell was killed and also reaped.
    EXPECT_EQ(kill(shell, 0), -1);
    // The killed background child may linger as a zombie of init for a moment.
    for (int i = 0; i < 500 && kill(child, 0) == 0; ++i) {
        // The state is the third field of the stat file, so three reads into one string leave it
        // there. Z marks a zombie.
        std::string state;
        std::ifstream(("/proc/" + std::to_string(child) + "/stat").c_str()) >> state >> state >> state;
        if (state == "Z") {
            break;
        }
        // Up to 500 rounds of 10 ms, about 5 seconds for the child to disappear.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string childState;
    // Read again because the loop can end in either way. If the file is gone, childState stays
    // empty and the kill test decides.
    std::ifstream(("/proc/" + std::to_string(child) + "/stat").c_str()) >> childState >> childState >> childState;
    EXPECT_TRUE(kill(child, 0) == -1 || childState == "Z");

    EXPECT_FALSE(CCmdLineExecuter::ExecuteAndSaveStdOutputToFile(
        { "sleep", "60" }, state.path().toStdString() + "/o.txt", 200, error));
    EXPECT_NE(error.find("Time out"), std::string::npos);
}
