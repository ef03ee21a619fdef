// Wire format of the QLC31 cooler: short packets (A5 L cmd payload sum), long
// frames (A4 F counter cmd chunk sum), the two checksums, one builder per
// command and the records whose bytes travel in packets. Every function here is
// pure: bytes in, bytes or records out, no I/O.
#pragma once

#include "Qlc31Records.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace Qlc31 {

constexpr uint8_t kShortHead = 0xA5;
constexpr uint8_t kLongHead = 0xA4;
constexpr int kShortMinLength = 4; // head, length, command, sum
constexpr int kLongMinLength = 6; // head, length, counter (2), command, sum
constexpr int kLongChunkMax = 58; // payload bytes of one long frame
constexpr int kLongCountMax = 0x7FFF;
constexpr uint16_t kFirstFrameFlag = 0x8000;

enum Command : uint8_t {
    CmdGetFirmwareVersion = 0x01,
    CmdSetOnOffStatus = 0x02,
    CmdGetOnOffStatus = 0x03,
    CmdBluetoothActivelyDisconn = 0x04,
    CmdEnterBootMode = 0x05,
    CmdHeartBeat = 0x06,
    CmdIssueSystemInfo = 0x07,
    CmdSetSceneMode = 0x08,
    CmdSetRgbLightingSwitch = 0x10,
    CmdGetRgbLightingSwitch = 0x11,
    CmdSetRgbLightingEffects = 0x12,
    CmdGetCurRgbLightingEffects = 0x13,
    CmdGetAnyRgbLightingEffects = 0x14,
    CmdIssueAudioSpectrumLevel = 0x15,
    CmdIssueMouseKeyPress = 0x16,
    CmdSetFanSwitch = 0x20,
    CmdSetCoolingSource = 0x22,
    CmdGetCoolingSource = 0x23,
    CmdSetCoolingConfig = 0x24,
    CmdGetCurCoolingConfig = 0x25,
    CmdGetAnyCoolingConfig = 0x26,
    CmdSetDeviceSwitch = 0x27,
    CmdSetLcdScreenSwitch = 0xC0,
    CmdGetLcdScreenSwitch = 0xC1,
    CmdSetLcdShowPos = 0xC2,
    CmdSetScreensaverImageInfo = 0xC4,
    CmdGetScreensaverImageInfo = 0xC5,
    CmdScreensaverImageData = 0xC6,
    CmdGetScreensaverImageData = 0xC7,
    CmdRecvScreensaverImageData = 0xC8,
    CmdRestoreFactorySettings = 0xF0,
    CmdFactoryTestSetLight = 0xF1,
    CmdFactoryTestSetFan = 0xF2,
    CmdFactoryTestSetMode = 0xF4,
    CmdFactoryTestKeyPress = 0xF5,
    CmdFactoryTestSetScreen = 0xFC,
};

// True for the commands after which the cooler sends no reply at all.
bool CommandHasNoReply(uint8_t command);

} // namespace Qlc31

// Connection the cooler is reached through.
enum enumQlc31ConnType { Qlc31ConnNone = 0, Qlc31ConnUsb = 1, Qlc31ConnBluetooth = 2 };

// Byte length - 1 receives the 8-bit sum of bytes 0 .. length - 2. Nothing
// happens for a null buffer or a length below 1.
void CalcSum8(uint8_t* buffer, int length);
uint8_t Sum8(const uint8_t* data, int length); // sum of `length` bytes
// CRC-16/XMODEM: polynomial 0x1021, initial 0, no reflection, no final XOR.
uint16_t CalcCrc16Xmodem(const uint8_t* data, int length);
inline uint16_t CalcCrc16Xmodem(const QByteArray& data)
{
    return CalcCrc16Xmodem(reinterpret_cast<const uint8_t*>(data.constData()), data.size());
}

constexpr int kCoolingConfigImageSize = 21;
std::array<uint8_t, kCoolingConfigImageSize> CoolingConfigToImage(const structQlc31CoolingConfig& config);
structQlc31CoolingConfig CoolingConfigFromImage(const std::array<uint8_t, kCoolingConfigImageSize>& image);

// Screensaver image information (request of 0xC4, image of the 0xC5 reply).
struct structQlc31ScreensaverImageInfo {
    uint8_t byHead = 0xA5;
    uint8_t byLength = 0x0F;
    uint8_t byCommand = 0xC4;
    uint32_t uImageId = 0;
    uint32_t uDataSize = 0;
    uint16_t wCrc = 0;
    uint8_t byStatus = 0;
    uint8_t byChecksum = 0;
};

namespace Qlc31 {

// A short packet of the command with the payload; the length byte and sum are
// filled in. Payloads longer than 251 bytes cannot be framed: empty result.
QByteArray BuildShort(uint8_t command, const QByteArray& payload = QByteArray());

// One builder per command of the table.
QByteArray BuildGetFirmwareVersion();
QByteArray BuildSetOnOffStatus(int followPc, int startOnPower);
QByteArray BuildGetOnOffStatus();
QByteArray BuildBluetoothActivelyDisconn();
QByteArray BuildEnterBootMode();
QByteArray BuildIssueSystemInfo(const std::vector<structSystemInfoItem>& items);
QByteArray BuildSetSceneMode(int mode);
QByteArray BuildSetRgbLightingSwitch(int on);
QByteArray BuildGetRgbLightingSwitch();
QByteArray BuildSetRgbLightingEffects(const structQlc31RgbLightingEffects& effects);
QByteArray BuildGetCurRgbLightingEffects();
QByteArray BuildGetAnyRgbLightingEffects(int mode, int second);
QByteArray BuildIssueAudioSpectrumLevel(int level);
QByteArray BuildIssueMouseKeyPress();
QByteArray BuildSetFanSwitch(int value);
QByteArray BuildSetCoolingSource(int value);
QByteArray BuildGetCoolingSource();
QByteArray BuildSetCoolingConfig(const structQlc31CoolingConfig& config); // 19 or 9 bytes
QByteArray BuildGetCurCoolingConfig();
QByteArray BuildGetAnyCoolingConfig(int mode, int form); // form goes first on the wire
QByteArray BuildSetDeviceSwitch(int value);
QByteArray BuildSetLcdScreenSwitch(int on);
QByteArray BuildGetLcdScreenSwitch();
QByteArray BuildSetLcdShowPos(const structQlc31LcdShowPos& pos);
QByteArray BuildSetScreensaverImageInfo(const structQlc31ScreensaverImageInfo& info);
QByteArray BuildGetScreensaverImageInfo();
QByteArray BuildGetScreensaverImageData();
QByteArray BuildRestoreFactorySettings();
QByteArray BuildFactoryTestSetLight(int value);
QByteArray BuildFactoryTestSetFan(int value);
QByteArray BuildFactoryTestSetMode(int value);
QByteArray BuildFactoryTestKeyPress();
QByteArray BuildFactoryTestSetScreen(int value);
// Acknowledgement of a received long frame: A5 05 command status sum.
QByteArray BuildLongFrameAck(uint8_t command, uint8_t status);

// Splits a payload into long frames of the command (empty payload: no frame;
// more than 0x7FFF frames cannot be counted: no frame either).
int LongFrameCount(int payloadSize);
QByteArray BuildLongFrame(uint8_t command, const QByteArray& payload, int index, int count);
std::vector<QByteArray> BuildLongFrames(uint8_t command, const QByteArray& payload);

// Checks on a received buffer: a short packet needs head A5, more than 3 bytes,
// a length byte of at least 4 and as many bytes as it says; a long frame head A4,
// a length byte of at least 6 and as many bytes. Sum checks compare byte L-1.
bool IsCompleteShort(const QByteArray& data);
bool IsCompleteLong(const QByteArray& data);
bool ChecksumOk(const QByteArray& packet); // packet = exactly one packet or frame

// Reading a long frame (data must satisfy IsCompleteLong).
struct LongFrameView {
    uint8_t command = 0;
    bool first = false;
    int count = 0;
    QByteArray chunk;
};
LongFrameView ReadLongFrame(const QByteArray& frame);

// Records read from packets. Missing bytes read as zero.
// A record that is a packet's byte image, from the packet's first bytes.
template <class T> T ReadPacketImage(const QByteArray& packet)
{
    static_assert(std::is_trivially_copyable<T>::value, "a byte image");
    std::array<char, sizeof(T)> image {};
    std::memcpy(image.data(), packet.constData(), std::min(sizeof(T), static_cast<size_t>(packet.size())));
    T record;
    std::memcpy(static_cast<void*>(&record), image.data(), sizeof(T));
    return record;
}
inline structQlc31ByteResponse ReadByteResponse(const QByteArray& packet)
{
    return ReadPacketImage<structQlc31ByteResponse>(packet);
}
template <class T> T ReadByteResponseAs(const QByteArray& packet)
{
    T record;
    static_cast<structQlc31ByteResponse&>(record) = ReadByteResponse(packet);
    return record;
}
inline structQlc31RgbLightingEffectsResponse ReadRgbLightingEffects(const QByteArray& packet)
{
    return ReadPacketImage<structQlc31RgbLightingEffectsResponse>(packet);
}
// The version text of bytes 3 .. length - 2 (never past the buffer).
structQlc31GetFirmwareVersionResponse ReadFirmwareVersion(const QByteArray& packet);
// The 0x24/0x25/0x26 forms and the 0xC4/0xC5 layout.
structQlc31CoolingConfig CoolingConfigFromPacket(const QByteArray& packet);
structQlc31ScreensaverImageInfo ScreensaverImageInfoFromPacket(const QByteArray& packet);

QString ToHex(const QByteArray& data); // "A5 04 01 AA"

} // namespace Qlc31
