// Gattlink over the simulated BLE cooler, in process and lent by the real
// GattlinkAgent over the agent link.
#include "AgentProcess.h"
#include "BleRecorder.h"
#include "DevsimClient.h"
#include "Gattlink.h"
#include "LocalMessagePeer.h"

#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

constexpr const char* kName = "KV QLC31 Cooler Pro";
constexpr const char* kService = "0000AE30-0000-1000-8000-00805F9B34FB";
constexpr const char* kNotify = "0000AE04-0000-1000-8000-00805F9B34FB";
constexpr const char* kWrite = "0000AE10-0000-1000-8000-00805F9B34FB";
// Firmware version request and the simulated cooler's answer ("1.0.3").
const std::string kFirmwareRequest = "\xA5\x04\x01\xAA";
const std::string kFirmwareReply = std::string("\xA5\x09\x01", 3) + "1.0.3" + "\x9F";

struct Messages {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> list; // "kind:name=value"
    static void Callback(void* user, int kind, const std::string& name, const std::string& value)
    {
        auto* self = static_cast<Messages*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->list.push_back(std::to_string(kind) + ":" + name + "=" + value);
        self->cv.notify_all();
    }
    bool WaitFor(const std::string& entry, int ms = 5000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(ms),
            [&] { return std::find(list.begin(), list.end(), entry) != list.end(); });
    }
    size_t Count(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<size_t>(std::count(list.begin(), list.end(), entry));
    }
};

// Connections of user uid to 127.0.0.1:port that its end still holds open, as
// the kernel's TCP table has them: established, or ended by the other side
// only (a closed end is no longer listed as either).
size_t HeldConnectionsTo(uint16_t port, uid_t uid)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the heading
    size_t held = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        unsigned long owner = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> owner))
            continue;
        char wanted[16];
        snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
        if (remote == wanted && owner == uid && (state == "01" || state == "08"))
            ++held;
    }
    return held;
}

class BleOverSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = MakeTempDir("kg-ble");
        ASSERT_TRUE(sim.Start(dir, { "--cooler-ble" }));
        ASSERT_EQ(sim.Control("cooler-ble heartbeat 0"), "ok");
        setenv("KESTROVANE_DEVSIM", dir.c_str(), 1);
        port = FreeLoopbackPort();
        setenv("KG_AGENT_PORT", std::to_string(port).c_str(), 1);
    }
    void TearDown() override
    {
        sim.Stop();
        RemoveTree(dir);
    }

    std::string dir;
    uint16_t port = 0;
    DevsimProcess sim;
};

TEST_F(BleOverSim, GattlinkInProcessReachesTheCooler)
{
    void* lib = dlopen(KG_PROGRAM_DIR "/libGattlink.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto isAvailable = reinterpret_cast<bool (*)()>(dlsym(lib, "bluetoothIsAvailable"));
    auto setName = reinterpret_cast<void (*)(const char*)>(dlsym(lib, "bluetoothSetDeviceName"));
    auto setUuid = reinterpret_cast<void (*)(const char*, const char*, const char*)>(dlsym(lib, "bluetoothSetUuid"));
    auto start = reinterpret_cast<void (*)(GattlinkConnectedFn, GattlinkDisconnectedFn, GattlinkDataFn, void*)>(
        dlsym(lib, "bluetoothStartComm"));
    auto send = reinterpret_cast<int (*)(const unsigned char*, int)>(dlsym(lib, "bluetoothSendDataResult"));
    auto stop = reinterpret_cast<void (*)()>(dlsym(lib, "bluetoothStopComm"));
    ASSERT_TRUE(isAvailable && setName && setUuid && start && send && stop);

    EXPECT_TRUE(isAvailable());
    ASSERT_EQ(sim.Control("cooler-ble radio 64only"), "ok");
    EXPECT_FALSE(isAvailable()) << "the in-process build is not the 64-bit one";
    ASSERT_EQ(sim.Control("cooler-ble radio on"), "ok");

    BleRecorder rec;
    setName(kName);
    setUuid(kService, kNotify, kWrite);
    start(&BleRecorder::OnConnected, &BleRecorder::OnDisconnected, &BleRecorder::OnData, &rec);
    ASSERT_TRUE(rec.WaitEvents("C"));
    EXPECT_EQ(send(reinterpret_cast<const unsigned char*>(kFirmwareRequest.data()), 4), GATTLINK_SEND_OK);
    ASSERT_TRUE(rec.WaitFor([&] { return !rec.data.empty(); }));
    EXPECT_EQ(std::string(rec.data[0].begin(), rec.data[0].end()), kFirmwareReply);

    // The system drops the link and brings it back: reattached.
    ASSERT_EQ(sim.Control("cooler-ble link down"), "ok");
    ASSERT_TRUE(rec.WaitEvents("CD"));
    ASSERT_EQ(sim.Control("cooler-ble mtu 23"), "ok");
    ASSERT_EQ(sim.Control("cooler-ble link up"), "ok");
    ASSERT_TRUE(rec.WaitEvents("CDC"));
    // 21 bytes do not fit a payload of 20: refused before anything is written.
    const std::string big(21, '\x11');
    EXPECT_EQ(send(reinterpret_cast<const unsigned char*>(big.data()), 21), GATTLINK_SEND_TOO_LONG);
    EXPECT_EQ(sim.Control("cooler-ble get refused"), "ok 0");

    // Unplugged: link down once. Plugged in again: the device's socket
    // reappears, which the watch sees without looking again on a timer.
    ASSERT_EQ(sim.Control("cooler-ble unplug"), "ok");
    ASSERT_TRUE(rec.WaitEvents("CDCD"));
    ASSERT_EQ(sim.Control("cooler-ble plug"), "ok");
    ASSERT_TRUE(rec.WaitEvents("CDCDC"));
    stop();
    EXPECT_EQ(rec.Events(), "CDCDCD");
    dlclose(lib);
}

TEST_F(BleOverSim, AgentLendsGattlink64AndServesOnlyItsOwnClient)
{
    ASSERT_EQ(sim.Control("cooler-ble radio 64only"), "ok");
    const std::string secret = LocalMessagePeer::NewSecret();
    AgentProcess agent;
    ASSERT_TRUE(agent.Start(KG_PROGRAM_DIR "/GattlinkAgent", secret));
    ASSERT_NE(agent.Output("GattlinkAgent started, press enter to stop...\n").find("started"), std::string::npos);

    Messages got;
    LocalMessagePeer client(1000, 20);
    client.setEventCallback(&Messages::Callback, &got);
    client.setSecret(secret);
    client.startClient("127.0.0.1", port);
    ASSERT_TRUE(client.send("isAvailable", ""));
    ASSERT_TRUE(got.WaitFor("2:isAvailable=1"));
    ASSERT_TRUE(client.send("setDeviceName", kName));
    ASSERT_TRUE(client.send("setUuid", std::string(kService) + "," + kNotify + "," + kWrite));
    ASSERT_TRUE(client.send("startComm", ""));
    ASSERT_TRUE(got.WaitFor("2:connected="));
    ASSERT_TRUE(client.send("sendData", kFirmwareRequest));
    ASSERT_TRUE(got.WaitFor("2:recvData=" + kFirmwareReply));

    // A foreign client meanwhile gets nothing, not even later.
    LocalMessagePeer foreign(1000, 20);
    Messages foreignGot;
    foreign.setEventCallback(&Messages::Callback, &foreignGot);
    foreign.setSecret("guess");
    foreign.startClient("127.0.0.1", port);
    foreign.send("isAvailable", "");

    // The agent's end: link down reported first, then the link ends.
    agent.CloseInput();
    ASSERT_TRUE(got.WaitFor("2:disconnected="));
    ASSERT_TRUE(got.WaitFor("1:="));
    {
        std::lock_guard<std::mutex> lock(got.mutex);
        const auto down = std::find(got.list.begin(), got.list.end(), "2:disconnected=");
        const auto end = std::find(got.list.begin(), got.list.end(), "1:=");
        EXPECT_LT(down - got.list.begin(), end - got.list.begin());
    }
    EXPECT_EQ(agent.Wait(5000), 0);
    client.stop();
    foreign.stop();
    for (const auto& m : foreignGot.list)
        EXPECT_EQ(m.rfind("2:", 0), std::string::npos) << "a foreign client got a message: " << m;
}

TEST_F(BleOverSim, AgentWithNoInputStopsRightAfterItsLine)
{
    AgentProcess agent;
    ASSERT_TRUE(agent.Start(KG_PROGRAM_DIR "/GattlinkAgent", "s"));
    agent.CloseInput();
    EXPECT_NE(agent.Output("press enter to stop...\n").find("started"), std::string::npos);
    EXPECT_EQ(agent.Wait(3000), 0);

    // No standard input at all (descriptor 0 closed): nothing to read the
    // secret from, and nothing to wait on; it ends at once instead of
    // spinning on the failed read.
    AgentProcess closed;
    ASSERT_TRUE(closed.StartWithoutInput(KG_PROGRAM_DIR "/GattlinkAgent"));
    EXPECT_EQ(closed.Output("\n"), "GattlinkAgent: no secret on standard input, not started\n");
    EXPECT_EQ(closed.Wait(3000), 1);
}

TEST_F(BleOverSim, AgentSaysWhenAnotherUserHoldsItsPort)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    AgentProcess foreign;
    ASSERT_TRUE(StartForeignPeer(foreign, { "listen", std::to_string(port) }));
    AgentProcess agent;
    ASSERT_TRUE(agent.Start(KG_PROGRAM_DIR "/GattlinkAgent", LocalMessagePeer::NewSecret()));
    const std::string said = agent.Output("\n");
    EXPECT_EQ(agent.Wait(5000), 1);
    EXPECT_EQ(said,
        "GattlinkAgent: cannot listen on 127.0.0.1 port " + std::to_string(port) + ": " + strerror(EADDRINUSE) + "\n");
}

TEST_F(BleOverSim, IdleConnectionsOfAnotherUserDoNotHoldUpTheClient)
{
    // 200 silent connections of another user reach the agent first and stay
    // open; its own client gets its answer while they are all still held,
    // not once they have gone. The waits only keep a broken agent from
    // hanging the test.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    constexpr uid_t kNobody = 65534; // foreign_peer.py's user
    constexpr size_t kIdle = 200;
    const std::string secret = LocalMessagePeer::NewSecret();
    AgentProcess agent;
    ASSERT_TRUE(agent.Start(KG_PROGRAM_DIR "/GattlinkAgent", secret));
    ASSERT_NE(agent.Output("press enter to stop...\n").find("started"), std::string::npos);
    AgentProcess flood;
    ASSERT_TRUE(StartForeignPeer(flood, { "flood", std::to_string(port), std::to_string(kIdle) }));
    ASSERT_EQ(HeldConnectionsTo(port, kNobody), kIdle);

    Messages got;
    LocalMessagePeer client(1000, 20);
    client.setEventCallback(&Messages::Callback, &got);
    client.setSecret(secret);
    client.startClient("127.0.0.1", port);
    ASSERT_TRUE(client.send("isAvailable", "", 60000));
    ASSERT_TRUE(got.WaitFor("2:isAvailable=1", 60000));
    // None of them has gone since (the flood never closes one), so all were
    // held when the answer came.
    EXPECT_EQ(HeldConnectionsTo(port, kNobody), kIdle);
    client.stop();
}

} // namespace
