// What the cooler engine reports, collected by the engine tests: every reply
// record as a short text, mission results, long-transfer outcomes.
#pragma once

#include "CoolerBytes.h"
#include "Qlc31DataProcessCenter.h"
#include "Qlc31DataSendCenter.h"
#include "USBNetworkCenter.h"

#include <QMutex>
#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

// What the centres reported, collected on their threads.
struct Seen {
    // Guards every field below, since the centres' threads write while a test reads. It is not
    // recursive, so code that holds it must not call add(), get() or clear().
    QMutex mutex;
    // Texts in arrival order, which the tests compare as whole lists.
    QStringList replies;
    QList<bool> results;
    int done = 0, failed = 0, imageAcks = 0, heartbeats = 0, lost = 0;
    // Holds only the latest image read back. Empty means that none has arrived since clear().
    QByteArray readback;
    // This record and the three below keep only the last reply of their kind, for checks on fields
    // that the short texts leave out.
    structQlc31GetCurCoolingConfigResponse curCooling;
    structQlc31GetAnyCoolingConfigResponse anyCooling;
    structQlc31GetCurRgbLightingEffectsResponse curFx;
    structQlc31GetScreensaverImageInfoResponse info;

    void add(const QString& s)
    {
        QMutexLocker lock(&mutex);
        replies << s;
    }
    // Runs f under the lock and returns its result by value. A caller that returns a field
    // therefore gets its own copy, which later replies cannot change.
    template <class F> auto get(F f)
    {
        QMutexLocker lock(&mutex);
        return f();
    }
    // Empties the lists, counters and readback between steps. The four reply records keep their
    // old contents, so read them only after a new reply of their kind has arrived.
    void clear()
    {
        QMutexLocker lock(&mutex);
        replies.clear();
        results.clear();
        done = failed = imageAcks = heartbeats = lost = 0;
        readback.clear();
    }
};

// size bytes drawn from a fixed seed: every run sends the same image.
inline QByteArray SeededImage(int size)
{
    QByteArray image(size, '\0');
    QRandomGenerator rng(42);
    for (int i = 0; i < image.size(); ++i) {
        // bounded(256) yields 0 to 255, so the image can hold any byte value, including zeros and
        // values that look like a packet head.
        image[i] = static_cast<char>(rng.bounded(256));
    }
    return image;
}

// The announcement of image: its size and CRC under the id given.
inline structQlc31ScreensaverImageInfo ImageInfoFor(const QByteArray& image, uint32_t imageId = 0)
{
    structQlc31ScreensaverImageInfo info;
    info.uImageId = imageId;
    info.uDataSize = static_cast<uint32_t>(image.size());
    // The CRC covers the whole image, so it must be computed again whenever a byte of the image
    // changes.
    info.wCrc = CalcCrc16Xmodem(image);
    return info;
}

// Created on first use and never deleted, so a collector that still fires on a centre's thread
// during shutdown finds a live object.
inline Seen& seen()
{
    static auto* s = new Seen();
    return *s;
}

// Joins a kind and its status byte, for example "setlight" and 0 into "setlight:0".
inline QString rec(const char* kind, const structQlc31ByteResponse& r)
{
    return QString("%1:%2").arg(kind).arg(r.byValue);
}

// Connects each signal to a lambda that writes into seen(). Call it once per process: a second
// call would connect everything again and record each reply twice.
inline void wireCollectors()
{
    auto* p = CQlc31DataProcessCenter::GetInstance();
    auto* s = CQlc31DataSendCenter::GetInstance();
    Seen& x = seen();
    // A direct connection runs the lambda on the emitting thread, before the emit returns.
    // Recording thus needs no running event loop, but each lambda has to lock.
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
    // Heartbeats are only counted. As texts they would land between the replies and upset the
    // exact list comparisons.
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
            // Two hex digits padded with zero, so 0x35 becomes "35" and 2 becomes "02". The text
            // goes in before the lock is taken because add() locks the same mutex and would
            // otherwise deadlock.
            x.add(QString("curfx:%1").arg(r.byModeAndPreset, 2, 16, QLatin1Char('0')));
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
            // Mode first, then form: the curve set in mode 3 with form 1 reads "3/1", the fixed
            // speed in mode 2 reads "2/0".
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
    // An image brings one acknowledgement per 58-byte frame, 2096 of them for 121552 bytes. They
    // are counted, and only a nonzero status becomes a text.
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_send_screensaver_image_data, p,
        [&x](structQlc31SendScreensaverImageDataResponse r) {
            QMutexLocker lock(&x.mutex);
            ++x.imageAcks;
            if (r.byValue != 0) {
                // Appended directly because the mutex is already held here; add() would block on
                // it.
                x.replies << QString("imageack:%1").arg(r.byValue);
            }
        },
        direct);
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_get_screensaver_image_data, p,
        [&x](structQlc31GetScreensaverImageDataResponse r) { x.add(rec("readback", r)); }, direct);
    // The image itself comes through this signal, apart from the "readback" status above, so a
    // test has to wait for each on its own.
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
            // Acknowledgements for received long frames run as missions too. Leaving them out
            // keeps results at one entry per request that a test queued.
            if (m.nMissionType != Qlc31Mission_SendLongPacketReply) {
                x.results << m.bMissionExecuted;
            }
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
    // With no receiver object given, Qt calls the lambda directly on the emitting thread, hence
    // the lock here as well.
    QObject::connect(CUSBNetworkCenter::GetInstance(), &CUSBNetworkCenter::signalUsbDeviceLost, [&x] {
        QMutexLocker lock(&x.mutex);
        ++x.lost;
    });
}

// A Bluetooth link that accepts every packet, keeps it as hex text and never answers. A request
// that expects a reply therefore waits until its reply time runs out.
class RecordingBle : public IQlc31BleTransport {
public:
    bool SendData(const QByteArray& packet) override
    {
        QMutexLocker lock(&mutex);
        sent << hexOf(packet);
        // Reporting success makes the mission's result true, although no cooler received the
        // bytes.
        return true;
    }
    QMutex mutex;
    QStringList sent;
};

// Queues one request of every kind the application sends; returns the packets
// the cooler must receive, in order.
inline QStringList QueueEveryRequest()
{
    // Expected below as 35 58 02 5A 0A 10 20 30: preset 3 and mode 5 share one byte, speed 600
    // (0x0258) goes low byte first, and the colour loses its alpha FF.
    structQlc31RgbLightingEffects fx;
    fx.iMode = 5;
    fx.iColourPreset = 3;
    fx.iSpeed = 600; // within the breathing mode's speed range
    fx.iBrightness = 90;
    fx.iColourKind = 10;
    fx.uColourArgb = 0xFF102030;
    structQlc31CoolingConfig curve;
    curve.bySpeedForm = 1;
    curve.byCoolingMode = 3;
    curve.byTemperatureRef = 1;
    // Each point takes three bytes, the temperature and then the speed with its low byte first: 30
    // and 1200 (0x04B0) become 1E B0 04.
    curve.arrCurve = { { { 30, 1200 }, { 45, 1800 }, { 60, 2400 }, { 75, 3000 } } };
    structQlc31CoolingConfig fixed;
    fixed.byCoolingMode = 2;
    fixed.wFixedFanRpm = 2000;
    // A curve point set on purpose in a fixed-speed configuration: the packet expected below ends
    // with 2000 as D0 07 and must not carry it.
    fixed.arrCurve[1] = { 1, 2 };
    structQlc31LcdShowPos pos;
    // Each item takes four bytes, with its middle value in two, low byte first: 276 (0x0114)
    // becomes 14 01.
    pos.vecItems = { { 1, 10, 100 }, { 2, 143, 100 }, { 3, 276, 100 } };
    structQlc31ScreensaverImageInfo info;
    // The id, size and CRC also go low byte first: 1700000000 is 0x6553F100 and leaves as 00 F1 53
    // 65.
    info.uImageId = 1700000000;
    info.uDataSize = 121552;
    info.wCrc = 0x1234;
    // Three bytes per item, so seven items take 21. Head, length, command, item count and checksum
    // make 26, the 1A in the length byte. The last value, 754 (0x02F2), needs its high byte.
    const std::vector<structSystemInfoItem> items
        = { { 0, 45 }, { 1, 50 }, { 2, 12 }, { 3, 7 }, { 5, 60 }, { 6, 33 }, { 7, 754 } };

    using S = CQlc31DataSendCenter;
    QStringList expected;
    // The request is queued while the arguments are evaluated, so the order of the ask() lines is
    // both the sending order and the order of expected. A refused request is reported without
    // ending the list early.
    auto ask = [&](bool queued, const QByteArray& packet) {
        EXPECT_TRUE(queued);
        expected << hexOf(packet);
    };
    ask(S::qlc31_get_firmware_version(), bytes("A5 04 01"));
    ask(S::qlc31_set_on_off_status(0, 1), bytes("A5 06 02 00 01"));
    ask(S::qlc31_get_on_off_status(), bytes("A5 04 03"));
    ask(S::qlc31_set_rgb_lighting_switch(0), bytes("A5 05 10 00"));
    ask(S::qlc31_get_rgb_lighting_switch(), bytes("A5 04 11"));
    ask(S::qlc31_set_rgb_lighting_effects(fx), bytes("A5 0C 12 35 58 02 5A 0A 10 20 30"));
    ask(S::qlc31_get_cur_rgb_lighting_effects(), bytes("A5 04 13"));
    // The second argument, 0 here, adds no byte to the packet.
    ask(S::qlc31_get_any_rgb_lighting_effects(2, 0), bytes("A5 05 14 02"));
    ask(S::qlc31_set_cooling_config(curve), bytes("A5 13 24 01 01 03 1E B0 04 2D 08 07 3C 60 09 4B B8 0B"));
    ask(S::qlc31_get_cur_cooling_config(), bytes("A5 04 25"));
    ask(S::qlc31_set_cooling_config(fixed), bytes("A5 09 24 00 00 02 D0 07"));
    // The arguments are mode 3 and form 1, but the packet carries the form first. Asked after the
    // fixed speed was set, this shows that the curve is still stored.
    ask(S::qlc31_get_any_cooling_config(3, 1), bytes("A5 06 26 01 03"));
    // The same question as before the fixed speed was set; the answer must now change from "3/1"
    // to "2/0".
    ask(S::qlc31_get_cur_cooling_config(), bytes("A5 04 25"));
    ask(S::qlc31_set_lcd_screen_switch(0), bytes("A5 05 C0 00"));
    ask(S::qlc31_get_lcd_screen_switch(), bytes("A5 04 C1"));
    ask(S::qlc31_set_lcd_show_pos(pos), bytes("A5 13 C2 00 00 03 01 0A 00 64 02 8F 00 64 03 14 01 64"));
    ask(S::qlc31_set_scene_mode(1), bytes("A5 05 08 01"));
    ask(S::qlc31_issue_system_info(items),
        bytes("A5 1A 07 07 00 2D 00 01 32 00 02 0C 00 03 07 00 05 3C 00 06 21 00 07 F2 02"));
    ask(S::qlc31_issue_audio_spectrum_level(2), bytes("A5 05 15 02"));
    ask(S::qlc31_issue_mouse_key_press(), bytes("A5 04 16"));
    ask(S::qlc31_set_screensaver_image_info(info), bytes("A5 0F C4 00 F1 53 65 D0 DA 01 00 34 12 00"));
    ask(S::qlc31_get_screensaver_image_info(), bytes("A5 04 C5"));
    ask(S::qlc31_enter_boot_mode(), bytes("A5 04 05"));
    ask(S::qlc31_bluetooth_actively_disconn(), bytes("A5 04 04"));
    ask(S::qlc31_restore_factory_settings(), bytes("A5 04 F0"));
    // The checksum is the low byte of the sum of the bytes before it: A5 + 04 + 01 = AA. The
    // length byte 04 counts the checksum too.
    EXPECT_EQ(expected.first(), "A50401AA");
    // The index depends on the order above: a request added before the system information shifts
    // it.
    EXPECT_EQ(expected[17].size(), 52); // the 26-byte system-information packet
    return expected;
}

// After the requests above were answered by a cooler in its factory state:
// every mission succeeded and every reply arrived as its record.
inline void ExpectEveryReply(int requests)
{
    EXPECT_EQ(seen().get([] { return seen().results; }), QList<bool>() << QVector<bool>(requests, true).toList());

    // Nineteen texts for 25 requests: screen positions, scene mode, system information, audio
    // level, key press and Bluetooth disconnect get no reply.
    const QStringList wanted = { "fw:1.0.3", "setonoff:0", "onoff:0,1", "setlight:0", "light:0", "setfx:0", "curfx:35",
        "anyfx:02", "setcool:0", "curcool:3/1", "setcool:0", "anycool:3/1", "curcool:2/0", "setscreen:0", "screen:0",
        "setinfo:0", "info:0", "boot:0", "restore:0" };
    EXPECT_EQ(seen().get([] { return seen().replies; }), wanted);
    // Two replies of this kind arrived and the later one remains, so these fields belong to the
    // fixed speed.
    const auto cur = seen().get([] { return seen().curCooling; });
    EXPECT_EQ(cur.wFixedFanRpm, 2000);
    EXPECT_EQ(cur.arrCurve[1].wFanRpm, 0); // the fixed form carries no curve
    const auto any = seen().get([] { return seen().anyCooling; });
    // The last curve point, 75 degrees at 3000, comes back although the fixed speed was set in
    // between.
    EXPECT_EQ(any.arrCurve[3].wFanRpm, 3000);
    EXPECT_EQ(any.byTemperatureRef, 1);
    EXPECT_EQ(seen().get([] { return seen().curFx.wSpeed; }), 600);
    EXPECT_EQ(seen().get([] { return seen().info.uImageId; }), 0u); // announced, not stored
}
