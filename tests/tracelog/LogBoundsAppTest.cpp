// The logs of the real program are bounded: a cooler that floods it with
// packets it drops leaves standard error and the log folder small, and the log
// folder, the mouse library's folder in it included, holds its total cap by
// removing the oldest files first.
#include "DevsimClient.h"
#include "ProgramWorld.h"
#include "UserDirs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Plain files directly in folder and in its direct subfolders: name -> size.
std::vector<std::pair<std::string, off_t>> FilesBelow(const std::string& folder)
{
    std::vector<std::pair<std::string, off_t>> files;
    std::vector<std::string> folders { "" };
    for (size_t i = 0; i < folders.size(); ++i) {
        DIR* d = opendir((folder + folders[i]).c_str());
        while (dirent* e = d ? readdir(d) : nullptr) {
            const std::string name = folders[i] + "/" + e->d_name;
            struct stat st { };
            if (e->d_name[0] == '.' || lstat((folder + name).c_str(), &st) != 0)
                continue;
            if (S_ISREG(st.st_mode))
                files.emplace_back(name, st.st_size);
            else if (S_ISDIR(st.st_mode) && folders[i].empty())
                folders.push_back(name);
        }
        if (d)
            closedir(d);
    }
    return files;
}

off_t TotalBytes(const std::string& folder)
{
    off_t total = 0;
    for (const auto& [name, size] : FilesBelow(folder))
        total += size;
    return total;
}

off_t FileBytes(const std::string& path)
{
    struct stat st { };
    return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// The program a test started, killed and reaped whenever the test leaves it
// behind (a failed assertion included): a program gone wrong, one whose log
// trim fails for instance, must not outlive its test.
class RunningProgram {
public:
    explicit RunningProgram(pid_t pid)
        : m_pid(pid)
    {
    }
    ~RunningProgram()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    pid_t Pid() const { return m_pid; }
    // Quits it as the user would (StopProgram()); its exit code, or -1.
    int Stop(int ms)
    {
        const int code = StopProgram(m_pid, ms);
        m_pid = -1;
        return code;
    }

private:
    pid_t m_pid;
};

std::string TraceText(const std::string& folder)
{
    std::string text;
    for (const auto& [name, size] : FilesBelow(folder))
        if (name.find('/', 1) == std::string::npos)
            text += ReadWholeFile(folder + name);
    return text;
}

} // namespace

// 20 s of a cooler sending long-frame pieces back to back without waiting for
// their acknowledgements: each dropped packet was one warning on standard
// error (94.5 MB in 20 s). They are counted and summarised now.
TEST(LogBoundsApp, ACoolerFloodLeavesStandardErrorAndTheLogFolderSmall)
{
    ProgramWorld w;
    ASSERT_TRUE(w.ok);
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start(w.root + "/sim", { "--cooler-usb" }));
    const std::string output = w.root + "/terminal.txt";
    RunningProgram app(w.Start({}, output));
    ASSERT_GT(app.Pid(), 0);
    const std::string logs = w.LogFolder();
    // Linked: the program's first requests reached the cooler, and it runs its event loop.
    EXPECT_TRUE(WaitTrue([&] { return sim.Control("cooler-usb received") != "ok 0"; }, 60000));
    EXPECT_TRUE(
        WaitTrue([&] { return TraceText(logs).find("main: entering the event loop") != std::string::npos; }, 60000));
    const off_t terminalBefore = FileBytes(output);
    const off_t logsBefore = TotalBytes(logs);

    ASSERT_EQ(sim.Control("cooler-usb flood 20000"), "ok");
    ASSERT_TRUE(
        WaitTrue([&] { return sim.Control("cooler-usb get flood").find("active=0") != std::string::npos; }, 120000));
    const std::string flood = sim.Control("cooler-usb get flood");
    // The cooler answers again (a request of the program's own, the heartbeat's
    // figures go on), then the program quits and writes out its logs.
    EXPECT_EQ(app.Stop(60000), 0);
    const off_t terminal = FileBytes(output) - terminalBefore;
    const off_t logged = TotalBytes(logs) - logsBefore;
    printf("cooler flood of 20 s (%s): %lld bytes on standard error, %lld bytes more in the log folder\n",
        flood.c_str(), static_cast<long long>(terminal), static_cast<long long>(logged));
    EXPECT_LT(terminal, 300 * 1024) << ReadWholeFile(output).substr(0, 4000);
    EXPECT_LT(logged, 300 * 1024);
    sim.Stop();
}

// Logs of earlier runs over the cap, in the log folder and in the mouse
// library's folder there: a start removes the oldest until the folder holds
// at most its cap, and keeps the newer ones.
TEST(LogBoundsApp, TheLogFolderHoldsItsCapOldestFirst)
{
    ProgramWorld w;
    ASSERT_TRUE(w.ok);
    const std::string logs = w.LogFolder();
    ASSERT_TRUE(kguserdirs::MakeFolderLevels(logs + "/Pointerwire"));
    constexpr off_t kFileBytes = 2 * 1024 * 1024;
    constexpr int kFiles = 48; // 96 MiB
    struct Old {
        std::string name;
        time_t modified;
    };
    std::vector<Old> old;
    const time_t now = time(nullptr);
    for (int i = 0; i < kFiles; ++i) {
        // Every third in the mouse library's folder; i = 0 is the oldest.
        const std::string name = i % 3 == 0 ? "/Pointerwire/async_log." + std::to_string(90 + i) + ".log"
                                            : "/KestrovaneGearhold.2020-01-01_00.1." + std::to_string(i) + ".data";
        const int fd = open((logs + name).c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(ftruncate(fd, kFileBytes), 0); // sparse
        close(fd);
        const timeval times[2] = { { now - 86400 + i * 60, 0 }, { now - 86400 + i * 60, 0 } };
        ASSERT_EQ(utimes((logs + name).c_str(), times), 0);
        old.push_back({ name, times[0].tv_sec });
    }
    RunningProgram app(w.Start({}));
    ASSERT_GT(app.Pid(), 0);
    EXPECT_TRUE(
        WaitTrue([&] { return TraceText(logs).find("main: entering the event loop") != std::string::npos; }, 60000));
    EXPECT_EQ(app.Stop(60000), 0);

    const off_t total = TotalBytes(logs);
    EXPECT_LE(total, kguserdirs::kLogFolderCapBytes);
    // The ones removed are the oldest: no file kept is older than one removed.
    size_t removed = 0;
    bool keptBefore = false;
    for (const Old& o : old) {
        const bool kept = access((logs + o.name).c_str(), F_OK) == 0;
        EXPECT_FALSE(keptBefore && !kept) << o.name << " removed after a older one was kept";
        keptBefore |= kept;
        removed += kept ? 0 : 1;
    }
    EXPECT_GE(removed, static_cast<size_t>(kFiles - kguserdirs::kLogFolderCapBytes / kFileBytes));
    EXPECT_TRUE(keptBefore) << "newer logs kept";
    printf("log folder after the start: %lld bytes, %zu of %d old files removed\n", static_cast<long long>(total),
        removed, kFiles);
}
