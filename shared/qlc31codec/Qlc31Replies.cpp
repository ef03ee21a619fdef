/*
 * Turns reply packets into records and makes the reply types known to Qt's meta-object system. The
 * readers copy packet bytes into a record of the same layout, and the light-effect pair goes one
 * step further, unpacking the wire record into the wider form the light pages use. No state is
 * kept between calls, apart from the type registration in Qt.
 */
#include "Qlc31Replies.h"

namespace Qlc31 {

structQlc31GetOnOffStatusResponse ReadOnOffStatus(const QByteArray& p)
{
    return ReadPacketImage<structQlc31GetOnOffStatusResponse>(p);
}

structQlc31FirmwareHeartBeatNotify ReadHeartBeat(const QByteArray& p)
{
    return ReadPacketImage<structQlc31FirmwareHeartBeatNotify>(p);
}

// The mode is in the low four bits and the colour preset in the high four: 0x23 gives mode 3 and
// preset 2.
structQlc31RgbLightingEffects RgbLightingEffectsFromResponse(const structQlc31RgbLightingEffectsResponse& r)
{
    structQlc31RgbLightingEffects e;
    e.iMode = r.byModeAndPreset & 0x0F;
    e.iColourPreset = r.byModeAndPreset >> 4;
    e.iSpeed = r.wSpeed;
    e.iBrightness = r.byBrightness;
    e.iColourKind = r.byColourKind;
    // The packet carries no alpha, so the colour is made fully opaque: red 0x12, green 0x34 and
    // blue 0x56 give 0xFF123456.
    e.uColourArgb
        = 0xFF000000u | (static_cast<uint32_t>(r.byRed) << 16) | (static_cast<uint32_t>(r.byGreen) << 8) | r.byBlue;
    return e;
}

structQlc31RgbLightingEffects RgbLightingEffectsFromPacket(const QByteArray& p)
{
    return RgbLightingEffectsFromResponse(ReadRgbLightingEffects(p));
}

} // namespace Qlc31

void RegisterQlc31MetaTypes()
{
// The macro turns the type into its own name, so the registered text matches the one in signal
// signatures. A new reply record needs a line here and a Q_DECLARE_METATYPE in the header.
#define KG_REGISTER(T) qRegisterMetaType<T>(#T)
    KG_REGISTER(structQlc31GetFirmwareVersionResponse);
    KG_REGISTER(structQlc31SetOnOffStatusResponse);
    KG_REGISTER(structQlc31GetOnOffStatusResponse);
    KG_REGISTER(structQlc31EnterBootModeResponse);
    KG_REGISTER(structQlc31FirmwareHeartBeatNotify);
    KG_REGISTER(structQlc31SetRgbLightingSwitchResponse);
    KG_REGISTER(structQlc31GetRgbLightingSwitchResponse);
    KG_REGISTER(structQlc31SetRgbLightingEffectsResponse);
    KG_REGISTER(structQlc31GetCurRgbLightingEffectsResponse);
    KG_REGISTER(structQlc31GetAnyRgbLightingEffectsResponse);
    KG_REGISTER(structQlc31SetCoolingSourceResponse);
    KG_REGISTER(structQlc31SetCoolingConfigResponse);
    KG_REGISTER(structQlc31GetCurCoolingConfigResponse);
    KG_REGISTER(structQlc31GetAnyCoolingConfigResponse);
    KG_REGISTER(structQlc31SetLcdScreenSwitchResponse);
    KG_REGISTER(structQlc31GetLcdScreenSwitchResponse);
    KG_REGISTER(structQlc31SetScreensaverImageInfoResponse);
    KG_REGISTER(structQlc31GetScreensaverImageInfoResponse);
    KG_REGISTER(structQlc31SendScreensaverImageDataResponse);
    KG_REGISTER(structQlc31GetScreensaverImageDataResponse);
    KG_REGISTER(structQlc31RestoreFactorySettingsResponse);
#undef KG_REGISTER
}
