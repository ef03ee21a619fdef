// The whole program against its references, in one run, on an X server of its
// own (Xvfb) with the simulated mouse and cooler (USB) present:
//  - start: process start until its first window is mapped, against a bare Qt
//    window of the same size started with the same GL setting;
//  - peak resident memory (VmHWM) once both devices are linked, against the
//    bare window's;
//  - idle with both devices linked and the home, mouse or cooler page open: CPU
//    (share of one core) and wake-ups per second over the given time, counting
//    every process the program started, against the bare window idle.
// Every start gets the run's own session bus, as on a desktop: without one,
// each start would autolaunch a bus of its own that outlives it.
// Several program folders can be given (for instance a build before and after
// a change): they are measured in turn within each round, so the machine's
// load falls alike on all of them. Figures are medians over the rounds.
//
// usage: app_bench [--runs N] [--idle SECONDS] [--settle SECONDS] [--start-only] [PROGRAM_DIR...]
// (--start-only: the start figures alone, without the idle rounds and memory)
#include "DevsimClient.h"
#include "ProcTree.h"

#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v)
{
    if (v.empty()) {
        return -1;
    }
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
}

// A server that writes one line on a descriptor it is given once it is ready
// (an X server its display number, a bus its address); ended with this object.
class LineServer {
public:
    // "{fd}" within an argument stands for that descriptor.
    bool Start(std::vector<std::string> argv)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return false;
        }
        for (std::string& a : argv) {
            const size_t at = a.find("{fd}");
            if (at != std::string::npos) {
                a.replace(at, 4, std::to_string(fds[1]));
            }
        }
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            std::vector<char*> args;
            for (std::string& a : argv) {
                args.push_back(&a[0]);
            }
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(fds[1]);
        char buf[256];
        pollfd p { fds[0], POLLIN, 0 };
        while (m_line.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0) {
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            m_line.append(buf, static_cast<size_t>(n));
        }
        close(fds[0]);
        m_line = m_line.substr(0, m_line.find('\n'));
        return m_pid > 0 && !m_line.empty();
    }
    ~LineServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& Line() const { return m_line; }

private:
    pid_t m_pid = -1;
    std::string m_line;
};

// An X server of our own; its root window is watched for mapped windows.
class Xvfb {
public:
    bool Start()
    {
        if (!m_server.Start({ "Xvfb", "-displayfd", "{fd}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp" })) {
            return false;
        }
        m_name = ":" + std::to_string(std::atoi(m_server.Line().c_str()));
        m_display = XOpenDisplay(m_name.c_str());
        if (m_display == nullptr) {
            return false;
        }
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, True);
        return true;
    }
    ~Xvfb()
    {
        if (m_display != nullptr) {
            XCloseDisplay(m_display);
        }
    }
    const std::string& Name() const { return m_name; }
    void Drain()
    {
        XSync(m_display, False);
        while (XPending(m_display) > 0) {
            XEvent e;
            XNextEvent(m_display, &e);
        }
    }
    // Waits for the next window mapped by any client; false on time-out.
    bool WaitForMap(int timeoutMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            while (XPending(m_display) > 0) {
                XEvent e;
                XNextEvent(m_display, &e);
                if (e.type == MapNotify) {
                    return true;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) {
                return false;
            }
            pollfd p { ConnectionNumber(m_display), POLLIN, 0 };
            poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
        }
    }

private:
    LineServer m_server; // ended after the display is closed
    std::string m_name;
    Display* m_display = nullptr;
};

// A session bus for the whole run, ended with it; its address is set in this
// process's environment, so every process the run starts finds it.
class SessionBus {
public:
    bool Start()
    {
        if (!m_server.Start({ "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address={fd}" })) {
            return false;
        }
        setenv("DBUS_SESSION_BUS_ADDRESS", m_server.Line().c_str(), 1);
        return true;
    }

private:
    LineServer m_server;
};

// A fresh user world for one start: home, runtime, temporary and ProgramData
// folders, and a program folder that holds the program (hard link or copy, so
// the program takes that folder as its own) beside links to everything else.
struct World {
    World(const std::string& programDir, int startPage)
    {
        root = MakeTempDir("app-bench");
        for (const char* sub : { "home", "run", "tmp", "pd", "prog" }) {
            mkdir((root + "/" + sub).c_str(), 0700);
        }
        const std::string prog = root + "/prog/";
        if (DIR* d = opendir(programDir.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name == "." || name == ".." || name == "KestrovaneGearhold.ini" || name == "ConfigDictionary.db") {
                    continue;
                }
                const std::string from = programDir + "/" + name;
                if (name == "KestrovaneGearhold") {
                    if (link(from.c_str(), (prog + name).c_str()) != 0) {
                        std::system(("cp '" + from + "' '" + prog + name + "'").c_str());
                    }
                } else {
                    symlink(from.c_str(), (prog + name).c_str());
                }
            }
            closedir(d);
        }
        // The user's settings folder ($XDG_CONFIG_HOME unset: under the home folder).
        const std::string settings = root + "/home/.config/KestrovaneGearhold/";
        mkdir((root + "/home/.config").c_str(), 0700);
        mkdir(settings.c_str(), 0700);
        std::ofstream ini(settings + "KestrovaneGearhold.ini");
        ini << "[Default]\nenumStackedWidgetPage_Homepage=" << startPage << "\n";
    }
    ~World() { RemoveTree(root); }
    std::string root;
};

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0); // the program and what it starts, to be ended together
        for (const auto& kv : env) {
            setenv(kv.first.c_str(), kv.second.c_str(), 1);
        }
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Ends the process and every process it started (its group, and those that
// left the group, found through their parents).
void EndTree(pid_t pid)
{
    for (pid_t p : ProcTreeMembers(pid)) {
        if (p != pid) {
            kill(p, SIGKILL);
        }
    }
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

struct Target {
    Target(std::string name, std::string dir)
        : label(std::move(name))
        , programDir(std::move(dir))
    {
    }
    std::string label;
    std::string programDir; // empty: the bare window
    std::vector<double> startMs;
    std::vector<double> peakMiB;
    std::vector<double> idleCpu[3];
    std::vector<double> idleWake[3];
    std::vector<double> idleProcs[3];
};

struct Bench {
    SessionBus bus; // ended last
    Xvfb x;
    DevsimProcess sim;
    std::string bareWindow;
    int idleSeconds = 30;
    int settleSeconds = 8;

    pid_t Launch(const Target& t, const World* w)
    {
        std::vector<std::pair<std::string, std::string>> env { { "DISPLAY", x.Name() }, { "QT_QPA_PLATFORM", "xcb" } };
        if (t.programDir.empty()) {
            env.emplace_back("QT_XCB_GL_INTEGRATION", "none"); // what the program sets for itself
            return Spawn({ bareWindow }, env);
        }
        env.emplace_back("HOME", w->root + "/home");
        env.emplace_back("XDG_CONFIG_HOME", w->root + "/home/.config");
        env.emplace_back("XDG_RUNTIME_DIR", w->root + "/run");
        env.emplace_back("TMPDIR", w->root + "/tmp");
        env.emplace_back("PROGRAMDATA", w->root + "/pd");
        env.emplace_back("KESTROVANE_DEVSIM", sim.Dir());
        env.emplace_back("KG_AGENT_PORT", std::to_string(FreePort()));
        return Spawn({ w->root + "/prog/KestrovaneGearhold" }, env);
    }

    void MeasureStart(Target& t)
    {
        World w(t.programDir.empty() ? std::string() : t.programDir, 1);
        x.Drain();
        const auto t0 = Clock::now();
        const pid_t pid = Launch(t, &w);
        if (x.WaitForMap(60000)) {
            t.startMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        } else {
            std::fprintf(stderr, "%s: no window was mapped\n", t.label.c_str());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EndTree(pid);
    }

    // page: 1 home, 2 mouse, 3 cooler (the bare window has one page).
    void MeasureIdle(Target& t, int page)
    {
        World w(t.programDir.empty() ? std::string() : t.programDir, page);
        const pid_t pid = Launch(t, &w);
        std::this_thread::sleep_for(std::chrono::seconds(settleSeconds)); // linked, past the start's work
        const structProcTreeSample a = SampleProcTree(pid);
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        const structProcTreeSample b = SampleProcTree(pid);
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const int slot = page - 1;
        const auto [seconds, wakeups] = b.Since(a);
        t.idleCpu[slot].push_back(100.0 * seconds / wall);
        t.idleWake[slot].push_back(static_cast<double>(wakeups) / wall);
        t.idleProcs[slot].push_back(b.processes);
        std::fprintf(stderr, "  %s, page %d: %.3f %% of a core, %.1f wake-ups/s, %d processes, %d threads\n",
            t.label.c_str(), page, t.idleCpu[slot].back(), t.idleWake[slot].back(), b.processes, b.threads);
        t.peakMiB.push_back(PeakResidentMiB(pid));
        EndTree(pid);
    }
};

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    bool startOnly = false;
    Bench bench;
    std::vector<Target> targets;
    targets.push_back({ "bare Qt window", "" });
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--idle" && i + 1 < argc) {
            bench.idleSeconds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--settle" && i + 1 < argc) {
            bench.settleSeconds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--start-only") {
            startOnly = true;
        } else {
            targets.push_back({ a, a });
        }
    }
    if (targets.size() == 1) {
        targets.push_back({ KG_PROGRAM_DIR, KG_PROGRAM_DIR });
    }
    bench.bareWindow = KG_BARE_WINDOW;
    if (!bench.bus.Start()) {
        std::fprintf(stderr, "the session bus (dbus-daemon) cannot be started\n");
        return 1;
    }
    if (!bench.x.Start()) {
        std::fprintf(stderr, "Xvfb cannot be started\n");
        return 1;
    }
    const std::string simDir = MakeTempDir("app-bench-sim");
    if (!bench.sim.Start(simDir, { "--mouse", "--cooler-usb" })) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    const double load0 = LoadAverage();
    for (int r = 0; r < runs; ++r) {
        for (Target& t : targets) {
            bench.MeasureStart(t);
        }
    }
    const int idleRuns = startOnly ? 0 : std::max(1, runs / 2);
    for (int r = 0; r < idleRuns; ++r) {
        for (int page = 1; page <= 3; ++page) {
            for (Target& t : targets) {
                if (!t.programDir.empty() || page == 1) {
                    bench.MeasureIdle(t, page);
                }
            }
        }
    }
    const double load1 = LoadAverage();
    bench.sim.Stop();
    RemoveTree(simDir);

    std::printf("%d start rounds, %d idle rounds of %d s (after %d s); load average %.1f .. %.1f\n", runs, idleRuns,
        bench.idleSeconds, bench.settleSeconds, load0, load1);
    const Target& bare = targets.front();
    const double bareStart = Median(bare.startMs);
    const double barePeak = Median(bare.peakMiB);
    for (const Target& t : targets) {
        std::printf("\n%s\n", t.label.c_str());
        const double start = Median(t.startMs);
        std::printf("  start to first window mapped  %8.1f ms  (%.1f x the bare window)\n", start, start / bareStart);
        if (!t.peakMiB.empty()) {
            std::printf(
                "  peak resident memory          %8.1f MiB (bare window %.1f MiB)\n", Median(t.peakMiB), barePeak);
        }
        const char* pages[3] = { "home", "mouse", "cooler" };
        for (int p = 0; p < 3; ++p) {
            if (t.idleCpu[p].empty()) {
                continue;
            }
            std::printf("  idle, %-6s page open        %8.3f %% of a core, %6.1f wake-ups/s, %.0f processes\n",
                t.programDir.empty() ? "(bare)" : pages[p], Median(t.idleCpu[p]), Median(t.idleWake[p]),
                Median(t.idleProcs[p]));
        }
    }
    return 0;
}
