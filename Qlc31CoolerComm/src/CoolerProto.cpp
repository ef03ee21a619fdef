/*
 * Turns each request into a packet with a Qlc31 Build function and passes it to Send, which calls
 * the host on the requesting thread. In the other direction, WireParser attaches a lambda to the
 * parser's signals, and each lambda lends a short-lived copy of the reply record to Deliver. Send
 * and Deliver copy their callback and user pointer under m_mutex and call out after letting it go,
 * so a callback may itself register callbacks or send. A request's return value is the callback's
 * own result; it does not wait for the device's reply.
 */
#include "CoolerProto.h"

#include "Qlc31Packet.h"
#include "TraceLog.h"
#include "USBDataProcessCenter.h"

#include <new>
#include <utility>

CoolerProto::CoolerProto()
{
    CTraceScope scope("CoolerProto::CoolerProto", CTraceScope::Lifetime);
}

CoolerProto::~CoolerProto()
{
    CTraceScope scope("CoolerProto::~CoolerProto", CTraceScope::Lifetime);
}

CoolerProto& CoolerProto::Instance()
{
    // Allocated once and never deleted, so a parser thread that still delivers a reply while the
    // process ends finds a live object. The language makes this first initialisation thread-safe.
    static auto* instance = new CoolerProto();
    return *instance;
}

void CoolerProto::RegisterRecvCmd(Qlc31RecvCmdCallback callback, void* user)
{
    CTraceScope scope("CoolerProto::RegisterRecvCmd");
    // Callback and user pointer change together under the lock, so Deliver cannot pair a new
    // callback with an old user. A null callback unregisters.
    QMutexLocker lock(&m_mutex);
    m_recvCmd = callback;
    m_recvUser = user;
}

void CoolerProto::RegisterSendCmd(Qlc31SendCmdCallback callback, void* user)
{
    CTraceScope scope("CoolerProto::RegisterSendCmd");
    QMutexLocker lock(&m_mutex);
    m_sendCmd = callback;
    m_sendUser = user;
}

int CoolerProto::Send(const QByteArray& packet)
{
    Qlc31SendCmdCallback callback = nullptr;
    void* user = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        callback = m_sendCmd;
        user = m_sendUser;
    }
    // The system figures go out every second: not traced, so an idle service
    // writes no log.
    const bool periodic = packet.size() > 2 && static_cast<uint8_t>(packet.at(2)) == Qlc31::CmdIssueSystemInfo;
    // Asking TraceLogEnabled() before ToHex saves the conversion when tracing is off. A packet of
    // two bytes or fewer has no byte at index 2, so it counts as not periodic and is traced.
    if (!periodic && TraceLogEnabled()) {
        WriteTraceLog("CoolerProto::Send: %s", Qlc31::ToHex(packet).toUtf8().constData());
    }
    // Comes after the trace, so a packet that is dropped for want of a callback still shows in the
    // log.
    if (callback == nullptr || packet.isEmpty()) {
        return 0;
    }
    // The pointer is good only during this call: the builders' packets are temporaries that die
    // when the request returns.
    return callback(user, packet.constData(), packet.size());
}

void CoolerProto::Deliver(int command, const void* record)
{
    Qlc31RecvCmdCallback callback = nullptr;
    void* user = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        callback = m_recvCmd;
        user = m_recvUser;
    }
    // Without a callback the reply is dropped, not kept for a later registration.
    if (callback != nullptr) {
        callback(user, command, record);
    }
}

namespace {

// Forwards one reply kind: the record is copied into zeroed storage (so no
// byte the host can see is uninitialised, gaps included), handed over and
// released once the callback returns.
template <class Record>
void forward(
    CoolerProto* proto, CUSBDataProcessCenter* parser, void (CUSBDataProcessCenter::*signal)(Record), int command)
{
    // Record is deduced from the signal's parameter. The direct connection runs the lambda on the
    // emitting thread, so delivery needs no event loop and no registered metatype.
    QObject::connect(
        parser, signal, proto,
        [proto, command](Record record) {
            // A plain byte array has alignment 1, so alignas is needed before a Record may be
            // constructed in it.
            alignas(Record) unsigned char storage[sizeof(Record)] = {};
            Record* copy = new (storage) Record(std::move(record));
            proto->Deliver(command, copy);
            // Placement new has no automatic destruction, so this call frees whatever the record
            // owns. The host must copy what it wants to keep before its callback returns.
            copy->~Record();
        },
        Qt::DirectConnection);
}

} // namespace

void CoolerProto::WireParser(CUSBDataProcessCenter* parser)
{
    CTraceScope scope("CoolerProto::WireParser");
    {
        QMutexLocker lock(&m_mutex);
        // Test and set share one lock, so two simultaneous calls cannot both connect and deliver
        // each reply twice. A null parser leaves the flag clear, and a later call can still wire.
        if (m_bWired || parser == nullptr) {
            return;
        }
        m_bWired = true;
    }
    using P = CUSBDataProcessCenter;
    // The host gets an untyped pointer and has only the command to tell the record type, so each
    // signal must stay paired with its own command.
    forward(this, parser, &P::signal_get_firmware_version, Qlc31::CmdGetFirmwareVersion);
    forward(this, parser, &P::signal_enter_boot_mode, Qlc31::CmdEnterBootMode);
    forward(this, parser, &P::signal_firmware_heart_beat, Qlc31::CmdHeartBeat);
    forward(this, parser, &P::signal_set_rgb_lighting_switch, Qlc31::CmdSetRgbLightingSwitch);
    forward(this, parser, &P::signal_get_rgb_lighting_switch, Qlc31::CmdGetRgbLightingSwitch);
    forward(this, parser, &P::signal_get_cur_rgb_lighting_effects, Qlc31::CmdGetCurRgbLightingEffects);
    forward(this, parser, &P::signal_get_any_rgb_lighting_effects, Qlc31::CmdGetAnyRgbLightingEffects);
    forward(this, parser, &P::signal_set_fan_switch, Qlc31::CmdSetFanSwitch);
    forward(this, parser, &P::signal_get_cur_cooling_config, Qlc31::CmdGetCurCoolingConfig);
    forward(this, parser, &P::signal_get_any_cooling_config, Qlc31::CmdGetAnyCoolingConfig);
    forward(this, parser, &P::signal_set_lcd_screen_switch, Qlc31::CmdSetLcdScreenSwitch);
    forward(this, parser, &P::signal_get_lcd_screen_switch, Qlc31::CmdGetLcdScreenSwitch);
    forward(this, parser, &P::signal_restore_factory_settings, Qlc31::CmdRestoreFactorySettings);
    forward(this, parser, &P::signal_factory_test_set_mode, Qlc31::CmdFactoryTestSetMode);
    forward(this, parser, &P::signal_factory_test_key_press, Qlc31::CmdFactoryTestKeyPress);
}

// Like the request methods below, returns once the callback has run; the version itself arrives
// later through the CmdGetFirmwareVersion forwarder.
int CoolerProto::GetFirmwareVersion()
{
    return Send(Qlc31::BuildGetFirmwareVersion());
}
int CoolerProto::EnterBootMode()
{
    return Send(Qlc31::BuildEnterBootMode());
}
int CoolerProto::RestoreFactorySettings()
{
    return Send(Qlc31::BuildRestoreFactorySettings());
}
int CoolerProto::SetRgbLightingSwitch(int v)
{
    return Send(Qlc31::BuildSetRgbLightingSwitch(v));
}
int CoolerProto::GetRgbLightingSwitch()
{
    return Send(Qlc31::BuildGetRgbLightingSwitch());
}
int CoolerProto::SetRgbLightingEffects(const structQlc31RgbLightingEffects& effects)
{
    return Send(Qlc31::BuildSetRgbLightingEffects(effects));
}
int CoolerProto::GetCurRgbLightingEffects()
{
    return Send(Qlc31::BuildGetCurRgbLightingEffects());
}
int CoolerProto::GetAnyRgbLightingEffects(int a, int b)
{
    return Send(Qlc31::BuildGetAnyRgbLightingEffects(a, b));
}
int CoolerProto::SetFanSwitch(int v)
{
    return Send(Qlc31::BuildSetFanSwitch(v));
}
int CoolerProto::SetCoolingSource(int v)
{
    return Send(Qlc31::BuildSetCoolingSource(v));
}
int CoolerProto::GetCoolingSource()
{
    return Send(Qlc31::BuildGetCoolingSource());
}
int CoolerProto::SetCoolingConfig(const structQlc31CoolingConfig& config)
{
    return Send(Qlc31::BuildSetCoolingConfig(config));
}
int CoolerProto::GetCurCoolingConfig()
{
    return Send(Qlc31::BuildGetCurCoolingConfig());
}
int CoolerProto::GetAnyCoolingConfig(int a, int b)
{
    // The second argument goes first on the wire.
    return Send(Qlc31::BuildGetAnyCoolingConfig(a, b));
}
int CoolerProto::SetDeviceSwitch(int v)
{
    return Send(Qlc31::BuildSetDeviceSwitch(v));
}
int CoolerProto::SetLcdScreenSwitch(int v)
{
    return Send(Qlc31::BuildSetLcdScreenSwitch(v));
}
int CoolerProto::GetLcdScreenSwitch()
{
    return Send(Qlc31::BuildGetLcdScreenSwitch());
}
int CoolerProto::SetLcdShowPos(const structQlc31LcdShowPos& pos)
{
    return Send(Qlc31::BuildSetLcdShowPos(pos));
}
int CoolerProto::IssueSystemInfo(const std::vector<structSystemInfoItem>& items)
{
    return Send(Qlc31::BuildIssueSystemInfo(items));
}
int CoolerProto::FactoryTestSetLight(int v)
{
    return Send(Qlc31::BuildFactoryTestSetLight(v));
}
int CoolerProto::FactoryTestSetFan(int v)
{
    return Send(Qlc31::BuildFactoryTestSetFan(v));
}
int CoolerProto::FactoryTestSetMode(int v)
{
    return Send(Qlc31::BuildFactoryTestSetMode(v));
}
int CoolerProto::FactoryTestKeyPress()
{
    return Send(Qlc31::BuildFactoryTestKeyPress());
}
int CoolerProto::FactoryTestSetScreen(int v)
{
    return Send(Qlc31::BuildFactoryTestSetScreen(v));
}
