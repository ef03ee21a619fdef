// The cooler engine over Bluetooth LE: the real send and process centres, the
// BLE adapter and its transport, Gattlink in process or lent by the real
// GattlinkAgent, against the simulated BLE cooler. Every request must leave as
// the same bytes and every reply arrive as the same record as over USB.
#include "AgentProcess.h"
#include "BluetoothAdapter.h"
#include "BluetoothAgentClient.h"
#include "CoolerEngineProbe.h"
#include "CoolerTestSupport.h"
#include "DevsimClient.h"
#include "Qlc31BleAdapterTransport.h"

#include <QRandomGenerator>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// SetUp hands the name and the three UUIDs to the adapter before it starts communication.
constexpr const char* kName = "KV QLC31 Cooler Pro";
constexpr const char* kService = "0000AE30-0000-1000-8000-00805F9B34FB";
constexpr const char* kNotify = "0000AE04-0000-1000-8000-00805F9B34FB";
constexpr const char* kWrite = "0000AE10-0000-1000-8000-00805F9B34FB";

// Atomic, so the adapter's callbacks may count on a thread other than the one the test waits on.
// SetUp zeroes both before communication starts, so a test's first link makes g_connected 1.
std::atomic<int> g_connected { 0 };
std::atomic<int> g_disconnected { 0 };

void onConnected(void*)
{
    ++g_connected;
}
void onDisconnected(void*)
{
    ++g_disconnected;
}
void onData(void*, const unsigned char* data, int count)
{
    // The QByteArray constructor copies the bytes, so the adapter's buffer need not outlive the
    // callback.
    CQlc31DataProcessCenter::AddDataToProcessS(QByteArray(reinterpret_cast<const char*>(data), count));
}

enum class Mode { InProcess, Agent };

// The suite is set up once for both modes, so they share one simulator, agent port and send
// centre; SetUp switches the radio and opens a fresh link for each test.
class BleEngine : public ::testing::TestWithParam<Mode> {
protected:
    static void SetUpTestSuite()
    {
        EnsureApp();
        RegisterQlc31MetaTypes();
        wireCollectors();
        // One simulator for the suite: the in-process Gattlink keeps the
        // folder it first saw.
        s_dir = MakeTempDir("kg-ble-engine");
        // Both variables are set before the simulator starts and before any test initialises the
        // adapter. The final 1 replaces a value inherited from the shell.
        setenv("KESTROVANE_DEVSIM", s_dir.c_str(), 1);
        setenv("KG_AGENT_PORT", std::to_string(FreeLoopbackPort()).c_str(), 1);
        s_sim = new DevsimProcess();
        ASSERT_TRUE(s_sim->Start(s_dir, { "--cooler-ble" }));
        CBluetoothAgentClient::SetAgentProgram(KG_PROGRAM_DIR "/GattlinkAgent");
        Qlc31BleAdapterTransport::Install();
    }
    static void TearDownTestSuite()
    {
        CQlc31DataSendCenter::SetBleTransport(nullptr);
        CQlc31DataSendCenter::GetInstance()->Stop();
        CMissionCenterBase::StopAll();
        s_sim->Stop();
        delete s_sim;
        RemoveTree(s_dir);
    }

    void SetUp() override
    {
        ASSERT_EQ(Control("heartbeat 0"), "ok");
        // Must come before bluetoothAdapterInit: the mode asserted below follows from the radio,
        // "64only" giving the agent and "on" Gattlink in process.
        ASSERT_EQ(Control(GetParam() == Mode::Agent ? "radio 64only" : "radio on"), "ok");
        g_connected = 0;
        g_disconnected = 0;
        bluetoothAdapterInit();
        ASSERT_EQ(bluetoothAdapterAgentMode(), GetParam() == Mode::Agent);
        bluetoothAdapterSetDeviceName(kName);
        bluetoothAdapterSetUuid(kService, kNotify, kWrite);
        bluetoothAdapterStartComm(&onConnected, &onDisconnected, &onData, this);
        // The send centre is switched to Bluetooth only once the link is up, so no test queues a
        // request before that.
        ASSERT_TRUE(WaitUntil([] { return g_connected > 0; }, 10000));
        CQlc31DataSendCenter::SetConnType(Qlc31ConnBluetooth);
        sender()->SetReplyWaitMs(1000);
        sender()->SetAckWaitMs(5000);
        seen().clear();
    }
    void TearDown() override
    {
        // Waits for the queue to drain while the link is still up. EXPECT rather than ASSERT, so a
        // timeout still lets the lines below release the adapter for the next test.
        EXPECT_TRUE(WaitUntil([] { return sender()->IsIdle(); }, 20000));
        CQlc31DataSendCenter::SetConnType(Qlc31ConnNone);
        bluetoothAdapterStopComm();
        bluetoothAdapterRelease();
    }

    static CQlc31DataSendCenter* sender() { return CQlc31DataSendCenter::GetInstance(); }
    static std::string Control(const std::string& knobs) { return s_sim->Control("cooler-ble " + knobs); }
    // Reads one key=value word of the simulator's answer: for key "size", the word "size=6969" is
    // cut after 4 + 1 characters and gives 6969. A missing key gives -1, text that is no decimal
    // number 0.
    static int SimNumber(const std::string& field, const char* key)
    {
        const QString r = QString::fromStdString(Control("get " + field));
        for (const QString& w : r.split(' ')) {
            if (w.startsWith(QString(key) + "="))
                return w.mid(static_cast<int>(strlen(key)) + 1).toInt();
        }
        return -1;
    }

    static std::string s_dir;
    static DevsimProcess* s_sim;
};

std::string BleEngine::s_dir;
DevsimProcess* BleEngine::s_sim = nullptr;

TEST_P(BleEngine, EveryRequestAndReplyAsOverUsb)
{
    const QStringList expected = QueueEveryRequest();
    ASSERT_TRUE(WaitUntil([] { return sender()->IsIdle(); }, 30000));
    // Asks for exactly as many requests as were queued, so a missing, extra or reordered one
    // changes the joined text.
    EXPECT_EQ(QString::fromStdString(Control("last " + std::to_string(expected.size()))), "ok " + expected.join(' '));
    ExpectEveryReply(expected.size());
}

TEST_P(BleEngine, ScreensaverImageGoesOutAndComesBackOverBle)
{
    // 58 * 120 + 9 is 6969 bytes, which is no multiple of 58; the fixed seed gives the same image
    // on every run.
    QByteArray image(58 * 120 + 9, '\0');
    QRandomGenerator rng(7);
    for (int i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(rng.bounded(256));
    structQlc31ScreensaverImageInfo info;
    info.uImageId = 9;
    info.uDataSize = static_cast<uint32_t>(image.size());
    info.wCrc = CalcCrc16Xmodem(image);
    ASSERT_TRUE(CQlc31DataSendCenter::qlc31_set_screensaver_image_info(info));
    ASSERT_TRUE(CQlc31DataSendCenter::sendLongPackage(image));
    // Ends on failure as well as success, so a failed transfer shows at once in the next check
    // instead of using up the minute.
    ASSERT_TRUE(WaitUntil([] { return seen().get([] { return seen().done + seen().failed; }) > 0; }, 60000));
    EXPECT_EQ(seen().get([] { return seen().done; }), 1);
    EXPECT_EQ(SimNumber("image", "size"), image.size());
    EXPECT_EQ(SimNumber("image", "crc"), info.wCrc);
    EXPECT_EQ(SimNumber("image", "check"), 0);

    ASSERT_TRUE(CQlc31DataSendCenter::qlc31_get_screensaver_image_data());
    ASSERT_TRUE(WaitUntil([] { return !seen().get([] { return seen().readback; }).isEmpty(); }, 60000));
    // Compared inside EXPECT_TRUE, so a mismatch does not print both images.
    EXPECT_TRUE(seen().get([] { return seen().readback; }) == image);
}

TEST_P(BleEngine, LinkLossIsReportedOnceAndTheLinkComesBack)
{
    ASSERT_EQ(Control("link down"), "ok");
    ASSERT_TRUE(WaitUntil([] { return g_disconnected == 1; }));
    ASSERT_EQ(Control("link up"), "ok");
    // The first connection was counted in SetUp, so the returning link makes it 2.
    ASSERT_TRUE(WaitUntil([] { return g_connected == 2; }));
    CQlc31DataSendCenter::qlc31_get_firmware_version();
    ASSERT_TRUE(WaitUntil([] { return seen().get([] { return seen().replies.contains("fw:1.0.3"); }); }));
    // Checked again after the reply, to catch a second report of the same loss that came in during
    // the reconnect.
    EXPECT_EQ(g_disconnected.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, BleEngine, ::testing::Values(Mode::InProcess, Mode::Agent),
    [](const ::testing::TestParamInfo<Mode>& info) { return info.param == Mode::Agent ? "Agent" : "InProcess"; });

} // namespace
