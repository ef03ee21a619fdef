// Reply records of the cooler: one per reply command, each holding the fields
// of the reply packet (head, length, command, payload fields, checksum). Bytes
// the received packet does not hold read as zero.
#pragma once

#include "Qlc31Packet.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

// The application's own reply records (the others are in Qlc31Records.h).
struct structQlc31SetOnOffStatusResponse : structQlc31ByteResponse { };
struct structQlc31GetOnOffStatusResponse {
    uint8_t byHead = 0;
    uint8_t byLength = 0;
    uint8_t byCommand = 0;
    uint8_t byFollowPc = 0; // "智能启停"
    uint8_t byStartOnPower = 0; // "通电自启"
    uint8_t byChecksum = 0;
};

// Heartbeat of the application: the seven bytes of the packet.
struct structQlc31FirmwareHeartBeatNotify {
    uint8_t byHead = 0;
    uint8_t byLength = 0;
    uint8_t byCommand = 0;
    Qlc31Le16 wFanRpm;
    uint8_t byPowerFlag = 0; // 0: the power supply is insufficient
    uint8_t byReserved = 0; // byte 6 (the checksum position of the 7-byte packet)
};

struct structQlc31SetRgbLightingEffectsResponse : structQlc31ByteResponse { };
struct structQlc31SetCoolingSourceResponse : structQlc31ByteResponse { };
struct structQlc31SetCoolingConfigResponse : structQlc31ByteResponse { };
struct structQlc31SetScreensaverImageInfoResponse : structQlc31ByteResponse { };
struct structQlc31GetScreensaverImageInfoResponse : structQlc31ScreensaverImageInfo { };
struct structQlc31SendScreensaverImageDataResponse : structQlc31ByteResponse { };
struct structQlc31GetScreensaverImageDataResponse : structQlc31ByteResponse { };

namespace Qlc31 {

// Fillers, pure: packet bytes -> record (the shared ones: Qlc31Packet.h).
structQlc31GetOnOffStatusResponse ReadOnOffStatus(const QByteArray& packet);
structQlc31FirmwareHeartBeatNotify ReadHeartBeat(const QByteArray& packet);
// The effect as the light pages hold it, derived from the record of the
// 0x12/0x13/0x14 light-effect bytes.
structQlc31RgbLightingEffects RgbLightingEffectsFromResponse(const structQlc31RgbLightingEffectsResponse& response);
structQlc31RgbLightingEffects RgbLightingEffectsFromPacket(const QByteArray& packet);

} // namespace Qlc31

// Registers every reply record as a Qt metatype under its name, so the signals
// can be queued across threads and connected by signature text. Call once at
// start-up before any connection. (The send centre registers its mission
// record itself when it is created.)
void RegisterQlc31MetaTypes();

Q_DECLARE_METATYPE(structQlc31GetFirmwareVersionResponse)
Q_DECLARE_METATYPE(structQlc31SetOnOffStatusResponse)
Q_DECLARE_METATYPE(structQlc31GetOnOffStatusResponse)
Q_DECLARE_METATYPE(structQlc31EnterBootModeResponse)
Q_DECLARE_METATYPE(structQlc31FirmwareHeartBeatNotify)
Q_DECLARE_METATYPE(structQlc31SetRgbLightingSwitchResponse)
Q_DECLARE_METATYPE(structQlc31GetRgbLightingSwitchResponse)
Q_DECLARE_METATYPE(structQlc31SetRgbLightingEffectsResponse)
Q_DECLARE_METATYPE(structQlc31GetCurRgbLightingEffectsResponse)
Q_DECLARE_METATYPE(structQlc31GetAnyRgbLightingEffectsResponse)
Q_DECLARE_METATYPE(structQlc31SetCoolingSourceResponse)
Q_DECLARE_METATYPE(structQlc31SetCoolingConfigResponse)
Q_DECLARE_METATYPE(structQlc31GetCurCoolingConfigResponse)
Q_DECLARE_METATYPE(structQlc31GetAnyCoolingConfigResponse)
Q_DECLARE_METATYPE(structQlc31SetLcdScreenSwitchResponse)
Q_DECLARE_METATYPE(structQlc31GetLcdScreenSwitchResponse)
Q_DECLARE_METATYPE(structQlc31SetScreensaverImageInfoResponse)
Q_DECLARE_METATYPE(structQlc31GetScreensaverImageInfoResponse)
Q_DECLARE_METATYPE(structQlc31SendScreensaverImageDataResponse)
Q_DECLARE_METATYPE(structQlc31GetScreensaverImageDataResponse)
Q_DECLARE_METATYPE(structQlc31RestoreFactorySettingsResponse)
