// The background service idle with the cooler linked: the real Qlc31Service
// (the program folder's build) feeds the simulated cooler on USB once a second
// while nothing else happens; measured over a minute from outside through
// /proc: the share of one core and the wake-ups per second of the service and
// of every process it started, and its resident memory (current and peak).
// Two PCs: one with a Bluetooth adapter (Gattlink runs in the service and
// waits for the BLE cooler) and one without.
#include "DevsimClient.h"
#include "ProcTree.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

double cpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            utime = std::stoull(field);
        } else if (i == 15) {
            stime = std::stoull(field);
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double statusMb(pid_t pid, const std::string& key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::stod(line.substr(key.size() + 1)) / 1024.0;
        }
    }
    return -1;
}

std::string controlValue(DevsimProcess& sim, const std::string& line)
{
    return sim.Control(line);
}

void BM_ServiceIdleWithCoolerLinked(benchmark::State& state)
{
    const std::string root = MakeTempDir("service-bench");
    const std::string simDir = root + "/sim";
    const std::string runDir = root + "/run";
    mkdir(simDir.c_str(), 0700);
    mkdir(runDir.c_str(), 0700);
    DevsimProcess sim;
    if (!sim.Start(simDir, { "--cooler-usb" })) {
        state.SkipWithError("simulator did not start");
        return;
    }
    const bool adapter = state.range(1) != 0;
    if (adapter) {
        if (FILE* f = fopen((simDir + "/ble-radio").c_str(), "w")) {
            fputs("on", f);
            fclose(f);
        }
    } else {
        unlink((simDir + "/ble-radio").c_str());
    }
    // A free loopback port for the agent link.
    int port = 0;
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
            && getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            port = ntohs(addr.sin_port);
        }
        close(fd);
    }
    // KG_BENCH_PROGRAM_DIR in the environment measures another build's service.
    const char* otherDir = getenv("KG_BENCH_PROGRAM_DIR");
    const std::string program = std::string(otherDir && *otherDir ? otherDir : KG_BENCH_PROGRAM_DIR) + "/Qlc31Service";
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("KESTROVANE_DEVSIM", simDir.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runDir.c_str(), 1);
        setenv("TMPDIR", root.c_str(), 1);
        setenv("QLC31SERVICE_START_DELAY_MS", "0", 1);
        setenv("KG_AGENT_PORT", std::to_string(port).c_str(), 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Linked once the first system-information packet has arrived.
    bool linked = false;
    for (int i = 0; i < 200 && !linked; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        linked = controlValue(sim, "cooler-usb get sysinfo").size() > 3;
    }
    if (!linked) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        state.SkipWithError("the service did not feed the cooler");
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3)); // past the start-up work
    const int seconds = static_cast<int>(state.range(0));
    double share = 0;
    double treeShare = 0;
    double wakeups = 0;
    int processes = 0;
    for (auto _ : state) {
        const double before = cpuSeconds(pid);
        const structProcTreeSample treeBefore = SampleProcTree(pid);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        share = (cpuSeconds(pid) - before) / wall * 100.0;
        const structProcTreeSample treeAfter = SampleProcTree(pid);
        const auto [treeSeconds, treeWakeups] = treeAfter.Since(treeBefore);
        treeShare = treeSeconds / wall * 100.0;
        wakeups = static_cast<double>(treeWakeups) / wall;
        processes = treeAfter.processes;
    }
    state.counters["cpu_pct_of_core"] = share;
    // The service and every process it started (the agent among them).
    state.counters["tree_cpu_pct_of_core"] = treeShare;
    state.counters["tree_wakeups_per_s"] = wakeups;
    state.counters["tree_processes"] = processes;
    state.counters["rss_mb"] = statusMb(pid, "VmRSS");
    state.counters["peak_rss_mb"] = statusMb(pid, "VmHWM");

    // Closed as the application closes it.
    const std::string socketPath = runDir + "/Qlc31Service";
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
        const ssize_t n = write(fd, "close\n", 6);
        (void)n;
    }
    if (fd >= 0) {
        close(fd);
    }
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    sim.Stop();
    RemoveTree(root);
}

} // namespace

// Arguments: seconds measured, Bluetooth adapter (1) or none (0).
BENCHMARK(BM_ServiceIdleWithCoolerLinked)
    ->ArgNames({ "seconds", "adapter" })
    ->Args({ 60, 1 })
    ->Args({ 60, 0 })
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
