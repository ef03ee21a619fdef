// The cooler library's encoder, parser and USB send queue in process: the bytes
// of every request, each callback with its own user pointer, the replies the
// library reports (and the too-short ones it does not), and the two queue
// threads that end when idle without stranding a buffer.
#include "../cooler/engine/CoolerBytes.h"
#include "../cooler/engine/CoolerTestSupport.h"
#include "CoolerProto.h"
#include "USBDataProcessCenter.h"
#include "USBDataSendCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Checks the packet encoder, the reply parser and the send queue without loading the shared
// library. The fixture registers the two static callbacks of Captured with a CoolerProto; requests
// end in packets, and buffers given to a parser wired to that CoolerProto end in commands and
// records. Callbacks may run on a queue thread, so the captured lists are guarded by a mutex and
// the threaded tests poll until the expected count is reached. The send queue tests stand apart
// from the fixture and watch the queue through its sink and its completion signal.
struct Captured {
    std::mutex mutex;
    std::vector<QByteArray> packets;
    std::vector<void*> sendUsers;
    std::vector<int> commands;
    std::vector<void*> recvUsers;
    std::vector<QByteArray> records; // raw record bytes (POD records) or the version text
    // What OnSend returns. Tests change it to prove that the caller gets this very value and not,
    // say, the packet length.
    int sendResult = 7;

    // Finds its object through s_current and not through user, because user is itself under test
    // and is just recorded.
    static int OnSend(void* user, const char* data, int len)
    {
        Captured& c = *s_current;
        std::lock_guard<std::mutex> lock(c.mutex);
        // Makes a deep copy of the bytes, so the packet stays valid after the sender's buffer is
        // gone.
        c.packets.emplace_back(data, len);
        c.sendUsers.push_back(user);
        return c.sendResult;
    }
    // Picks how to copy the record from the command. The version record holds a QString, whose raw
    // bytes would be of no use later, so its text is stored; the heartbeat and the one-byte
    // replies are copied as plain bytes. Other commands are taken for a one-byte reply, so a test
    // that lets through a larger record needs its own branch here.
    static int OnRecv(void* user, int command, const void* record)
    {
        Captured& c = *s_current;
        std::lock_guard<std::mutex> lock(c.mutex);
        c.commands.push_back(command);
        c.recvUsers.push_back(user);
        if (command == Qlc31::CmdGetFirmwareVersion) {
            c.records.push_back(
                static_cast<const structQlc31GetFirmwareVersionResponse*>(record)->strFirmwareVersion.toUtf8());
        } else if (command == Qlc31::CmdHeartBeat) {
            c.records.emplace_back(static_cast<const char*>(record), sizeof(structQlc31FirmwareHeartBeatNotify));
        } else {
            c.records.emplace_back(static_cast<const char*>(record), sizeof(structQlc31ByteResponse));
        }
        return 0;
    }
    size_t CommandCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return commands.size();
    }
    // Must point to a live object while a callback can still arrive, since both callbacks
    // dereference it without a check.
    static inline Captured* s_current = nullptr;
};

class CoolerLibCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        // Set before the callbacks are registered, because they use it from their first call.
        Captured::s_current = &captured;
        proto.RegisterSendCmd(&Captured::OnSend, &sendUser);
        proto.RegisterRecvCmd(&Captured::OnRecv, &recvUser);
    }
    void TearDown() override { Captured::s_current = nullptr; }

    // Gives a copy of the newest packet, or an empty array if nothing was sent. It takes the mutex
    // itself, so it must not be called with the mutex already held.
    QByteArray last()
    {
        std::lock_guard<std::mutex> lock(captured.mutex);
        return captured.packets.empty() ? QByteArray() : captured.packets.back();
    }

    Captured captured;
    CoolerProto proto;
    // Just the addresses matter: two different objects make it visible if the send callback were
    // given the receive callback's pointer or the other way round.
    int sendUser = 1;
    int recvUser = 2;
};

} // namespace

TEST_F(CoolerLibCore, EveryBuilderHandsItsPacketToTheSendCallback)
{
    // Mode and preset share one byte, mode in the low half: 3 and 2 give 0x23. The speed 3000 is
    // 0x0BB8 and goes as B8 0B, brightness 80 is 0x50, and the colour 0xFF00FF49 goes as 00 FF 49,
    // without its top byte.
    structQlc31RgbLightingEffects effects;
    effects.iMode = 3;
    effects.iColourPreset = 2;
    effects.iSpeed = 3000;
    effects.iBrightness = 80;
    effects.iColourKind = 1;
    effects.uColourArgb = 0xFF00FF49;
    // In fixed form the speed follows the mode byte: 2134 is 0x0856, sent as 56 08. With the
    // checksum that makes 9 bytes, the 09 in the packet.
    structQlc31CoolingConfig fixed;
    fixed.byCoolingMode = 2;
    fixed.wFixedFanRpm = 2134;
    structQlc31CoolingConfig curve = fixed;
    curve.bySpeedForm = 1;
    curve.byTemperatureRef = 1;
    // A point is one temperature byte and a two-byte speed, low byte first: 20 and 1200 give 14 B0
    // 04. Four points take 12 bytes, and with six bytes before them and the checksum the length is
    // 19, or 0x13. The fixed speed copied over from the other config has no place of its own in
    // this form.
    curve.arrCurve = { { { 20, 1200 }, { 40, 1512 }, { 60, 2134 }, { 80, 2756 } } };
    structQlc31LcdShowPos pos;
    pos.byPosition = 1;
    // An item takes four bytes, with the middle number in two of them: 276 is 0x0114, so the
    // second item becomes 07 14 01 64.
    pos.vecItems = { { 0, 10, 100 }, { 7, 276, 100 } };

    // The expected bytes are written without the checksum; the bytes helper appends it, so the
    // length byte counts one more than the table shows. The fan test case passes 0x51234 and
    // expects 34 12, which means that just the low 16 bits are sent.
    const struct {
        const char* name;
        std::function<int()> call;
        QByteArray expected;
    } cases[] = {
        { "firmware", [&] { return proto.GetFirmwareVersion(); }, bytes("A5 04 01") },
        { "boot", [&] { return proto.EnterBootMode(); }, bytes("A5 04 05") },
        { "factory", [&] { return proto.RestoreFactorySettings(); }, bytes("A5 04 F0") },
        { "light switch", [&] { return proto.SetRgbLightingSwitch(1); }, bytes("A5 05 10 01") },
        { "get light switch", [&] { return proto.GetRgbLightingSwitch(); }, bytes("A5 04 11") },
        { "effects", [&] { return proto.SetRgbLightingEffects(effects); }, bytes("A5 0C 12 23 B8 0B 50 01 00 FF 49") },
        { "cur effects", [&] { return proto.GetCurRgbLightingEffects(); }, bytes("A5 04 13") },
        { "any effects", [&] { return proto.GetAnyRgbLightingEffects(3, 2); }, bytes("A5 05 14 23") },
        { "fan switch", [&] { return proto.SetFanSwitch(0); }, bytes("A5 05 20 00") },
        { "source", [&] { return proto.SetCoolingSource(1); }, bytes("A5 05 22 01") },
        { "get source", [&] { return proto.GetCoolingSource(); }, bytes("A5 04 23") },
        { "fixed", [&] { return proto.SetCoolingConfig(fixed); }, bytes("A5 09 24 00 00 02 56 08") },
        { "curve", [&] { return proto.SetCoolingConfig(curve); },
            bytes("A5 13 24 01 01 02 14 B0 04 28 E8 05 3C 56 08 50 C4 0A") },
        { "cur cooling", [&] { return proto.GetCurCoolingConfig(); }, bytes("A5 04 25") },
        { "any cooling (2, 1)", [&] { return proto.GetAnyCoolingConfig(2, 1); }, bytes("A5 06 26 01 02") },
        { "device switch", [&] { return proto.SetDeviceSwitch(1); }, bytes("A5 05 27 01") },
        { "screen switch", [&] { return proto.SetLcdScreenSwitch(0); }, bytes("A5 05 C0 00") },
        { "get screen", [&] { return proto.GetLcdScreenSwitch(); }, bytes("A5 04 C1") },
        { "show pos", [&] { return proto.SetLcdShowPos(pos); }, bytes("A5 0F C2 00 01 02 00 0A 00 64 07 14 01 64") },
        { "sysinfo empty", [&] { return proto.IssueSystemInfo({}); }, bytes("A5 05 07 00") },
        { "sysinfo",
            [&] {
                // The value 45 becomes 2D 00 and 785, which is 0x0311, becomes 11 03. The byte
                // after the command is the number of items.
                return proto.IssueSystemInfo({ { 0, 45 }, { 7, 785 } });
            },
            bytes("A5 0B 07 02 00 2D 00 07 11 03") },
        { "test light", [&] { return proto.FactoryTestSetLight(2); }, bytes("A5 05 F1 02") },
        { "test fan", [&] { return proto.FactoryTestSetFan(0x51234); }, bytes("A5 06 F2 34 12") },
        { "test mode", [&] { return proto.FactoryTestSetMode(1); }, bytes("A5 05 F4 01") },
        { "test key", [&] { return proto.FactoryTestKeyPress(); }, bytes("A5 04 F5") },
        { "test screen", [&] { return proto.FactoryTestSetScreen(3); }, bytes("A5 05 FC 03") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A result that differs from the packet length, 44 for a four-byte packet, so returning
        // the length by mistake would fail the check.
        captured.sendResult = 40 + static_cast<int>(c.expected.size());
        EXPECT_EQ(c.call(), captured.sendResult) << "the export returns the send callback's own result";
        EXPECT_EQ(hexOf(last()), hexOf(c.expected));
    }
    // Taken after the loop, because OnSend and last lock the same non-recursive mutex.
    std::lock_guard<std::mutex> lock(captured.mutex);
    for (void* user : captured.sendUsers) {
        EXPECT_EQ(user, &sendUser);
    }
}

TEST_F(CoolerLibCore, WithoutSendCallbackRequestsReturnZero)
{
    proto.RegisterSendCmd(nullptr, nullptr);
    EXPECT_EQ(proto.GetFirmwareVersion(), 0);
    EXPECT_EQ(proto.IssueSystemInfo({ { 0, 1 } }), 0);
    EXPECT_TRUE(captured.packets.empty());
}

TEST_F(CoolerLibCore, RepliesReachTheReceiveCallbackWithItsOwnUser)
{
    CUSBDataProcessCenter parser;
    proto.WireParser(&parser);
    // One buffer per reply, the heartbeat zero-padded as a USB packet is.
    QByteArray heartbeat = bytes("A5 07 06 DC 05 01");
    // The heartbeat is 7 bytes with its checksum, so 58 zeros are added to reach 65. The parser
    // has to go by the length byte and leave the padding alone.
    heartbeat.append(QByteArray(65 - heartbeat.size(), '\0'));
    const QByteArray buffers[] = {
        bytes("A5 09 01 31 2E 30 2E 33"), // "1.0.3"
        heartbeat,
        bytes("A5 05 20 00"),
        bytes("A5 05 24 00"), // the library does not report 0x24
        bytes("A5 05 22 00"), // nor 0x22
        bytes("A5 05 F4 00"),
        bytes("A5 05 F5 01"),
        bytes("A5 05 C1 01"),
    };
    // HandleBuffer is called directly on this thread and the results are read without a wait, so
    // the test relies on delivery being finished when the call returns.
    for (const QByteArray& b : buffers) {
        parser.HandleBuffer(b);
    }
    std::lock_guard<std::mutex> lock(captured.mutex);
    // Eight buffers give six reports. This stops the test on a mismatch, because the indexes into
    // records below rely on the order.
    ASSERT_EQ(captured.commands, (std::vector<int> { 0x01, 0x06, 0x20, 0xF4, 0xF5, 0xC1 }));
    for (void* user : captured.recvUsers) {
        EXPECT_EQ(user, &recvUser);
    }
    EXPECT_EQ(captured.records[0], QByteArray("1.0.3"));
    structQlc31FirmwareHeartBeatNotify hb;
    memcpy(static_cast<void*>(&hb), captured.records[1].constData(), sizeof hb);
    EXPECT_EQ(hb.byCommand, 0x06);
    // DC 05 is read low byte first: 0x05DC is 1500.
    EXPECT_EQ(hb.wFanRpm, 1500);
    EXPECT_EQ(hb.byPowerFlag, 1);
    structQlc31ByteResponse fan;
    memcpy(static_cast<void*>(&fan), captured.records[2].constData(), sizeof fan);
    EXPECT_EQ(fan.byCommand, 0x20);
    EXPECT_EQ(fan.byValue, 0);
}

TEST_F(CoolerLibCore, RepliesTooShortForTheirRecordProduceNothing)
{
    CUSBDataProcessCenter parser;
    proto.WireParser(&parser);
    // Whole packets with good sums (their length bytes say their size), each
    // shorter than its record.
    const QByteArray shortOnes[] = {
        bytes("A5 05 06 DC"), // heartbeat without rpm high byte and power flag
        bytes("A5 06 06 DC 05"), // heartbeat without the power flag
        bytes("A5 04 20"), // byte reply without its value
        bytes("A5 06 13 01 02"), // light effects cut short
        bytes("A5 08 25 00 00 02 D0"), // fixed cooling config (9 bytes) cut short
        bytes("A5 12 26 00 01 02 14 B0 04 28 E8 05 3C 56 08 50 C4"), // curve form (19 bytes) cut short
    };
    // The size check proves that the length byte and the real size agree, so a packet is turned
    // down for its missing record bytes and not for a wrong length.
    for (const QByteArray& b : shortOnes) {
        ASSERT_EQ(b.size(), static_cast<uint8_t>(b.at(1))) << "the length byte is the packet's size";
        parser.HandleBuffer(b);
    }
    EXPECT_EQ(captured.CommandCount(), 0u);
    // The counter-check: a complete heartbeat through the same parser is reported, so the zero
    // above does not come from a parser that is deaf or stuck after the short packets.
    parser.HandleBuffer(bytes("A5 07 06 DC 05 00"));
    EXPECT_EQ(captured.CommandCount(), 1u);
}

TEST_F(CoolerLibCore, ParserThreadSleepsWhenIdleAndStrandsNoBuffer)
{
    // A local object, so it is destroyed before TearDown clears s_current, which the parser's
    // thread reaches through the receive callback.
    CUSBDataProcessCenter parser;
    proto.WireParser(&parser);
    const QByteArray reply = bytes("A5 05 10 00");
    constexpr int kThreads = 4;
    constexpr int kEach = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The lambda captures by reference; that holds because the threads are joined below,
        // before the objects they use go out of scope.
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                EXPECT_TRUE(parser.AddDataToProcess(reply));
                if (i % 17 == 0) {
                    // Let the pass run dry, so appends land while it finishes.
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // 4 threads with 300 replies give 1200 reports. A buffer left in the queue with the thread
    // asleep would keep the count below that and end the wait by timeout.
    ASSERT_TRUE(WaitUntil([&] { return captured.CommandCount() == size_t(kThreads * kEach); }, 20000))
        << captured.CommandCount();
    // Idle, the thread sleeps; the next append wakes it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(parser.AddDataToProcess(reply));
    ASSERT_TRUE(WaitUntil([&] { return captured.CommandCount() == size_t(kThreads * kEach + 1); }))
        << captured.CommandCount();
    parser.Shutdown(); // wakes and joins the sleeping thread
    EXPECT_TRUE(parser.isFinished());
    // After Shutdown nothing would take the buffer, so the append is refused and the caller learns
    // of it from the return value.
    EXPECT_FALSE(parser.AddDataToProcess(reply));
}

TEST(CoolerLibSendQueue, SendsInOrderWithTheRealResultAndNeverStrands)
{
    EnsureApp();
    CUSBDataSendCenter sender;
    std::mutex mutex;
    std::vector<QByteArray> sent;
    std::vector<bool> results;
    // Replaces the USB transfer. Byte 3 is the fan value, after A5, the length and the command, so
    // the test picks which transfers fail by the value it sends.
    sender.SetSink([&](const QByteArray& packet) {
        std::lock_guard<std::mutex> lock(mutex);
        sent.push_back(packet);
        return packet.at(3) != 0x7F; // the transfer of this one fails
    });
    // With a direct connection the lambda runs on the thread that emits the signal, so no event
    // loop has to pass it on; that is why the results need the mutex.
    QObject::connect(
        &sender, &CUSBDataSendCenter::signal_NoticeCompleteSingleUSBDataSendCenterMission, &sender,
        [&](structUSBDataSendCenterMission m) {
            std::lock_guard<std::mutex> lock(mutex);
            results.push_back(m.bResult);
        },
        Qt::DirectConnection);
    constexpr int kCount = 500;
    for (int i = 0; i < kCount; ++i) {
        // The mask keeps the value within 0 to 127, so it starts again every 128 packets. Among
        // 500 packets the value 0x7F comes up at 127, 255 and 383, which gives three failed
        // transfers.
        const QByteArray packet = Qlc31::BuildSetFanSwitch(i & 0x7F);
        // The last field is the result and starts as false, so a true seen later was set by the
        // queue.
        ASSERT_TRUE(sender.Append(
            { QString(), CUSBDataSendCenter::ExecuteMission_Qlc31_SendPacket, packet, packet.size(), false }));
        // Short pauses let the queue run empty now and then, so later appends meet a thread that
        // is finishing or asleep.
        if (i % 50 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return results.size() == size_t(kCount);
    }));
    // Locked after the wait, whose condition takes the same mutex.
    std::lock_guard<std::mutex> lock(mutex);
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(static_cast<uint8_t>(sent[size_t(i)].at(3)), i & 0x7F) << "queue order";
        EXPECT_EQ(results[size_t(i)], (i & 0x7F) != 0x7F) << "the mission carries the transfer's result";
    }
}

TEST(CoolerLibSendQueue, WithoutUsbEverySendFails)
{
    EnsureApp();
    CUSBDataSendCenter sender;
    std::atomic<int> failed { 0 };
    QObject::connect(
        &sender, &CUSBDataSendCenter::signal_NoticeCompleteSingleUSBDataSendCenterMission, &sender,
        [&](structUSBDataSendCenterMission m) { failed += m.bResult ? 0 : 1; }, Qt::DirectConnection);
    const QByteArray packet = Qlc31::BuildGetFirmwareVersion();
    // Without a sink and without an open device the mission is still accepted; the failure comes
    // later, through the completion signal.
    ASSERT_TRUE(sender.Append({ QString(), CUSBDataSendCenter::ExecuteMission_Qlc31_SendPacket, packet, 4, false }));
    EXPECT_TRUE(WaitUntil([&] { return failed == 1; }));
}
