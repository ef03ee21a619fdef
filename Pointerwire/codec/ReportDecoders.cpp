// Reply decoders: one input report (byte 0 report id, byte 1 command id,
// payload from byte 2) into the keys of its JSON reply. Fixed positions past
// the received count read as zero (the reader clears its buffer before every
// read); lists whose length comes from the payload stop at the received count.

#include "PwCodec.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>
#include <json/json.h>

namespace pwcodec {

namespace {

// Turns one received mouse report into JSON keys by way of a table keyed on the command id in byte
// 1. DecodeReport and DecodeKeys wrap the raw bytes in a Report, DecodeInto finds the table row
// through FindCommand, and the row's decoder writes its keys into the caller's object.
// DecodeReport then adds the device and command keys, plus an error when no decoder ran. Because a
// Report reads as zero past the received count, decoders with fixed positions need no length
// checks; lists test has() or size() to stop early. The tables are constant, so nothing carries
// over between reports.
class Report {
public:
    // Borrows the bytes without copying them, so the buffer must outlive this object and any
    // decoder using it. A null pointer counts as zero bytes, which keeps at() from dereferencing
    // it.
    Report(const uint8_t* p, size_t n)
        : m_p(p)
        , m_n(p ? n : 0)
    {
    }
    size_t size() const { return m_n; }
    uint8_t at(size_t k) const { return k < m_n ? m_p[k] : 0; }
    // True when bytes k .. k+len-1 were all received.
    bool has(size_t k, size_t len) const { return k < m_n && len <= m_n - k; }
    // Both halves go through at(), so a word cut by the end still gives a number: with 0x12 as the
    // last byte received the result is 0x1200. Lists that must not show such a half word ask has()
    // first.
    unsigned be16(size_t k) const { return at(k) * 256u + at(k + 1); }
    unsigned le16(size_t k) const { return at(k) + at(k + 1) * 256u; }
    unsigned be24(size_t k) const { return at(k) * 65536u + at(k + 1) * 256u + at(k + 2); }

private:
    const uint8_t* m_p;
    size_t m_n;
};

// "0x00".."0xff", built by the compiler: nothing to destroy at exit while
// the reader thread may still decode.
struct ByteTexts {
    char text[256][5];
};

constexpr ByteTexts MakeByteTexts()
{
    ByteTexts t {};
    constexpr char digits[] = "0123456789abcdef";
    for (unsigned b = 0; b < 256; ++b) {
        t.text[b][0] = '0';
        t.text[b][1] = 'x';
        t.text[b][2] = digits[b >> 4];
        t.text[b][3] = digits[b & 0xF];
        t.text[b][4] = '\0';
    }
    return t;
}

constexpr ByteTexts kByteTexts = MakeByteTexts();

// Values below 256 come from the prebuilt table; larger ones are formatted with as many digits as
// they need and are not cut to a byte. So 5 gives "0x05" and 1000 gives "0x3e8".
std::string ByteText(unsigned v)
{
    if (v < 256) {
        return std::string(kByteTexts.text[v], 4);
    }
    return fmt::format("{:#04x}", v);
}
std::string WordText(unsigned v)
{
    // The width of 6 includes the "0x", leaving four digits: 0x1F becomes "0x001f".
    return fmt::format("{:#06x}", v);
}
std::string ColourText(unsigned v)
{
    // The width of 8 includes the "0x", leaving six digits: 0xFF00 becomes "0x00ff00".
    return fmt::format("{:#08x}", v);
}

Json::Value ByteList(const Report& r, size_t from, size_t to /* exclusive */)
{
    // Created as an array, so a range with no received bytes shows up as an empty list and not as
    // null.
    Json::Value list(Json::arrayValue);
    for (size_t k = from; k < to && k < r.size(); ++k) {
        list.append(ByteText(r.at(k)));
    }
    return list;
}

// count words BE16 at start, start+2, ...; entries not wholly received are dropped
Json::Value WordList(const Report& r, size_t start, size_t count)
{
    Json::Value list(Json::arrayValue);
    for (size_t i = 0; i < count; ++i) {
        const size_t p = start + 2 * i;
        if (!r.has(p, 2)) {
            break;
        }
        list.append(WordText(r.be16(p)));
    }
    return list;
}

void DecodeProtocolVersion(const Report& r, Json::Value& out)
{
    std::string text;
    // The scan starts at byte 0 and keeps visible ASCII, dropping spaces, zero padding and control
    // bytes. The command id 0x01 falls below 0x21 and so stays out of the text.
    for (size_t k = 0; k < r.size(); ++k) {
        const uint8_t c = r.at(k);
        if (c >= 0x21 && c <= 0x7E) {
            text += static_cast<char>(c);
        }
    }
    out["protocol_version"] = text;
}

void DecodeDeviceInfo(const Report& r, Json::Value& out)
{
    // Records start at byte 1 (the command byte is the high byte of the first
    // type); the window is 64 bytes, cut at the bytes received.
    const size_t windowEnd = std::min<size_t>(r.size(), 1 + 64);
    size_t p = 1;
    // Walks type-and-value records. With bytes 02 04 from position 1 the type is 0x0204, its three
    // value bytes are at 3 to 5, and the next record starts at 6. The position moves by at least
    // two bytes per round, so the loop ends; a repeated type overwrites the earlier key.
    while (p + 1 < windowEnd) {
        const unsigned type = r.at(p) * 256u + r.at(p + 1);
        size_t len = 0;
        switch (type) {
        case 0x0204:
            len = 3;
            break;
        case 0x0211:
            len = 4;
            break;
        case 0x0213:
            len = 6;
            break;
        case 0x0225:
            len = 1;
            break;
        case 0x0226:
            len = 1;
            break;
        default:
            // Records carry no length of their own, so an unknown type is taken as having no value
            // and the walk goes on right behind its two type bytes.
            len = 0;
            break;
        }
        const size_t v = p + 2;
        if (v + len > windowEnd) {
            break; // a record cut by the end is dropped
        }
        switch (type) {
        case 0x0204:
            out["firmware_version_hex"] = ByteList(r, v, v + 3);
            break;
        case 0x0211:
            out["vendor_id"] = WordText(r.le16(v));
            // The ids are stored low byte first, unlike the record type: bytes 9B 36 give
            // "0x369b".
            out["product_id"] = WordText(r.le16(v + 2));
            break;
        case 0x0213:
            out["sn"] = ByteList(r, v, v + 6);
            break;
        case 0x0225:
            out["battery"] = ByteText(r.at(v));
            break;
        case 0x0226:
            out["workmode"] = ByteText(r.at(v));
            break;
        default:
            break;
        }
        p = v + len;
    }
}

void DecodeKeyCode(const Report& r, Json::Value& out)
{
    out["layer"] = ByteText(r.at(2));
    out["row"] = ByteText(r.at(3));
    out["col"] = ByteText(r.at(4));
    out["keycode"] = WordText(r.be16(5));
}

void DecodeLightEffect(const Report& r, Json::Value& out)
{
    // Byte 3 selects which setting the reply describes. An unlisted value leaves just "subcmd_id"
    // in the decoder's output. The colour starts at byte 4 for sub-command 4 but at byte 6 for
    // sub-command 8.
    const unsigned sub = r.at(3);
    out["subcmd_id"] = ByteText(sub);
    switch (sub) {
    case 1:
        out["subcmd_id_text"] = "brightness";
        out["brightness"] = ByteText(r.at(4));
        break;
    case 2:
        out["subcmd_id_text"] = "mode";
        out["mode"] = ByteText(r.at(4));
        break;
    case 3:
        out["subcmd_id_text"] = "speed";
        out["speed"] = ByteText(r.at(4));
        break;
    case 4:
        out["subcmd_id_text"] = "color1";
        out["color1"] = ColourText(r.be24(4));
        break;
    case 8:
        out["subcmd_id_text"] = "key_custom_color";
        out["color"] = ColourText(r.be24(6));
        break;
    default:
        break;
    }
}

void DecodeKeymapBuffer(const Report& r, Json::Value& out)
{
    // Byte 4 counts bytes, while the "length" key counts words: 8 is reported as 4. It is the
    // announced count, so "buffer" can hold fewer entries when the report was cut.
    const unsigned len = r.at(4);
    out["offset"] = Json::Value(r.be16(2));
    out["length"] = Json::Value(len / 2);
    Json::Value list(Json::arrayValue);
    for (size_t p = 5; p < 5 + size_t(len); p += 2) {
        if (!r.has(p, 2)) {
            break;
        }
        list.append(WordText(r.be16(p)));
    }
    out["buffer"] = list;
}

void DecodeRateSleepGame(const Report& r, Json::Value& out)
{
    const unsigned sub = r.at(2);
    out["subcmd_id"] = ByteText(sub);
    if (sub == 1) {
        out["subcmd_id_text"] = "report_rate";
        // Read low byte first, unlike the times below, and passed to ByteText although it is 16
        // bits wide; a rate above 255 simply gets more digits.
        out["report_rate"] = ByteText(r.le16(3));
        out["support_count"] = ByteText(r.at(5));
    } else if (sub == 2) {
        out["subcmd_id_text"] = "power_save_setting";
        out["deepsleep_time"] = WordText(r.be16(3));
        out["suspend_time"] = WordText(r.be16(5));
    } else if (sub == 3) {
        out["subcmd_id_text"] = "disable_key_code";
        Json::Value list(Json::arrayValue);
        // Byte 5 is the list's length in bytes, so 4 covers the two key codes at 6 and 8. has()
        // ends the list sooner if the report is shorter than announced.
        const size_t end = 6 + size_t(r.at(5));
        for (size_t p = 6; p < end; p += 2) {
            if (!r.has(p, 2)) {
                break;
            }
            list.append(WordText(r.be16(p)));
        }
        out["disable_key_code"] = list;
    }
}

void DecodeRateIndex(const Report& r, Json::Value& out)
{
    out["current_rate_index"] = ByteText(r.at(2));
    Json::Value list(Json::arrayValue);
    // There is no count in this reply, so the list runs to the end of the received bytes and zeros
    // are skipped as unused places.
    for (size_t k = 3; k < r.size(); ++k) {
        if (r.at(k) != 0) {
            list.append(ByteText(r.at(k)));
        }
    }
    out["supported_rate_index"] = list;
}

void DecodeProfile(const Report& r, Json::Value& out)
{
    const unsigned sub = r.at(2);
    out["subcmd_id"] = ByteText(sub);
    if (sub == 1) {
        out["subcmd_id_text"] = "profile_status";
        out["profileid"] = ByteText(r.at(5));
    } else if (sub == 2) {
        out["subcmd_id_text"] = "profile_name";
        Json::Value list(Json::arrayValue);
        // Writes 21 entries whatever was received; places beyond the end read as "0x00", so the
        // list's length does not depend on the report size.
        for (size_t k = 6; k <= 26; ++k) {
            list.append(ByteText(r.at(k)));
        }
        out["profile_name"] = list;
    }
}

void DecodeDpi(const Report& r, Json::Value& out)
{
    const size_t n = r.at(3);
    out["dpi_index"] = ByteText(r.at(2));
    out["max_dpi_index"] = ByteText(static_cast<unsigned>(n));
    out["min_dpi"] = WordText(r.be16(4));
    out["max_dpi"] = WordText(r.be16(6));
    out["dpi_array"] = WordList(r, 8, n);
    Json::Value indexes(Json::arrayValue);
    for (size_t i = 0; i < n; ++i) {
        // The positions follow from the stage count n. With n = 5 the values fill bytes 8 to 17,
        // byte 18 is not decoded, the colour indexes fill 19 to 23 and the three-byte colours
        // start at 24.
        const size_t p = 9 + 2 * n + i;
        if (p >= r.size()) {
            break;
        }
        indexes.append(ByteText(r.at(p)));
    }
    out["dpi_color_index_array"] = indexes;
    Json::Value colours(Json::arrayValue);
    for (size_t i = 0; i < n; ++i) {
        const size_t p = 9 + 3 * n + 3 * i;
        if (p >= r.size()) {
            break;
        }
        colours.append(ColourText(r.be24(p)));
    }
    out["dpi_color_array"] = colours;
}

void DecodeLod(const Report& r, Json::Value& out)
{
    const size_t n = r.at(3);
    out["LOD_index"] = ByteText(r.at(2));
    out["max_lod_index"] = ByteText(static_cast<unsigned>(n));
    out["min_lod"] = WordText(r.be16(4));
    out["max_lod"] = WordText(r.be16(6));
    // Byte 3 gives the count of words from byte 8; WordList drops those that were not wholly
    // received.
    out["lod_array"] = WordList(r, 8, n);
}

void DecodeMacroCount(const Report& r, Json::Value& out)
{
    out["macro_count"] = ByteText(r.at(2));
}

void DecodeMacroBufferSize(const Report& r, Json::Value& out)
{
    out["macro_buffer_size"] = WordText(r.be16(2));
}

void DecodeHand(const Report& r, Json::Value& out)
{
    out["hand"] = ByteText(r.at(2));
}

void DecodeKeymap(const Report& r, Json::Value& out)
{
    // Starts at byte 1, so the command id is the first entry of the list, whereas the
    // vendor-defined reply starts behind it.
    out["keycodes"] = ByteList(r, 1, r.size());
}

void DecodeDeviceStatus(const Report& r, Json::Value& out)
{
    out["wireless_status"] = ByteText(r.at(2));
    out["vender_report"] = ByteList(r, 3, r.size());
}

void DecodeSpecialKey(const Report& r, Json::Value& out)
{
    out["key_type"] = ByteText(r.at(2));
    out["key_code"] = ByteText(r.at(3));
}

void DecodeVendorDefined(const Report& r, Json::Value& out)
{
    out["vendor_defined"] = ByteList(r, 2, r.size());
}

// The answer of a setting command: its bytes from the command id on.
void DecodeAck(const Report& r, Json::Value& out)
{
    out["ack"] = ByteList(r, 1, r.size());
}

// The mouse commands by the id in byte 1 of their reports: the name the
// code-name lookup ("hid_cmd") gives (null: "NOT_FOUND") and the decoder of
// the mouse's reports (null: none, "rsp_header not found"). Sorted by id; a
// plain table, so nothing is destroyed at exit.
struct MouseCommand {
    uint8_t id;
    const char* name;
    void (*decode)(const Report& r, Json::Value& out);
};

constexpr MouseCommand kMouseCommands[] = {
    { 0x00, "UNKOWN", nullptr },
    { 0x01, "get_protocol_version", DecodeProtocolVersion },
    { 0x02, "get_device_info", DecodeDeviceInfo },
    { 0x03, nullptr, DecodeAck },
    { 0x04, nullptr, DecodeKeyCode },
    { 0x05, nullptr, DecodeAck },
    { 0x07, "set_light_effect", DecodeAck },
    { 0x08, "get_light_effect", DecodeLightEffect },
    { 0x0C, nullptr, DecodeMacroCount },
    { 0x0D, nullptr, DecodeMacroBufferSize },
    { 0x0E, nullptr, DecodeMacroBufferSize },
    { 0x0F, nullptr, DecodeAck },
    { 0x10, nullptr, DecodeAck },
    { 0x12, "get_keymap_buffer", DecodeKeymapBuffer },
    { 0x31, nullptr, DecodeAck },
    { 0x32, nullptr, DecodeRateSleepGame },
    { 0x40, nullptr, DecodeAck },
    { 0x41, nullptr, DecodeRateIndex },
    { 0x42, nullptr, DecodeProfile },
    { 0x44, "set_dpi", DecodeAck },
    { 0x45, "get_dpi", DecodeDpi },
    { 0x46, "set_switching_hands", nullptr },
    { 0x47, "get_switching_hands", DecodeHand },
    { 0x48, "set_keymap", DecodeAck },
    { 0x49, "get_keymap", DecodeKeymap },
    { 0x4A, "set_macro", DecodeAck },
    { 0x4C, "set_lod", nullptr },
    { 0x4D, "get_lod", DecodeLod },
    { 0x4E, "set_debounce_time", nullptr },
    { 0x4F, "get_debounce_time", nullptr },
    { 0x50, "report_device_status", DecodeDeviceStatus },
    { 0x51, "Special_key_report", DecodeSpecialKey },
    { 0xDF, "set_vendor_defined", DecodeVendorDefined },
};

constexpr bool SortedById()
{
    // Strictly rising ids are required, so a duplicate fails too: the binary search in FindCommand
    // would reach just the first of two equal rows. A new row put in the wrong place stops the
    // build.
    for (size_t i = 1; i < std::size(kMouseCommands); ++i) {
        if (kMouseCommands[i - 1].id >= kMouseCommands[i].id) {
            return false;
        }
    }
    return true;
}
static_assert(SortedById(), "the mouse commands are looked up by id");

const MouseCommand* FindCommand(int id)
{
    // lower_bound returns the first id not below the one sought, so the match must still be
    // confirmed: 0x06 has no row and lands on 0x07, which gives null.
    const auto it = std::lower_bound(std::begin(kMouseCommands), std::end(kMouseCommands), id,
        [](const MouseCommand& c, int v) { return c.id < v; });
    return it != std::end(kMouseCommands) && it->id == id ? it : nullptr;
}

bool DecodeInto(const Report& r, Json::Value& out)
{
    const MouseCommand* c = FindCommand(static_cast<int>(r.at(1)));
    // An id without a row and a row without a decoder are treated alike, and the output is left
    // untouched.
    if (c == nullptr || c->decode == nullptr) {
        return false;
    }
    c->decode(r, out);
    return true;
}

} // namespace

bool DecodeKeys(const uint8_t* report, size_t n, Json::Value& out)
{
    // Clears whatever the caller had in the object, so after a false return it is an empty object.
    out = Json::Value(Json::objectValue);
    return DecodeInto(Report(report, n), out);
}

std::string LookupCodeName(const std::string& table, int code)
{
    if (table != "hid_cmd") {
        return "Not_Found";
    }
    const MouseCommand* c = FindCommand(code);
    // A row may have a decoder but no name, so both pointers are tested before a string is built;
    // 0x04 decodes yet is named "NOT_FOUND".
    return c != nullptr && c->name != nullptr ? c->name : "NOT_FOUND";
}

std::string DecodeReport(int32_t deviceId, const uint8_t* report, size_t n)
{
    const Report r(report, n);
    // A report of fewer than two bytes reads as command 0, whose row has no decoder, and therefore
    // gives the error reply.
    const unsigned c = r.at(1);
    Json::Value reply(Json::objectValue);
    if (!DecodeInto(r, reply)) {
        // The reply stays a complete JSON object on failure: the device and command keys below are
        // still added, so the caller can see which command was not decoded.
        reply["error"] = -1;
        reply["error_msg"] = "rsp_header not found";
    }
    // The cast prints a negative id as its 32-bit pattern without a minus sign: -1 becomes
    // "0xffffffff".
    reply["device_id"] = fmt::format("{:#x}", static_cast<uint32_t>(deviceId));
    reply["command_id"] = ByteText(c);
    reply["command_id_text"] = LookupCodeName("hid_cmd", static_cast<int>(c));
    return JsonCompact(reply);
}

} // namespace pwcodec
