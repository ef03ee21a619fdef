/*
 * Turns raw buffers received from the cooler into typed Qt signals. A buffer is queued by the
 * caller's thread; RunPass takes it out on the queue thread, HandleBuffer feeds it to the packet
 * stream, and Dispatch checks each packet against MinimumReplyLength before reading it into a
 * record and emitting its signal. The queue and the pass state are shared under m_queueMutex,
 * while parsing and signals run without it.
 */
#include "USBDataProcessCenter.h"

#include "ProcessSingleton.h"
#include "TraceLog.h"

namespace {

// A function of its own because the stream takes its options while it is constructed, in the
// initializer list.
CQlc31PacketStream::Options standAlone()
{
    CQlc31PacketStream::Options options;
    options.joinBuffers = false;
    return options;
}

} // namespace

CUSBDataProcessCenter::CUSBDataProcessCenter()
    : m_stream(standAlone())
{
    CTraceScope scope("CUSBDataProcessCenter::CUSBDataProcessCenter", CTraceScope::Lifetime);
    // Started before a buffer can arrive: HandleBuffer passes elapsed() to the stream, and a
    // QElapsedTimer that was never started gives an undefined value.
    m_clock.start();
}

CUSBDataProcessCenter::~CUSBDataProcessCenter()
{
    // Has to happen here, not in the base destructor: a running pass uses RunPass, m_queue and
    // m_stream of this class, which are gone once the base is being destroyed.
    Shutdown();
}

CUSBDataProcessCenter* CUSBDataProcessCenter::GetInstance()
{
    return CProcessSingleton<CUSBDataProcessCenter>::Instance();
}

CUSBDataProcessCenter* CUSBDataProcessCenter::Existing()
{
    return CProcessSingleton<CUSBDataProcessCenter>::Existing();
}

bool CUSBDataProcessCenter::AddDataToProcessS(QByteArray data)
{
    CUSBDataProcessCenter* centre = GetInstance();
    return centre != nullptr && centre->AddDataToProcess(data);
}

bool CUSBDataProcessCenter::AddDataToProcess(const QByteArray& data)
{
    PassRequest pass = PassRequest::None;
    {
        // The closed check, the append and the pass request share one lock, so no buffer can enter
        // a queue that was closed in between.
        std::unique_lock<std::mutex> lock(m_queueMutex);
        if (IsClosedLocked()) {
            return false;
        }
        m_queue.push_back(data);
        pass = RequestPassLocked();
    }
    BeginPass(pass);
    return true;
}

void CUSBDataProcessCenter::RunPass()
{
    // The mutex is let go only while a buffer is parsed, so appenders don't wait for the parsing
    // and a slot called directly by a signal can append. It is held from the last test of the
    // queue to EndPassLocked, so no append slips between the two.
    std::unique_lock<std::mutex> lock(m_queueMutex);
    while (!m_queue.empty()) {
        const QByteArray buffer = m_queue.front();
        m_queue.pop_front();
        lock.unlock();
        // Not traced: the heartbeat passes here every second.
        HandleBuffer(buffer);
        lock.lock();
    }
    EndPassLocked();
}

void CUSBDataProcessCenter::HandleBuffer(const QByteArray& data)
{
    if (data.isEmpty()) {
        return;
    }
    std::vector<CQlc31PacketStream::Event> events;
    m_stream.Feed(data, m_clock.elapsed(), events);
    for (const auto& event : events) {
        switch (event.kind) {
        case CQlc31PacketStream::Event::Packet:
            Dispatch(event.data);
            break;
        case CQlc31PacketStream::Event::Dropped:
            WriteTraceLog("CUSBDataProcessCenter: dropped: %s", event.reason.toUtf8().constData());
            break;
        case CQlc31PacketStream::Event::FrameAck:
        case CQlc31PacketStream::Event::LongPayload:
            // No long transfer is ever requested by the library.
            WriteTraceLog("CUSBDataProcessCenter: long frame of cmd=%02X not used", event.command);
            break;
        }
    }
}

// For the cooling replies the packet itself decides: with byte 4 set to 1 it needs 19 bytes, with
// byte 4 zero 9. A packet of 4 bytes has no byte 4, gets 9 and is then refused by Dispatch as too
// short.
int CUSBDataProcessCenter::MinimumReplyLength(uint8_t command, const QByteArray& packet)
{
    switch (command) {
    case Qlc31::CmdGetFirmwareVersion:
        return Qlc31::kShortMinLength;
    case Qlc31::CmdHeartBeat:
        return 7; // head, length, command, rpm (2), power flag, sum
    case Qlc31::CmdGetCurRgbLightingEffects:
    case Qlc31::CmdGetAnyRgbLightingEffects:
        return 12;
    case Qlc31::CmdGetCurCoolingConfig:
    case Qlc31::CmdGetAnyCoolingConfig:
        // Byte 4 chooses the form: non-zero the 19-byte curve, else 9 bytes.
        return packet.size() > 4 && packet.at(4) != 0 ? 19 : 9;
    case Qlc31::CmdEnterBootMode:
    case Qlc31::CmdSetRgbLightingSwitch:
    case Qlc31::CmdGetRgbLightingSwitch:
    case Qlc31::CmdSetFanSwitch:
    case Qlc31::CmdSetLcdScreenSwitch:
    case Qlc31::CmdGetLcdScreenSwitch:
    case Qlc31::CmdRestoreFactorySettings:
    case Qlc31::CmdFactoryTestSetMode:
    case Qlc31::CmdFactoryTestKeyPress:
        return 5;
    default:
        return 0;
    }
}

void CUSBDataProcessCenter::Dispatch(const QByteArray& packet)
{
    const auto command = static_cast<uint8_t>(packet.at(2));
    const int length = static_cast<uint8_t>(packet.at(1));
    const int needed = MinimumReplyLength(command, packet);
    if (needed == 0) {
        return;
    }
    // Both the length the packet claims and the bytes it holds must reach the minimum. A heartbeat
    // whose byte 1 says 6 is dropped against the needed 7, even if more bytes are there.
    if (length < needed || packet.size() < needed) {
        WriteTraceLog("CUSBDataProcessCenter: reply of cmd=%02X too short (%d of %d bytes)", command, length, needed);
        return;
    }
    using namespace Qlc31;
    // Lists the same commands as MinimumReplyLength. A command added only here never gets this
    // far, because its minimum of 0 returns above.
    switch (command) {
    case CmdGetFirmwareVersion:
        emit signal_get_firmware_version(ReadFirmwareVersion(packet));
        break;
    case CmdEnterBootMode:
        emit signal_enter_boot_mode(ReadByteResponseAs<structQlc31EnterBootModeResponse>(packet));
        break;
    case CmdHeartBeat:
        // The library's record holds bytes 0..5; the sum is not part of it.
        emit signal_firmware_heart_beat(ReadPacketImage<structQlc31FirmwareHeartBeatNotify>(packet));
        break;
    case CmdSetRgbLightingSwitch:
        emit signal_set_rgb_lighting_switch(ReadByteResponseAs<structQlc31SetRgbLightingSwitchResponse>(packet));
        break;
    case CmdGetRgbLightingSwitch:
        emit signal_get_rgb_lighting_switch(ReadByteResponseAs<structQlc31GetRgbLightingSwitchResponse>(packet));
        break;
    case CmdGetCurRgbLightingEffects: {
        structQlc31GetCurRgbLightingEffectsResponse r;
        // Both lighting replies share one layout, so one reader fills the common base part. A
        // field added to the derived type would have to be filled separately.
        static_cast<structQlc31RgbLightingEffectsResponse&>(r) = ReadRgbLightingEffects(packet);
        emit signal_get_cur_rgb_lighting_effects(r);
        break;
    }
    case CmdGetAnyRgbLightingEffects: {
        structQlc31GetAnyRgbLightingEffectsResponse r;
        static_cast<structQlc31RgbLightingEffectsResponse&>(r) = ReadRgbLightingEffects(packet);
        emit signal_get_any_rgb_lighting_effects(r);
        break;
    }
    case CmdSetFanSwitch:
        emit signal_set_fan_switch(ReadByteResponseAs<structQlc31SetFanSwitchResponse>(packet));
        break;
    case CmdGetCurCoolingConfig: {
        structQlc31GetCurCoolingConfigResponse r;
        static_cast<structQlc31CoolingConfig&>(r) = CoolingConfigFromPacket(packet);
        emit signal_get_cur_cooling_config(r);
        break;
    }
    case CmdGetAnyCoolingConfig: {
        structQlc31GetAnyCoolingConfigResponse r;
        static_cast<structQlc31CoolingConfig&>(r) = CoolingConfigFromPacket(packet);
        emit signal_get_any_cooling_config(r);
        break;
    }
    case CmdSetLcdScreenSwitch:
        emit signal_set_lcd_screen_switch(ReadByteResponseAs<structQlc31SetLcdScreenSwitchResponse>(packet));
        break;
    case CmdGetLcdScreenSwitch:
        emit signal_get_lcd_screen_switch(ReadByteResponseAs<structQlc31GetLcdScreenSwitchResponse>(packet));
        break;
    case CmdRestoreFactorySettings:
        emit signal_restore_factory_settings(ReadByteResponseAs<structQlc31RestoreFactorySettingsResponse>(packet));
        break;
    case CmdFactoryTestSetMode:
        emit signal_factory_test_set_mode(ReadByteResponseAs<structQlc31FactoryTestSetModeResponse>(packet));
        break;
    case CmdFactoryTestKeyPress:
        emit signal_factory_test_key_press(ReadByteResponseAs<structQlc31FactoryTestKeyPressResponse>(packet));
        break;
    default:
        break;
    }
}
