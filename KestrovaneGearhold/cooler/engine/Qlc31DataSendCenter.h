// The application's single way to talk to the cooler: one static request per
// command queues a mission; the centre's thread builds the packet (the command
// table), hands it to the transport plugged in for the current connection (USB
// or BLE), reports the mission and waits for the matching reply before it
// sends the next packet. Long payloads go out as acknowledged frames on the
// same thread.
#pragma once

#include "MissionCenter.h"
#include "Qlc31BleTransport.h"
#include "Qlc31Packet.h"
#include "SignalEvent.h"

#include <QMutex>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

using structQlc31DataSendCenterMission = structCenterMission;

enum enumQlc31DataSendCenterMissionType {
    Qlc31Mission_GetFirmwareVersion = 0,
    Qlc31Mission_RestoreFactorySettings = 1,
    Qlc31Mission_SetOnOffStatus = 2,
    Qlc31Mission_GetOnOffStatus = 3,
    Qlc31Mission_BluetoothActivelyDisconn = 4,
    Qlc31Mission_SetSceneMode = 5,
    Qlc31Mission_SetRgbLightingSwitch = 6,
    Qlc31Mission_GetRgbLightingSwitch = 7,
    Qlc31Mission_SetRgbLightingEffects = 8,
    Qlc31Mission_GetCurRgbLightingEffects = 9,
    Qlc31Mission_GetAnyRgbLightingEffects = 10,
    Qlc31Mission_IssueAudioSpectrumLevel = 11,
    Qlc31Mission_IssueMouseKeyPress = 12,
    Qlc31Mission_SetCoolingSource = 13,
    Qlc31Mission_GetCoolingSource = 14,
    Qlc31Mission_SetCoolingConfig = 15,
    Qlc31Mission_GetCurCoolingConfig = 16,
    Qlc31Mission_GetAnyCoolingConfig = 17,
    Qlc31Mission_IssueSystemSwitch = 18,
    Qlc31Mission_IssueSystemInfo = 19,
    Qlc31Mission_SetLcdScreenSwitch = 20,
    Qlc31Mission_GetLcdScreenSwitch = 21,
    Qlc31Mission_SetLcdShowPos = 22,
    Qlc31Mission_EnterBootMode = 23,
    Qlc31Mission_SetScreensaverImageInfo = 24,
    Qlc31Mission_GetScreensaverImageInfo = 25,
    Qlc31Mission_SendLongPacket = 26,
    Qlc31Mission_GetScreensaverImageData = 27,
    Qlc31Mission_SendLongPacketReply = 28,
};

class CQlc31DataSendCenter : public CMissionCenterBase, public CCenterSingleton<CQlc31DataSendCenter> {
    Q_OBJECT
public:
    // replyWaitMs: wait for a command's reply; ackWaitMs: wait for a long
    // frame's acknowledgement; idleWaitMs: longest sleep of the idle thread.
    explicit CQlc31DataSendCenter(int replyWaitMs = 1000, int ackWaitMs = 1000, int idleWaitMs = 60000);
    ~CQlc31DataSendCenter() override;

    // Requests: true when the mission was queued.
    static bool qlc31_get_firmware_version();
    static bool qlc31_restore_factory_settings();
    static bool qlc31_set_on_off_status(int followPc, int startOnPower);
    static bool qlc31_get_on_off_status();
    static bool qlc31_bluetooth_actively_disconn();
    static bool qlc31_set_scene_mode(int mode);
    static bool qlc31_set_rgb_lighting_switch(uint8_t on);
    static bool qlc31_get_rgb_lighting_switch();
    static bool qlc31_set_rgb_lighting_effects(structQlc31RgbLightingEffects effects);
    static bool qlc31_get_cur_rgb_lighting_effects();
    static bool qlc31_get_any_rgb_lighting_effects(int mode, int second);
    // At most one level and one key press wait in the queue: a newer level
    // replaces the queued one, a key press while one is queued is merged.
    static bool qlc31_issue_audio_spectrum_level(int level);
    static bool qlc31_issue_mouse_key_press();
    static bool qlc31_set_cooling_config(structQlc31CoolingConfig config);
    static bool qlc31_get_cur_cooling_config();
    static bool qlc31_get_any_cooling_config(int mode, int form);
    // At most one system-information packet waits; a newer list replaces it.
    static bool qlc31_issue_system_info(std::vector<structSystemInfoItem> items);
    static bool qlc31_set_lcd_screen_switch(uint8_t on);
    static bool qlc31_get_lcd_screen_switch();
    static bool qlc31_set_lcd_show_pos(structQlc31LcdShowPos pos);
    static bool qlc31_enter_boot_mode();
    static bool qlc31_set_screensaver_image_info(structQlc31ScreensaverImageInfo info);
    static bool qlc31_get_screensaver_image_info();
    static bool sendLongPackage(QByteArray data);
    static bool qlc31_get_screensaver_image_data();
    // Acknowledges a received long frame (status 0 accepted, else discarded).
    // One acknowledgement waits at most: a newer one replaces it (the cooler
    // sends a frame only once the last one was acknowledged).
    static bool qlc31_send_long_packet_reply(uint8_t command, uint8_t status = 0);
    // An acknowledgement is queued and has not been taken to be sent yet.
    bool LongPacketReplyWaiting();

    // Connection the packets go out on: 1 USB, 2 Bluetooth, 0 none.
    static void SetConnType(int type);
    static int ConnType();
    // The link packets leave on for a connection type (none: sends on that
    // type fail). The USB network centre plugs itself in for type 1.
    static void SetTransport(int connType, std::shared_ptr<IQlc31Transport> transport);
    // The BLE link used for connection type 2.
    static void SetBleTransport(std::shared_ptr<IQlc31BleTransport> transport);

    // A packet arrived (process centre's thread). Releases the current wait
    // when the command is the one awaited; status = byte 3 of the packet.
    static void OnDeviceResponse(uint8_t command, uint8_t status = 0);
    static void AbortSendLongPacket();

    // Sends the frames of one long payload, each acknowledged (this thread).
    bool sendLongPacket(int command, const QByteArray& data);

    void SetReplyWaitMs(int ms) { m_iReplyWaitMs = ms; }
    void SetAckWaitMs(int ms) { m_iAckWaitMs = ms; }

signals:
    void signal_NoticeCompleteSingleQlc31DataSendCenterMission(structQlc31DataSendCenterMission mission);
    void signal_NoticeCompleteAllQlc31DataSendCenterMission();
    void signalSendLongPacketDone(int command);
    void signalSendLongPacketFailed(int command);
    // Connected by the cooler wiring to the USB network centre's
    // slot_SendData, which writes the bytes on the emitting thread. The centre
    // itself sends every packet through its transport and never emits it.
    void signal_SendData(QByteArray baDataToSend);

protected:
    bool ExecuteMission(structCenterMission& mission, bool& known) override;
    void NoticeSingle(const structCenterMission& mission) override;
    void NoticeAll() override;
    void OnStopRequested() override;

private:
    struct Coalesced {
        bool queued = false;
        std::shared_ptr<void> parameter;
        qint64 value = 0;
    };

    static bool queue(int type, const char* scope);
    static bool queueValue(int type, qint64 value, const char* scope);
    template <class T> static bool queueParameter(int type, T parameter, const char* scope, qint64 value = 0);
    static bool queueCoalesced(int type, std::shared_ptr<void> parameter, qint64 value, const char* scope);
    void takeCoalesced(structCenterMission& mission);

    // Sends one packet; expects = command whose reply releases the wait, or -1.
    // quiet: the packet is not written to the trace log (the once-a-second feeds).
    bool SendToDevice(const QByteArray& packet, int expects, bool quiet = false);
    bool executeLongTransfer(structCenterMission& mission);

    SignalEvent m_responseEvent { true };
    QMutex m_expectMutex;
    int m_iExpected = -1; // guarded by m_expectMutex
    uint8_t m_byLastStatus = 0; // guarded by m_expectMutex
    bool m_bWaitForReply = false; // this thread
    std::atomic<bool> m_bAbort { false };
    std::atomic<bool> m_bStopping { false };
    std::atomic<int> m_iReplyWaitMs;
    std::atomic<int> m_iAckWaitMs;

    QMutex m_coalesceMutex;
    std::map<int, Coalesced> m_coalesced; // by mission type
};
