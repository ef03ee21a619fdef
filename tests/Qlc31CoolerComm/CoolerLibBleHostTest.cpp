// A host of libQlc31CoolerComm.so over Bluetooth LE: through the C exports only,
// the simulated BLE cooler is linked, answers requests sent with
// coolerSendDataByBluetooth, and its notifications come back through the same
// receive callback the host gives USB; stopping reports the link down. Built
// twice: with Gattlink in process, and (KG_BLE_AGENT_MODE) with BLE unusable in
// process, so the library goes through the GattlinkAgent it starts.
#include "../ble/AgentProcess.h"
#include "../cooler/engine/CoolerBytes.h"
#include "../cooler/engine/CoolerTestSupport.h"
#include "CoolerLibApi.h"
#include "DevsimClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// Carries requests and replies over a simulated Bluetooth link. A request export hands its packet
// to onSendCmd, which puts it on the link; a notification arrives in onData, goes on to
// coolerParseData, and the decoded record ends in onRecvCmd. The test thread polls the atomics and
// the mutex-guarded globals these callbacks fill. Callbacks are registered before the link is
// started and cleared before the library is closed.
Api g_api;
std::atomic<int> g_connected { 0 };
std::atomic<int> g_disconnected { 0 };
std::atomic<int> g_notifications { 0 };
// Its address is the user pointer handed to coolerBluetoothStartComm. The link callbacks count
// just the calls that bring it back, so a wrong pointer shows up as a wait that times out.
int g_user = 0;
std::mutex g_mutex;
std::vector<int> g_commands;
QByteArray g_version;

void onConnected(void* user)
{
    if (user == &g_user) {
        ++g_connected;
    }
}
void onDisconnected(void* user)
{
    if (user == &g_user) {
        ++g_disconnected;
    }
}
void onData(void* user, const char* data, int len)
{
    if (user == &g_user) {
        ++g_notifications;
        g_api.coolerParseData(data, len);
    }
}
// The command decides the type behind record. The 0x01 record holds a QString, so its text is
// copied out here under the lock, and the test does not depend on how long the record lives.
int onRecvCmd(void*, int command, const void* record)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_commands.push_back(command);
    if (command == 0x01) {
        g_version = static_cast<const structQlc31GetFirmwareVersionResponse*>(record)->strFirmwareVersion.toUtf8();
    }
    return 0;
}
// Returns the packet length, which is why the request exports below return 4, 5 and 11.
int onSendCmd(void*, const char* data, int len)
{
    g_api.coolerSendDataByBluetooth(data, len);
    return len;
}
bool hasCommand(int command)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (int c : g_commands) {
        if (c == command) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(CoolerLibBleHost, RequestsAndRepliesOverBluetooth)
{
    EnsureApp();
    const std::string dir = MakeTempDir("coolerlib-ble");
    // Set before the simulator is started and the library loaded, so that code reading the
    // variable later finds this test's own directory.
    setenv("KESTROVANE_DEVSIM", dir.c_str(), 1);
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start(dir, { "--cooler-ble" }));
#ifdef KG_BLE_AGENT_MODE
    ASSERT_EQ(sim.Control("cooler-ble radio 64only"), "ok");
    setenv("KG_AGENT_PORT", std::to_string(FreeLoopbackPort()).c_str(), 1);
#endif
    ASSERT_TRUE(g_api.Load(std::string(KG_PROGRAM_DIR) + "/libQlc31CoolerComm.so")) << dlerror();
    ASSERT_EQ(g_api.resolved, 47);

    g_api.coolerInit();
    EXPECT_TRUE(g_api.coolerIsBluetoothAvailable());
    g_api.coolerSetBluetoothDeviceName("KV QLC31 Cooler Pro");
    g_api.coolerSetBluetoothUuid("0000AE30-0000-1000-8000-00805F9B34FB", "0000AE04-0000-1000-8000-00805F9B34FB",
        "0000AE10-0000-1000-8000-00805F9B34FB");
    g_api.coolerRegisterRecvCmd(&onRecvCmd, nullptr);
    g_api.coolerRegisterSendCmd(&onSendCmd, nullptr);
    g_api.coolerBluetoothStartComm(&onConnected, &onDisconnected, &onData, &g_user);
    ASSERT_TRUE(WaitUntil([] { return g_connected >= 1; }, 20000)) << "linked";

    // The packet is A5 04 01 and one checksum byte, so the length is 4.
    EXPECT_EQ(g_api.coolerGetFirmwareVersion(), 4);
    ASSERT_TRUE(WaitUntil([] { return hasCommand(0x01); }));
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        EXPECT_EQ(g_version, QByteArray("1.0.3"));
    }
    EXPECT_EQ(g_api.coolerSetLcdScreenSwitch(0), 5);
    EXPECT_TRUE(WaitUntil([] { return hasCommand(0xC0); }));
    // Four leading bytes, two items of three bytes and the checksum make 11. The value 600 is
    // 0x0258 and goes low byte first, as 58 02.
    EXPECT_EQ(g_api.coolerIssueSystemInfo({ { 0, 40 }, { 7, 600 } }), 11);
    const std::string packet = hexOf(bytes("A5 0B 07 02 00 28 00 07 58 02")).toStdString();
    EXPECT_TRUE(WaitUntil([&] { return sim.Control("cooler-ble last 8").find(packet) != std::string::npos; }))
        << sim.Control("cooler-ble last 8");
    EXPECT_TRUE(WaitUntil([] { return hasCommand(0x06); }, 5000)) << "the heartbeat notification";
    EXPECT_GT(g_notifications.load(), 0);

    g_api.coolerBluetoothStopComm();
    EXPECT_TRUE(WaitUntil([] { return g_disconnected >= 1; }, 10000)) << "the link reported down";
    g_api.coolerUninit();
    // The callbacks live in this program and the library holds pointers to them, so they are taken
    // back before dlclose drops the library.
    g_api.coolerRegisterSendCmd(nullptr, nullptr);
    g_api.coolerRegisterRecvCmd(nullptr, nullptr);
    EXPECT_EQ(dlclose(g_api.handle), 0);
    sim.Stop();
    RemoveTree(dir);
}
