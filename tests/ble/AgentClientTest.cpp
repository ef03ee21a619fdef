// The BLE adapter's agent client against a test's own agent-link server that
// plays the agent: the agent is our child and ends with its input, the
// configuration is sent again after a reconnection, isAvailable takes only a
// fresh answer, link callbacks come on state changes only; a listener of
// another user on the port gets nothing and reaches nobody; an agent that
// ends is started again after a growing pause, and a port held by another
// user slows the attempts down until it is free, then the link comes up.
#include "AgentLinkAuth.h"
#include "AgentProcess.h"
#include "BleRecorder.h"
#include "BluetoothAgentClient.h"
#include "DevsimClient.h"
#include "DllQuillbookQT.h"
#include "TraceLog.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

struct Heard {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> list;
    static void Callback(void* user, int kind, const std::string& name, const std::string& value)
    {
        auto* self = static_cast<Heard*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        if (kind == LocalMessagePeer::MessageArrived)
            self->list.push_back(name + "=" + value);
        self->cv.notify_all();
    }
    bool WaitSize(size_t n, int ms = 5000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return list.size() >= n; });
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        out.swap(list);
        return out;
    }
};

class AgentClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = MakeTempDir("kg-agent-client");
        secretFile = dir + "/secret";
        setenv("KG_FAKE_AGENT_SECRET_FILE", secretFile.c_str(), 1);
        port = FreeLoopbackPort();
        setenv("KG_AGENT_PORT", std::to_string(port).c_str(), 1);
        CBluetoothAgentClient::SetAgentProgram(KG_BLE_TEST_DIR "/fake_agent.sh");
    }
    void TearDown() override
    {
        CBluetoothAgentClient::SetAgentProgram(std::string());
        unsetenv("KG_FAKE_AGENT_STARTS");
        unsetenv("KG_FAKE_AGENT_EXIT");
        RemoveTree(dir);
    }
    std::string Secret()
    {
        for (int i = 0; i < 300; ++i) {
            std::ifstream in(secretFile);
            std::string s;
            if (in >> s)
                return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::string();
    }
    std::unique_ptr<LocalMessagePeer> Serve(Heard& heard, const std::string& secret)
    {
        auto server = std::make_unique<LocalMessagePeer>(1000, 20, 2000);
        server->setEventCallback(&Heard::Callback, &heard);
        server->setSecret(secret);
        server->startServer(port);
        return server;
    }

    std::string dir, secretFile;
    uint16_t port = 0;
};

TEST_F(AgentClient, ConfigurationIsSentAgainAfterEveryReconnection)
{
    CBluetoothAgentClient client(300, 300, 20);
    BleRecorder rec;
    ASSERT_TRUE(client.Start());
    const pid_t agent = client.AgentPid();
    ASSERT_GT(agent, 0);
    const std::string secret = Secret();
    ASSERT_EQ(secret.size(), 48u);

    // Set before the agent listens: not waited for, not lost.
    const auto t0 = std::chrono::steady_clock::now();
    client.SetDeviceName("KV QLC31 Cooler Pro");
    client.SetUuid("S", "N", "W");
    client.StartComm(&BleRecorder::OnConnected, &BleRecorder::OnDisconnected, &BleRecorder::OnData, &rec);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));

    const std::vector<std::string> config = { "setDeviceName=KV QLC31 Cooler Pro", "setUuid=S,N,W", "startComm=" };
    Heard heard;
    auto server = Serve(heard, secret);
    ASSERT_TRUE(heard.WaitSize(3));
    EXPECT_EQ(heard.Take(), config);

    // The agent goes and comes back: all of it again.
    server->send("connected", "");
    ASSERT_TRUE(rec.WaitEvents("C"));
    server->stop();
    ASSERT_TRUE(rec.WaitEvents("CD"));
    std::this_thread::sleep_for(std::chrono::milliseconds(150)); // failed attempts: no more callbacks
    EXPECT_EQ(rec.Events(), "CD");
    server = Serve(heard, secret);
    ASSERT_TRUE(heard.WaitSize(3));
    EXPECT_EQ(heard.Take(), config);

    // After a stop the link is not started again by a reconnection.
    client.StopComm();
    ASSERT_TRUE(heard.WaitSize(1));
    EXPECT_EQ(heard.Take(), std::vector<std::string> { "stopComm=" });
    server->stop();
    server = Serve(heard, secret);
    ASSERT_TRUE(heard.WaitSize(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(heard.Take(), (std::vector<std::string> { "setDeviceName=KV QLC31 Cooler Pro", "setUuid=S,N,W" }));

    // Release ends the agent: its input closes and it is reaped.
    client.Release();
    EXPECT_EQ(client.AgentPid(), -1);
    EXPECT_EQ(kill(agent, 0), -1) << "the agent outlived the release";
    server->stop();
}

bool waitTrue(const std::function<bool()>& done, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

size_t lineCount(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    size_t n = 0;
    while (std::getline(in, line))
        ++n;
    return n;
}

TEST_F(AgentClient, AnAgentThatEndsIsStartedAgainAfterAGrowingPause)
{
    // The agent ends at once, as it does when it cannot listen, and nothing
    // listens on the port.
    const std::string starts = dir + "/starts";
    setenv("KG_FAKE_AGENT_STARTS", starts.c_str(), 1);
    setenv("KG_FAKE_AGENT_EXIT", "1", 1);
    CBluetoothAgentClient client(300, 300, 50, 60000);
    client.SetDeviceName("KV QLC31 Cooler Pro");
    const auto t0 = std::chrono::steady_clock::now();
    client.Start();
    // Started again and again, each time after twice the pause before: the
    // fifth start comes 50 + 100 + 200 + 400 ms after the first at the
    // earliest (at a fixed pause it would come after 200 ms).
    ASSERT_TRUE(waitTrue([&] { return client.AgentStarts() >= 5; }, 30000)) << client.AgentStarts();
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(750));
    EXPECT_TRUE(waitTrue([&] { return lineCount(starts) >= 5; }, 5000)) << "every start ran the program";
    EXPECT_EQ(client.PortHeldBy(nullptr), 0) << "a free port is held by nobody";

    // A listener with the secret the agent was started with (the same at
    // every start): the link comes up and gets the configuration.
    const std::string secret = Secret();
    ASSERT_EQ(secret.size(), 48u);
    Heard heard;
    auto server = Serve(heard, secret);
    ASSERT_TRUE(heard.WaitSize(1, 30000));
    EXPECT_EQ(heard.Take(), std::vector<std::string> { "setDeviceName=KV QLC31 Cooler Pro" });
    client.Release();
    server->stop();
}

TEST_F(AgentClient, APortHeldByAnotherUserSlowsTheAttemptsAndBluetoothComesBackOnceItIsFree)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    AgentProcess foreign;
    ASSERT_TRUE(StartForeignPeer(foreign, { "listen", std::to_string(port) }));
    DevsimProcess sim;
    mkdir((dir + "/sim").c_str(), 0700);
    ASSERT_TRUE(sim.Start(dir + "/sim", { "--cooler-ble" }));
    setenv("KESTROVANE_DEVSIM", (dir + "/sim").c_str(), 1);

    CBluetoothAgentClient::SetAgentProgram(KG_PROGRAM_DIR "/GattlinkAgent");
    CBluetoothAgentClient client(300, 300, 50, 60000);
    BleRecorder rec;
    int stateChanges = 0;
    std::mutex stateMutex;
    struct Seen {
        std::mutex* mutex;
        int* changes;
    } seen { &stateMutex, &stateChanges };
    client.SetStateCallback(
        [](void* user) {
            auto* s = static_cast<Seen*>(user);
            std::lock_guard<std::mutex> lock(*s->mutex);
            ++*s->changes;
        },
        &seen);
    const auto t0 = std::chrono::steady_clock::now();
    client.Start();
    client.SetDeviceName("KV QLC31 Cooler Pro");
    client.SetUuid("0000AE30-0000-1000-8000-00805F9B34FB", "0000AE04-0000-1000-8000-00805F9B34FB",
        "0000AE10-0000-1000-8000-00805F9B34FB");
    client.StartComm(&BleRecorder::OnConnected, &BleRecorder::OnDisconnected, &BleRecorder::OnData, &rec);

    // The agent cannot listen and ends; it is started again after 50, 100,
    // 200 ms and so on, and the link tries the held port no more often.
    ASSERT_TRUE(waitTrue([&] { return client.AgentStarts() >= 5; }, 30000)) << client.AgentStarts();
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(750));
    long owner = 0;
    EXPECT_EQ(client.PortHeldBy(&owner), port);
    EXPECT_EQ(owner, 65534);
    // n attempts after pauses of 50, 100, 200 ms ... take 50 * (2^n - 1) ms
    // at the least (at a fixed pause, n * 50 ms).
    const auto connections = ForeignPeerConnections(foreign);
    const double elapsedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LE(connections.size(), static_cast<size_t>(std::log2(elapsedMs / 50 + 1)) + 1) << elapsedMs << " ms";
    for (const auto& c : connections)
        EXPECT_EQ(c, "got 0 ");

    // The other user goes: without anyone's help the agent gets the port,
    // the link comes up and the cooler is linked through it.
    foreign.CloseInput();
    ASSERT_GE(foreign.Wait(5000), 0);
    EXPECT_TRUE(rec.WaitEvents("C", 60000)) << rec.Events();
    EXPECT_EQ(client.PortHeldBy(nullptr), 0);
    EXPECT_TRUE(client.IsAvailable());
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        EXPECT_GE(stateChanges, 2) << "told when held and when free";
    }
    client.SetStateCallback(nullptr, nullptr);
    client.Release();
    unsetenv("KESTROVANE_DEVSIM");
    sim.Stop();
}

TEST_F(AgentClient, AvailabilityTakesOnlyAFreshAnswerAndLinkCallbacksFollowTheState)
{
    CBluetoothAgentClient client(300, 300, 20);
    BleRecorder rec;
    ASSERT_TRUE(client.Start());
    Heard heard;
    auto server = Serve(heard, Secret());
    client.StartComm(&BleRecorder::OnConnected, &BleRecorder::OnDisconnected, &BleRecorder::OnData, &rec);
    ASSERT_TRUE(heard.WaitSize(1));
    heard.Take();

    // Unanswered: false after the wait. A late answer does not answer the
    // next request, which gets its own.
    EXPECT_FALSE(client.IsAvailable());
    ASSERT_TRUE(heard.WaitSize(1));
    heard.Take();
    server->send("isAvailable", "1");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::thread answer([&] {
        if (heard.WaitSize(1))
            server->send("isAvailable", "0");
    });
    EXPECT_FALSE(client.IsAvailable());
    answer.join();
    heard.Take();
    for (const auto& [reply, expected] :
        std::vector<std::pair<std::string, bool>> { { "1", true }, { "0", false }, { "true", false } }) {
        std::thread t([&, reply = reply] {
            if (heard.WaitSize(1))
                server->send("isAvailable", reply);
        });
        EXPECT_EQ(client.IsAvailable(), expected) << reply;
        t.join();
        heard.Take();
    }

    // connected / disconnected repeated: one callback per change; data with
    // an empty value still reaches the host.
    server->send("connected", "");
    server->send("connected", "");
    server->send("recvData", "");
    server->send("recvData", std::string("\xA5\x05\x10\x00\xBA", 5));
    server->send("disconnected", "");
    server->send("disconnected", "");
    ASSERT_TRUE(rec.WaitFor([&] { return rec.data.size() == 2 && rec.events == "CD"; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(rec.Events(), "CD");
    EXPECT_TRUE(rec.data[0].empty());
    EXPECT_EQ(rec.data[1].size(), 5u);
    client.Release();
    server->stop();
}

TEST_F(AgentClient, AListenerOfAnotherUserGetsNothingAndBluetoothIsUnavailable)
{
    // Another user holds the port before our agent starts, and answers every
    // connection like an agent whose cooler is connected and sends its
    // firmware version.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    std::string reply;
    agentlink::Encode("isAvailable", "1", reply);
    agentlink::Encode("connected", "", reply);
    agentlink::Encode("recvData", std::string("\xA5\x09\x01", 3) + "9.9.9" + "\x9F", reply);
    AgentProcess foreign;
    ASSERT_TRUE(StartForeignPeer(foreign, { "listen", std::to_string(port), agentlink::ToHex(reply) }));

    QString error;
    ASSERT_TRUE(CDllQuillbookQT::Instance().InitData(error, KG_PROGRAM_DIR)) << error.toStdString();
    const QString logDir = QString::fromStdString(dir) + "/Log";
    SetTraceLogFilePath(QFile::encodeName(logDir + "/agent.log"));

    CBluetoothAgentClient::SetAgentProgram(KG_PROGRAM_DIR "/GattlinkAgent");
    CBluetoothAgentClient client(300, 300, 20);
    BleRecorder rec;
    client.Start();
    client.SetDeviceName("KV QLC31 Cooler Pro");
    client.SetUuid("S", "N", "W");
    client.StartComm(&BleRecorder::OnConnected, &BleRecorder::OnDisconnected, &BleRecorder::OnData, &rec);
    const std::string refusal = "CBluetoothAgentClient: the listener on 127.0.0.1 port " + std::to_string(port)
        + " belongs to user 65534, not to this user; nothing is sent there, Bluetooth is unavailable";
    auto logText = [&] {
        QByteArray all;
        for (const QFileInfo& f : QDir(logDir).entryInfoList({ "*.data" }, QDir::Files)) {
            QFile file(f.absoluteFilePath());
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all.toStdString();
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (logText().find(refusal) == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string log = logText();
    EXPECT_NE(log.find(refusal), std::string::npos) << log;
    EXPECT_EQ(log.find(refusal), log.rfind(refusal)) << "said once, not at every attempt";

    // Unavailable at once, and nothing of the fake agent reaches the host.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.IsAvailable());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
    EXPECT_FALSE(client.SendData("\xA5\x04\x01\xAA", 4));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(rec.Events(), "");
    EXPECT_TRUE(rec.WaitFor([&] { return rec.data.empty(); }, 0));
    client.Release();
    SetTraceLogFilePath(QByteArray());

    // The listener saw the client come and go, and not one byte.
    const auto connections = ForeignPeerConnections(foreign);
    EXPECT_FALSE(connections.empty());
    for (const auto& c : connections)
        EXPECT_EQ(c, "got 0 ");
}

} // namespace
