#include "Qlc31Replies.h"

namespace {

uint8_t at(const QByteArray& data, int index)
{
    return index >= 0 && index < data.size() ? static_cast<uint8_t>(data.at(index)) : 0;
}

void readHeader(structQlc31PacketHeader& h, const QByteArray& p)
{
    h.byHead = at(p, 0);
    h.byLength = at(p, 1);
    h.byCommand = at(p, 2);
}

} // namespace

namespace Qlc31 {

structQlc31ByteResponse ReadByteResponse(const QByteArray& p)
{
    structQlc31ByteResponse r;
    readHeader(r, p);
    r.byValue = at(p, 3);
    r.byChecksum = at(p, 4);
    return r;
}

structQlc31GetFirmwareVersionResponse ReadFirmwareVersion(const QByteArray& p)
{
    structQlc31GetFirmwareVersionResponse r;
    readHeader(r, p);
    const int length = std::min<int>(at(p, 1), p.size());
    if (length > 4) {
        r.strFirmwareVersion = QString::fromUtf8(p.constData() + 3, length - 4);
    }
    return r;
}

structQlc31GetOnOffStatusResponse ReadOnOffStatus(const QByteArray& p)
{
    structQlc31GetOnOffStatusResponse r;
    readHeader(r, p);
    r.byFollowPc = at(p, 3);
    r.byStartOnPower = at(p, 4);
    r.byChecksum = at(p, 5);
    return r;
}

structQlc31FirmwareHeartBeatNotify ReadHeartBeat(const QByteArray& p)
{
    structQlc31FirmwareHeartBeatNotify r;
    readHeader(r, p);
    r.wFanRpm = static_cast<uint16_t>(at(p, 3) | (at(p, 4) << 8));
    r.byPowerFlag = at(p, 5);
    r.byReserved = at(p, 6);
    return r;
}

structQlc31RgbLightingEffectsResponse ReadRgbLightingEffects(const QByteArray& p)
{
    structQlc31RgbLightingEffectsResponse r;
    readHeader(r, p);
    r.byModeAndPreset = at(p, 3);
    r.wSpeed = static_cast<uint16_t>(at(p, 4) | (at(p, 5) << 8));
    r.byBrightness = at(p, 6);
    r.byColourKind = at(p, 7);
    r.byRed = at(p, 8);
    r.byGreen = at(p, 9);
    r.byBlue = at(p, 10);
    r.byChecksum = at(p, 11);
    return r;
}

structQlc31RgbLightingEffects RgbLightingEffectsFromResponse(const structQlc31RgbLightingEffectsResponse& r)
{
    structQlc31RgbLightingEffects e;
    e.iMode = r.byModeAndPreset & 0x0F;
    e.iColourPreset = r.byModeAndPreset >> 4;
    e.iSpeed = r.wSpeed;
    e.iBrightness = r.byBrightness;
    e.iColourKind = r.byColourKind;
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
