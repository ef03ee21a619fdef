/*
 * Turns each request into a mission, queues it and, when its turn comes, builds the packet from
 * the command table and sends it over the transport of the current connection type. SendToDevice
 * notes which command is expected back before the packet leaves; the process centre's hooks call
 * OnDeviceResponse, which records the status and sets m_responseEvent. Ordinary requests await
 * that event in NoticeSingle, long transfers after every frame in sendLongPacket. Frequent feeds
 * and long-frame acknowledgements go through m_coalesced, where a newer value replaces one still
 * waiting. m_expectMutex guards the expected command and status, m_coalesceMutex the slots.
 */
#include "Qlc31DataSendCenter.h"

#include "Qlc31CommandTable.h"
#include "Qlc31DataProcessCenter.h"
#include "TraceLog.h"

#include <QMutexLocker>

#include <optional>

namespace {

// Atomic because any thread may set it while a mission sends. SendToDevice reads it for each
// packet, so a change takes effect between two frames of a long transfer too.
std::atomic<int> g_connType { 0 };

// One slot per connection type, Bluetooth being the highest; the range checks refuse any type
// above it, so a new one must raise this bound.
constexpr int kConnTypes = Qlc31ConnBluetooth + 1;

// Never deleted, like the transport list below, so both outlast any static object that still sends
// or unregisters a transport at exit.
QMutex& transportMutex()
{
    static auto* mutex = new QMutex();
    return *mutex;
}

std::array<std::shared_ptr<IQlc31Transport>, kConnTypes>& transports()
{
    static auto* list = new std::array<std::shared_ptr<IQlc31Transport>, kConnTypes>();
    return *list;
}

// Returns a counted reference, so a transport replaced by SetTransport in the middle of a send
// lives until that send is over. Null for a type out of range or without a transport.
std::shared_ptr<IQlc31Transport> transportFor(int connType)
{
    if (connType <= Qlc31ConnNone || connType >= kConnTypes) {
        return nullptr;
    }
    QMutexLocker lock(&transportMutex());
    return transports()[static_cast<size_t>(connType)];
}

// What the process centre reports goes to the send centre of the moment, if
// there is one; never creates one (the centres may be shutting down).
Qlc31ReplyHooks sendCentreHooks()
{
    Qlc31ReplyHooks hooks;
    hooks.onReply = [](uint8_t command, uint8_t status) { CQlc31DataSendCenter::OnDeviceResponse(command, status); };
    hooks.onFrame = [](uint8_t command) {
        if (CQlc31DataSendCenter::HasInstance()) {
            // Status 0 accepts the frame, the same value sendLongPacket demands from the cooler
            // for its own frames.
            CQlc31DataSendCenter::qlc31_send_long_packet_reply(command, 0);
        }
    };
    hooks.ackWaiting = [] {
        return CQlc31DataSendCenter::HasInstance() && CQlc31DataSendCenter::GetInstance()->LongPacketReplyWaiting();
    };
    return hooks;
}

using TwoInts = std::array<int32_t, 2>;

} // namespace

CQlc31DataSendCenter::CQlc31DataSendCenter(int replyWaitMs, int ackWaitMs, int idleWaitMs)
    : CMissionCenterBase("CQlc31DataSendCenter", "CQlc31DataSendCenter Thread", idleWaitMs)
    , m_iReplyWaitMs(replyWaitMs)
    , m_iAckWaitMs(ackWaitMs)
{
    CTraceScope scope("CQlc31DataSendCenter::CQlc31DataSendCenter", CTraceScope::Lifetime);
    // Before anyone can connect to the per-mission signal by its signature.
    qRegisterMetaType<structCenterMission>("structQlc31DataSendCenterMission");
    // Queued connections look a type up by the name written in the signature, so both spellings
    // are registered for the one type.
    qRegisterMetaType<structCenterMission>("structCenterMission");
    // From here on received packets can reach this centre. The hooks hold no pointer to it and ask
    // for the instance at each call.
    CQlc31DataProcessCenter::SetReplyHooks(sendCentreHooks());
}

CQlc31DataSendCenter::~CQlc31DataSendCenter()
{
    // Must happen here and not in the base destructor: by then the members and overrides that a
    // running mission uses are gone.
    Stop();
}

void CQlc31DataSendCenter::OnStopRequested()
{
    // The flag goes first, so a waiter woken by the event already sees it and sendLongPacket does
    // not take the wake-up for an acknowledgement.
    m_bStopping = true;
    m_responseEvent.Set();
}

// ------------------------------------------------------------- requests ---

bool CQlc31DataSendCenter::queue(int type, const char* scope)
{
    CTraceScope trace(scope);
    structQlc31DataSendCenterMission mission;
    mission.nMissionType = type;
    return StartExecuteAsynchronization(mission);
}

bool CQlc31DataSendCenter::queueValue(int type, qint64 value, const char* scope)
{
    CTraceScope trace(scope);
    structQlc31DataSendCenterMission mission;
    mission.nMissionType = type;
    mission.llMissionParameter = value;
    return StartExecuteAsynchronization(mission);
}

// The parameter is moved into the mission, which owns it until it is executed, perhaps on another
// thread. It has to be read back as the same type, as executeLongTransfer does with QByteArray.
template <class T> bool CQlc31DataSendCenter::queueParameter(int type, T parameter, const char* scope, qint64 value)
{
    CTraceScope trace(scope);
    structQlc31DataSendCenterMission mission;
    mission.nMissionType = type;
    mission.llMissionParameter = value;
    mission.SetParameter(std::move(parameter));
    return StartExecuteAsynchronization(mission);
}

// Keeps one slot per mission type. If levels 10, 20 and 30 arrive before the mission runs, the
// first queues it, the next two only overwrite the slot, and a single packet with 30 goes out.
bool CQlc31DataSendCenter::queueCoalesced(int type, std::shared_ptr<void> parameter, qint64 value, const char* scope)
{
    Q_UNUSED(scope); // queued every second: not traced
    CQlc31DataSendCenter* centre = GetInstance();
    if (centre == nullptr) {
        return false;
    }
    {
        QMutexLocker lock(&centre->m_coalesceMutex);
        Coalesced& slot = centre->m_coalesced[type];
        slot.parameter = std::move(parameter);
        slot.value = value;
        if (slot.queued) {
            return true; // the queued mission will send the newest values
        }
        slot.queued = true;
    }
    // The slot's lock has been released by now: the mission may start at once on another thread,
    // and takeCoalesced needs the same lock.
    structQlc31DataSendCenterMission mission;
    mission.nMissionType = type;
    if (!centre->Enqueue(mission)) {
        QMutexLocker lock(&centre->m_coalesceMutex);
        // Without a queued mission the slot must go, or its queued flag would make every later
        // call return early and nothing of this type would be sent again.
        centre->m_coalesced.erase(type);
        return false;
    }
    return true;
}

// Fills the mission, which was queued with its type only, from the slot. Erasing the slot before
// the packet is built means that a value arriving during the send queues a new mission rather than
// being lost.
void CQlc31DataSendCenter::takeCoalesced(structCenterMission& mission)
{
    QMutexLocker lock(&m_coalesceMutex);
    const auto it = m_coalesced.find(mission.nMissionType);
    if (it == m_coalesced.end()) {
        return;
    }
    mission.pMissionParameter = std::move(it->second.parameter);
    mission.llMissionParameter = it->second.value;
    m_coalesced.erase(it);
}

bool CQlc31DataSendCenter::qlc31_get_firmware_version()
{
    return queue(Qlc31Mission_GetFirmwareVersion, "CQlc31DataSendCenter::qlc31_get_firmware_version");
}
bool CQlc31DataSendCenter::qlc31_restore_factory_settings()
{
    return queue(Qlc31Mission_RestoreFactorySettings, "CQlc31DataSendCenter::qlc31_restore_factory_settings");
}
bool CQlc31DataSendCenter::qlc31_set_on_off_status(int followPc, int startOnPower)
{
    // The two values travel by position alone: followPc is element 0, startOnPower element 1.
    return queueParameter(Qlc31Mission_SetOnOffStatus, TwoInts { followPc, startOnPower },
        "CQlc31DataSendCenter::qlc31_set_on_off_status");
}
bool CQlc31DataSendCenter::qlc31_get_on_off_status()
{
    return queue(Qlc31Mission_GetOnOffStatus, "CQlc31DataSendCenter::qlc31_get_on_off_status");
}
bool CQlc31DataSendCenter::qlc31_bluetooth_actively_disconn()
{
    return queue(Qlc31Mission_BluetoothActivelyDisconn, "CQlc31DataSendCenter::qlc31_bluetooth_actively_disconn");
}
bool CQlc31DataSendCenter::qlc31_set_scene_mode(int mode)
{
    return queueValue(Qlc31Mission_SetSceneMode, mode, "CQlc31DataSendCenter::qlc31_set_scene_mode");
}
bool CQlc31DataSendCenter::qlc31_set_rgb_lighting_switch(uint8_t on)
{
    return queueValue(Qlc31Mission_SetRgbLightingSwitch, on, "CQlc31DataSendCenter::qlc31_set_rgb_lighting_switch");
}
bool CQlc31DataSendCenter::qlc31_get_rgb_lighting_switch()
{
    return queue(Qlc31Mission_GetRgbLightingSwitch, "CQlc31DataSendCenter::qlc31_get_rgb_lighting_switch");
}
bool CQlc31DataSendCenter::qlc31_set_rgb_lighting_effects(structQlc31RgbLightingEffects effects)
{
    return queueParameter(
        Qlc31Mission_SetRgbLightingEffects, effects, "CQlc31DataSendCenter::qlc31_set_rgb_lighting_effects");
}
bool CQlc31DataSendCenter::qlc31_get_cur_rgb_lighting_effects()
{
    return queue(Qlc31Mission_GetCurRgbLightingEffects, "CQlc31DataSendCenter::qlc31_get_cur_rgb_lighting_effects");
}
bool CQlc31DataSendCenter::qlc31_get_any_rgb_lighting_effects(int mode, int second)
{
    return queueParameter(Qlc31Mission_GetAnyRgbLightingEffects, TwoInts { mode, second },
        "CQlc31DataSendCenter::qlc31_get_any_rgb_lighting_effects");
}
bool CQlc31DataSendCenter::qlc31_issue_audio_spectrum_level(int level)
{
    return queueCoalesced(
        Qlc31Mission_IssueAudioSpectrumLevel, nullptr, level, "CQlc31DataSendCenter::qlc31_issue_audio_spectrum_level");
}
bool CQlc31DataSendCenter::qlc31_issue_mouse_key_press()
{
    // Carries no value, so presses that come while one is still queued merge into a single packet.
    return queueCoalesced(
        Qlc31Mission_IssueMouseKeyPress, nullptr, 0, "CQlc31DataSendCenter::qlc31_issue_mouse_key_press");
}
bool CQlc31DataSendCenter::qlc31_set_cooling_config(structQlc31CoolingConfig config)
{
    return queueParameter(Qlc31Mission_SetCoolingConfig, config, "CQlc31DataSendCenter::qlc31_set_cooling_config");
}
bool CQlc31DataSendCenter::qlc31_get_cur_cooling_config()
{
    return queue(Qlc31Mission_GetCurCoolingConfig, "CQlc31DataSendCenter::qlc31_get_cur_cooling_config");
}
bool CQlc31DataSendCenter::qlc31_get_any_cooling_config(int mode, int form)
{
    return queueParameter(
        Qlc31Mission_GetAnyCoolingConfig, TwoInts { mode, form }, "CQlc31DataSendCenter::qlc31_get_any_cooling_config");
}
bool CQlc31DataSendCenter::qlc31_issue_system_info(std::vector<structSystemInfoItem> items)
{
    // A newer list replaces the waiting one as a whole; items of the two are not merged.
    return queueCoalesced(Qlc31Mission_IssueSystemInfo,
        std::make_shared<std::vector<structSystemInfoItem>>(std::move(items)), 0,
        "CQlc31DataSendCenter::qlc31_issue_system_info");
}
bool CQlc31DataSendCenter::qlc31_set_lcd_screen_switch(uint8_t on)
{
    return queueValue(Qlc31Mission_SetLcdScreenSwitch, on, "CQlc31DataSendCenter::qlc31_set_lcd_screen_switch");
}
bool CQlc31DataSendCenter::qlc31_get_lcd_screen_switch()
{
    return queue(Qlc31Mission_GetLcdScreenSwitch, "CQlc31DataSendCenter::qlc31_get_lcd_screen_switch");
}
bool CQlc31DataSendCenter::qlc31_set_lcd_show_pos(structQlc31LcdShowPos pos)
{
    return queueParameter(Qlc31Mission_SetLcdShowPos, std::move(pos), "CQlc31DataSendCenter::qlc31_set_lcd_show_pos");
}
bool CQlc31DataSendCenter::qlc31_enter_boot_mode()
{
    return queue(Qlc31Mission_EnterBootMode, "CQlc31DataSendCenter::qlc31_enter_boot_mode");
}
bool CQlc31DataSendCenter::qlc31_set_screensaver_image_info(structQlc31ScreensaverImageInfo info)
{
    return queueParameter(
        Qlc31Mission_SetScreensaverImageInfo, info, "CQlc31DataSendCenter::qlc31_set_screensaver_image_info");
}
bool CQlc31DataSendCenter::qlc31_get_screensaver_image_info()
{
    return queue(Qlc31Mission_GetScreensaverImageInfo, "CQlc31DataSendCenter::qlc31_get_screensaver_image_info");
}
bool CQlc31DataSendCenter::sendLongPackage(QByteArray data)
{
    // The command byte travels as the mission's value and the payload as its parameter;
    // executeLongTransfer takes them apart again.
    return queueParameter(Qlc31Mission_SendLongPacket, std::move(data), "CQlc31DataSendCenter::sendLongPackage",
        Qlc31::CmdScreensaverImageData);
}
bool CQlc31DataSendCenter::qlc31_get_screensaver_image_data()
{
    return queue(Qlc31Mission_GetScreensaverImageData, "CQlc31DataSendCenter::qlc31_get_screensaver_image_data");
}
bool CQlc31DataSendCenter::qlc31_send_long_packet_reply(uint8_t command, uint8_t status)
{
    // The command sits in the low byte and the status in the next: command 5 with status 1 gives
    // 0x105, or 261. Being coalesced, a newer acknowledgement overwrites one that has not left
    // yet.
    return queueCoalesced(Qlc31Mission_SendLongPacketReply, nullptr, command | (status << 8),
        "CQlc31DataSendCenter::qlc31_send_long_packet_reply");
}

bool CQlc31DataSendCenter::LongPacketReplyWaiting()
{
    QMutexLocker lock(&m_coalesceMutex);
    // Uses find, as operator[] would create an empty slot. The answer is true from queueing until
    // takeCoalesced removes the slot, which is just before the packet is sent.
    const auto it = m_coalesced.find(Qlc31Mission_SendLongPacketReply);
    return it != m_coalesced.end() && it->second.queued;
}

// -------------------------------------------------------- state entries ---

void CQlc31DataSendCenter::SetConnType(int type)
{
    WriteTraceLog("CQlc31DataSendCenter::SetConnType(%d)", type);
    g_connType = type;
}

int CQlc31DataSendCenter::ConnType()
{
    return g_connType;
}

void CQlc31DataSendCenter::SetTransport(int connType, std::shared_ptr<IQlc31Transport> transport)
{
    // Types outside the table are ignored. A null transport for a valid type clears its slot,
    // after which sends over that type fail.
    if (connType <= Qlc31ConnNone || connType >= kConnTypes) {
        return;
    }
    QMutexLocker lock(&transportMutex());
    // The replaced transport may be destroyed right here with the mutex held, so its destructor
    // must not call SetTransport.
    transports()[static_cast<size_t>(connType)] = std::move(transport);
}

void CQlc31DataSendCenter::SetBleTransport(std::shared_ptr<IQlc31BleTransport> transport)
{
    SetTransport(Qlc31ConnBluetooth, std::move(transport));
}

void CQlc31DataSendCenter::OnDeviceResponse(uint8_t command, uint8_t status)
{
    // Without a send centre nothing waits; never create one from here (the
    // process centre may still run while the centres are shut down).
    if (command == Qlc31::CmdHeartBeat || !HasInstance()) {
        return;
    }
    CQlc31DataSendCenter* centre = GetInstance();
    if (centre == nullptr) {
        return;
    }
    // Runs on whichever thread handles the received packet. The lock keeps status, expectation and
    // event in step with SendToDevice, which resets all three together.
    QMutexLocker lock(&centre->m_expectMutex);
    // Packets of any other command are ignored here and leave the wait going.
    if (centre->m_iExpected == command) {
        centre->m_byLastStatus = status;
        centre->m_iExpected = -1; // one reply per request
        centre->m_responseEvent.Set();
    }
}

void CQlc31DataSendCenter::AbortSendLongPacket()
{
    CQlc31DataSendCenter* centre = GetInstance();
    if (centre != nullptr) {
        // Acts on the transfer in progress: sendLongPacket looks at the flag before each frame, so
        // a wait for an acknowledgement already begun is not cut short. The next transfer clears
        // it.
        centre->m_bAbort = true;
    }
}

// ------------------------------------------------------------- transport ---

bool CQlc31DataSendCenter::SendToDevice(const QByteArray& packet, int expects, bool quiet)
{
    {
        // Set up before the packet leaves, because the reply can arrive on another thread before
        // SendData returns. The reset discards an event left over from an earlier request.
        QMutexLocker lock(&m_expectMutex);
        m_responseEvent.Reset();
        m_iExpected = expects;
        m_byLastStatus = 0;
    }
    // The hex text is built only when tracing is on, which spares that work for every packet.
    if (!quiet && TraceLogEnabled()) {
        WriteTraceLog(
            "CQlc31DataSendCenter::SendToDevice conn(%d) %s", ConnType(), Qlc31::ToHex(packet).toLatin1().constData());
    }
    const std::shared_ptr<IQlc31Transport> transport = transportFor(ConnType());
    const bool sent = transport && transport->SendData(packet);
    if (!sent) {
        QMutexLocker lock(&m_expectMutex);
        // Nothing went out, so a packet of this command that happens to arrive must not count as
        // its reply.
        m_iExpected = -1;
    }
    return sent;
}

bool CQlc31DataSendCenter::sendLongPacket(int command, const QByteArray& data)
{
    CTraceScope scope("CQlc31DataSendCenter::sendLongPacket");
    const int n = Qlc31::LongFrameCount(data.size());
    // An empty payload succeeds without sending a frame, so the caller still announces it as done.
    // It is tested before the frame count, where 0 means that the payload is too long.
    if (data.isEmpty()) {
        return true;
    }
    if (n == 0) {
        WriteTraceLog("sendLongPacket payload of %d bytes is too long", data.size());
        return false;
    }
    const uint8_t cmd = static_cast<uint8_t>(command & 0xFF);
    for (int i = 0; i < n; ++i) {
        if (m_bAbort || m_bStopping) {
            WriteTraceLog("sendLongPacket aborted before frame %d/%d", i + 1, n);
            return false;
        }
        // The cooler acknowledges a frame with a packet of the same command, so each frame sets
        // the expectation anew.
        if (!SendToDevice(Qlc31::BuildLongFrame(cmd, data, i, n), cmd)) {
            WriteTraceLog("sendLongPacket send failed at frame %d/%d", i + 1, n);
            return false;
        }
        // A stop also sets the event, so a successful wait proves an acknowledgement only while
        // m_bStopping is false.
        if (!m_responseEvent.WaitFor(m_iAckWaitMs) || m_bStopping) {
            WriteTraceLog("sendLongPacket wait ACK timeout at frame %d/%d", i + 1, n);
            return false;
        }
        uint8_t status = 0;
        {
            // OnDeviceResponse writes the status from another thread under this lock, hence the
            // copy.
            QMutexLocker lock(&m_expectMutex);
            status = m_byLastStatus;
        }
        // The first refusal ends the transfer with no retry: if frame 2 of 3 is answered with
        // status 2, frame 3 is never sent.
        if (status != 0) {
            WriteTraceLog("sendLongPacket frame %d/%d refused with status %d", i + 1, n, status);
            return false;
        }
    }
    return true;
}

// ------------------------------------------------------------- missions ---

bool CQlc31DataSendCenter::ExecuteMission(structCenterMission& mission, bool& known)
{
    // Cleared first, so that none of the early returns below leaves NoticeSingle waiting on behalf
    // of an earlier mission.
    m_bWaitForReply = false;
    const Qlc31::CommandEntry* entry = Qlc31::MissionEntry(mission.nMissionType);
    if (entry == nullptr || entry->kind == Qlc31::CommandEntry::NotSent) {
        known = false;
        return false;
    }
    // The coalesced feeds go out every second while the cooler is linked: their
    // sends are not traced, so an idle program writes no log.
    const bool periodic = entry->kind == Qlc31::CommandEntry::Coalesced;
    // Optional, because a scope declared inside the if would end with that block and not cover the
    // send.
    std::optional<CTraceScope> s;
    if (!periodic) {
        s.emplace(entry->scope);
    }
    if (entry->kind == Qlc31::CommandEntry::LongTransfer) {
        return executeLongTransfer(mission);
    }
    if (entry->kind == Qlc31::CommandEntry::Coalesced) {
        // Must precede build, as a coalesced mission is queued without its values.
        takeCoalesced(mission);
    }
    const QByteArray packet = entry->build(mission);
    if (packet.isEmpty()) {
        return false; // parameter missing
    }
    // A command without a reply expects -1, which no command byte can equal.
    const bool sent = SendToDevice(packet, entry->reply ? entry->command : -1, periodic);
    // The wait itself takes place in NoticeSingle, after the mission has been announced.
    m_bWaitForReply = sent && entry->reply;
    return sent;
}

bool CQlc31DataSendCenter::executeLongTransfer(structCenterMission& mission)
{
    // Clears an abort meant for an earlier transfer, which would otherwise stop this one before
    // its first frame.
    m_bAbort = false;
    const auto* data = mission.Parameter<QByteArray>();
    // Without a payload no transfer starts, and neither the done nor the failed signal is emitted.
    if (data == nullptr) {
        return false;
    }
    const int command = static_cast<int>(mission.llMissionParameter & 0xFF);
    // Every frame's acknowledgement was awaited already: no further wait.
    const bool ok = sendLongPacket(command, *data);
    if (ok) {
        emit signalSendLongPacketDone(command);
    } else {
        emit signalSendLongPacketFailed(command);
    }
    return ok;
}

void CQlc31DataSendCenter::NoticeSingle(const structCenterMission& mission)
{
    // Emitted before the wait, so listeners learn that the mission was executed, not that the
    // cooler has answered.
    emit signal_NoticeCompleteSingleQlc31DataSendCenterMission(mission);
    if (!m_bWaitForReply) {
        return;
    }
    m_bWaitForReply = false;
    // Holds the next request back until the reply, the timeout or a stop. A timeout is only logged
    // and does not change the mission's result.
    if (!m_responseEvent.WaitFor(m_iReplyWaitMs)) {
        WriteTraceLog("CQlc31DataSendCenter: wait cmd response timeout");
    }
    QMutexLocker lock(&m_expectMutex);
    // After a timeout this makes a late reply go unnoticed; after a reply it is -1 already.
    m_iExpected = -1;
}

void CQlc31DataSendCenter::NoticeAll()
{
    emit signal_NoticeCompleteAllQlc31DataSendCenterMission();
}
