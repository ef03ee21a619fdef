// The real program over Bluetooth LE: KestrovaneGearhold started against the
// simulated BLE cooler links it and asks its first questions over BLE, with
// Gattlink in process and through the GattlinkAgent it starts itself; the agent
// goes with the program.
#include "AgentProcess.h"
#include "DevsimClient.h"
#include "ProgramWorld.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sstream>

namespace {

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
    ProgramWorld w;
    ASSERT_TRUE(w.ok);
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start(w.root + "/sim", { "--cooler-ble" }));
    ASSERT_EQ(sim.Control(agent ? "cooler-ble radio 64only" : "cooler-ble radio on"), "ok");
    const uint16_t port = FreeLoopbackPort();
    const pid_t app = w.Start({ { "KG_AGENT_PORT", std::to_string(port) } });
    ASSERT_GT(app, 0);

    // Linked: the first requests (screen switch, firmware version) come over BLE
    // and the cooler answers them as notifications.
    const auto asked = [&] {
        const std::string log = " " + sim.Control("cooler-ble last 64") + " ";
        return log.find(" A504C16A ") != std::string::npos && log.find(" A50401AA ") != std::string::npos;
    };
    EXPECT_TRUE(WaitTrue(asked, 60000)) << sim.Control("cooler-ble last 64");
    EXPECT_NE(sim.Control("cooler-ble get notifications"), "ok 0");
    EXPECT_EQ(listening(port), agent) << "the agent listens only in agent mode";

    EXPECT_EQ(StopProgram(app, 60000), 0);
    // The program's agent ended with it.
    EXPECT_TRUE(WaitTrue([&] { return !listening(port); }, 5000));
    sim.Stop();
}

// Whether a child of pid runs the named program.
bool hasChild(pid_t pid, const std::string& name)
{
    bool found = false;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            const std::string text = ReadWholeFile(std::string("/proc/") + e->d_name + "/stat");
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
    ProgramWorld w;
    ASSERT_TRUE(w.ok);
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start(w.root + "/sim", { "--cooler-ble" }));
    ASSERT_EQ(sim.Control("cooler-ble radio none"), "ok");
    const uint16_t port = FreeLoopbackPort();
    const pid_t app = w.Start({ { "KG_AGENT_PORT", std::to_string(port) } });
    ASSERT_GT(app, 0);
    EXPECT_TRUE(WaitTrue(
        [&] { return TraceLogText(w).find("no Bluetooth adapter, no agent started") != std::string::npos; }, 60000));
    EXPECT_TRUE(
        WaitTrue([&] { return TraceLogText(w).find("main: entering the event loop") != std::string::npos; }, 60000));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_FALSE(listening(port));
    EXPECT_FALSE(hasChild(app, "GattlinkAgent"));
    EXPECT_EQ(StopProgram(app, 60000), 0);
    sim.Stop();
}

// Started from a terminal, the program keeps its debug lines in the trace log:
// the terminal gets warnings and errors only, each saying what and where, and
// nothing of the agent's own greeting.
TEST(BleAppTerminal, ShowsOnlyWarningsAndErrorsWithTheirPlace)
{
    ProgramWorld w;
    ASSERT_TRUE(w.ok);
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start(w.root + "/sim", { "--cooler-ble", "--mouse" }));
    ASSERT_EQ(sim.Control("cooler-ble radio 64only"), "ok"); // through the agent
    const uint16_t port = FreeLoopbackPort();
    const std::string output = w.root + "/terminal.txt";
    const pid_t app = w.Start({ { "KG_AGENT_PORT", std::to_string(port) } }, output);
    ASSERT_GT(app, 0);
    EXPECT_TRUE(WaitTrue([&] { return listening(port); }, 60000));
    // The mouse is read too (its pages and the key map), then the program quits.
    EXPECT_TRUE(WaitTrue([&] { return sim.Control("mouse outputs") != "ok 0"; }, 60000));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(StopProgram(app, 60000), 0);
    sim.Stop();

    const std::string text = ReadWholeFile(output);
    for (const char* debug : { "PID(", "strFamily", "countWinScale", "main Enter", "connectSlotsByName",
             "press enter to stop", "g_qstrCurrentPath" })
        EXPECT_EQ(text.find(debug), std::string::npos) << debug << " in:\n" << text;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        // "<component>: warning: ..." or "<component>: error: ...", the place following the text.
        const size_t colon = line.find(": ");
        const bool marked = colon != std::string::npos && colon > 0
            && (line.compare(colon, 11, ": warning: ") == 0 || line.compare(colon, 9, ": error: ") == 0
                || line.compare(colon, 15, ": fatal error: ") == 0);
        // Gattlink's own log lines ("Gattlink: bluetooth is turned off") are its documented output.
        EXPECT_TRUE(marked || line.rfind("Gattlink: ", 0) == 0) << "a line that says neither what nor where: " << line;
    }
}

// Another user's listener holds the agent's port and never accepts, its
// backlog full: every handshake to it is dropped. The program's attempts give
// up within their short wait, the trace log says why Bluetooth is off and why
// the agent could not start, and a quit ends the program at once instead of
// waiting out the kernel's handshake retries (two minutes).
TEST(BleAppSquatter, QuitEndsTheProgramAtOnceAndTheAgentsReasonIsLogged)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ProgramWorld w;
    ASSERT_TRUE(w.ok);
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start(w.root + "/sim", { "--cooler-ble" }));
    ASSERT_EQ(sim.Control("cooler-ble radio 64only"), "ok"); // through the agent
    const uint16_t port = FreeLoopbackPort();
    AgentProcess squatter;
    ASSERT_TRUE(StartForeignPeer(squatter, { "squat", std::to_string(port) }));
    const pid_t app = w.Start({ { "KG_AGENT_PORT", std::to_string(port) } });
    ASSERT_GT(app, 0);

    const std::string refused = "127.0.0.1 port " + std::to_string(port) + " (user 65534) takes no connection";
    EXPECT_TRUE(WaitTrue([&] { return TraceLogText(w).find(refused) != std::string::npos; }, 60000)) << TraceLogText(w);
    // The agent's own words on why it ended, and its exit code.
    const std::string reason = "the agent said: GattlinkAgent: cannot listen on 127.0.0.1 port " + std::to_string(port);
    EXPECT_TRUE(WaitTrue([&] { return TraceLogText(w).find(reason) != std::string::npos; }, 60000)) << TraceLogText(w);
    EXPECT_NE(TraceLogText(w).find("the agent ended (exit code 1)"), std::string::npos);

    const auto asked = std::chrono::steady_clock::now();
    // The README's bound on a quit: 10 s, whatever the agent's link is doing.
    const int code = StopProgram(app, 10000); // -1: still running after it
    const auto tookMs
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
    printf("quit with a full-backlog squatter on the agent port: %lld ms\n", static_cast<long long>(tookMs));
    EXPECT_EQ(code, 0);
    squatter.CloseInput();
    squatter.Wait(5000);
    sim.Stop();
}

INSTANTIATE_TEST_SUITE_P(Modes, BleApp, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Agent" : "InProcess"; });

} // namespace
