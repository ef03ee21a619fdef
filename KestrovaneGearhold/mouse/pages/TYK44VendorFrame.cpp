/*
 * Turns mouse settings into vendor frames and reads the same settings back from TLV entries. The
 * setting builders clamp their numbers and hand the value bytes to Write, which adds the header.
 * The decoders go the other way: Is checks the tag, ValueLength the size, and Value fetches single
 * bytes. Builder and decoder of one setting share a byte layout, so a change to one must be made
 * in the other.
 */
#include "TYK44VendorFrame.h"

namespace Tyk44Frame {

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

std::vector<uint8_t> Write(uint8_t tag, const std::vector<uint8_t>& value)
{
    // At 250 value bytes the frame is 254 long, which still fits the 255-byte limit of
    // Tyk44Pages::Send; a longer value gives an empty frame, which Send does not queue.
    if (value.size() > 250) {
        return {};
    }
    // Counts the tag and the second length byte besides the value, so a 9-byte value gives 11 in
    // both length positions.
    const auto length = static_cast<uint8_t>(value.size() + 2);
    std::vector<uint8_t> frame { 0x01, length, tag, length };
    frame.insert(frame.end(), value.begin(), value.end());
    return frame;
}

std::vector<uint8_t> Read(uint8_t writeTag)
{
    return { 0x01, 0x03, static_cast<uint8_t>(writeTag + 1), 0x03, 0x01 };
}

std::vector<uint8_t> ResetForUpdate()
{
    return { 0x01, 0x03, kTagReset, 0x03, 0x01 };
}

bool Is(const struct_tlv_JsonInfo& entry, uint8_t writeTag)
{
    // An entry may carry the write tag or the read tag, which is one higher, so one decoder serves
    // both.
    return entry.Type() == writeTag || entry.Type() == writeTag + 1;
}

int ValueLength(const struct_tlv_JsonInfo& entry)
{
    const int length = entry.Length();
    if (length < 2) {
        return 0;
    }
    // The upper bound keeps a length claimed by the entry from exceeding what its array can hold
    // after the two header bytes.
    return Clamp(length - 2, 0, static_cast<int>(struct_tlv_JsonInfo::kSize) - 2);
}

uint8_t Value(const struct_tlv_JsonInfo& entry, int i)
{
    const size_t at = static_cast<size_t>(i) + 2;
    // An index outside the array reads as 0, so decoders check ValueLength first to tell a real 0
    // from a missing byte.
    return (i >= 0 && at < struct_tlv_JsonInfo::kSize) ? entry.arrayData[at] : 0;
}

std::vector<uint8_t> ReportRate(int index)
{
    return Write(kTagReportRate, { static_cast<uint8_t>(Clamp(index, 0, kReportRateCount - 1)) });
}

std::vector<uint8_t> LiftOff(int millimetres)
{
    return Write(kTagLiftOff, { static_cast<uint8_t>(Clamp(millimetres, 1, 2)) });
}

std::vector<uint8_t> Debounce(int milliseconds)
{
    return Write(kTagDebounce, { static_cast<uint8_t>(Clamp(milliseconds, 0, kDebounceMax)) });
}

std::vector<uint8_t> Dpi(const structDpi& d)
{
    std::vector<uint8_t> value { static_cast<uint8_t>(Clamp(d.stage, 1, 4)) };
    for (int dpi : d.dpi) {
        // The division drops any remainder below one step. Units go low byte first: 300 units
        // become 2C 01.
        const uint32_t units = static_cast<uint32_t>(Clamp(dpi, kDpiMin, kDpiMax) / kDpiStep);
        value.push_back(static_cast<uint8_t>(units & 0xFF));
        value.push_back(static_cast<uint8_t>(units >> 8));
    }
    return Write(kTagDpi, value);
}

bool DecodeDpi(const struct_tlv_JsonInfo& entry, structDpi& d)
{
    // Nine bytes are the stage plus four two-byte values. On false, d is left untouched.
    if (!Is(entry, kTagDpi) || ValueLength(entry) < 9) {
        return false;
    }
    d.stage = Value(entry, 0);
    for (int k = 0; k < 4; ++k) {
        const uint32_t units = Value(entry, 1 + 2 * k) + 256u * Value(entry, 2 + 2 * k);
        d.dpi[static_cast<size_t>(k)] = static_cast<int>(units * kDpiStep);
    }
    return true;
}

std::vector<uint8_t> Advance(const structAdvance& a)
{
    const auto sleep = static_cast<uint16_t>(Clamp(a.sleepSeconds, kSleepMinSeconds, kSleepMaxSeconds));
    // Sleep time goes high byte first, unlike the DPI units: 300 becomes 01 2C.
    return Write(kTagAdvance,
        { static_cast<uint8_t>(a.angleSnapping ? 1 : 0), static_cast<uint8_t>(a.motionSync ? 1 : 0),
            static_cast<uint8_t>(a.jitterControl ? 1 : 0), static_cast<uint8_t>(sleep >> 8),
            static_cast<uint8_t>(sleep & 0xFF) });
}

bool DecodeAdvance(const struct_tlv_JsonInfo& entry, structAdvance& a)
{
    if (!Is(entry, kTagAdvance) || ValueLength(entry) < 5) {
        return false;
    }
    // Only exactly 1 counts as on; any other value reads as off.
    a.angleSnapping = Value(entry, 0) == 1;
    a.motionSync = Value(entry, 1) == 1;
    a.jitterControl = Value(entry, 2) == 1;
    a.sleepSeconds = static_cast<int>(256u * Value(entry, 3) + Value(entry, 4));
    return true;
}

std::vector<uint8_t> Temperature(int coolingLevel, int warmingLevel)
{
    return Write(kTagTemperature,
        { 0x00, static_cast<uint8_t>(Clamp(coolingLevel, 0, 2)), static_cast<uint8_t>(Clamp(warmingLevel, 0, 3)) });
}

std::vector<uint8_t> Light(const structLight& l)
{
    std::vector<uint8_t> value;
    for (int e : l.effects) {
        value.push_back(static_cast<uint8_t>(Clamp(e, 0, 4)));
    }
    for (const structLightBlock& b : l.blocks) {
        value.push_back(b.brightness);
        value.push_back(b.speed);
        value.push_back(static_cast<uint8_t>((b.colour >> 16) & 0xFF));
        value.push_back(static_cast<uint8_t>((b.colour >> 8) & 0xFF));
        value.push_back(static_cast<uint8_t>(b.colour & 0xFF));
    }
    return Write(kTagLight, value);
}

bool DecodeLight(const struct_tlv_JsonInfo& entry, structLight& l)
{
    if (!Is(entry, kTagLight) || ValueLength(entry) < 23) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        l.effects[static_cast<size_t>(i)] = Value(entry, i);
    }
    for (int k = 0; k < 4; ++k) {
        // Blocks follow the three effect bytes, five bytes each: block 3 starts at 18 and ends at
        // 22, the last of the 23 bytes required above.
        const int at = 3 + 5 * k;
        structLightBlock& b = l.blocks[static_cast<size_t>(k)];
        b.brightness = Value(entry, at);
        b.speed = Value(entry, at + 1);
        b.colour = (static_cast<uint32_t>(Value(entry, at + 2)) << 16)
            | (static_cast<uint32_t>(Value(entry, at + 3)) << 8) | Value(entry, at + 4);
    }
    return true;
}

structLight FactoryLight()
{
    structLight l;
    l.effects = { 2, 2, 2 };
    for (structLightBlock& b : l.blocks) {
        b = { 0x3C, 0x19, 0x00FF00 };
    }
    return l;
}

int SleepSecondsOfIndex(int index)
{
    return (Clamp(index, 0, 29) + 1) * 60;
}

int SleepIndexOfSeconds(int seconds)
{
    // Part minutes are dropped: 150 seconds, if within the limits, gives index 1, which
    // SleepSecondsOfIndex turns into 120.
    return Clamp(seconds, kSleepMinSeconds, kSleepMaxSeconds) / 60 - 1;
}

} // namespace Tyk44Frame
