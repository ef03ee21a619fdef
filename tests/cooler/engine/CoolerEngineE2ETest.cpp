// The cooler engine end to end: the real send centre, USB network centre, USB
// worker and process centre against the simulated cooler process.
#include "CoolerEngineProbe.h"
#include "CoolerSim.h"
#include "DllQuillbookQT.h"
#include "TraceLogFiles.h"
#include "UsbMonitor.h"
#include "UsbWorker.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

class CoolerEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EnsureApp();
        RegisterQlc31MetaTypes();
        ASSERT_TRUE(CUSBNetworkCenter::InitUSB());
        wireCollectors();
    }
    static void TearDownTestSuite()
    {
        CUSBNetworkCenter::ReleaseUSB();
        CQlc31DataSendCenter::GetInstance()->Stop();
        CMissionCenterBase::StopAll();
    }

    void SetUp() override
    {
        ASSERT_TRUE(sim.Start());
        ASSERT_EQ(sim.Control("heartbeat 0"), "ok");
        ASSERT_TRUE(CUSBNetworkCenter::ConnectDeviceS(0xE2B7, 0x7001));
        CQlc31DataSendCenter::SetConnType(Qlc31ConnUsb);
        sender()->SetReplyWaitMs(1000);
        // Generous: a loaded machine may stall one of thousands of frames.
        sender()->SetAckWaitMs(5000);
        seen().clear();
    }
    void TearDown() override
    {
        EXPECT_TRUE(WaitIdle());
        CUSBNetworkCenter::DisconnectDeviceS();
    }

    static CQlc31DataSendCenter* sender() { return CQlc31DataSendCenter::GetInstance(); }

    // Every queued mission completed and the centre went back to sleep.
    bool WaitIdle(int timeoutMs = 20000)
    {
        const bool idle = WaitUntil([] { return sender()->IsIdle(); }, timeoutMs);
        // A reply's record is queued to this thread before the reply releases
        // the sender: by now every record of the requests done is here to take.
        QCoreApplication::sendPostedEvents();
        return idle;
    }
    bool WaitReplies(int n, int timeoutMs = 10000)
    {
        return WaitUntil([n] { return seen().get([] { return seen().replies.size(); }) >= n; }, timeoutMs);
    }
    QStringList Replies()
    {
        return seen().get([] { return seen().replies; });
    }
    QString Last(int n) { return QString::fromStdString(sim.Control("last " + std::to_string(n))); }
    int SimNumber(const std::string& field, const char* key = nullptr)
    {
        const QString r = QString::fromStdString(sim.Control("get " + field));
        for (const QString& w : r.split(' ')) {
            if (key == nullptr && w != "ok") {
                return w.toInt();
            }
            if (key && w.startsWith(QString(key) + "=")) {
                return w.mid(static_cast<int>(strlen(key)) + 1).toInt();
            }
        }
        return -1;
    }

    CoolerSim sim;
};

TEST_F(CoolerEngine, EveryRequestLeavesAsItsBytesAndEveryReplyKindArrives)
{
    ASSERT_EQ(sim.Control("bootdelay 600000"), "ok"); // 0x05 below: stay on USB for this test
    const QStringList expected = QueueEveryRequest();
    ASSERT_TRUE(WaitIdle());

    EXPECT_EQ(Last(expected.size()), "ok " + expected.join(' '));
    ExpectEveryReply(expected.size());
    EXPECT_EQ(SimNumber("keys"), 1);
    EXPECT_EQ(SimNumber("audio"), 2);
    EXPECT_EQ(SimNumber("scene", "mode"), 1);
    EXPECT_EQ(SimNumber("bad"), 0);

    // Replies nobody asked for still arrive as their records; heartbeats too.
    seen().clear();
    ASSERT_EQ(sim.Control("inject " + hexOf(bytes("A5 05 22 00")).toStdString()), "ok");
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_EQ(Replies(), QStringList { "source:0" });
    ASSERT_EQ(sim.Control("heartbeat 5"), "ok");
    EXPECT_TRUE(WaitUntil([] { return seen().get([] { return seen().heartbeats; }) >= 3; }));
}

TEST_F(CoolerEngine, ScreensaverImageGoesOutFrameByFrameAndComesBackIdentical)
{
    // The full-size image goes through the in-process engine test and the
    // benchmark; through the simulator a smaller one shows the USB path.
    const QByteArray image = SeededImage(58 * 300 + 17);
    const structQlc31ScreensaverImageInfo info = ImageInfoFor(image, 7);
    ASSERT_TRUE(CQlc31DataSendCenter::qlc31_set_screensaver_image_info(info));
    ASSERT_TRUE(CQlc31DataSendCenter::sendLongPackage(image));
    ASSERT_TRUE(WaitUntil([] { return seen().get([] { return seen().done + seen().failed; }) > 0; }, 120000));
    EXPECT_EQ(seen().get([] { return seen().done; }), 1);
    // The ack records reach the pages' thread behind the transfer's own end.
    EXPECT_TRUE(WaitUntil([] { return seen().get([] { return seen().imageAcks; }) >= 301; }));
    EXPECT_EQ(seen().get([] { return seen().imageAcks; }), 301);
    EXPECT_EQ(SimNumber("upload", "frames"), 301);
    EXPECT_EQ(SimNumber("image", "size"), image.size());
    EXPECT_EQ(SimNumber("image", "crc"), info.wCrc);

    // Read back through 0xC7/0xC8, this time with packets merged across the
    // 65-byte pieces; every frame is acknowledged with status 0.
    ASSERT_EQ(sim.Control("merge on"), "ok");
    ASSERT_TRUE(CQlc31DataSendCenter::qlc31_get_screensaver_image_data());
    ASSERT_TRUE(WaitUntil([] { return !seen().get([] { return seen().readback; }).isEmpty(); }, 120000));
    EXPECT_TRUE(seen().get([] { return seen().readback; }) == image);
    EXPECT_TRUE(Replies().contains("readback:0"));
    EXPECT_TRUE(WaitUntil([&] { return Last(1) == "ok A505C80072"; }));
}

TEST_F(CoolerEngine, RepliesSurviveSplitMergedAndCorruptedPackets)
{
    ASSERT_EQ(sim.Control("split on"), "ok");
    CQlc31DataSendCenter::qlc31_get_any_cooling_config(4, 1);
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_EQ(Replies().last(), "anycool:4/1");

    // A late reply still counts while the wait lasts.
    ASSERT_EQ(sim.Control("split off"), "ok");
    ASSERT_EQ(sim.Control("delay 100"), "ok");
    sender()->SetReplyWaitMs(5000);
    CQlc31DataSendCenter::qlc31_get_rgb_lighting_switch();
    ASSERT_TRUE(WaitReplies(2));
    EXPECT_EQ(Replies().last(), "light:1");
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(sim.Control("delay 0"), "ok");
    seen().clear();

    ASSERT_EQ(sim.Control("merge on"), "ok");
    ASSERT_EQ(sim.Control("heartbeat 3"), "ok"); // heartbeats share pieces with replies
    CQlc31DataSendCenter::qlc31_get_cur_cooling_config();
    CQlc31DataSendCenter::qlc31_get_firmware_version();
    CQlc31DataSendCenter::qlc31_get_on_off_status();
    ASSERT_TRUE(WaitReplies(3));
    EXPECT_EQ(Replies(), (QStringList { "curcool:2/0", "fw:1.0.3", "onoff:1,0" }));
    ASSERT_TRUE(WaitIdle());

    // A reply with a wrong checksum is not taken: no record, the wait runs out.
    ASSERT_EQ(sim.Control("merge off"), "ok");
    ASSERT_EQ(sim.Control("heartbeat 0"), "ok");
    sender()->SetReplyWaitMs(200);
    ASSERT_EQ(sim.Control("badsum 1"), "ok");
    CQlc31DataSendCenter::qlc31_get_lcd_screen_switch();
    CQlc31DataSendCenter::qlc31_get_rgb_lighting_switch();
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(Replies().contains("screen:1"));
    EXPECT_EQ(Replies().last(), "light:1");

    // A readback frame with a wrong checksum is discarded and not acknowledged,
    // which ends the readback: the cooler waits for the acknowledgement.
    const QByteArray small(300, 'q');
    const structQlc31ScreensaverImageInfo info = ImageInfoFor(small);
    CQlc31DataSendCenter::qlc31_set_screensaver_image_info(info);
    CQlc31DataSendCenter::sendLongPackage(small);
    ASSERT_TRUE(WaitIdle());
    const int acksBefore = SimNumber("acks");
    ASSERT_EQ(sim.Control("badsum 2"), "ok"); // the 0xC7 status and the first frame
    CQlc31DataSendCenter::qlc31_get_screensaver_image_data();
    ASSERT_TRUE(WaitIdle());
    // A heartbeat sent after the frame has been handled after it as well.
    seen().clear();
    ASSERT_EQ(sim.Control("heartbeat 5"), "ok");
    ASSERT_TRUE(WaitUntil([] { return seen().get([] { return seen().heartbeats; }) >= 1; }));
    ASSERT_EQ(sim.Control("heartbeat 0"), "ok");
    EXPECT_EQ(SimNumber("acks"), acksBefore);
    EXPECT_TRUE(seen().get([] { return seen().readback; }).isEmpty());
}

TEST_F(CoolerEngine, RepliesReachTheEngineWhileTheGuiThreadIsBusy)
{
    // This thread runs the event loop, as the GUI thread does; while it is
    // blocked the replies still arrive and release the waits, and their records
    // reach this thread, in order, once it runs again.
    using S = CQlc31DataSendCenter;
    const QByteArray image(58 * 10, 'g');
    const structQlc31ScreensaverImageInfo info = ImageInfoFor(image);
    S::qlc31_get_firmware_version();
    S::qlc31_get_lcd_screen_switch();
    S::qlc31_set_screensaver_image_info(info);
    S::sendLongPackage(image);
    QElapsedTimer blocked;
    blocked.start();
    while (seen().get([] { return seen().done + seen().failed; }) == 0 && blocked.elapsed() < 10000) {
        QThread::msleep(5);
    }
    EXPECT_EQ(seen().get([] { return seen().done; }), 1);
    EXPECT_TRUE(WaitUntil([] { return seen().get([] { return seen().imageAcks; }) >= 10; }));
    EXPECT_EQ(Replies(), (QStringList { "fw:1.0.3", "screen:1", "setinfo:0" }));
    EXPECT_EQ(seen().get([] { return seen().imageAcks; }), 10);
}

TEST_F(CoolerEngine, LongTransferFailsOnUnplugAndTheCoolerCanBeOpenedAgain)
{
    // Unplugged mid-transfer: the transfer fails and the removal is reported.
    UsbHotplugMonitor hotplug(0xE2B7, 0x7001, 1000, 10);
    QAtomicInt removed = 0;
    QObject::connect(
        &hotplug, &UsbHotplugMonitor::deviceDisconnected, &hotplug, [&](int, int) { removed = 1; },
        Qt::DirectConnection);
    hotplug.start();
    ASSERT_TRUE(WaitUntil([&] { return hotplug.IsWatching(); }));
    CQlc31DataSendCenter::sendLongPackage(QByteArray(121552, 'c'));
    ASSERT_TRUE(WaitUntil([&] { return SimNumber("upload", "frames") >= 206; }, 60000));
    ASSERT_EQ(sim.Control("unplug"), "ok");
    ASSERT_TRUE(WaitUntil([] { return seen().get([] { return seen().failed; }) == 1; }));
    EXPECT_EQ(seen().get([] { return seen().done; }), 0);
    ASSERT_TRUE(WaitUntil([&] { return seen().get([] { return seen().lost; }) == 1 && removed == 1; }));
    EXPECT_FALSE(CUSBNetworkCenter::ConnectDeviceS(0xE2B7, 0x7001));
    hotplug.StopMonitoring();

    ASSERT_EQ(sim.Control("plug"), "ok");
    ASSERT_TRUE(CUSBNetworkCenter::ConnectDeviceS(0xE2B7, 0x7001));
    seen().clear();
    CQlc31DataSendCenter::qlc31_get_firmware_version();
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_EQ(Replies(), QStringList { "fw:1.0.3" });
}

TEST_F(CoolerEngine, SendEntriesHandTheirBytesToTheCooler)
{
    // The send centre's signal reaches the USB network centre's slot once
    // joined (the cooler wiring joins them in the program).
    QObject::connect(sender(), &CQlc31DataSendCenter::signal_SendData, CUSBNetworkCenter::GetInstance(),
        qOverload<QByteArray>(&CUSBNetworkCenter::slot_SendData),
        static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::UniqueConnection));
    const QByteArray packet = bytes("A5 05 C0 01");
    emit sender()->signal_SendData(packet);
    EXPECT_TRUE(WaitUntil([&] { return Last(1) == "ok " + hexOf(packet); })) << Last(1).toStdString();

    // A text goes out as its UTF-8 bytes.
    CUSBNetworkCenter* centre = CUSBNetworkCenter::GetInstance();
    centre->slot_SendData(QString::fromUtf8("K\x05Z\xC3\xA9"));
    EXPECT_TRUE(WaitUntil([&] { return Last(1) == "ok 4B055AC3A9"; })) << Last(1).toStdString();

    // A buffer of new[] goes out and is released by the slot.
    const QByteArray off = bytes("A5 05 C0 00");
    char* buffer = new char[off.size()];
    memcpy(buffer, off.constData(), static_cast<size_t>(off.size()));
    centre->slot_SendData(buffer, off.size());
    EXPECT_TRUE(WaitUntil([&] { return Last(1) == "ok " + hexOf(off); })) << Last(1).toStdString();
}

namespace {

// Resident size of this process in MiB.
double residentMiB()
{
    QFile status("/proc/self/status");
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) {
                return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
            }
        }
    }
    return -1;
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

// A cooler that floods the host with long-frame pieces, never waiting for an
// acknowledgement: the host holds a bounded number of bytes, writes a bounded
// trace log, acknowledges only the first few frames, is idle soon after the
// flood ends and then answers normally, long transfers both ways included.
TEST_F(CoolerEngine, AFloodOfLongFramesStaysBoundedAndTheEngineAnswersRightAfter)
{
    QTemporaryDir logs;
    QString error;
    ASSERT_TRUE(CDllQuillbookQT::Instance().InitData(error, KG_PROGRAM_DIR)) << error.toStdString();
    SetTraceLogFilePath((logs.path() + "/KestrovaneGearhold.log").toLocal8Bit());
    const auto logBytes = [&logs] { return FlushedTraceLogText(logs.path()).size(); };
    auto* process = CQlc31DataProcessCenter::GetInstance();
    const int logBefore = logBytes();
    const qint64 droppedBefore = process->DroppedBuffers();
    const double residentBefore = residentMiB();

    constexpr int kPieces = 30000;
    ASSERT_EQ(sim.Control("flood 600000"), "ok");
    int mostHeld = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
            mostHeld = std::max(mostHeld, process->HeldBytes());
            return SimNumber("flood", "sent") >= kPieces;
        },
        300000));
    ASSERT_EQ(sim.Control("flood 0"), "ok");
    const int pieces = SimNumber("flood", "sent");
    const double cpuAtEnd = processCpuSeconds();
    QElapsedTimer sinceEnd;
    sinceEnd.start();
    EXPECT_TRUE(WaitUntil(
        [&] {
            mostHeld = std::max(mostHeld, process->HeldBytes());
            return process->NothingWaiting() && sender()->IsIdle();
        },
        60000));
    const qint64 idleAfterMs = sinceEnd.elapsed();
    const double cpuAfter = processCpuSeconds() - cpuAtEnd;
    const int acks = SimNumber("acks");
    const int logGrowth = logBytes() - logBefore;
    printf("flood: %d pieces, %d acknowledgements, %d log bytes, at most %d bytes held, %lld buffers dropped, idle "
           "%lld ms after with %.2f s CPU, resident %.0f -> %.0f MiB\n",
        pieces, acks, logGrowth, mostHeld, static_cast<long long>(process->DroppedBuffers() - droppedBefore),
        static_cast<long long>(idleAfterMs), cpuAfter, residentBefore, residentMiB());

    // A flood starts with a first frame and its duplicate: at most the first,
    // that duplicate and the next frame are acknowledged before the duplicates
    // and the pace give the cooler away, once per start of a flood.
    EXPECT_LE(acks, 10);
    EXPECT_LE(mostHeld, CQlc31DataProcessCenter::kWaitingCapBytes + 2096 * 58);
    EXPECT_LE(logGrowth, 64 * 1024);

    // Short replies are never held up by the flood...
    seen().clear();
    CQlc31DataSendCenter::qlc31_get_firmware_version();
    EXPECT_TRUE(WaitUntil([this] { return Replies().contains("fw:1.0.3"); }));

    // ...and once the cooler has been quiet a while, long transfers work both ways again.
    EXPECT_TRUE(WaitUntil([&] { return !process->IgnoringLongFrames(); }));
    const QByteArray image = SeededImage(58 * 20 + 3);
    CQlc31DataSendCenter::qlc31_set_screensaver_image_info(ImageInfoFor(image, 9));
    CQlc31DataSendCenter::sendLongPackage(image);
    ASSERT_TRUE(WaitUntil([] { return seen().get([] { return seen().done + seen().failed; }) > 0; }, 60000));
    EXPECT_EQ(seen().get([] { return seen().done; }), 1);
    ASSERT_TRUE(CQlc31DataSendCenter::qlc31_get_screensaver_image_data());
    ASSERT_TRUE(WaitUntil([] { return !seen().get([] { return seen().readback; }).isEmpty(); }, 60000));
    EXPECT_TRUE(seen().get([] { return seen().readback; }) == image);
    SetTraceLogFilePath(QByteArray());
}
