// The cooler library's reply parser: buffers handed to coolerParseData are
// queued and parsed on the parser thread, which emits one signal per reply
// kind the library reports. Each buffer stands alone: the shared packet stream
// takes the whole packets it holds (padding and bad checksums dropped), and a
// packet the buffer does not hold whole is dropped, never joined to the next
// buffer, so one corrupt length byte costs that buffer only. A packet too
// short for its record produces nothing. The library requests no long
// transfers, so long frames and payloads are dropped.
#pragma once

#include "Qlc31CoolerComm.h"
#include "Qlc31Packet.h"
#include "Qlc31PacketStream.h"
#include "QueueThread.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <deque>

class CUSBDataProcessCenter : public CQueueThread {
    Q_OBJECT
public:
    CUSBDataProcessCenter();
    ~CUSBDataProcessCenter() override;

    // The library's parser, created on first use.
    static CUSBDataProcessCenter* GetInstance();
    // The parser when it was created, never creating one.
    static CUSBDataProcessCenter* Existing();
    static bool AddDataToProcessS(QByteArray data);
    // Queues one buffer (any thread); false once the parser is shut down.
    bool AddDataToProcess(const QByteArray& data);

    // Parses one buffer on the calling thread (the parser thread, or a test
    // that never starts it).
    void HandleBuffer(const QByteArray& data);

    // Fewest bytes a reply of the command must hold to be reported; 0 for
    // commands that produce nothing.
    static int MinimumReplyLength(uint8_t command, const QByteArray& packet);

signals:
    void signal_get_firmware_version(structQlc31GetFirmwareVersionResponse response);
    void signal_enter_boot_mode(structQlc31EnterBootModeResponse response);
    void signal_firmware_heart_beat(structQlc31FirmwareHeartBeatNotify notify);
    void signal_set_rgb_lighting_switch(structQlc31SetRgbLightingSwitchResponse response);
    void signal_get_rgb_lighting_switch(structQlc31GetRgbLightingSwitchResponse response);
    void signal_get_cur_rgb_lighting_effects(structQlc31GetCurRgbLightingEffectsResponse response);
    void signal_get_any_rgb_lighting_effects(structQlc31GetAnyRgbLightingEffectsResponse response);
    void signal_set_fan_switch(structQlc31SetFanSwitchResponse response);
    void signal_get_cur_cooling_config(structQlc31GetCurCoolingConfigResponse response);
    void signal_get_any_cooling_config(structQlc31GetAnyCoolingConfigResponse response);
    void signal_set_lcd_screen_switch(structQlc31SetLcdScreenSwitchResponse response);
    void signal_get_lcd_screen_switch(structQlc31GetLcdScreenSwitchResponse response);
    void signal_restore_factory_settings(structQlc31RestoreFactorySettingsResponse response);
    void signal_factory_test_set_mode(structQlc31FactoryTestSetModeResponse response);
    void signal_factory_test_key_press(structQlc31FactoryTestKeyPressResponse response);

protected:
    void RunPass() override;
    void DropQueuedLocked() override { m_queue.clear(); }

private:
    void Dispatch(const QByteArray& packet);

    std::deque<QByteArray> m_queue; // under m_queueMutex
    CQlc31PacketStream m_stream; // parsing thread only; buffers stand alone
    QElapsedTimer m_clock;
};
