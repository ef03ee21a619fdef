// What the cooler engine reports, collected by the engine tests: every reply
// record as a short text, mission results, long-transfer outcomes.
#pragma once

#include "CoolerBytes.h"
#include "Qlc31DataProcessCenter.h"
#include "Qlc31DataSendCenter.h"
#include "USBNetworkCenter.h"

#include <QMutex>
#include <QStringList>

// What the centres reported, collected on their threads.
struct Seen {
    // Guards the fields below. It is not recursive, so code that holds it must not call add, get
    // or clear, which lock it themselves.
    QMutex mutex;
    QStringList replies;
    QList<bool> results;
    // True until a counted mission completes, then false until the send centre reports that all
    // are complete. clear does not touch it, so the value carries over from one test to the next.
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
    // Runs f under the mutex and hands its result out by value, because the plain auto return type
    // drops references. f may call seen(), which takes no lock, but must not call add, clear or
    // get.
    template <class F> auto get(F f)
    {
        QMutexLocker lock(&mutex);
        return f();
    }
    // Starts a new count for a test. The four response structs keep their last contents, so they
    // say something about the current test only once its own reply has arrived.
    void clear()
    {
        QMutexLocker lock(&mutex);
        replies.clear();
        results.clear();
        done = failed = imageAcks = heartbeats = lost = 0;
        readback.clear();
    }
};

inline Seen& seen()
{
    // Allocated once and never deleted, so a centre thread that still emits while the process
    // shuts down finds a live object.
    static auto* s = new Seen();
    return *s;
}

// Common text for the replies that carry one value: kind "source" with byValue 1 gives "source:1".
inline QString rec(const char* kind, const structQlc31ByteResponse& r)
{
    return QString("%1:%2").arg(kind).arg(r.byValue);
}

// Call this once per process. The connections are not unique, so a second call would record every
// reply and count every event twice.
inline void wireCollectors()
{
    auto* p = CQlc31DataProcessCenter::GetInstance();
    auto* s = CQlc31DataSendCenter::GetInstance();
    Seen& x = seen();
    // Runs each collector in the emitting thread, before the emit returns. Without it, the context
    // object could turn the call into a queued one that waits for an event loop. This is also why
    // the collectors need the mutex.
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
            // Follow 1 and start 0 give "onoff:1,0".
            x.add(QString("onoff:%1,%2").arg(r.byFollowPc).arg(r.byStartOnPower));
        },
        direct);
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_enter_boot_mode, p,
        [&x](structQlc31EnterBootModeResponse r) { x.add(rec("boot", r)); }, direct);
    QObject::connect(
        p, &CQlc31DataProcessCenter::signal_firmware_heart_beat, p,
        [&x](structQlc31FirmwareHeartBeatNotify r) {
            // Heartbeats are only counted. As texts they would shift the size of replies, which
            // the tests wait on: a heartbeat followed by one screen reply must leave exactly one
            // entry.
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
            // Two hex digits, padded with zero: a value of 10 gives "curfx:0a". add must finish
            // before the lock below is taken, or the thread would block on itself.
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
            // Every acknowledgement counts, but only a nonzero one leaves a text, so a long upload
            // does not flood replies. A value of 2 raises the count and adds "imageack:2". The
            // text is appended directly because the mutex is already held here.
            ++x.imageAcks;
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
            // Replaces the previous data instead of appending: the signal brings the joined image,
            // as when 130 bytes sent in three frames arrive here as one array.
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
            // Missions of this type neither add a result nor clear idle, so results lists only the
            // outcomes of the other missions, in order of completion.
            if (m.nMissionType != Qlc31Mission_SendLongPacketReply) {
                x.results << m.bMissionExecuted;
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
    // With no context object given, Qt calls the functor directly in the emitting thread, as for
    // the connections above.
    QObject::connect(CUSBNetworkCenter::GetInstance(), &CUSBNetworkCenter::signalUsbDeviceLost, [&x] {
        QMutexLocker lock(&x.mutex);
        ++x.lost;
    });
}

// A transport that accepts every packet and keeps it as hex text in sending order: the bytes A5 04
// C1 6A become "A504C16A". It never answers, so a test has to supply the replies.
class RecordingBle : public IQlc31BleTransport {
public:
    bool SendData(const QByteArray& packet) override
    {
        QMutexLocker lock(&mutex);
        sent << hexOf(packet);
        return true;
    }
    // Hold this while reading sent, since SendData may be appending from another thread and no
    // accessor takes the lock for the reader.
    QMutex mutex;
    QStringList sent;
};
