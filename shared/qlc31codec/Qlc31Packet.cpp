/*
 * Turns cooler commands and records into checksummed byte packets and reads received bytes back
 * into records. Short packets pass through BuildShort() and long ones through BuildLongFrame();
 * both append a zero byte last and let CalcSum8() replace it with the sum. Multi-byte numbers
 * travel low byte first, written by the put helpers and read by the le helpers. The readers take
 * bytes through at(), so a truncated packet yields zeros instead of an error; the IsComplete tests
 * and ChecksumOk() have to run first to tell the two apart.
 */
#include "Qlc31Packet.h"

#include "Crc16Xmodem.h"

namespace {

// The cast matters as much as the range check: where char is signed, a byte such as 0xA5 would
// read as a negative number and never equal kShortHead.
uint8_t at(const QByteArray& data, int index)
{
    return index >= 0 && index < data.size() ? static_cast<uint8_t>(data.at(index)) : 0;
}

uint16_t le16(const QByteArray& data, int index)
{
    // Bytes 34 12 give 0x1234. If only the first byte exists, the upper half is zero.
    return static_cast<uint16_t>(at(data, index) | (at(data, index + 1) << 8));
}

uint32_t le32(const QByteArray& data, int index)
{
    return static_cast<uint32_t>(le16(data, index)) | (static_cast<uint32_t>(le16(data, index + 2)) << 16);
}

void put8(QByteArray& out, int value)
{
    // Only the low eight bits are kept, so a builder argument out of range wraps silently: 300 is
    // sent as 44.
    out.append(static_cast<char>(value & 0xFF));
}

void put16(QByteArray& out, int value)
{
    // No mask is needed, as put8() cuts each half: 1500 is 0x05DC and goes out as DC 05.
    put8(out, value);
    put8(out, value >> 8);
}

void put32(QByteArray& out, uint32_t value)
{
    put16(out, static_cast<int>(value & 0xFFFF));
    put16(out, static_cast<int>(value >> 16));
}

QByteArray oneByte(int value)
{
    QByteArray payload;
    put8(payload, value);
    return payload;
}

} // namespace

namespace Qlc31 {

// A code that is not listed, known or not, counts as one that gets a reply. CmdGetCoolingSource is
// listed in spite of its name, so a caller must not wait for an answer to it.
bool CommandHasNoReply(uint8_t command)
{
    switch (command) {
    case CmdBluetoothActivelyDisconn:
    case CmdIssueSystemInfo:
    case CmdSetSceneMode:
    case CmdIssueAudioSpectrumLevel:
    case CmdIssueMouseKeyPress:
    case CmdSetLcdShowPos:
    case CmdGetCoolingSource:
    case CmdSetDeviceSwitch:
    case CmdFactoryTestSetLight:
    case CmdFactoryTestSetFan:
    case CmdFactoryTestSetScreen:
        return true;
    default:
        return false;
    }
}

} // namespace Qlc31

void CalcSum8(uint8_t* buffer, int length)
{
    if (buffer == nullptr || length < 1) {
        return;
    }
    // The last byte is left out of its own sum, so whatever it held before does not matter. For A5
    // 04 01 followed by any byte, the last becomes AA.
    buffer[length - 1] = Sum8(buffer, length - 1);
}

uint8_t Sum8(const uint8_t* data, int length)
{
    unsigned sum = 0;
    for (int i = 0; i < length; ++i) {
        sum += data[i];
    }
    // The sum is taken modulo 256: A5 + 0F + C4 is 0x178 and gives 78.
    return static_cast<uint8_t>(sum & 0xFF);
}

uint16_t CalcCrc16Xmodem(const uint8_t* data, int length)
{
    // Lengths of zero or below return 0 before the cast, which would turn a negative length into a
    // huge size.
    return length > 0 ? kgchecksum::Crc16Xmodem(data, static_cast<size_t>(length)) : 0;
}

// Writes the record byte by byte at fixed positions, so the layout does not depend on struct
// padding or the host's byte order. CoolingConfigFromImage() is the exact inverse; a change of
// position must be made in both. The checksum is copied, not calculated.
std::array<uint8_t, kCoolingConfigImageSize> CoolingConfigToImage(const structQlc31CoolingConfig& c)
{
    std::array<uint8_t, kCoolingConfigImageSize> image {};
    image[0] = c.byHead;
    image[1] = c.byLength;
    image[2] = c.byCommand;
    image[3] = c.byTemperatureRef;
    image[4] = c.bySpeedForm;
    image[5] = c.byCoolingMode;
    image[6] = static_cast<uint8_t>(c.wFixedFanRpm & 0xFF);
    image[7] = static_cast<uint8_t>(c.wFixedFanRpm >> 8);
    for (int i = 0; i < 4; ++i) {
        // The four curve points take three bytes each, starting at 8, 11, 14 and 17, so the last
        // ends at 19, just before the checksum.
        image[8 + 3 * i] = c.arrCurve[i].byTemperature;
        image[9 + 3 * i] = static_cast<uint8_t>(c.arrCurve[i].wFanRpm & 0xFF);
        image[10 + 3 * i] = static_cast<uint8_t>(c.arrCurve[i].wFanRpm >> 8);
    }
    image[20] = c.byChecksum;
    return image;
}

structQlc31CoolingConfig CoolingConfigFromImage(const std::array<uint8_t, kCoolingConfigImageSize>& image)
{
    structQlc31CoolingConfig c;
    c.byHead = image[0];
    c.byLength = image[1];
    c.byCommand = image[2];
    c.byTemperatureRef = image[3];
    c.bySpeedForm = image[4];
    c.byCoolingMode = image[5];
    c.wFixedFanRpm = static_cast<uint16_t>(image[6] | (image[7] << 8));
    for (int i = 0; i < 4; ++i) {
        c.arrCurve[i].byTemperature = image[8 + 3 * i];
        c.arrCurve[i].wFanRpm = static_cast<uint16_t>(image[9 + 3 * i] | (image[10 + 3 * i] << 8));
    }
    c.byChecksum = image[20];
    return c;
}

namespace Qlc31 {

QByteArray BuildShort(uint8_t command, const QByteArray& payload)
{
    // The length byte counts the whole packet including head and sum, so a payload of 251 bytes
    // gives 255, the largest value it can hold.
    const int length = kShortMinLength + payload.size();
    if (length > 0xFF) {
        return QByteArray();
    }
    QByteArray packet;
    packet.reserve(length);
    put8(packet, kShortHead);
    put8(packet, length);
    put8(packet, command);
    packet.append(payload);
    // Reserves the place of the sum; CalcSum8() overwrites the last byte, so without this it would
    // destroy payload.
    put8(packet, 0);
    CalcSum8(reinterpret_cast<uint8_t*>(packet.data()), packet.size());
    return packet;
}

// Like the other builders without arguments, this yields a bare four-byte packet, here A5 04 01
// AA.
QByteArray BuildGetFirmwareVersion()
{
    return BuildShort(CmdGetFirmwareVersion);
}
QByteArray BuildGetOnOffStatus()
{
    return BuildShort(CmdGetOnOffStatus);
}
QByteArray BuildBluetoothActivelyDisconn()
{
    return BuildShort(CmdBluetoothActivelyDisconn);
}
QByteArray BuildEnterBootMode()
{
    return BuildShort(CmdEnterBootMode);
}
QByteArray BuildGetRgbLightingSwitch()
{
    return BuildShort(CmdGetRgbLightingSwitch);
}
QByteArray BuildGetCurRgbLightingEffects()
{
    return BuildShort(CmdGetCurRgbLightingEffects);
}
QByteArray BuildIssueMouseKeyPress()
{
    return BuildShort(CmdIssueMouseKeyPress);
}
QByteArray BuildGetCoolingSource()
{
    return BuildShort(CmdGetCoolingSource);
}
QByteArray BuildGetCurCoolingConfig()
{
    return BuildShort(CmdGetCurCoolingConfig);
}
QByteArray BuildGetLcdScreenSwitch()
{
    return BuildShort(CmdGetLcdScreenSwitch);
}
QByteArray BuildGetScreensaverImageInfo()
{
    return BuildShort(CmdGetScreensaverImageInfo);
}
QByteArray BuildGetScreensaverImageData()
{
    return BuildShort(CmdGetScreensaverImageData);
}
QByteArray BuildRestoreFactorySettings()
{
    return BuildShort(CmdRestoreFactorySettings);
}
QByteArray BuildFactoryTestKeyPress()
{
    return BuildShort(CmdFactoryTestKeyPress);
}

// The single-value builders do not check their argument; oneByte() keeps its low eight bits. Mode
// 2 gives A5 05 08 02 B4.
QByteArray BuildSetSceneMode(int mode)
{
    return BuildShort(CmdSetSceneMode, oneByte(mode));
}
QByteArray BuildSetRgbLightingSwitch(int on)
{
    return BuildShort(CmdSetRgbLightingSwitch, oneByte(on));
}
QByteArray BuildIssueAudioSpectrumLevel(int level)
{
    return BuildShort(CmdIssueAudioSpectrumLevel, oneByte(level));
}
QByteArray BuildSetFanSwitch(int value)
{
    return BuildShort(CmdSetFanSwitch, oneByte(value));
}
QByteArray BuildSetCoolingSource(int value)
{
    return BuildShort(CmdSetCoolingSource, oneByte(value));
}
QByteArray BuildSetDeviceSwitch(int value)
{
    return BuildShort(CmdSetDeviceSwitch, oneByte(value));
}
QByteArray BuildSetLcdScreenSwitch(int on)
{
    return BuildShort(CmdSetLcdScreenSwitch, oneByte(on));
}
QByteArray BuildFactoryTestSetLight(int value)
{
    return BuildShort(CmdFactoryTestSetLight, oneByte(value));
}
QByteArray BuildFactoryTestSetMode(int value)
{
    return BuildShort(CmdFactoryTestSetMode, oneByte(value));
}
QByteArray BuildFactoryTestSetScreen(int value)
{
    return BuildShort(CmdFactoryTestSetScreen, oneByte(value));
}

QByteArray BuildFactoryTestSetFan(int value)
{
    QByteArray payload;
    // The fan value is the one factory test setting sent as two bytes: 1500 gives A5 06 F2 DC 05
    // 7E.
    put16(payload, value);
    return BuildShort(CmdFactoryTestSetFan, payload);
}

QByteArray BuildSetOnOffStatus(int followPc, int startOnPower)
{
    QByteArray payload;
    put8(payload, followPc);
    put8(payload, startOnPower);
    return BuildShort(CmdSetOnOffStatus, payload);
}

QByteArray BuildIssueSystemInfo(const std::vector<structSystemInfoItem>& items)
{
    // Count byte plus three bytes per item; the list is cut where the packet
    // would no longer fit its one-byte length.
    const int maxItems = (0xFF - kShortMinLength - 1) / 3;
    // The limit works out at 83 items: 4 + 1 + 249 makes a packet of 254 bytes. An 84th would need
    // 257, and BuildShort() would return an empty packet instead of a shortened one. The count
    // byte carries the reduced number, so it matches the items that follow.
    const int n = static_cast<int>(std::min<size_t>(items.size(), static_cast<size_t>(maxItems)));
    QByteArray payload;
    put8(payload, n);
    for (int i = 0; i < n; ++i) {
        put8(payload, items[static_cast<size_t>(i)].byId);
        put16(payload, items[static_cast<size_t>(i)].wValue);
    }
    return BuildShort(CmdIssueSystemInfo, payload);
}

QByteArray BuildSetRgbLightingEffects(const structQlc31RgbLightingEffects& e)
{
    QByteArray payload;
    // Preset and mode share a byte, preset in the upper half: preset 2 with mode 5 gives 0x25. The
    // mask keeps a large mode from spilling into the preset.
    put8(payload, ((e.iColourPreset << 4) | (e.iMode & 0x0F)));
    put16(payload, e.iSpeed);
    put8(payload, e.iBrightness);
    put8(payload, e.iColourKind);
    // The colour is sent as red, green, blue; the alpha byte of uColourArgb is dropped.
    put8(payload, static_cast<int>((e.uColourArgb >> 16) & 0xFF));
    put8(payload, static_cast<int>((e.uColourArgb >> 8) & 0xFF));
    put8(payload, static_cast<int>(e.uColourArgb & 0xFF));
    return BuildShort(CmdSetRgbLightingEffects, payload);
}

QByteArray BuildGetAnyRgbLightingEffects(int mode, int second)
{
    // Packed like the first byte of the set command, with second in the upper half: mode 3 and
    // second 1 give 0x13.
    return BuildShort(CmdGetAnyRgbLightingEffects, oneByte((second << 4) | (mode & 0x0F)));
}

QByteArray BuildSetCoolingConfig(const structQlc31CoolingConfig& c)
{
    const auto image = CoolingConfigToImage(c);
    QByteArray payload;
    // The form decides which fields travel. A nonzero form sends image bytes 3 to 5 and the curve
    // at 8 to 19, skipping the fixed speed at 6 and 7: 15 payload bytes, 19 in all. Form 0 sends
    // the fixed speed and no curve: 5 payload bytes, 9 in all. The record's own head, length,
    // command and checksum are ignored, since BuildShort() makes them. CoolingConfigFromPacket()
    // must mirror any change here.
    if (c.bySpeedForm != 0) {
        for (int i = 3; i <= 5; ++i) {
            put8(payload, image[static_cast<size_t>(i)]);
        }
        for (int i = 8; i <= 19; ++i) {
            put8(payload, image[static_cast<size_t>(i)]);
        }
    } else {
        put8(payload, image[3]);
        put8(payload, 0);
        put8(payload, image[5]);
        put8(payload, image[6]);
        put8(payload, image[7]);
    }
    return BuildShort(CmdSetCoolingConfig, payload);
}

QByteArray BuildGetAnyCoolingConfig(int mode, int form)
{
    QByteArray payload;
    put8(payload, form);
    put8(payload, mode);
    return BuildShort(CmdGetAnyCoolingConfig, payload);
}

QByteArray BuildSetLcdShowPos(const structQlc31LcdShowPos& pos)
{
    // The 7 is the four framing bytes plus the three payload bytes before the items. This allows
    // 62 items, which fill the packet to exactly 255 bytes; further items are left out.
    const int maxItems = (0xFF - 7) / 4;
    const int n = std::min(pos.vecItems.size(), maxItems);
    QByteArray payload;
    put8(payload, 0);
    put8(payload, pos.byPosition);
    put8(payload, n);
    for (int i = 0; i < n; ++i) {
        const auto& item = pos.vecItems.at(i);
        put8(payload, item.byItemId);
        put16(payload, item.wX);
        put8(payload, item.byExtra);
    }
    return BuildShort(CmdSetLcdShowPos, payload);
}

QByteArray BuildSetScreensaverImageInfo(const structQlc31ScreensaverImageInfo& info)
{
    QByteArray payload;
    // These 11 payload bytes make a packet of 15, the 0x0F that the record has as its default
    // length. The head, length, command and checksum held in the record are not used.
    put32(payload, info.uImageId);
    put32(payload, info.uDataSize);
    put16(payload, info.wCrc);
    put8(payload, info.byStatus);
    return BuildShort(CmdSetScreensaverImageInfo, payload);
}

QByteArray BuildLongFrameAck(uint8_t command, uint8_t status)
{
    QByteArray payload;
    put8(payload, status);
    return BuildShort(command, payload);
}

int LongFrameCount(int payloadSize)
{
    if (payloadSize <= 0) {
        return 0;
    }
    // Rounds up: 58 bytes need one frame, 59 need two. The largest payload that can be counted is
    // 32767 * 58 = 1900486 bytes; beyond it the result is 0, and BuildLongFrames() returns no
    // frames.
    const int n = (payloadSize + kLongChunkMax - 1) / kLongChunkMax;
    return n > kLongCountMax ? 0 : n;
}

QByteArray BuildLongFrame(uint8_t command, const QByteArray& payload, int index, int count)
{
    const int offset = index * kLongChunkMax;
    const int chunk = std::min(payload.size() - offset, kLongChunkMax);
    // A position outside the payload gives an empty frame. The count itself is not compared with
    // the payload, so callers should pass the result of LongFrameCount(), which also keeps it
    // clear of the first-frame bit.
    if (index < 0 || index >= count || chunk <= 0) {
        return QByteArray();
    }
    // The counter runs down to 1, and the first frame also carries the top bit. A payload of 100
    // bytes gives a frame of 64 bytes with counter 0x8002 and one of 48 bytes with counter 0x0001.
    const int counter = (count - index) | (index == 0 ? kFirstFrameFlag : 0);
    QByteArray frame;
    frame.reserve(chunk + kLongMinLength);
    put8(frame, kLongHead);
    put8(frame, chunk + kLongMinLength);
    put16(frame, counter);
    put8(frame, command);
    frame.append(payload.constData() + offset, chunk);
    put8(frame, 0);
    CalcSum8(reinterpret_cast<uint8_t*>(frame.data()), frame.size());
    return frame;
}

std::vector<QByteArray> BuildLongFrames(uint8_t command, const QByteArray& payload)
{
    const int n = LongFrameCount(payload.size());
    std::vector<QByteArray> frames;
    frames.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        frames.push_back(BuildLongFrame(command, payload, i, n));
    }
    return frames;
}

bool IsCompleteShort(const QByteArray& data)
{
    // Bytes beyond the stated length are accepted, so a padded buffer passes. The sum is not
    // checked here.
    return data.size() > 3 && at(data, 0) == kShortHead && at(data, 1) >= kShortMinLength && data.size() >= at(data, 1);
}

bool IsCompleteLong(const QByteArray& data)
{
    return data.size() > 5 && at(data, 0) == kLongHead && at(data, 1) >= kLongMinLength && data.size() >= at(data, 1);
}

bool ChecksumOk(const QByteArray& packet)
{
    const int length = at(packet, 1);
    // Without the lower limit an empty buffer would pass: with length 0, Sum8() adds nothing and
    // at() returns 0 for index -1, so both sides would be equal. The head is not looked at, which
    // lets this serve short packets and long frames alike.
    if (length < 2 || packet.size() < length) {
        return false;
    }
    return Sum8(reinterpret_cast<const uint8_t*>(packet.constData()), length - 1) == at(packet, length - 1);
}

LongFrameView ReadLongFrame(const QByteArray& frame)
{
    LongFrameView view;
    const int length = at(frame, 1);
    const uint16_t counter = le16(frame, 2);
    view.command = at(frame, 4);
    view.first = (counter & kFirstFrameFlag) != 0;
    // The count is the number of frames still to come including this one, not the total, except in
    // the first frame, where the two are equal. Counter bytes 02 80 read as first with count 2.
    view.count = counter & kLongCountMax;
    // A frame of exactly six bytes has no payload and leaves the chunk empty.
    if (length > kLongMinLength && frame.size() >= length) {
        view.chunk = frame.mid(5, length - kLongMinLength);
    }
    return view;
}

structQlc31GetFirmwareVersionResponse ReadFirmwareVersion(const QByteArray& p)
{
    structQlc31GetFirmwareVersionResponse r;
    r.byHead = at(p, 0);
    r.byLength = at(p, 1);
    r.byCommand = at(p, 2);
    // The smaller of the stated and the real size bounds the text. With a length of 9 the text is
    // the five bytes at 3 to 7, and the sum at 8 stays out.
    const int length = std::min<int>(at(p, 1), p.size());
    if (length > 4) {
        r.strFirmwareVersion = QString::fromUtf8(p.constData() + 3, length - 4);
    }
    return r;
}

structQlc31CoolingConfig CoolingConfigFromPacket(const QByteArray& p)
{
    std::array<uint8_t, kCoolingConfigImageSize> image {};
    // Byte 4 is the speed form and selects the layout BuildSetCoolingConfig() writes. In the curve
    // form the fixed speed is absent, so each later byte sits two places earlier than in the
    // image: the curve at 6 to 17 and the sum at 18. The skipped fields stay zero.
    if (at(p, 4) != 0) {
        for (int i = 0; i <= 5; ++i) {
            image[static_cast<size_t>(i)] = at(p, i);
        }
        for (int i = 8; i <= 19; ++i) {
            image[static_cast<size_t>(i)] = at(p, i - 2);
        }
        image[20] = at(p, 18);
    } else {
        // In the fixed form the first eight bytes match the image and the sum follows at 8; the
        // curve stays zero. byLength keeps the packet's own length, not the 21 bytes of the image.
        for (int i = 0; i <= 7; ++i) {
            image[static_cast<size_t>(i)] = at(p, i);
        }
        image[20] = at(p, 8);
    }
    return CoolingConfigFromImage(image);
}

structQlc31ScreensaverImageInfo ScreensaverImageInfoFromPacket(const QByteArray& p)
{
    structQlc31ScreensaverImageInfo info;
    info.byHead = at(p, 0);
    info.byLength = at(p, 1);
    info.byCommand = at(p, 2);
    // The offsets follow the field sizes that BuildSetScreensaverImageInfo() writes: 4, 4, 2 and 1
    // bytes from position 3, then the sum at 14. The sum is only copied, not compared.
    info.uImageId = le32(p, 3);
    info.uDataSize = le32(p, 7);
    info.wCrc = le16(p, 11);
    info.byStatus = at(p, 13);
    info.byChecksum = at(p, 14);
    return info;
}

QString ToHex(const QByteArray& data)
{
    return QString::fromLatin1(data.toHex(' ').toUpper());
}

} // namespace Qlc31
