/*
 * Holds one table that ties a mission type to its trace name, command byte, way of sending, packet
 * builder and reply reader. The sending side looks a row up by mission type with MissionEntry and
 * calls its builder; the receiving side looks it up by command byte with ReplyEntry and lets the
 * row parse the packet and emit the matching signal. The small templates and macros adapt builders
 * and readers of different shapes to the two call forms the table needs. The table is constant, so
 * lookups share no changing state.
 */
#include "Qlc31CommandTable.h"

#include "Qlc31DataProcessCenter.h"
#include "Qlc31DataSendCenter.h"

#include <iterator>

namespace {

using namespace Qlc31;
using TwoInts = std::array<int32_t, 2>;
using P = CQlc31DataProcessCenter;

// For missions whose whole parameter is one number; it is narrowed to int, so larger values do not
// survive.
int value(const structCenterMission& m)
{
    return static_cast<int>(m.llMissionParameter);
}

// Gives the builder the mission's attached record. When Parameter finds none of type T, the result
// is an empty packet and the builder is not called, so a caller must expect empty data from such
// rows.
template <class T, class F> QByteArray withParameter(const structCenterMission& m, F build)
{
    const T* parameter = m.Parameter<T>();
    return parameter != nullptr ? build(*parameter) : QByteArray();
}

// Names the reply type explicitly, so that the emitted record has the type its signal takes even
// where several replies share the same byte layout.
template <class R> R byteRecord(const QByteArray& p)
{
    return ReadByteResponseAs<R>(p);
}

// Current and any-mode replies carry the same configuration but have separate types. The parsed
// values are assigned to the base part of R, so R must derive from structQlc31CoolingConfig;
// members that R adds itself are not filled from the packet.
template <class R> R coolingRecord(const QByteArray& p)
{
    R r;
    static_cast<structQlc31CoolingConfig&>(r) = CoolingConfigFromPacket(p);
    return r;
}

// Works like coolingRecord, with the lighting effects response as the shared base of R.
template <class R> R effectsRecord(const QByteArray& p)
{
    R r;
    static_cast<structQlc31RgbLightingEffectsResponse&>(r) = ReadRgbLightingEffects(p);
    return r;
}

// Joins the literals at compile time: KG_STEP(SetSceneMode) gives
// "CQlc31DataSendCenter::ExecuteMission_Qlc31_SetSceneMode".
#define KG_STEP(name) "CQlc31DataSendCenter::ExecuteMission_Qlc31_" #name
// The builder runs when the row is used, not when the table is set up, and the mission's contents
// are ignored.
#define KG_NONE(build) [](const structCenterMission&) { return build(); }
#define KG_VALUE(build) [](const structCenterMission& m) { return build(value(m)); }
// Both numbers come from one attached array and keep their order: {2, 1} calls build(2, 1). A
// mission without that array gives an empty packet.
#define KG_TWO(build)                                                                                                  \
    [](const structCenterMission& m) {                                                                                 \
        return withParameter<TwoInts>(m, [](const TwoInts& two) { return build(two[0], two[1]); });                    \
    }
// The type is a macro argument, so it must not contain a bare comma; a type such as
// std::array<int32_t, 2> needs an alias first.
#define KG_RECORD(T, build) [](const structCenterMission& m) { return withParameter<T>(m, build); }
// Parses the packet and emits on the process centre passed in, in the caller's thread. The
// reader's result must convert to the signal's parameter type.
#define KG_EMIT(signal, read) [](P& c, const QByteArray& p) { emit c.signal(read(p)); }

// Mission types in order; rows after them have no mission.
const CommandEntry kEntries[] = {
    { Qlc31Mission_GetFirmwareVersion, KG_STEP(GetFirmwareVersion), CmdGetFirmwareVersion, CommandEntry::Plain,
        KG_NONE(BuildGetFirmwareVersion), true, KG_EMIT(signal_get_firmware_version, ReadFirmwareVersion) },
    { Qlc31Mission_RestoreFactorySettings, KG_STEP(RestoreFactorySettings), CmdRestoreFactorySettings,
        CommandEntry::Plain, KG_NONE(BuildRestoreFactorySettings), true,
        KG_EMIT(signal_restore_factory_settings, byteRecord<structQlc31RestoreFactorySettingsResponse>) },
    { Qlc31Mission_SetOnOffStatus, KG_STEP(SetOnOffStatus), CmdSetOnOffStatus, CommandEntry::Plain,
        KG_TWO(BuildSetOnOffStatus), true,
        KG_EMIT(signal_set_on_off_status, byteRecord<structQlc31SetOnOffStatusResponse>) },
    { Qlc31Mission_GetOnOffStatus, KG_STEP(GetOnOffStatus), CmdGetOnOffStatus, CommandEntry::Plain,
        KG_NONE(BuildGetOnOffStatus), true, KG_EMIT(signal_get_on_off_status, ReadOnOffStatus) },
    { Qlc31Mission_BluetoothActivelyDisconn, KG_STEP(BluetoothActivelyDisconn), CmdBluetoothActivelyDisconn,
        CommandEntry::Plain, KG_NONE(BuildBluetoothActivelyDisconn), false, nullptr },
    { Qlc31Mission_SetSceneMode, KG_STEP(SetSceneMode), CmdSetSceneMode, CommandEntry::Plain,
        KG_VALUE(BuildSetSceneMode), false, nullptr },
    { Qlc31Mission_SetRgbLightingSwitch, KG_STEP(SetRgbLightingSwitch), CmdSetRgbLightingSwitch, CommandEntry::Plain,
        KG_VALUE(BuildSetRgbLightingSwitch), true,
        KG_EMIT(signal_set_rgb_lighting_switch, byteRecord<structQlc31SetRgbLightingSwitchResponse>) },
    { Qlc31Mission_GetRgbLightingSwitch, KG_STEP(GetRgbLightingSwitch), CmdGetRgbLightingSwitch, CommandEntry::Plain,
        KG_NONE(BuildGetRgbLightingSwitch), true,
        KG_EMIT(signal_get_rgb_lighting_switch, byteRecord<structQlc31GetRgbLightingSwitchResponse>) },
    { Qlc31Mission_SetRgbLightingEffects, KG_STEP(SetRgbLightingEffects), CmdSetRgbLightingEffects, CommandEntry::Plain,
        KG_RECORD(structQlc31RgbLightingEffects, BuildSetRgbLightingEffects), true,
        KG_EMIT(signal_set_rgb_lighting_effects, byteRecord<structQlc31SetRgbLightingEffectsResponse>) },
    { Qlc31Mission_GetCurRgbLightingEffects, KG_STEP(GetCurRgbLightingEffects), CmdGetCurRgbLightingEffects,
        CommandEntry::Plain, KG_NONE(BuildGetCurRgbLightingEffects), true,
        KG_EMIT(signal_get_cur_rgb_lighting_effects, effectsRecord<structQlc31GetCurRgbLightingEffectsResponse>) },
    { Qlc31Mission_GetAnyRgbLightingEffects, KG_STEP(GetAnyRgbLightingEffects), CmdGetAnyRgbLightingEffects,
        CommandEntry::Plain, KG_TWO(BuildGetAnyRgbLightingEffects), true,
        KG_EMIT(signal_get_any_rgb_lighting_effects, effectsRecord<structQlc31GetAnyRgbLightingEffectsResponse>) },
    { Qlc31Mission_IssueAudioSpectrumLevel, KG_STEP(IssueAudioSpectrumLevel), CmdIssueAudioSpectrumLevel,
        CommandEntry::Coalesced, KG_VALUE(BuildIssueAudioSpectrumLevel), false, nullptr },
    { Qlc31Mission_IssueMouseKeyPress, KG_STEP(IssueMouseKeyPress), CmdIssueMouseKeyPress, CommandEntry::Coalesced,
        KG_NONE(BuildIssueMouseKeyPress), false, nullptr },
    { Qlc31Mission_SetCoolingSource, KG_STEP(SetCoolingSource), CmdSetCoolingSource, CommandEntry::NotSent, nullptr,
        true, KG_EMIT(signal_set_cooling_source, byteRecord<structQlc31SetCoolingSourceResponse>) },
    { Qlc31Mission_GetCoolingSource, KG_STEP(GetCoolingSource), CmdGetCoolingSource, CommandEntry::NotSent, nullptr,
        false, nullptr },
    { Qlc31Mission_SetCoolingConfig, KG_STEP(SetCoolingConfig), CmdSetCoolingConfig, CommandEntry::Plain,
        KG_RECORD(structQlc31CoolingConfig, BuildSetCoolingConfig), true,
        KG_EMIT(signal_set_cooling_config, byteRecord<structQlc31SetCoolingConfigResponse>) },
    { Qlc31Mission_GetCurCoolingConfig, KG_STEP(GetCurCoolingConfig), CmdGetCurCoolingConfig, CommandEntry::Plain,
        KG_NONE(BuildGetCurCoolingConfig), true,
        KG_EMIT(signal_get_cur_cooling_config, coolingRecord<structQlc31GetCurCoolingConfigResponse>) },
    { Qlc31Mission_GetAnyCoolingConfig, KG_STEP(GetAnyCoolingConfig), CmdGetAnyCoolingConfig, CommandEntry::Plain,
        KG_TWO(BuildGetAnyCoolingConfig), true,
        KG_EMIT(signal_get_any_cooling_config, coolingRecord<structQlc31GetAnyCoolingConfigResponse>) },
    { Qlc31Mission_IssueSystemSwitch, KG_STEP(IssueSystemSwitch), 0, CommandEntry::NotSent, nullptr, false, nullptr },
    { Qlc31Mission_IssueSystemInfo, KG_STEP(IssueSystemInfo), CmdIssueSystemInfo, CommandEntry::Coalesced,
        KG_RECORD(std::vector<structSystemInfoItem>, BuildIssueSystemInfo), false, nullptr },
    { Qlc31Mission_SetLcdScreenSwitch, KG_STEP(SetLcdScreenSwitch), CmdSetLcdScreenSwitch, CommandEntry::Plain,
        KG_VALUE(BuildSetLcdScreenSwitch), true,
        KG_EMIT(signal_set_lcd_screen_switch, byteRecord<structQlc31SetLcdScreenSwitchResponse>) },
    { Qlc31Mission_GetLcdScreenSwitch, KG_STEP(GetLcdScreenSwitch), CmdGetLcdScreenSwitch, CommandEntry::Plain,
        KG_NONE(BuildGetLcdScreenSwitch), true,
        KG_EMIT(signal_get_lcd_screen_switch, byteRecord<structQlc31GetLcdScreenSwitchResponse>) },
    { Qlc31Mission_SetLcdShowPos, KG_STEP(SetLcdShowPos), CmdSetLcdShowPos, CommandEntry::Plain,
        KG_RECORD(structQlc31LcdShowPos, BuildSetLcdShowPos), false, nullptr },
    { Qlc31Mission_EnterBootMode, KG_STEP(EnterBootMode), CmdEnterBootMode, CommandEntry::Plain,
        KG_NONE(BuildEnterBootMode), true,
        KG_EMIT(signal_enter_boot_mode, byteRecord<structQlc31EnterBootModeResponse>) },
    { Qlc31Mission_SetScreensaverImageInfo, KG_STEP(SetScreensaverImageInfo), CmdSetScreensaverImageInfo,
        CommandEntry::Plain, KG_RECORD(structQlc31ScreensaverImageInfo, BuildSetScreensaverImageInfo), true,
        KG_EMIT(signal_set_screensaver_image_info, byteRecord<structQlc31SetScreensaverImageInfoResponse>) },
    { Qlc31Mission_GetScreensaverImageInfo, KG_STEP(GetScreensaverImageInfo), CmdGetScreensaverImageInfo,
        CommandEntry::Plain, KG_NONE(BuildGetScreensaverImageInfo), true,
        [](P& c, const QByteArray& p) {
            structQlc31GetScreensaverImageInfoResponse r;
            // The reader yields only the shared image info, so it is copied into the base part of
            // the response type that the signal carries.
            static_cast<structQlc31ScreensaverImageInfo&>(r) = ScreensaverImageInfoFromPacket(p);
            emit c.signal_get_screensaver_image_info(r);
        } },
    { Qlc31Mission_SendLongPacket, KG_STEP(SendLongPacket), CmdScreensaverImageData, CommandEntry::LongTransfer,
        nullptr, true,
        KG_EMIT(signal_send_screensaver_image_data, byteRecord<structQlc31SendScreensaverImageDataResponse>) },
    { Qlc31Mission_GetScreensaverImageData, KG_STEP(GetScreensaverImageData), CmdGetScreensaverImageData,
        CommandEntry::Plain, KG_NONE(BuildGetScreensaverImageData), true,
        KG_EMIT(signal_get_screensaver_image_data, byteRecord<structQlc31GetScreensaverImageDataResponse>) },
    // The acknowledgement of a received frame: command and status travel in the
    // value; it expects nothing back. One of a readback's thousands of frames
    // each: coalesced, so it is not traced.
    { Qlc31Mission_SendLongPacketReply, KG_STEP(SendLongPacketReply), 0, CommandEntry::Coalesced,
        [](const structCenterMission& m) {
            // The low byte is the command and the next byte the status: 0x0134 gives command 0x34
            // and status 0x01. Higher bits are ignored.
            return BuildLongFrameAck(static_cast<uint8_t>(m.llMissionParameter & 0xFF),
                static_cast<uint8_t>((m.llMissionParameter >> 8) & 0xFF));
        },
        false, nullptr },
    { -1, "", CmdHeartBeat, CommandEntry::ReplyOnly, nullptr, false,
        KG_EMIT(signal_firmware_heart_beat, ReadHeartBeat) },
};

#undef KG_STEP
#undef KG_NONE
#undef KG_VALUE
#undef KG_TWO
#undef KG_RECORD
#undef KG_EMIT

// Counts the reply-only row too, so it is larger than the number of mission types in the table.
constexpr int kEntryCount = static_cast<int>(std::size(kEntries));

} // namespace

namespace Qlc31 {

// Uses the type as an index and then checks it against the row found there. The heartbeat row at
// index 29 has type -1, so asking for 29 gives null, and 30 already fails the range check. A row
// put in the wrong place gives null instead of another mission's command, so new missions must be
// inserted at the index equal to their type.
const CommandEntry* MissionEntry(int missionType)
{
    // Mission rows come first, each at the index of its type.
    if (missionType < 0 || missionType >= kEntryCount || kEntries[missionType].missionType != missionType) {
        return nullptr;
    }
    return &kEntries[missionType];
}

const CommandEntry* ReplyEntry(uint8_t command)
{
    for (const CommandEntry& e : kEntries) {
        // Several rows can share a command byte, such as the two with 0, so a row without a reader
        // is passed over. The first row with one wins, which means that a command byte should have
        // a single reader in the table.
        if (e.command == command && e.emitReply != nullptr) {
            return &e;
        }
    }
    // Reached for unknown commands and also for known ones whose reply has no reader, such as the
    // scene mode command.
    return nullptr;
}

// Gives the whole table for walking through, with its length in count. The rows stay owned by this
// table and last as long as the process. The walk includes the reply-only row, so callers must
// cope with type -1 and with rows that have no builder or no reader.
const CommandEntry* CommandEntries(int& count)
{
    count = kEntryCount;
    return kEntries;
}

} // namespace Qlc31
