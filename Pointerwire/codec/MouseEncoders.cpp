// Command texts of the mouse commands, beside the decoders of their replies:
// each text is the hexadecimal form of the bytes after the report id.

#include "PwCodec.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <iterator>

namespace pwcodec {

namespace {

// Sorted by name; a plain table, so nothing is destroyed at exit.
constexpr MouseQuery kQueries[] = {
    { "get_debounce_time", "UsbHid::get_debounce_time", "4FFF", true },
    { "get_device_info", "UsbHid::get_device_info", "02", true },
    { "get_dpi", "UsbHid::get_dpi", "45FF", true },
    { "get_keymap", "UsbHid::get_keymap", "49FF", true },
    { "get_lod", "UsbHid::get_lod", "4DFF", true },
    { "get_protocol_version", "UsbHid::get_protocol_version", "01", true },
    { "get_switching_hands", "UsbHid::get_switching_hands", "47ff", true },
    { "get_tlv", "UsbHid::get_tlv", "50", true },
    { "get_usbreport_rate", "UsbHid::get_usbreport_rate", "41FF", true },
    { "get_wireless_status", "UsbHid::get_wireless_status", "50FF", true },
    { "geteffect_brightness", "UsbHid::geteffect_brightness", "080301", true },
    { "geteffect_color1", "UsbHid::geteffect_color1", "080304", true },
    { "geteffect_mode", "UsbHid::geteffect_mode", "080302", true },
    { "geteffect_speed", "UsbHid::geteffect_speed", "080303", true },
    { "getfirmwareinfo", "UsbHid::getfirmwareinfo", "0204", false },
    { "getmacrobuffer", "UsbHid::getmacrobuffer", "0E", false },
    { "getmacrobuffersize", "UsbHid::getmacrobuffersize", "0D", false },
    { "getmacrocount", "UsbHid::getmacrocount", "0C", false },
    { "getpidvid", "UsbHid::getpidvid", "0211", false },
    { "getprofilestatus", "UsbHid::getprofilestatus", "42010000", false },
    { "getreportrate", "UsbHid::getreportrate", "3201", false },
    { "getsleeptime", "UsbHid::getsleeptime", "3202", false },
    { "getsn", "UsbHid::getsn", "0213", false },
    { "gettime", "UsbHid::gettime", "0221", false },
    { "macroreset", "UsbHid::macroreset", "10", false },
    { "reset", "UsbHid::reset", "06", true },
};

// Runs at compile time and compares as strcmp does, by unsigned characters, so its order is the
// one FindQuery searches by. Equal names fail too. A name that is the start of another must come
// first: "getmacrobuffer" stands before "getmacrobuffersize".
constexpr bool SortedByName()
{
    for (size_t i = 1; i < std::size(kQueries); ++i) {
        const char* a = kQueries[i - 1].name;
        const char* b = kQueries[i].name;
        while (*a && *a == *b) {
            ++a;
            ++b;
        }
        if (static_cast<unsigned char>(*a) >= static_cast<unsigned char>(*b)) {
            return false;
        }
    }
    return true;
}
// A row added in the wrong place stops the build; otherwise the binary search could miss entries
// that are in the table.
static_assert(SortedByName(), "the queries are looked up by name");

// Two digits for 0 to 255. A value outside that range prints longer and shifts every field after
// it, so callers keep to one byte.
std::string Byte(int v)
{
    return ToHexText(v, 1);
}

} // namespace

// The binary search finds the first entry not less than the name, which may be a different one,
// hence the second comparison. Gives null for an unknown name; the name itself must not be null.
// The result points into the static table, so nobody frees it.
const MouseQuery* FindQuery(const char* name)
{
    const auto it = std::lower_bound(std::begin(kQueries), std::end(kQueries), name,
        [](const MouseQuery& q, const char* n) { return std::strcmp(q.name, n) < 0; });
    return it != std::end(kQueries) && std::strcmp(it->name, name) == 0 ? it : nullptr;
}

namespace encode {

std::string GetKeyCustomColor(int row, int col)
{
    return "080308" + Byte(row) + Byte(col);
}
std::string GetGameMode(int offset, int length)
{
    return "3203" + Byte(offset) + Byte(length);
}
std::string GetKeyCode(int layer, int row, int col)
{
    return "04" + Byte(layer) + Byte(row) + Byte(col);
}
// The offset takes two bytes, high byte first: offset 0x0102 with length 16 gives "12010210".
std::string GetKeymapBuffer(int offset, int length)
{
    return "12" + ToHexText(offset, 2) + Byte(length);
}
std::string GetProfileName(int profileId)
{
    return "42020000" + Byte(profileId);
}
std::string SetDebounceTime(int time)
{
    return "4E" + Byte(time);
}
// The colour takes three bytes and is not masked here, so it must fit 24 bits: row 1, column 2,
// 0xFF8000 gives "0703080102ff8000".
std::string SetKeyCustomColor(int row, int col, int color)
{
    return "070308" + Byte(row) + Byte(col) + ToHexText(color, 3);
}
std::string SetUsbReportRate(int rateIndex)
{
    return "40" + Byte(rateIndex);
}
// The width is in bytes and must suit the setting the prefix selects: value 5 adds "05" at width 1
// but "000005" at width 3.
std::string SetEffect(const char* prefix, int value, int width)
{
    return prefix + ToHexText(value, width);
}

std::string SetKeyCode(int layer, int row, int col, int keycode)
{
    return "05" + Byte(layer) + Byte(row) + Byte(col) + ToHexText(keycode, 2);
}

std::string SetProfileStatus(int profileId)
{
    return "41010000" + Byte(profileId);
}
std::string SetReportRate(int rate)
{
    return "3101" + Byte(rate);
}
std::string SetSleepTime(int sleepTime, int suspendTime)
{
    return "3102" + Byte(sleepTime) + Byte(suspendTime);
}

// Groups the stages by field, not stage by stage: all values, a zero byte, all colour indexes, all
// colours. Index 1 with stages 800/0/FF0000 and 1600/1/00FF00 gives "4401" "03200640" "00" "0001"
// "ff000000ff00". The command is 3 bytes plus 6 per stage, which counts against the output
// report's length.
std::string SetDpi(int index, const std::vector<DpiStageValues>& stages)
{
    std::string values, indexes, colours;
    for (const auto& s : stages) {
        values += WordsToHexText(&s.value, 1);
        indexes += PadLeftZero(fmt::format("{:x}", s.colorIndex), 2);
        colours += ToHexText(static_cast<int32_t>(s.color & 0xFFFFFF), 3);
    }
    return "44" + Byte(index) + values + "00" + indexes + colours;
}

// Null data leaves just the command and lead bytes.
std::string SetKeymap(int lead, const uint8_t* data, size_t count)
{
    return "48" + Byte(lead) + BytesToHexText(data, count);
}
std::string SetLod(int index, const uint16_t* data, size_t count)
{
    return "4C" + Byte(index) + WordsToHexText(data, count);
}

// The length is sent as passed, not measured from the text, so the caller must keep the two in
// step.
std::string SetMacro(int index, int offset, int length, const std::string& hexText)
{
    return "4A" + Byte(index) + Byte(offset) + Byte(length) + hexText;
}

std::string SetSwitchingHands(int hand)
{
    return "46" + Byte(hand);
}
std::string SetVendorDefined(const uint8_t* data, size_t count)
{
    return "DF" + BytesToHexText(data, count);
}
// Unlike GetGameMode, this sends no length byte; the key codes follow the offset directly.
std::string SetGameMode(int offset, const uint8_t* keycodes, size_t count)
{
    return "3103" + Byte(offset) + BytesToHexText(keycodes, count);
}

// Here the length byte comes from count, which must stay within 255: 256 would print as "0100" and
// shift the data.
std::string SetMacroBuffer(int offset, const uint8_t* data, size_t count)
{
    return "0F" + ToHexText(offset, 2) + Byte(static_cast<int>(count)) + BytesToHexText(data, count);
}

// Neither a length nor a terminator is added after the name.
std::string SetProfileName(int profileId, const uint8_t* name, size_t count)
{
    return "41020000" + Byte(profileId) + BytesToHexText(name, count);
}

std::string SetSerialNumber(const uint8_t* sn, size_t count)
{
    return "0313" + BytesToHexText(sn, count);
}
// Reads six bytes without a count to check, so the caller's array must hold them all.
std::string SetTime(const uint8_t* time6)
{
    return "0321" + BytesToHexText(time6, 6);
}

// Always 14 bytes, since even a negative size or crc prints as eight digits, provided width and
// height fit 16 bits. Width 240 and height 135 start it as "331100f00087".
std::string SetGifInfo(int width, int height, int size, int crc)
{
    return "3311" + ToHexText(width, 2) + ToHexText(height, 2) + ToHexText(size, 4) + ToHexText(crc, 4);
}

// The fixed "19" is 25 in hexadecimal, the chunk's size; the array reference makes a buffer of
// another size fail to compile. A shorter last piece must therefore be filled up to 25 bytes by
// the caller. The command is 32 bytes: 2 for the code, 4 for the offset, 1 for the length and 25
// of data.
std::string GifChunk(uint32_t offset, const uint8_t (&chunk)[25])
{
    return "3312" + ToHexText(static_cast<int32_t>(offset), 4) + "19" + BytesToHexText(chunk, 25);
}

} // namespace encode

} // namespace pwcodec
