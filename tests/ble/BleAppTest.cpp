// The real program over Bluetooth LE: KestrovaneGearhold started against the
// simulated BLE cooler links it and asks its first questions over BLE, with
// Gattlink in process and through the GattlinkAgent it starts itself; the agent
// goes with the program.
#include "AgentProcess.h"
#include "DevsimClient.h"

#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace {

// An isolated user world and a program folder of links to the built program.
class World {
public:
    World()
    {
        root = MakeTempDir("kg-ble-app");
        for (const char* sub : { "home", "run", "tmp", "pd", "prog", "sim" })
            mkdir((root + "/" + sub).c_str(), 0700);
        const std::string bin = KG_PROGRAM_DIR;
        // A hard link: the program takes this folder as its own (its ini and
        // database go here, not into the build).
        ok = link((bin + "/KestrovaneGearhold").c_str(), (root + "/prog/KestrovaneGearhold").c_str()) == 0;
        DIR* d = opendir(bin.c_str());
        while (ok && d) {
            dirent* e = readdir(d);
            if (!e)
                break;
            const std::string name = e->d_name;
            // Without the background service: the program starts it when it
            // quits, and it would outlive the test.
            if (name == "." || name == ".." || name == "KestrovaneGearhold" || name == "Qlc31Service")
                continue;
            ok = symlink((bin + "/" + name).c_str(), (root + "/prog/" + name).c_str()) == 0;
        }
        if (d)
            closedir(d);
    }
    ~World() { RemoveTree(root); }

    pid_t Start(uint16_t port) const
    {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("HOME", (root + "/home").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
            setenv("TMPDIR", (root + "/tmp").c_str(), 1);
            setenv("PROGRAMDATA", (root + "/pd").c_str(), 1);
            for (const char* v : { "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" })
                unsetenv(v);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("KESTROVANE_DEVSIM", (root + "/sim").c_str(), 1);
            setenv("KG_AGENT_PORT", std::to_string(port).c_str(), 1);
            const std::string program = root + "/prog/KestrovaneGearhold";
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }

    std::string root;
    bool ok = false;
};

// The exit code, or -1 when it did not end within ms (then killed).
int stopProgram(pid_t pid, int ms)
{
    kill(pid, SIGTERM);
    for (int waited = 0; waited < ms; waited += 50) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

bool waitFor(const std::function<bool()>& done, int ms)
{
    for (int waited = 0; waited < ms; waited += 50) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

bool listening(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool up = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return up;
}

class BleApp : public ::testing::TestWithParam<bool> { };

TEST_P(BleApp, ProgramLinksTheCoolerOverBle)
{
    const bool agent = GetParam();
    World w;
    ASSERT_TRUE(w.ok);
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start(w.root + "/sim", { "--cooler-ble" }));
    ASSERT_EQ(sim.Control(agent ? "cooler-ble radio 64only" : "cooler-ble radio on"), "ok");
    const uint16_t port = FreeLoopbackPort();
    const pid_t app = w.Start(port);
    ASSERT_GT(app, 0);

    // Linked: the first requests (screen switch, firmware version) come over BLE
    // and the cooler answers them as notifications.
    const auto asked = [&] {
        const std::string log = " " + sim.Control("cooler-ble last 64") + " ";
        return log.find(" A504C16A ") != std::string::npos && log.find(" A50401AA ") != std::string::npos;
    };
    EXPECT_TRUE(waitFor(asked, 60000)) << sim.Control("cooler-ble last 64");
    EXPECT_NE(sim.Control("cooler-ble get notifications"), "ok 0");
    EXPECT_EQ(listening(port), agent) << "the agent listens only in agent mode";

    EXPECT_EQ(stopProgram(app, 60000), 0);
    // The program's agent ended with it.
    EXPECT_TRUE(waitFor([&] { return !listening(port); }, 5000));
    sim.Stop();
}

// The trace log of the program's start in the world.
std::string traceLog(const World& w)
{
    std::string text;
    const std::string folder = w.root + "/tmp/Log.KestrovaneGearhold." + std::to_string(geteuid());
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            std::ifstream in(folder + "/" + e->d_name);
            text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        closedir(d);
    }
    return text;
}

// Whether a child of pid runs the named program.
bool hasChild(pid_t pid, const std::string& name)
{
    bool found = false;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const size_t open = text.find('('), close = text.rfind(')');
            if (open == std::string::npos || close == std::string::npos)
                continue;
            std::istringstream rest(text.substr(close + 2));
            std::string state;
            pid_t ppid = 0;
            rest >> state >> ppid;
            found |= ppid == pid && text.substr(open + 1, close - open - 1) == name;
        }
        closedir(d);
    }
    return found;
}

// Without a Bluetooth adapter the agent could reach nothing the program
// cannot: none is started.
TEST(BleAppWithoutAdapter, NoAgentIsStarted)
{
    World w;
    ASSERT_TRUE(w.ok);
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start(w.root + "/sim", { "--cooler-ble" }));
    ASSERT_EQ(sim.Control("cooler-ble radio none"), "ok");
    const uint16_t port = FreeLoopbackPort();
    const pid_t app = w.Start(port);
    ASSERT_GT(app, 0);
    EXPECT_TRUE(waitFor(
        [&] { return traceLog(w).find("no Bluetooth adapter, no agent started") != std::string::npos; }, 60000));
    EXPECT_TRUE(waitFor([&] { return traceLog(w).find("main: entering the event loop") != std::string::npos; }, 60000));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_FALSE(listening(port));
    EXPECT_FALSE(hasChild(app, "GattlinkAgent"));
    EXPECT_EQ(stopProgram(app, 60000), 0);
    sim.Stop();
}

INSTANTIATE_TEST_SUITE_P(Modes, BleApp, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Agent" : "InProcess"; });

} // namespace
