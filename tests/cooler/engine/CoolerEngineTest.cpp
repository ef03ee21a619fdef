// The cooler engine in process: the real send and process centres with the
// cooler played by a loopback transport, whose answers go through the process
// centre's packet stream as USB pieces would.
#include "CoolerEngineProbe.h"
#include "CoolerLoopback.h"
#include "CoolerTestSupport.h"
#include "Qlc31CommandTable.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

namespace {

const QByteArray kHeartBeat = bytes("A5 07 06 DC 05 01");

} // namespace

class CoolerEngineLocal : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EnsureApp();
        RegisterQlc31MetaTypes();
        wireCollectors();
    }
    static void TearDownTestSuite()
    {
        CQlc31DataSendCenter::SetTransport(Qlc31ConnUsb, nullptr);
        CQlc31DataSendCenter::SetBleTransport(nullptr);
        CMissionCenterBase::StopAll();
    }
    void SetUp() override
    {
        cooler = std::make_shared<CoolerLoopback>();
        CQlc31DataSendCenter::SetTransport(Qlc31ConnUsb, cooler);
        CQlc31DataSendCenter::SetConnType(Qlc31ConnUsb);
        sender()->SetReplyWaitMs(1000);
        sender()->SetAckWaitMs(1000);
        seen().clear();
    }
    void TearDown() override
    {
        EXPECT_TRUE(WaitIdle());
        cooler->JoinLate();
    }

    static CQlc31DataSendCenter* sender() { return CQlc31DataSendCenter::GetInstance(); }
    // n missions reported their result, and the queue ran dry.
    bool WaitResults(int n, int timeoutMs = 10000)
    {
        return WaitUntil([n] { return seen().get([] { return seen().results.size(); }) >= n; }, timeoutMs);
    }
    bool WaitIdle(int timeoutMs = 20000)
    {
        const bool idle = WaitUntil([] { return sender()->IsIdle(); }, timeoutMs);
        // A reply's record is queued to this thread before the reply releases
        // the sender: by now every record of the requests done is here to take.
        QCoreApplication::sendPostedEvents();
        return idle;
    }
    bool WaitSent(int n, int timeoutMs = 5000)
    {
        return WaitUntil([&] { return cooler->SentCount() >= n; }, timeoutMs);
    }
    bool WaitReplies(int n, int timeoutMs = 5000)
    {
        return WaitUntil([n] { return seen().get([] { return seen().replies.size(); }) >= n; }, timeoutMs);
    }
    QStringList Replies()
    {
        return seen().get([] { return seen().replies; });
    }
    int Count(int Seen::*field)
    {
        return seen().get([field] { return seen().*field; });
    }
    // Nothing more leaves within a grace that is long against the centres'
    // hand-over (a released wait sends its next packet within microseconds).
    bool StaysAt(int n)
    {
        WaitUntil([] { return false; }, 100);
        return cooler->SentCount() == n;
    }

    std::shared_ptr<CoolerLoopback> cooler;
};

TEST_F(CoolerEngineLocal, EveryRequestLeavesAsItsBytesAndEveryReplyKindArrives)
{
    const QStringList expected = QueueEveryRequest();
    ASSERT_TRUE(WaitResults(expected.size()));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(cooler->Sent(), expected);
    ExpectEveryReply(expected.size());
    EXPECT_EQ(cooler->Read([&] { return cooler->keyPresses; }), 1);
    EXPECT_EQ(cooler->Read([&] { return cooler->audioLevel; }), 2);
    EXPECT_EQ(cooler->Read([&] { return cooler->sceneMode; }), 1);
    EXPECT_EQ(cooler->Read([&] { return cooler->badRequests; }), 0);

    // Replies nobody asked for still arrive as their records; heartbeats too.
    seen().clear();
    cooler->Inject(bytes("A5 05 22 00"));
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_EQ(Replies(), QStringList { "source:0" });
    cooler->Inject(kHeartBeat);
    cooler->Inject(kHeartBeat);
    EXPECT_TRUE(WaitUntil([&] { return Count(&Seen::heartbeats) == 2; }));
}

// The heartbeat's record does not wake the pages' thread: it waits for that
// thread's next wake, and never past a later packet's record, which it keeps
// ahead of.
TEST_F(CoolerEngineLocal, TheHeartbeatWaitsForTheNextWakeButNeverPastALaterPacket)
{
    auto* process = CQlc31DataProcessCenter::GetInstance();
    QStringList order;
    QObject receiver;
    QObject::connect(process, &CQlc31DataProcessCenter::signal_firmware_heart_beat, &receiver,
        [&order](structQlc31FirmwareHeartBeatNotify) { order << "heartbeat"; });
    QObject::connect(process, &CQlc31DataProcessCenter::signal_set_cooling_source, &receiver,
        [&order](structQlc31SetCoolingSourceResponse) { order << "source"; });
    // Waits without running this thread's event loop.
    const auto handled = [process] {
        for (int i = 0; i < 5000 && !process->IsIdle(); ++i) {
            QThread::msleep(1);
        }
        return process->IsIdle();
    };

    cooler->Inject(kHeartBeat);
    ASSERT_TRUE(handled());
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(order.isEmpty());
    cooler->Inject(bytes("A5 05 22 00"));
    ASSERT_TRUE(handled());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(order, (QStringList { "heartbeat", "source" }));

    // Any wake of the loop takes it.
    cooler->Inject(kHeartBeat);
    EXPECT_TRUE(WaitUntil([&order] { return order.size() == 3; }));
    EXPECT_EQ(order.last(), "heartbeat");
}

TEST_F(CoolerEngineLocal, MissionResultSaysWhetherTheBytesLeft)
{
    // Each step waits for its mission's result: the connection type is read
    // when the mission runs, not when it is queued.
    CQlc31DataSendCenter::SetConnType(Qlc31ConnNone);
    CQlc31DataSendCenter::qlc31_get_firmware_version();
    ASSERT_TRUE(WaitResults(1));
    CQlc31DataSendCenter::SetConnType(Qlc31ConnBluetooth); // no BLE link plugged in
    CQlc31DataSendCenter::qlc31_get_firmware_version();
    ASSERT_TRUE(WaitResults(2));
    auto ble = std::make_shared<RecordingBle>();
    CQlc31DataSendCenter::SetBleTransport(ble);
    sender()->SetReplyWaitMs(50);
    CQlc31DataSendCenter::qlc31_get_lcd_screen_switch();
    ASSERT_TRUE(WaitResults(3));
    ASSERT_TRUE(WaitIdle());
    CQlc31DataSendCenter::SetBleTransport(nullptr);
    EXPECT_EQ(seen().get([] { return seen().results; }), (QList<bool> { false, false, true }));
    EXPECT_EQ(ble->sent, QStringList { "A504C16A" });
    EXPECT_TRUE(cooler->Sent().isEmpty()); // nothing reached the USB cooler
}

TEST_F(CoolerEngineLocal, ScreensaverImageGoesOutFrameByFrameAndComesBackIdentical)
{
    const QByteArray image = SeededImage(121552);
    const structQlc31ScreensaverImageInfo info = ImageInfoFor(image, 7);
    ASSERT_TRUE(CQlc31DataSendCenter::qlc31_set_screensaver_image_info(info));
    ASSERT_TRUE(CQlc31DataSendCenter::sendLongPackage(image));
    ASSERT_TRUE(WaitUntil([&] { return Count(&Seen::done) + Count(&Seen::failed) > 0; }, 60000));
    EXPECT_EQ(Count(&Seen::done), 1);
    EXPECT_EQ(Count(&Seen::imageAcks), 2096);
    EXPECT_EQ(cooler->Read([&] { return cooler->uploadFrames; }), 2096);
    EXPECT_TRUE(cooler->Read([&] { return cooler->image; }) == image);

    // Read back through 0xC7/0xC8 with packets merged across the pieces;
    // every frame is acknowledged with status 0.
    cooler->Set([&] { cooler->merge = true; });
    const int before = cooler->SentCount();
    ASSERT_TRUE(CQlc31DataSendCenter::qlc31_get_screensaver_image_data());
    ASSERT_TRUE(WaitUntil([] { return !seen().get([] { return seen().readback; }).isEmpty(); }, 60000));
    EXPECT_TRUE(seen().get([] { return seen().readback; }) == image);
    EXPECT_TRUE(Replies().contains("readback:0"));
    ASSERT_TRUE(WaitSent(before + 1 + 2096));
    const QStringList acks = cooler->Sent().mid(before + 1);
    EXPECT_EQ(acks, QStringList(QVector<QString>(2096, "A505C80072").toList()));
}

TEST_F(CoolerEngineLocal, RepliesSurviveSplitLateMergedAndCorruptedPackets)
{
    cooler->Set([&] { cooler->split = true; });
    CQlc31DataSendCenter::qlc31_get_any_cooling_config(4, 1);
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_EQ(Replies().last(), "anycool:4/1");

    // A late reply still counts while the wait lasts.
    cooler->Set([&] {
        cooler->split = false;
        cooler->delay = 300;
    });
    sender()->SetReplyWaitMs(5000);
    CQlc31DataSendCenter::qlc31_get_rgb_lighting_switch();
    CQlc31DataSendCenter::qlc31_get_lcd_screen_switch();
    ASSERT_TRUE(WaitReplies(3));
    // The next request waited for the late reply: it went out after that reply left.
    EXPECT_EQ(cooler->Read([&] { return cooler->lateLeftAtSend.value(2, -1); }), 1);
    EXPECT_EQ(Replies().mid(1), (QStringList { "light:1", "screen:1" }));
    ASSERT_TRUE(WaitIdle());
    cooler->Set([&] { cooler->delay = 0; });
    seen().clear();

    // Replies and heartbeats packed across pieces.
    cooler->Set([&] { cooler->merge = true; });
    cooler->Deliver({ kHeartBeat, bytes("A5 05 C1 00"), kHeartBeat, bytes("A5 05 11 00"), kHeartBeat });
    ASSERT_TRUE(WaitReplies(2));
    EXPECT_EQ(Replies(), (QStringList { "screen:0", "light:0" }));
    EXPECT_TRUE(WaitUntil([&] { return Count(&Seen::heartbeats) == 3; }));
    cooler->Set([&] { cooler->merge = false; });
    seen().clear();

    // A reply with a wrong checksum is not taken: no record, the wait runs out.
    sender()->SetReplyWaitMs(200);
    cooler->Set([&] { cooler->badsum = 1; });
    CQlc31DataSendCenter::qlc31_get_lcd_screen_switch();
    CQlc31DataSendCenter::qlc31_get_rgb_lighting_switch();
    ASSERT_TRUE(WaitResults(2));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Replies(), QStringList { "light:1" });

    // A readback frame with a wrong checksum is discarded and not acknowledged:
    // the cooler, which waits for that acknowledgement, sends no more.
    const QByteArray small(300, 'q');
    const structQlc31ScreensaverImageInfo info = ImageInfoFor(small);
    CQlc31DataSendCenter::qlc31_set_screensaver_image_info(info);
    CQlc31DataSendCenter::sendLongPackage(small);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(Count(&Seen::done), 1);
    const int before = cooler->SentCount();
    cooler->Set([&] { cooler->badsum = 2; }); // the 0xC7 status and the first frame
    CQlc31DataSendCenter::qlc31_get_screensaver_image_data();
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(WaitUntil([] { return CQlc31DataProcessCenter::GetInstance()->NothingWaiting(); }));
    EXPECT_TRUE(StaysAt(before + 1));
    EXPECT_EQ(cooler->Sent().mid(before), QStringList { "A504C770" });
    EXPECT_TRUE(seen().get([] { return seen().readback; }).isEmpty());
}

TEST_F(CoolerEngineLocal, OnlyTheAwaitedReplyReleasesAWait)
{
    cooler->Set([&] { cooler->drop = 1 << 20; }); // the cooler answers nothing itself
    sender()->SetReplyWaitMs(60000);
    sender()->SetAckWaitMs(60000);
    using S = CQlc31DataSendCenter;
    S::qlc31_get_firmware_version();
    S::qlc31_get_lcd_screen_switch();
    ASSERT_TRUE(WaitSent(1));
    // A heartbeat and the reply of another command arrive as records and
    // release nothing.
    cooler->Inject(kHeartBeat);
    cooler->Inject(bytes("A5 05 C1 01"));
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_TRUE(StaysAt(1)) << cooler->Sent().join(' ').toStdString();
    cooler->Inject(bytes("A5 06 01 32 2E"));
    ASSERT_TRUE(WaitSent(2));
    EXPECT_EQ(cooler->Sent().last(), "A504C16A");
    cooler->Inject(bytes("A5 05 C1 00"));
    ASSERT_TRUE(WaitReplies(3));
    EXPECT_EQ(Replies(), (QStringList { "screen:1", "fw:2.", "screen:0" }));

    // A long frame waits for its own acknowledgement, not for any reply.
    S::sendLongPackage(QByteArray(58 * 2, 's'));
    ASSERT_TRUE(WaitSent(3));
    cooler->Inject(bytes("A5 05 C1 01"));
    cooler->Inject(bytes("A5 05 C4 00"));
    ASSERT_TRUE(WaitReplies(5));
    EXPECT_TRUE(StaysAt(3)) << cooler->Sent().join(' ').toStdString();
    cooler->Inject(bytes("A5 05 C6 00"));
    ASSERT_TRUE(WaitSent(4));
    cooler->Inject(bytes("A5 05 C6 00"));
    ASSERT_TRUE(WaitUntil([&] { return Count(&Seen::done) == 1; }));
}

TEST_F(CoolerEngineLocal, CommandsWithoutReplyDoNotWaitAndFeedsKeepOnlyTheNewest)
{
    sender()->SetReplyWaitMs(60000);
    cooler->Set([&] { cooler->drop = 1; });
    using S = CQlc31DataSendCenter;
    S::qlc31_set_scene_mode(0);
    S::qlc31_issue_mouse_key_press();
    S::qlc31_issue_audio_spectrum_level(1);
    S::qlc31_set_lcd_show_pos(structQlc31LcdShowPos());
    S::qlc31_issue_system_info({ { 0, 40 } });
    S::qlc31_bluetooth_actively_disconn();
    S::qlc31_get_on_off_status(); // waits: its reply is lost
    ASSERT_TRUE(WaitSent(7));
    EXPECT_EQ(cooler->Sent().last(), "A50403AC");
    EXPECT_EQ(cooler->Read([&] { return cooler->keyPresses; }), 1);

    // While the centre waits, three rounds of each feed are queued; one of each leaves.
    for (int i = 1; i <= 3; ++i) {
        S::qlc31_issue_system_info({ { 0, static_cast<uint16_t>(50 + i) }, { 7, 600 } });
        S::qlc31_issue_audio_spectrum_level(i);
        S::qlc31_issue_mouse_key_press();
    }
    EXPECT_EQ(sender()->PendingCount(), 3);
    cooler->Inject(bytes("A5 06 03 01 00"));
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(WaitSent(10));
    EXPECT_EQ(
        cooler->Last(3), (QStringList { hexOf(bytes("A5 0B 07 02 00 35 00 07 58 02")), "A5051503C2", "A50416BF" }));
    EXPECT_EQ(cooler->Read([&] { return cooler->keyPresses; }), 2);
    EXPECT_EQ(cooler->Read([&] { return cooler->audioLevel; }), 3);
}

TEST_F(CoolerEngineLocal, LongTransferFailsOnRefusalAndMissingAckAndStopsOnAbort)
{
    sender()->SetAckWaitMs(300); // only the lost acknowledgement below runs it out
    // The cooler refuses frame 5: nothing after it is sent.
    cooler->Set([&] {
        cooler->errorFrame = 5;
        cooler->errorCode = 9;
    });
    CQlc31DataSendCenter::sendLongPackage(QByteArray(58 * 20, 'a'));
    // The refusal's reply may be told just after the send centre gave up.
    ASSERT_TRUE(WaitUntil([&] { return Count(&Seen::failed) == 1 && Replies().contains("imageack:9"); }));
    EXPECT_EQ(cooler->Read([&] { return cooler->uploadFrames; }), 5);

    // A lost acknowledgement fails the transfer at that frame.
    cooler->Set([&] { cooler->drop = 1; });
    CQlc31DataSendCenter::sendLongPackage(QByteArray(58 * 3, 'b'));
    ASSERT_TRUE(WaitUntil([&] { return Count(&Seen::failed) == 2; }));
    EXPECT_EQ(cooler->Read([&] { return cooler->uploadFrames; }), 6);

    // An abort asked for before a transfer is queued does not touch it; one
    // asked for during a transfer stops it before its next frame.
    sender()->SetAckWaitMs(5000);
    const QByteArray small(58 * 2, 'd');
    const structQlc31ScreensaverImageInfo info = ImageInfoFor(small);
    CQlc31DataSendCenter::qlc31_set_screensaver_image_info(info);
    ASSERT_TRUE(WaitIdle());
    CQlc31DataSendCenter::AbortSendLongPacket();
    CQlc31DataSendCenter::sendLongPackage(small);
    ASSERT_TRUE(WaitUntil([&] { return Count(&Seen::done) == 1; }));
    cooler->Set([&] { cooler->delay = 5; });
    const int framesBefore = cooler->Read([&] { return cooler->uploadFrames; });
    CQlc31DataSendCenter::sendLongPackage(QByteArray(58 * 500, 'e'));
    ASSERT_TRUE(WaitUntil([&] { return cooler->Read([&] { return cooler->uploadFrames; }) >= framesBefore + 3; }));
    CQlc31DataSendCenter::AbortSendLongPacket();
    ASSERT_TRUE(WaitUntil([&] { return Count(&Seen::failed) == 3; }));
    EXPECT_LT(cooler->Read([&] { return cooler->uploadFrames; }), framesBefore + 500);
    EXPECT_EQ(Count(&Seen::done), 1);
}

TEST_F(CoolerEngineLocal, FramesSentWithoutWaitingForTheirAcknowledgementsAreNotTaken)
{
    // The three frames of a transfer in one piece: the cooler did not wait for
    // the first one's acknowledgement. At most that one is acknowledged, the
    // transfer is not taken, and a reply behind them still arrives.
    const QByteArray image(130, 'i');
    const std::vector<QByteArray> frames = Qlc31::BuildLongFrames(0xC8, image);
    ASSERT_EQ(frames.size(), 3u);
    CQlc31DataProcessCenter::AddDataToProcessS(frames[0] + frames[1] + frames[2]);
    cooler->Inject(bytes("A5 05 C1 01"));
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_EQ(Replies(), QStringList { "screen:1" });
    ASSERT_TRUE(WaitIdle());
    EXPECT_LE(cooler->SentCount(), 1);
    for (const QString& sent : cooler->Sent()) {
        EXPECT_EQ(sent, "A505C80072");
    }
    EXPECT_TRUE(seen().get([] { return seen().readback; }).isEmpty());
}

// While the centre is busy, what waits is capped: the oldest long-frame pieces
// go first, and the replies before and behind them still arrive.
TEST_F(CoolerEngineLocal, WaitingBuffersAreCappedLongFramePiecesFirst)
{
    auto* process = CQlc31DataProcessCenter::GetInstance();
    const Qlc31ReplyHooks saved = CQlc31DataProcessCenter::ReplyHooks();
    std::mutex mutex;
    std::condition_variable wake;
    bool release = false;
    std::atomic<bool> busy { false };
    Qlc31ReplyHooks blocking = saved;
    blocking.onReply = [&](uint8_t command, uint8_t status) {
        if (command == 0xC1) {
            busy = true;
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [&] { return release; });
        }
        saved.onReply(command, status);
    };
    CQlc31DataProcessCenter::SetReplyHooks(blocking);
    cooler->Inject(bytes("A5 05 C1 01")); // the centre's thread now waits in the hook
    ASSERT_TRUE(WaitUntil([&] { return busy.load(); }));

    // A reply waits before the flood, the oldest buffer of all: it stays.
    cooler->Inject(bytes("A5 05 11 01"));
    const qint64 droppedBefore = process->DroppedBuffers();
    const QByteArray frame = Qlc31::BuildLongFrame(0xC8, QByteArray(58 * 3, 'f'), 1, 3);
    const QByteArray piece = frame + QByteArray(65 - frame.size(), '\0');
    int mostHeld = 0;
    for (int i = 0; i < 4000; ++i) {
        CQlc31DataProcessCenter::AddDataToProcessS(piece);
        mostHeld = std::max(mostHeld, process->HeldBytes());
    }
    cooler->Inject(bytes("A5 05 11 00"));
    EXPECT_LE(mostHeld, CQlc31DataProcessCenter::kWaitingCapBytes);
    EXPECT_GT(process->DroppedBuffers() - droppedBefore, 4000 - CQlc31DataProcessCenter::kWaitingCapBytes / 65);
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    wake.notify_all();
    // Even when a reply is missing, the hook is left only once the centre is done with it.
    EXPECT_TRUE(WaitReplies(3));
    EXPECT_TRUE(WaitUntil([process] { return process->NothingWaiting(); }));
    CQlc31DataProcessCenter::SetReplyHooks(saved);
    EXPECT_EQ(Replies(), (QStringList { "screen:1", "light:1", "light:0" }));
    EXPECT_EQ(process->HeldBytes(), 0);
    EXPECT_TRUE(cooler->Sent().isEmpty()); // frames of no transfer: no acknowledgement
}

// While the send centre waits for a reply, the acknowledgement owed for a
// received frame waits as one mission; the cooler's next frames, sent before
// that acknowledgement left, are not taken and owe nothing more.
TEST_F(CoolerEngineLocal, AnAcknowledgementWaitingToLeaveIsOneMissionWhateverFollows)
{
    cooler->Set([&] { cooler->drop = 1 << 20; }); // the cooler answers nothing itself
    sender()->SetReplyWaitMs(60000);
    using S = CQlc31DataSendCenter;
    S::qlc31_get_on_off_status();
    ASSERT_TRUE(WaitSent(1));
    auto* process = CQlc31DataProcessCenter::GetInstance();
    const std::vector<QByteArray> frames = Qlc31::BuildLongFrames(0xC8, QByteArray(58 * 4, 'r'));
    ASSERT_EQ(frames.size(), 4u);
    // Frames of an earlier test may still keep the stream wary: once it is
    // quiet, it takes a first frame.
    for (int round = 0; round < 3 && sender()->PendingCount() == 0; ++round) {
        ASSERT_TRUE(WaitUntil([process] { return !process->IgnoringLongFrames(); }, 10000));
        CQlc31DataProcessCenter::AddDataToProcessS(frames[0]);
        ASSERT_TRUE(WaitUntil([process] { return process->NothingWaiting(); }));
    }
    ASSERT_EQ(sender()->PendingCount(), 1);
    for (size_t i = 1; i < frames.size(); ++i) {
        CQlc31DataProcessCenter::AddDataToProcessS(frames[i]);
        ASSERT_TRUE(WaitUntil([process] { return process->NothingWaiting(); }));
    }
    EXPECT_EQ(sender()->PendingCount(), 1);
    EXPECT_TRUE(process->IgnoringLongFrames());
    cooler->Inject(bytes("A5 06 03 01 00"));
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(WaitSent(2));
    EXPECT_EQ(cooler->Sent().mid(1), QStringList { "A505C80072" });
}

namespace {

// The warnings Qt hands on (what a terminal would get) while one lives.
struct WarningRecorder {
    WarningRecorder() { previous = qInstallMessageHandler(&WarningRecorder::record); }
    ~WarningRecorder() { qInstallMessageHandler(previous); }
    static QStringList Lines()
    {
        std::lock_guard<std::mutex> lock(mutex());
        return lines();
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg || type == QtCriticalMsg) {
            std::lock_guard<std::mutex> lock(mutex());
            lines() << message;
        }
    }
    QtMessageHandler previous = nullptr;
};

} // namespace

// A cooler that sends packet after packet the host must drop (an unknown
// head): the first is told, the rest are counted and told in one line once
// its second is over, never one warning each.
TEST_F(CoolerEngineLocal, DroppedPacketsAreCountedAndToldOnceASecond)
{
    WarningRecorder recorder;
    constexpr int kDropped = 3000;
    const QByteArray bad = bytes("5A 05 11 00");
    for (int i = 0; i < kDropped; ++i) {
        CQlc31DataProcessCenter::ProcessDataHereS(bad);
    }
    const QRegularExpression summary(QStringLiteral("^(\\d+) more packets from the cooler dropped within a second"));
    const auto told = [&] {
        int count = 0;
        for (const QString& line : WarningRecorder::Lines()) {
            const QRegularExpressionMatch m = summary.match(line);
            count += m.hasMatch() ? m.captured(1).toInt() : line.contains(QStringLiteral("0X5A")) ? 1 : 0;
        }
        return count;
    };
    // A later packet, once the second is over, brings the last summary.
    EXPECT_TRUE(WaitUntil(
        [&] {
            CQlc31DataProcessCenter::ProcessDataHereS(bytes("A5 05 11 00"));
            return told() >= kDropped;
        },
        20000));
    // (Drops left untold by an earlier test may be counted in the first summary.)
    EXPECT_LE(told(), kDropped + 10);
    EXPECT_LE(WarningRecorder::Lines().size(), 10) << WarningRecorder::Lines().join('\n').toStdString();
    EXPECT_TRUE(WaitUntil([] { return CQlc31DataProcessCenter::GetInstance()->NothingWaiting(); }));
    QCoreApplication::sendPostedEvents();
    seen().clear();
}

TEST(CoolerCommandTable, OneRowPerMissionTypeAndOneReceiverPerCommand)
{
    int count = 0;
    const Qlc31::CommandEntry* entries = Qlc31::CommandEntries(count);
    int missions = 0;
    std::set<int> emitters;
    for (int i = 0; i < count; ++i) {
        const Qlc31::CommandEntry& e = entries[i];
        if (e.missionType >= 0) {
            ++missions;
            EXPECT_EQ(Qlc31::MissionEntry(e.missionType), &e) << e.scope;
            EXPECT_EQ(e.kind == Qlc31::CommandEntry::NotSent || e.kind == Qlc31::CommandEntry::LongTransfer,
                e.build == nullptr)
                << e.scope;
            if (e.build != nullptr && e.command != 0) {
                EXPECT_EQ(e.reply, !Qlc31::CommandHasNoReply(e.command)) << e.scope;
            }
        }
        if (e.emitReply != nullptr) {
            EXPECT_TRUE(emitters.insert(e.command).second) << e.scope;
        }
    }
    EXPECT_EQ(missions, Qlc31Mission_SendLongPacketReply + 1);
    EXPECT_EQ(Qlc31::MissionEntry(missions), nullptr);
    EXPECT_EQ(Qlc31::MissionEntry(-1), nullptr);
    // One per packet signal of the process centre, the heartbeat among them.
    EXPECT_EQ(emitters.size(), 21u);
}
