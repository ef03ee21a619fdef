// The cooler engine end to end: the real send centre, USB network centre, USB
// worker and process centre against the simulated cooler process.
#include "CoolerTestSupport.h"
#include "Qlc31DataProcessCenter.h"
#include "Qlc31DataSendCenter.h"
#include "USBNetworkCenter.h"
#include "UsbMonitor.h"
#include "UsbWorker.h"

#include <QMutex>
#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString hexOf(const QByteArray& b)
{
    return QString::fromLatin1(b.toHex().toUpper());
}

// Builds a packet from readable hex: spaces are dropped, a zero byte is appended and CalcSum8
// fills it with the checksum. "A5 04 01" becomes A5 04 01 AA, as A5 + 04 + 01 = AA. The second
// byte of the packets below is the full length, checksum included.
QByteArray bytes(const char* hexText)
{
    QByteArray b = QByteArray::fromHex(QByteArray(hexText).replace(' ', ""));
    b.append('\0');
    CalcSum8(reinterpret_cast<uint8_t*>(b.data()), b.size());
    return b;
}

// What the centres reported, collected on their threads.
struct Seen {
    QMutex mutex;
    QStringList replies;
    QList<bool> results;
    bool idle = true;
    int done = 0, failed = 0, imageAcks = 0, heartbeats = 0, lost = 0;
    QByteArray readback;
    structQlc31GetCurCoolingConfigResponse curCooling;
    structQlc31GetAnyCoolingConfigResponse anyCooling;
    structQlc31GetCurRgbLightingEffectsResponse curFx;
    structQlc31GetScreensaverImageInfoResponse info;

    void add(const QString& s)
    {
        QMutexLocker lock(&mutex);
        replies << s;
    }
    // Runs f under the lock and returns its result by value, so the caller gets a copy. The mutex
    // is not recursive: f must not call add, get or clear.
    template <class F> auto get(F f)
    {
        QMutexLocker lock(&mutex);
        return f();
    }
    // Resets the history between steps but leaves idle alone, because that flag describes the
    // centre's present state. The last decoded records stay as well.
    void clear()
    {
        QMutexLocker lock(&mutex);
        replies.clear();
        results.clear();
        done = failed = imageAcks = heartbeats = lost = 0;
        readback.clear();
    }
};

// Allocated once and not deleted, so the collectors can still write to it from centre threads
// while the process shuts down.
Seen& seen()
{
    static auto* s = new Seen();
    return *s;
}

// Gives one-byte replies a common text form, such as "setlight:0", which tests compare as whole
// lists.
QString rec(const char* kind, const structQlc31ByteResponse& r)
{
    return QString("%1:%2").arg(kind).arg(r.byValue);
}

// Connects every collector directly, so each runs on the emitting thread without an event loop and
// replies are listed in the order they were emitted. That is why the collectors lock. Call it once
// per process: a second call would record each signal twice.
void wireCollectors()
{
    auto* p = CQlc31DataProcessCenter::GetInstance();
    auto* s = CQlc31DataSendCenter::GetInstance();
    Seen& x = seen();
    const auto direct = Qt::DirectConnection;
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_get_firmware_version, p,
        [&x](structQlc31GetFirmwareVersionResponse r) { x.add("fw:" + r.strFirmwareVersion); }, direct);
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_set_on_off_status, p,
        [&x](structQlc31SetOnOffStatusResponse r) { x.add(rec("setonoff", r)); }, direct);
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_get_on_off_status, p,
        [&x](structQlc31GetOnOffStatusResponse r) {
            x.add(QString("onoff:%1,%2").arg(r.byFollowPc).arg(r.byStartOnPower));
        },
        direct);
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_enter_boot_mode, p,
        [&x](structQlc31EnterBootModeResponse r) { x.add(rec("boot", r)); }, direct);
    // Heartbeats are counted and kept out of the reply list, so exact comparisons of replies hold
    // while they are running.
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_firmware_heart_beat, p,
        [&x](structQlc31FirmwareHeartBeatNotify r) {
            QMutexLocker lock(&x.mutex);
            ++x.heartbeats;
            Q_UNUSED(r);
        },
        direct);
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_set_rgb_lighting_switch, p,
        [&x](structQlc31SetRgbLightingSwitchResponse r) { x.add(rec("setlight", r)); }, direct);
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_get_rgb_lighting_switch, p,
        [&x](structQlc31GetRgbLightingSwitchResponse r) { x.add(rec("light", r)); }, direct);
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_set_rgb_lighting_effects, p,
        [&x](structQlc31SetRgbLightingEffectsResponse r) { x.add(rec("setfx", r)); }, direct);
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_get_cur_rgb_lighting_effects, p,
        [&x](structQlc31GetCurRgbLightingEffectsResponse r) {
            // Two hex digits show both halves of the byte: preset 3 and mode 5 give "curfx:35".
            x.add(QString("curfx:%1").arg(r.byModeAndPreset, 2, 16, QLatin1Char('0')));
            // Locked after add has returned, since add takes the same mutex and would deadlock
            // under it.
            QMutexLocker lock(&x.mutex);
            x.curFx = r;
        },
        direct);
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_get_any_rgb_lighting_effects, p,
        [&x](structQlc31GetAnyRgbLightingEffectsResponse r) {
            x.add(QString("anyfx:%1").arg(r.byModeAndPreset, 2, 16, QLatin1Char('0')));
        },
        direct);
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_set_cooling_source, p,
        [&x](structQlc31SetCoolingSourceResponse r) { x.add(rec("source", r)); }, direct);
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_set_cooling_config, p,
        [&x](structQlc31SetCoolingConfigResponse r) { x.add(rec("setcool", r)); }, direct);
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_get_cur_cooling_config, p,
        [&x](structQlc31GetCurCoolingConfigResponse r) {
            x.add(QString("curcool:%1/%2").arg(r.byCoolingMode).arg(r.bySpeedForm));
            QMutexLocker lock(&x.mutex);
            x.curCooling = r;
        },
        direct);
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_get_any_cooling_config, p,
        [&x](structQlc31GetAnyCoolingConfigResponse r) {
            x.add(QString("anycool:%1/%2").arg(r.byCoolingMode).arg(r.bySpeedForm));
            QMutexLocker lock(&x.mutex);
            x.anyCooling = r;
        },
        direct);
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_set_lcd_screen_switch, p,
        [&x](structQlc31SetLcdScreenSwitchResponse r) { x.add(rec("setscreen", r)); }, direct);
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_get_lcd_screen_switch, p,
        [&x](structQlc31GetLcdScreenSwitchResponse r) { x.add(rec("screen", r)); }, direct);
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_set_screensaver_image_info, p,
        [&x](structQlc31SetScreensaverImageInfoResponse r) { x.add(rec("setinfo", r)); }, direct);
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_get_screensaver_image_info, p,
        [&x](structQlc31GetScreensaverImageInfoResponse r) {
            x.add(QString("info:%1").arg(r.uDataSize));
            QMutexLocker lock(&x.mutex);
            x.info = r;
        },
        direct);
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_send_screensaver_image_data, p,
        [&x](structQlc31SendScreensaverImageDataResponse r) {
            QMutexLocker lock(&x.mutex);
            ++x.imageAcks;
            // An image has thousands of acknowledgements, so status 0 is just counted, while a
            // refusal is listed with its code, such as "imageack:9".
            if (r.byValue != 0) {
                x.replies << QString("imageack:%1").arg(r.byValue);
            }
        },
        direct);
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_get_screensaver_image_data, p,
        [&x](structQlc31GetScreensaverImageDataResponse r) { x.add(rec("readback", r)); }, direct);
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_recv_screensaver_image_data, p,
        [&x](QByteArray data) {
            QMutexLocker lock(&x.mutex);
            x.readback = data;
        },
        direct);
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_restore_factory_settings, p,
        [&x](structQlc31RestoreFactorySettingsResponse r) { x.add(rec("restore", r)); }, direct);

    QObject::connect(
        s, &CQlc31DataSendCenter::signal_NoticeCompleteSingleQlc31DataSendCenterMission, s,
        [&x](structQlc31DataSendCenterMission m) {
            QMutexLocker lock(&x.mutex);
            // Missions of this type are left out so that results hold one entry per request, in
            // order.
            if (m.nMissionType != Qlc31Mission_SendLongPacketReply) {
                x.results << m.bMissionExecuted;
                // The flag is false from a single completion until the notice that all missions
                // are complete, which sets it again. WaitIdle relies on this pair.
                x.idle = false;
            }
        },
        direct);
    QObject::connect(
        s, &CQlc31DataSendCenter::signal_NoticeCompleteAllQlc31DataSendCenterMission, s,
        [&x] {
            QMutexLocker lock(&x.mutex);
            x.idle = true;
        },
        direct);
    QObject::connect(
        s, &CQlc31DataSendCenter::signalSendLongPacketDone, s,
        [&x](int) {
            QMutexLocker lock(&x.mutex);
            ++x.done;
        },
        direct);
    QObject::connect(
        s, &CQlc31DataSendCenter::signalSendLongPacketFailed, s,
        [&x](int) {
            QMutexLocker lock(&x.mutex);
            ++x.failed;
        },
        direct);
    // Connected without a context object, so the lambda runs on the thread that emits the signal
    // and has to lock like the others.
    QObject::connect(CUSBNetworkCenter::GetInstance(), &CUSBNetworkCenter::signalUsbDeviceLost, [&x] {
        QMutexLocker lock(&x.mutex);
        ++x.lost;
    });
}

// Stands in for a BLE link: it accepts every packet and keeps its hex text, but produces no
// replies.
class RecordingBle : public IQlc31BleTransport {
public:
    bool SendData(const QByteArray& packet) override
    {
        QMutexLocker lock(&mutex);
        sent << hexOf(packet);
        return true;
    }
    QMutex mutex;
    QStringList sent;
};

} // namespace

// The centres live for the whole suite, while each test gets a fresh simulated cooler. Settings
// and records in the centres therefore survive from one test to the next, and SetUp has to put
// back what tests change.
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
        // Heartbeats are on unless told otherwise, so they are silenced before the connection is
        // made.
        ASSERT_EQ(sim.Control("heartbeat 0"), "ok");
        ASSERT_TRUE(CUSBNetworkCenter::ConnectDeviceS(0xE2B7, 0x7001));
        // Restored for every test, as one of them leaves the connection type on Bluetooth and
        // several change the waits.
        CQlc31DataSendCenter::SetConnType(Qlc31ConnUsb);
        sender()->SetReplyWaitMs(1000);
        // Generous: a loaded machine may stall one of thousands of frames.
        sender()->SetAckWaitMs(5000);
        // Comes last, so that records from the previous test or from connecting don't count.
        seen().clear();
    }
    void TearDown() override
    {
        // Runs while the simulator is still there to answer. A test that sets a reply wait of 60
        // seconds has to release it itself, because this gives up after 20.
        EXPECT_TRUE(WaitIdle());
        CUSBNetworkCenter::DisconnectDeviceS();
    }

    static CQlc31DataSendCenter* sender() { return CQlc31DataSendCenter::GetInstance(); }

    // Every queued mission completed and the centre went back to sleep.
    bool WaitIdle(int timeoutMs = 20000)
    {
        return WaitUntil(
            [] { return sender()->PendingCount() == 0 && seen().get([] { return seen().idle; }); }, timeoutMs);
    }
    bool WaitReplies(int n, int timeoutMs = 10000)
    {
        // Returns as soon as at least n replies are there, so a test that wants exactly n must
        // compare the list.
        return WaitUntil([n] { return seen().get([] { return seen().replies.size(); }) >= n; }, timeoutMs);
    }
    QStringList Replies()
    {
        return seen().get([] { return seen().replies; });
    }
    // The answer is "ok" followed by the hex of the last n packets the cooler received, oldest
    // first.
    QString Last(int n) { return QString::fromStdString(sim.Control("last " + std::to_string(n))); }
    // Reads a number from the simulator's reply. Without a key it takes the first word other than
    // "ok"; with one it takes the text after "key=", so for "frames" the word "frames=6" gives 6.
    // The result is -1 when nothing matches.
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

// Queues 25 requests in one go, then compares the bytes the cooler received and the replies it
// sent as two whole lists. Because the centre sends in order, each request also sets the state
// that a later query reports.
TEST_F(CoolerEngine, EveryRequestLeavesAsItsBytesAndEveryReplyKindArrives)
{
    ASSERT_EQ(sim.Control("bootdelay 600000"), "ok"); // 0x05 below: stay on USB for this test
    structQlc31RgbLightingEffects fx;
    fx.iMode = 5;
    fx.iColourPreset = 3;
    fx.iSpeed = 600;
    fx.iBrightness = 90;
    fx.iColourKind = 10;
    fx.uColourArgb = 0xFF102030;
    structQlc31CoolingConfig curve;
    curve.bySpeedForm = 1;
    curve.byCoolingMode = 3;
    curve.byTemperatureRef = 1;
    curve.arrCurve = { { { 30, 1200 }, { 45, 1800 }, { 60, 2400 }, { 75, 3000 } } };
    structQlc31CoolingConfig fixed;
    fixed.byCoolingMode = 2;
    fixed.wFixedFanRpm = 2000;
    // A curve point in a configuration of the fixed form, to show that it is left out of the
    // packet and doesn't come back.
    fixed.arrCurve[1] = { 1, 2 };
    structQlc31LcdShowPos pos;
    pos.vecItems = { { 1, 10, 100 }, { 2, 143, 100 }, { 3, 276, 100 } };
    structQlc31ScreensaverImageInfo info;
    info.uImageId = 1700000000;
    info.uDataSize = 121552;
    info.wCrc = 0x1234;
    const std::vector<structSystemInfoItem> items
        = { { 0, 45 }, { 1, 50 }, { 2, 12 }, { 3, 7 }, { 5, 60 }, { 6, 33 }, { 7, 754 } };

    using S = CQlc31DataSendCenter;
    QStringList expected; // what the cooler must receive, in order
    // True means that the request was queued, not yet sent. Whether the bytes left is read from
    // the mission results after the queue has drained.
    auto ask = [&](bool queued, const QByteArray& packet) {
        EXPECT_TRUE(queued);
        expected << hexOf(packet);
    };
    ask(S::qlc31_get_firmware_version(), bytes("A5 04 01"));
    ask(S::qlc31_set_on_off_status(0, 1), bytes("A5 06 02 00 01"));
    ask(S::qlc31_get_on_off_status(), bytes("A5 04 03"));
    ask(S::qlc31_set_rgb_lighting_switch(0), bytes("A5 05 10 00"));
    ask(S::qlc31_get_rgb_lighting_switch(), bytes("A5 04 11"));
    // Preset 3 and mode 5 share the byte 35, and speed 600 = 0x0258 goes low byte first as 58 02.
    // Of the colour FF102030 the alpha byte is dropped.
    ask(S::qlc31_set_rgb_lighting_effects(fx), bytes("A5 0C 12 35 58 02 5A 0A 10 20 30"));
    ask(S::qlc31_get_cur_rgb_lighting_effects(), bytes("A5 04 13"));
    ask(S::qlc31_get_any_rgb_lighting_effects(2, 0), bytes("A5 05 14 02"));
    // Each curve point takes three bytes, a temperature and a little-endian speed: 30 and 1200 =
    // 0x04B0 become 1E B0 04. Six leading bytes, four points and the checksum make 19 = 0x13.
    ask(S::qlc31_set_cooling_config(curve), bytes("A5 13 24 01 01 03 1E B0 04 2D 08 07 3C 60 09 4B B8 0B"));
    ask(S::qlc31_get_cur_cooling_config(), bytes("A5 04 25"));
    // The fixed form carries one speed instead of the points: 2000 = 0x07D0 gives D0 07, and the
    // packet shrinks to nine bytes.
    ask(S::qlc31_set_cooling_config(fixed), bytes("A5 09 24 00 00 02 D0 07"));
    // The arguments are mode, then form, but the packet carries the form first.
    ask(S::qlc31_get_any_cooling_config(3, 1), bytes("A5 06 26 01 03"));
    ask(S::qlc31_get_cur_cooling_config(), bytes("A5 04 25"));
    ask(S::qlc31_set_lcd_screen_switch(0), bytes("A5 05 C0 00"));
    ask(S::qlc31_get_lcd_screen_switch(), bytes("A5 04 C1"));
    // Each item is a number, a two-byte and a one-byte position: 276 = 0x0114 is sent as 14 01 and
    // 100 as 64.
    ask(S::qlc31_set_lcd_show_pos(pos), bytes("A5 13 C2 00 00 03 01 0A 00 64 02 8F 00 64 03 14 01 64"));
    ask(S::qlc31_set_scene_mode(1), bytes("A5 05 08 01"));
    // Seven items of three bytes each: the last, number 7 with 754 = 0x02F2, ends the data as 07
    // F2 02.
    ask(S::qlc31_issue_system_info(items),
        bytes("A5 1A 07 07 00 2D 00 01 32 00 02 0C 00 03 07 00 05 3C 00 06 21 00 07 F2 02"));
    ask(S::qlc31_issue_audio_spectrum_level(2), bytes("A5 05 15 02"));
    ask(S::qlc31_issue_mouse_key_press(), bytes("A5 04 16"));
    // Little-endian fields: the identifier 1700000000 = 0x6553F100 as 00 F1 53 65, the size 121552
    // = 0x0001DAD0 as D0 DA 01 00, then the checksum 34 12 and a closing zero.
    ask(S::qlc31_set_screensaver_image_info(info), bytes("A5 0F C4 00 F1 53 65 D0 DA 01 00 34 12 00"));
    ask(S::qlc31_get_screensaver_image_info(), bytes("A5 04 C5"));
    ask(S::qlc31_enter_boot_mode(), bytes("A5 04 05"));
    ask(S::qlc31_bluetooth_actively_disconn(), bytes("A5 04 04"));
    ask(S::qlc31_restore_factory_settings(), bytes("A5 04 F0"));
    ASSERT_TRUE(WaitIdle());

    // Written out in full because bytes() uses the engine's own checksum function; this one
    // literal checks that function independently.
    EXPECT_EQ(expected.first(), "A50401AA");
    EXPECT_EQ(expected[17].size(), 52); // the 26-byte system-information packet
    EXPECT_EQ(Last(expected.size()), "ok " + expected.join(' '));
    EXPECT_EQ(
        seen().get([] { return seen().results; }), QList<bool>() << QVector<bool>(expected.size(), true).toList());

    // There are 19 replies to 25 requests. Show position, scene mode, system information, audio
    // level, mouse key and the Bluetooth disconnect have none.
    const QStringList wanted = { "fw:1.0.3", "setonoff:0", "onoff:0,1", "setlight:0", "light:0", "setfx:0", "curfx:35",
        "anyfx:02", "setcool:0", "curcool:3/1", "setcool:0", "anycool:3/1", "curcool:2/0", "setscreen:0", "screen:0",
        "setinfo:0", "info:0", "boot:0", "restore:0" };
    EXPECT_EQ(Replies(), wanted);
    const auto cur = seen().get([] { return seen().curCooling; });
    EXPECT_EQ(cur.wFixedFanRpm, 2000);
    EXPECT_EQ(cur.arrCurve[1].wFanRpm, 0); // the fixed form carries no curve
    const auto any = seen().get([] { return seen().anyCooling; });
    // The curve is still returned although the fixed form was set after it, so the cooler keeps
    // the configuration of a mode that is not current.
    EXPECT_EQ(any.arrCurve[3].wFanRpm, 3000);
    EXPECT_EQ(any.byTemperatureRef, 1);
    EXPECT_EQ(seen().get([] { return seen().curFx.wSpeed; }), 600);
    EXPECT_EQ(seen().get([] { return seen().info.uImageId; }), 0u); // announced, not stored
    EXPECT_EQ(SimNumber("keys"), 1);
    EXPECT_EQ(SimNumber("audio"), 2);
    EXPECT_EQ(SimNumber("scene", "mode"), 1);
    EXPECT_EQ(SimNumber("bad"), 0);

    // Replies nobody asked for still arrive as their records; heartbeats too.
    seen().clear();
    // No request above used 0x22, so this record can come from nothing but the injected packet.
    ASSERT_EQ(sim.Control("inject " + hexOf(bytes("A5 05 22 00")).toStdString()), "ok");
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_EQ(Replies(), QStringList { "source:0" });
    ASSERT_EQ(sim.Control("heartbeat 5"), "ok");
    EXPECT_TRUE(WaitUntil([] { return seen().get([] { return seen().heartbeats; }) >= 3; }));
}

// Sends one query over each of three routes: no connection, Bluetooth without a transport, and
// Bluetooth with one. The results must be false, false and true.
TEST_F(CoolerEngine, MissionResultSaysWhetherTheBytesLeft)
{
    CQlc31DataSendCenter::SetConnType(Qlc31ConnNone);
    CQlc31DataSendCenter::qlc31_get_firmware_version();
    ASSERT_TRUE(WaitIdle());
    CQlc31DataSendCenter::SetConnType(Qlc31ConnBluetooth); // no BLE link plugged in
    CQlc31DataSendCenter::qlc31_get_firmware_version();
    ASSERT_TRUE(WaitIdle());
    auto ble = std::make_shared<RecordingBle>();
    CQlc31DataSendCenter::SetBleTransport(ble);
    // The recording transport doesn't answer, so the wait runs out. The mission still counts as
    // executed, because its result reports the sending and not the reply.
    sender()->SetReplyWaitMs(50);
    CQlc31DataSendCenter::qlc31_get_lcd_screen_switch();
    ASSERT_TRUE(WaitIdle());
    CQlc31DataSendCenter::SetBleTransport(nullptr);
    EXPECT_EQ(seen().get([] { return seen().results; }), (QList<bool> { false, false, true }));
    EXPECT_EQ(ble->sent, QStringList { "A504C16A" });
    EXPECT_EQ(SimNumber("bad"), 0);
    EXPECT_EQ(Last(1), "ok"); // nothing reached the USB cooler
}

TEST_F(CoolerEngine, ScreensaverImageGoesOutFrameByFrameAndComesBackIdentical)
{
    QByteArray image(121552, '\0');
    // The fixed seed gives the same image on every run, so a failure can be repeated.
    QRandomGenerator rng(42);
    for (int i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>(rng.bounded(256));
    }
    structQlc31ScreensaverImageInfo info;
    info.uImageId = 7;
    info.uDataSize = static_cast<uint32_t>(image.size());
    info.wCrc = CalcCrc16Xmodem(image);
    ASSERT_TRUE(CQlc31DataSendCenter::qlc31_set_screensaver_image_info(info));
    ASSERT_TRUE(CQlc31DataSendCenter::sendLongPackage(image));
    // Waits for either outcome, so a failed transfer ends the wait at once and not after two
    // minutes.
    ASSERT_TRUE(WaitUntil([] { return seen().get([] { return seen().done + seen().failed; }) > 0; }, 120000));
    EXPECT_EQ(seen().get([] { return seen().done; }), 1);
    // Each frame carries 58 bytes: 2095 full frames hold 121510, and the remaining 42 need one
    // more.
    EXPECT_EQ(seen().get([] { return seen().imageAcks; }), 2096);
    EXPECT_EQ(SimNumber("upload", "frames"), 2096);
    EXPECT_EQ(SimNumber("image", "size"), image.size());
    EXPECT_EQ(SimNumber("image", "crc"), info.wCrc);

    // Read back through 0xC7/0xC8, this time with packets merged across the
    // 65-byte pieces; every frame is acknowledged with status 0.
    ASSERT_EQ(sim.Control("merge on"), "ok");
    ASSERT_TRUE(CQlc31DataSendCenter::qlc31_get_screensaver_image_data());
    ASSERT_TRUE(WaitUntil([] { return !seen().get([] { return seen().readback; }).isEmpty(); }, 120000));
    // Compared inside EXPECT_TRUE, so a mismatch doesn't print two images of 121552 bytes.
    EXPECT_TRUE(seen().get([] { return seen().readback; }) == image);
    EXPECT_TRUE(Replies().contains("readback:0"));
    // The acknowledgement of the last frame may reach the cooler after the image has been handed
    // over, so it is waited for.
    EXPECT_TRUE(WaitUntil([&] { return Last(1) == "ok A505C80072"; }));
}

// Puts the packet reassembly through pieces smaller than a packet, late replies, several packets
// in one piece and damaged checksums, all on one connection.
TEST_F(CoolerEngine, RepliesSurviveSplitMergedAndCorruptedPackets)
{
    ASSERT_EQ(sim.Control("split on"), "ok");
    CQlc31DataSendCenter::qlc31_get_any_cooling_config(4, 1);
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_EQ(Replies().last(), "anycool:4/1");

    // A late reply still counts while the wait lasts.
    ASSERT_EQ(sim.Control("split off"), "ok");
    ASSERT_EQ(sim.Control("delay 100"), "ok");
    // Far longer than the delay of 100 ms, so the reply arrives well within the wait.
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
    // The damaged reply can't end the wait, so a short one keeps the test quick and still lets the
    // second query go out.
    sender()->SetReplyWaitMs(200);
    ASSERT_EQ(sim.Control("badsum 1"), "ok");
    CQlc31DataSendCenter::qlc31_get_lcd_screen_switch();
    CQlc31DataSendCenter::qlc31_get_rgb_lighting_switch();
    ASSERT_TRUE(WaitIdle());
    // Just the first reply is damaged: the screen query leaves no record, and the light query
    // behind it is answered normally.
    EXPECT_FALSE(Replies().contains("screen:1"));
    EXPECT_EQ(Replies().last(), "light:1");

    // A readback frame with a wrong checksum is refused and ends the readback.
    QByteArray small(300, 'q');
    structQlc31ScreensaverImageInfo info;
    info.uDataSize = 300;
    info.wCrc = CalcCrc16Xmodem(small);
    CQlc31DataSendCenter::qlc31_set_screensaver_image_info(info);
    // Uploads the small image first, so the cooler has something to read back: 300 bytes make six
    // frames, five of 58 and one of 10.
    CQlc31DataSendCenter::sendLongPackage(small);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(sim.Control("badsum 2"), "ok"); // the 0xC7 status and the first frame
    CQlc31DataSendCenter::qlc31_get_screensaver_image_data();
    // The refusal is the same acknowledgement packet with status 1 in place of 0, which also
    // raises the checksum from 72 to 73.
    ASSERT_TRUE(WaitUntil([&] { return Last(1) == "ok A505C80173"; }));
    EXPECT_TRUE(seen().get([] { return seen().readback; }).isEmpty());
}

// With a reply wait of 60 seconds, longer than the waits of the test itself, the second query can
// leave in time only if the right reply releases the first.
TEST_F(CoolerEngine, OnlyTheMatchingReplyReleasesTheWait)
{
    sender()->SetReplyWaitMs(60000);
    ASSERT_EQ(sim.Control("drop 1"), "ok");
    ASSERT_EQ(sim.Control("heartbeat 2"), "ok");
    CQlc31DataSendCenter::qlc31_get_firmware_version(); // its reply is lost
    CQlc31DataSendCenter::qlc31_get_lcd_screen_switch();
    // Checks both ends: the simulator has sent at least 20 heartbeats and at least 10 have
    // arrived, so plenty passed through during the wait.
    ASSERT_TRUE(WaitUntil([&] { return SimNumber("heartbeats") >= 20; }));
    ASSERT_TRUE(WaitUntil([] { return seen().get([] { return seen().heartbeats; }) >= 10; }));
    EXPECT_EQ(Last(1), "ok A50401AA"); // heartbeats never released the wait

    // A late reply of another command is taken as a record but releases nothing.
    ASSERT_EQ(sim.Control("inject " + hexOf(bytes("A5 05 C1 01")).toStdString()), "ok");
    ASSERT_TRUE(WaitReplies(1));
    const int beats = SimNumber("heartbeats");
    // Ten more heartbeats serve as a clock: time enough for the queued query to leave if the wait
    // had been released wrongly.
    ASSERT_TRUE(WaitUntil([&] { return SimNumber("heartbeats") >= beats + 10; }));
    EXPECT_EQ(Last(1), "ok A50401AA");

    // The reply with the command byte 01 ends the wait. Its two text bytes 32 2E read "2.", so the
    // record is "fw:2.".
    ASSERT_EQ(sim.Control("inject " + hexOf(bytes("A5 06 01 32 2E")).toStdString()), "ok");
    ASSERT_TRUE(WaitReplies(3));
    // The first entry is the injected reply and the last is the real answer to the query sent
    // after the release.
    EXPECT_EQ(Replies(), (QStringList { "screen:1", "fw:2.", "screen:1" }));
    ASSERT_TRUE(WaitIdle());
}

TEST_F(CoolerEngine, CommandsWithoutReplyDoNotWaitAndFeedsKeepOnlyTheNewest)
{
    sender()->SetReplyWaitMs(60000);
    // Replies are dropped from here on, so a command that wrongly waited for one would hold up the
    // queue for 60 seconds.
    ASSERT_EQ(sim.Control("drop 1000"), "ok");
    using S = CQlc31DataSendCenter;
    S::qlc31_set_scene_mode(0);
    S::qlc31_issue_mouse_key_press();
    S::qlc31_issue_audio_spectrum_level(1);
    S::qlc31_set_lcd_show_pos(structQlc31LcdShowPos());
    S::qlc31_issue_system_info({ { 0, 40 } });
    S::qlc31_bluetooth_actively_disconn();
    S::qlc31_get_on_off_status(); // waits: its reply is dropped
    // This query was queued last, so its arrival shows that none of the six commands before it
    // waited.
    ASSERT_TRUE(WaitUntil([&] { return Last(1) == "ok A50403AC"; }));
    EXPECT_EQ(SimNumber("keys"), 1);

    // While the centre waits, three rounds of each feed are queued; one of each leaves.
    for (int i = 1; i <= 3; ++i) {
        S::qlc31_issue_system_info({ { 0, static_cast<uint16_t>(50 + i) }, { 7, 600 } });
        S::qlc31_issue_audio_spectrum_level(i);
        S::qlc31_issue_mouse_key_press();
    }
    // Nine requests were queued, but a newer one takes the place of a waiting one of the same
    // kind, leaving one of each.
    EXPECT_EQ(sender()->PendingCount(), 3);
    ASSERT_EQ(sim.Control("drop 0"), "ok");
    // Ends the wait with the reply the simulator dropped, so the three queued feeds can go out.
    ASSERT_EQ(sim.Control("inject " + hexOf(bytes("A5 06 03 01 00")).toStdString()), "ok");
    ASSERT_TRUE(WaitIdle());
    // Sent is not yet read by the cooler: wait for it to have them.
    const QString wanted = "ok A50403AC " + hexOf(bytes("A5 0B 07 02 00 35 00 07 58 02")) + " A5051503C2 A50416BF";
    EXPECT_TRUE(WaitUntil([&] { return Last(4) == wanted; })) << Last(4).toStdString();
    // One key press came from the first batch and one from the three that were merged.
    EXPECT_EQ(SimNumber("keys"), 2);
    EXPECT_EQ(SimNumber("audio"), 3);
}

// Takes the long transfer through each way it can fail, in one session. The failed, done and frame
// counts are cumulative, so each step's expected number builds on the steps before it.
TEST_F(CoolerEngine, LongTransferFailsOnRefusalMissingAckAndUnplug)
{
    sender()->SetAckWaitMs(2000); // only the lost acknowledgement below runs it out
    // The cooler refuses frame 5: nothing after it is sent.
    ASSERT_EQ(sim.Control("errorframe 5 9"), "ok");
    CQlc31DataSendCenter::sendLongPackage(QByteArray(58 * 20, 'a'));
    ASSERT_TRUE(WaitUntil([] { return seen().get([] { return seen().failed; }) == 1; }));
    // Twenty frames were due. The refused fifth is counted, as the cooler did receive it.
    EXPECT_EQ(SimNumber("upload", "frames"), 5);
    EXPECT_TRUE(Replies().contains("imageack:9"));

    // A lost acknowledgement fails the transfer at that frame.
    ASSERT_EQ(sim.Control("drop 1"), "ok");
    CQlc31DataSendCenter::sendLongPackage(QByteArray(58 * 3, 'b'));
    ASSERT_TRUE(WaitUntil([] { return seen().get([] { return seen().failed; }) == 2; }));
    // The cooler received the first of the three frames, 5 + 1 = 6, but its acknowledgement was
    // dropped, so no second frame followed.
    EXPECT_EQ(SimNumber("upload", "frames"), 6);

    // An abort asked for before a transfer is queued does not touch it; one
    // asked for during a transfer stops it before its next frame.
    const QByteArray small(58 * 2, 'd');
    structQlc31ScreensaverImageInfo info;
    info.uDataSize = static_cast<uint32_t>(small.size());
    info.wCrc = CalcCrc16Xmodem(small);
    CQlc31DataSendCenter::qlc31_set_screensaver_image_info(info);
    ASSERT_TRUE(WaitIdle());
    CQlc31DataSendCenter::AbortSendLongPacket();
    CQlc31DataSendCenter::sendLongPackage(small);
    ASSERT_TRUE(WaitUntil([] { return seen().get([] { return seen().done; }) == 1; }));
    // Slows each acknowledgement by 20 ms, so 500 frames need at least ten seconds and the abort
    // lands in the middle.
    ASSERT_EQ(sim.Control("delay 20"), "ok");
    const int framesBefore = SimNumber("upload", "frames");
    CQlc31DataSendCenter::sendLongPackage(QByteArray(58 * 500, 'e'));
    ASSERT_TRUE(WaitUntil([&] { return SimNumber("upload", "frames") >= framesBefore + 3; }));
    CQlc31DataSendCenter::AbortSendLongPacket();
    ASSERT_TRUE(WaitUntil([] { return seen().get([] { return seen().failed; }) == 3; }));
    // An upper bound is enough, since how many frames pass before the abort takes effect depends
    // on timing.
    EXPECT_LT(SimNumber("upload", "frames"), framesBefore + 500);
    ASSERT_EQ(sim.Control("delay 0"), "ok");

    // Unplugged mid-transfer: the transfer fails and the removal is reported.
    UsbHotplugMonitor hotplug(0xE2B7, 0x7001, 1000, 10);
    QAtomicInt removed = 0;
    // A direct connection runs the lambda on the emitting thread, hence the atomic flag.
    QObject::connect(
        &hotplug, &UsbHotplugMonitor::deviceDisconnected, &hotplug, [&](int, int) { removed = 1; },
        Qt::DirectConnection);
    hotplug.start();
    // The removal must not come before the monitor is watching, or there would be no event for it
    // to see.
    ASSERT_TRUE(WaitUntil([&] { return hotplug.IsWatching(); }));
    CQlc31DataSendCenter::sendLongPackage(QByteArray(121552, 'c'));
    // The image needs 2096 frames, so at this count the transfer is still far from its end.
    ASSERT_TRUE(WaitUntil([&] { return SimNumber("upload", "frames") >= 206; }, 60000));
    ASSERT_EQ(sim.Control("unplug"), "ok");
    // The fourth failure after the refusal, the lost acknowledgement and the abort. The single
    // success above stays the only one.
    ASSERT_TRUE(WaitUntil([] { return seen().get([] { return seen().failed; }) == 4; }));
    EXPECT_EQ(seen().get([] { return seen().done; }), 1);
    ASSERT_TRUE(WaitUntil([&] { return seen().get([] { return seen().lost; }) == 1 && removed == 1; }));
    EXPECT_FALSE(CUSBNetworkCenter::ConnectDeviceS(0xE2B7, 0x7001));
    // Stopped while the flag its callback writes to is still in scope.
    hotplug.StopMonitoring();

    ASSERT_EQ(sim.Control("plug"), "ok");
    // After replugging, the test connects again itself, and a plain query shows that the failed
    // transfer left the engine usable.
    ASSERT_TRUE(CUSBNetworkCenter::ConnectDeviceS(0xE2B7, 0x7001));
    seen().clear();
    CQlc31DataSendCenter::qlc31_get_firmware_version();
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_EQ(Replies(), QStringList { "fw:1.0.3" });
}
