// The simulator frame: start, control socket, unknown devices, clean stop, and
// no simulator left behind by a test process that dies or a simulator that
// does not stop.
#include "DevsimClient.h"
#include "DevsimWire.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// True while pid runs (a zombie waiting for its reaper counts as gone).
bool Running(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(f, line)) {
        return false;
    }
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// CPU time (user and system) of pid in milliseconds.
long CpuMs(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(f, line);
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) {
            utime = std::stol(field);
        } else if (i == 15) {
            stime = std::stol(field);
        }
    }
    return (utime + stime) * 1000 / sysconf(_SC_CLK_TCK);
}

TEST(DevsimFrame, StartsAnswersControlAndStopsCleanly)
{
    const std::string dir = MakeTempDir("devsim-frame");
    ASSERT_FALSE(dir.empty());
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start(dir, {}));
    EXPECT_EQ(sim.Control("ping"), "ok pong");
    EXPECT_EQ(sim.Control("list"), "ok");
    EXPECT_EQ(sim.Control("nosuch knob 1"), "error no device nosuch");
    EXPECT_EQ(sim.Control(""), "error empty request");
    EXPECT_TRUE(sim.Stop());
    EXPECT_NE(access((dir + "/control.sock").c_str(), F_OK), 0);
    RemoveTree(dir);
}

TEST(DevsimFrame, RefusesUnknownDeviceSwitch)
{
    const std::string dir = MakeTempDir("devsim-frame");
    DevsimProcess sim;
    EXPECT_FALSE(sim.Start(dir, { "--no-such-device" }, 3000));
    RemoveTree(dir);
}

TEST(DevsimFrame, ExitsWhenTheProcessThatStartedItDies)
{
    const std::string dir = MakeTempDir("devsim-frame");
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // a test process that starts the simulator and then crashes
        close(pipeFds[0]);
        DevsimProcess sim;
        pid_t simPid = sim.Start(dir, { "--mouse", "--cooler-usb" }) ? sim.Pid() : -1;
        if (write(pipeFds[1], &simPid, sizeof simPid) != sizeof simPid) {
            _exit(2);
        }
        raise(SIGKILL);
        _exit(3);
    }
    close(pipeFds[1]);
    pid_t simPid = -1;
    ASSERT_EQ(read(pipeFds[0], &simPid, sizeof simPid), static_cast<ssize_t>(sizeof simPid));
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    ASSERT_GT(simPid, 0);
    EXPECT_TRUE(WaitFor([&] { return !Running(simPid); }, 5000)) << "the simulator outlived its test process";
    // it stopped as on SIGTERM: its sockets are gone
    EXPECT_TRUE(WaitFor([&] { return access((dir + "/control.sock").c_str(), F_OK) != 0; }, 2000));
    RemoveTree(dir);
}

TEST(DevsimFrame, StopKillsASimulatorThatDoesNotStop)
{
    const std::string dir = MakeTempDir("devsim-frame");
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start(dir, { "--mouse" }));
    const pid_t pid = sim.Pid();
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    sim.SetStopTimeout(200);
    EXPECT_FALSE(sim.Stop()); // killed, not stopped cleanly
    EXPECT_FALSE(Running(pid));
    RemoveTree(dir);
}

TEST(DevsimFrame, CoolerWaitsOnTheRealDeadlineOfAnInterval)
{
    const std::string dir = MakeTempDir("devsim-frame");
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start(dir, { "--cooler-usb" }));
    ASSERT_EQ(sim.Control("cooler-usb heartbeat 0"), "ok");
    ASSERT_EQ(sim.Control("cooler-usb interval 1"), "ok"); // every transfer on the next 1 ms slot
    CoolerLink link;
    ASSERT_TRUE(link.Open(dir));
    const long cpuBefore = CpuMs(sim.Pid());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(link.Ask(Short(0x11)).size(), 5u);
    }
    const long wallMs
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    const long cpuMs = CpuMs(sim.Pid()) - cpuBefore;
    // waiting out sub-millisecond rests by polling with a zero time-out burns
    // a core for the whole exchange
    EXPECT_LT(cpuMs, wallMs / 2) << "cpu " << cpuMs << " ms of " << wallMs << " ms";
    link.Close();
    EXPECT_TRUE(sim.Stop());
    RemoveTree(dir);
}

} // namespace
