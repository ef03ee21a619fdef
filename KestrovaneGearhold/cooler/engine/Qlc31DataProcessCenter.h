// Turns the byte buffers received from the cooler (USB packets, BLE
// notifications) into reply records: reassembles long transfers, reports every
// packet and every received frame through its hooks (the send centre's reply
// wait and frame acknowledgement) and emits one signal per reply kind (the
// command table). Buffers are handled one at a time in arrival order: a
// reader's buffer on the reader's own thread when the centre is free, any other
// on the centre's thread. What waits meanwhile is bounded: past a cap on its
// bytes the oldest long-frame pieces waiting are dropped (a flood of them must
// not hold memory or keep the centre busy long after it ended), and only then,
// should there be none, the oldest buffers of any kind. The signals of a packet are emitted together on the
// object's own thread (the GUI thread, where the pages listen), as one queued
// call: a packet wakes the GUI thread once however many pages listen, and the
// heartbeat's not at all: its figures ride on the GUI thread's next wake.
#pragma once

#include "MissionCenter.h"
#include "Qlc31PacketStream.h"
#include "Qlc31Replies.h"

#include <QElapsedTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

// What the process centre reports besides its signals: every dispatched packet
// (command, byte 3) and every long frame taken into a reassembly, which is owed
// an acknowledgement; and what it asks: whether the acknowledgement asked for
// last is still waiting to leave. The send centre plugs in its own when it is
// created.
struct Qlc31ReplyHooks {
    std::function<void(uint8_t command, uint8_t status)> onReply;
    std::function<void(uint8_t command)> onFrame;
    std::function<bool()> ackWaiting;
};

class CQlc31DataProcessCenter : public CMissionCenterBase, public CCenterSingleton<CQlc31DataProcessCenter> {
    Q_OBJECT
public:
    static constexpr int kWaitingCapBytes = 64 * 1024;

    // partialExpireMs, reassemblyIdleMs and reassemblyCapBytes bound what is
    // kept between buffers, waitingCapBytes the buffers waiting to be handled;
    // idleWaitMs is the longest sleep of the idle thread.
    explicit CQlc31DataProcessCenter(int idleWaitMs = 60000, int partialExpireMs = 2000, int reassemblyIdleMs = 10000,
        int reassemblyCapBytes = 1 << 20, int waitingCapBytes = kWaitingCapBytes);

    // Queues one received buffer (any thread); false when the centre is gone.
    static bool AddDataToProcessS(QByteArray data);
    bool AddDataToProcess(const QByteArray& data);
    // Handles one buffer on the calling thread when nothing is queued or being
    // handled, else queues it (the USB reader: a packet costs no thread hop).
    static bool ProcessDataHereS(QByteArray data);

    // Replaces the hooks (process-wide, any thread; empty hooks: reports go
    // nowhere).
    static void SetReplyHooks(Qlc31ReplyHooks hooks);
    static Qlc31ReplyHooks ReplyHooks();

    // What the centre holds (any thread): buffers waiting to be handled, a
    // started packet and the long transfer being reassembled, in bytes; and
    // the waiting buffers dropped so far.
    int HeldBytes() const;
    qint64 DroppedBuffers() const { return m_droppedBuffers.load(); }
    // Nothing waiting and nothing being handled.
    bool NothingWaiting() const;
    // Long frames are being ignored: a cooler sent them without waiting for
    // their acknowledgements and has not been quiet long enough since.
    bool IgnoringLongFrames() const { return m_clock.elapsed() < m_floodQuietAtMs.load(); }

signals:
    void signal_get_firmware_version(structQlc31GetFirmwareVersionResponse response);
    void signal_set_on_off_status(structQlc31SetOnOffStatusResponse response);
    void signal_get_on_off_status(structQlc31GetOnOffStatusResponse response);
    void signal_enter_boot_mode(structQlc31EnterBootModeResponse response);
    void signal_firmware_heart_beat(structQlc31FirmwareHeartBeatNotify notify);
    void signal_set_rgb_lighting_switch(structQlc31SetRgbLightingSwitchResponse response);
    void signal_get_rgb_lighting_switch(structQlc31GetRgbLightingSwitchResponse response);
    void signal_set_rgb_lighting_effects(structQlc31SetRgbLightingEffectsResponse response);
    void signal_get_cur_rgb_lighting_effects(structQlc31GetCurRgbLightingEffectsResponse response);
    void signal_get_any_rgb_lighting_effects(structQlc31GetAnyRgbLightingEffectsResponse response);
    void signal_set_cooling_source(structQlc31SetCoolingSourceResponse response);
    void signal_set_cooling_config(structQlc31SetCoolingConfigResponse response);
    void signal_get_cur_cooling_config(structQlc31GetCurCoolingConfigResponse response);
    void signal_get_any_cooling_config(structQlc31GetAnyCoolingConfigResponse response);
    void signal_set_lcd_screen_switch(structQlc31SetLcdScreenSwitchResponse response);
    void signal_get_lcd_screen_switch(structQlc31GetLcdScreenSwitchResponse response);
    void signal_set_screensaver_image_info(structQlc31SetScreensaverImageInfoResponse response);
    void signal_get_screensaver_image_info(structQlc31GetScreensaverImageInfoResponse response);
    void signal_send_screensaver_image_data(structQlc31SendScreensaverImageDataResponse response);
    void signal_get_screensaver_image_data(structQlc31GetScreensaverImageDataResponse response);
    void signal_recv_screensaver_image_data(QByteArray data);
    void signal_restore_factory_settings(structQlc31RestoreFactorySettingsResponse response);

protected:
    bool ExecuteMission(structCenterMission& mission, bool& known) override;

private:
    // Puts a buffer behind the waiting ones; true when the caller is to start
    // the drain (none runs or is queued).
    bool Park(QByteArray data);
    // Drops waiting buffers down to half the cap, long-frame pieces first.
    void DropOldest();
    // Handles the waiting buffers until none is left.
    void Drain();
    void HandleBuffer(const QByteArray& buffer);
    // A packet the stream dropped (reason), or none (the look after each
    // buffer): the first drop after a quiet second is told in full, on the
    // trace log and standard error; those that follow within the second are
    // counted and told in one line once it is over.
    void ReportDropped(const QString* reason, qint64 nowMs);
    void DispatchPackage(uint8_t command, const QByteArray& data);
    void DispatchLongPayload(uint8_t command, const QByteArray& payload);
    // Emits the signals collected so far (queued to the object's thread);
    // mayWait: they may wait for that thread's next wake.
    void EmitCollected(bool mayWait);
    // Puts the signals still waiting in front of into's (any thread).
    void TakeWaiting(std::vector<std::function<void()>>& into);
    // The object's thread is about to sleep: the waiting signals now.
    void EmitWaiting();

    CQlc31PacketStream m_stream; // one buffer at a time (the centre's serialisation)
    std::atomic<int> m_streamHeldBytes { 0 };
    std::atomic<qint64> m_floodQuietAtMs { 0 };
    const int m_waitingCapBytes;
    mutable std::mutex m_parkMutex;
    std::deque<QByteArray> m_parked; // buffers waiting, oldest first
    int m_parkedBytes = 0;
    bool m_draining = false; // a drain runs or is queued
    int m_droppedSinceReport = 0;
    static constexpr qint64 kDropReportMs = 1000;
    qint64 m_dropWindowStartMs = -1; // when a drop was last told (the stream's thread)
    int m_dropsUntold = 0;
    QString m_lastUntoldDrop;
    std::atomic<qint64> m_droppedBuffers { 0 };
    std::vector<std::function<void()>> m_signals; // not yet emitted
    bool m_canWait = false; // the object's thread has an event loop to ride on
    std::mutex m_waitingMutex;
    std::vector<std::function<void()>> m_waiting; // for the object's thread's next wake
    std::atomic<bool> m_hasWaiting { false };
    QElapsedTimer m_clock;
};
