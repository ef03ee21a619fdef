// Pointerwire's pure codecs: reply decoders, descriptor parser, command texts,
// device names and hot-plug texts.

#include "PwCodec.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace pwcodec;

namespace {

// Spaces go first because HexTextToBytes refuses them. The check is an EXPECT because a fatal
// ASSERT returns without a value and would not compile in a function that returns a vector; after
// a bad text the caller still gets whatever out holds.
std::vector<uint8_t> Bytes(std::string hex)
{
    hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
    std::vector<uint8_t> out;
    EXPECT_EQ(HexTextToBytes(hex, out), HexTextResult::Ok) << hex;
    return out;
}

// Decodes from a heap block of exactly the report's size, so a read past the
// received bytes is caught by the address sanitizer.
std::string Decode(const std::vector<uint8_t>& report, int32_t dev = 0x1a2b)
{
    // For n received bytes the block is exactly n long. An empty report gets a one-byte block, but
    // DecodeReport is still told length 0, so it must not touch that byte.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[report.size() + (report.empty() ? 1 : 0)]);
    std::copy(report.begin(), report.end(), exact.get());
    return DecodeReport(dev, exact.get(), report.size());
}

// report is hex text in which spaces only group the digits. json leaves out the final newline,
// which the test appends before comparing.
struct DecoderCase {
    const char* what;
    const char* report;
    const char* json;
};

// In the rows with data the report starts with a1, then the command id, then the payload. The
// two-stage DPI row reads: index 01, count 02, lowest 0064, highest 6590, stages 0190 and 0320,
// one zero byte, colour indexes 00 and 01, colours ff0000 and 00ff00. Expected keys stand in byte
// order, so the capital LOD_index comes before command_id, and a new row has to follow that order
// too.
const DecoderCase kDecoderCases[] = {
    { "protocol version keeps printable bytes only", "a10156312e30320000",
        R"({"command_id":"0x01","command_id_text":"get_protocol_version","device_id":"0x1a2b","protocol_version":"V1.02"})" },
    { "device information records", "a10204010203022564022601 0000",
        R"({"battery":"0x64","command_id":"0x02","command_id_text":"get_device_info","device_id":"0x1a2b","firmware_version_hex":["0x01","0x02","0x03"],"workmode":"0x01"})" },
    { "vendor and product ids are little-endian", "a102119b365302",
        R"({"command_id":"0x02","command_id_text":"get_device_info","device_id":"0x1a2b","product_id":"0x0253","vendor_id":"0x369b"})" },
    { "serial number record", "a1021353 4e3030303102",
        R"({"command_id":"0x02","command_id_text":"get_device_info","device_id":"0x1a2b","sn":["0x53","0x4e","0x30","0x30","0x30","0x31"]})" },
    { "key code", "a10400010212 34",
        R"({"col":"0x02","command_id":"0x04","command_id_text":"NOT_FOUND","device_id":"0x1a2b","keycode":"0x1234","layer":"0x00","row":"0x01"})" },
    { "key custom colour skips row and column", "a108030801 02ffffff",
        R"({"color":"0xffffff","command_id":"0x08","command_id_text":"get_light_effect","device_id":"0x1a2b","subcmd_id":"0x08","subcmd_id_text":"key_custom_color"})" },
    { "colour one keeps six digits", "a1080304000080",
        R"({"color1":"0x000080","command_id":"0x08","command_id_text":"get_light_effect","device_id":"0x1a2b","subcmd_id":"0x04","subcmd_id_text":"color1"})" },
    { "brightness", "a108030140",
        R"({"brightness":"0x40","command_id":"0x08","command_id_text":"get_light_effect","device_id":"0x1a2b","subcmd_id":"0x01","subcmd_id_text":"brightness"})" },
    { "unknown light sub-command", "a1080305",
        R"({"command_id":"0x08","command_id_text":"get_light_effect","device_id":"0x1a2b","subcmd_id":"0x05"})" },
    { "macro count", "a10c03",
        R"({"command_id":"0x0c","command_id_text":"NOT_FOUND","device_id":"0x1a2b","macro_count":"0x03"})" },
    { "macro buffer read uses the size rule", "a10e0100",
        R"({"command_id":"0x0e","command_id_text":"NOT_FOUND","device_id":"0x1a2b","macro_buffer_size":"0x0100"})" },
    { "key-map buffer", "a112001005aabbccddeeff",
        R"({"buffer":["0xaabb","0xccdd","0xeeff"],"command_id":"0x12","command_id_text":"get_keymap_buffer","device_id":"0x1a2b","length":2,"offset":16})" },
    { "report rate is little-endian", "a13201e80304",
        R"({"command_id":"0x32","command_id_text":"NOT_FOUND","device_id":"0x1a2b","report_rate":"0x3e8","subcmd_id":"0x01","subcmd_id_text":"report_rate","support_count":"0x04"})" },
    { "power save setting", "a13202000a001e",
        R"({"command_id":"0x32","command_id_text":"NOT_FOUND","deepsleep_time":"0x000a","device_id":"0x1a2b","subcmd_id":"0x02","subcmd_id_text":"power_save_setting","suspend_time":"0x001e"})" },
    { "disabled keys", "a1320300000400040005",
        R"({"command_id":"0x32","command_id_text":"NOT_FOUND","device_id":"0x1a2b","disable_key_code":["0x0004","0x0005"],"subcmd_id":"0x03","subcmd_id_text":"disable_key_code"})" },
    { "report-rate index skips zeros", "a14102010003 00",
        R"({"command_id":"0x41","command_id_text":"NOT_FOUND","current_rate_index":"0x02","device_id":"0x1a2b","supported_rate_index":["0x01","0x03"]})" },
    { "profile status", "a142010000 02",
        R"({"command_id":"0x42","command_id_text":"NOT_FOUND","device_id":"0x1a2b","profileid":"0x02","subcmd_id":"0x01","subcmd_id_text":"profile_status"})" },
    { "profile name is always 21 bytes", "a1420200000141 42",
        R"({"command_id":"0x42","command_id_text":"NOT_FOUND","device_id":"0x1a2b","profile_name":["0x41","0x42","0x00","0x00","0x00","0x00","0x00","0x00","0x00","0x00","0x00","0x00","0x00","0x00","0x00","0x00","0x00","0x00","0x00","0x00","0x00"],"subcmd_id":"0x02","subcmd_id_text":"profile_name"})" },
    { "DPI table with two stages", "a145010200646590019003200000 01ff000000ff00",
        R"({"command_id":"0x45","command_id_text":"get_dpi","device_id":"0x1a2b","dpi_array":["0x0190","0x0320"],"dpi_color_array":["0xff0000","0x00ff00"],"dpi_color_index_array":["0x00","0x01"],"dpi_index":"0x01","max_dpi":"0x6590","max_dpi_index":"0x02","min_dpi":"0x0064"})" },
    { "hand", "a14701",
        R"({"command_id":"0x47","command_id_text":"get_switching_hands","device_id":"0x1a2b","hand":"0x01"})" },
    { "key map starts with the command byte", "a1490506",
        R"({"command_id":"0x49","command_id_text":"get_keymap","device_id":"0x1a2b","keycodes":["0x49","0x05","0x06"]})" },
    { "lift-off distance table", "a14d0102000100020001 0002",
        R"({"LOD_index":"0x01","command_id":"0x4d","command_id_text":"get_lod","device_id":"0x1a2b","lod_array":["0x0001","0x0002"],"max_lod":"0x0002","max_lod_index":"0x02","min_lod":"0x0001"})" },
    { "device status", "a15002010a",
        R"({"command_id":"0x50","command_id_text":"report_device_status","device_id":"0x1a2b","vender_report":["0x01","0x0a"],"wireless_status":"0x02"})" },
    { "special key", "a1510102",
        R"({"command_id":"0x51","command_id_text":"Special_key_report","device_id":"0x1a2b","key_code":"0x02","key_type":"0x01"})" },
    { "vendor-defined", "a1df01034503",
        R"({"command_id":"0xdf","command_id_text":"set_vendor_defined","device_id":"0x1a2b","vendor_defined":["0x01","0x03","0x45","0x03"]})" },
    { "status starts with the command byte", "a14401",
        R"({"ack":["0x44","0x01"],"command_id":"0x44","command_id_text":"set_dpi","device_id":"0x1a2b"})" },
    { "status of an unnamed command", "a10f00",
        R"({"ack":["0x0f","0x00"],"command_id":"0x0f","command_id_text":"NOT_FOUND","device_id":"0x1a2b"})" },
    { "debounce answer has no decoder", "a14f04",
        R"({"command_id":"0x4f","command_id_text":"get_debounce_time","device_id":"0x1a2b","error":-1,"error_msg":"rsp_header not found"})" },
    { "command 0 is UNKOWN", "a100",
        R"({"command_id":"0x00","command_id_text":"UNKOWN","device_id":"0x1a2b","error":-1,"error_msg":"rsp_header not found"})" },
    { "GIF answers carry the error keys", "a13312",
        R"({"command_id":"0x33","command_id_text":"NOT_FOUND","device_id":"0x1a2b","error":-1,"error_msg":"rsp_header not found"})" },
    // short reports: lists stop at the bytes received
    { "DPI count beyond the report", "a14501ff00646590 0190",
        R"({"command_id":"0x45","command_id_text":"get_dpi","device_id":"0x1a2b","dpi_array":["0x0190"],"dpi_color_array":[],"dpi_color_index_array":[],"dpi_index":"0x01","max_dpi":"0x6590","max_dpi_index":"0xff","min_dpi":"0x0064"})" },
    { "LOD count beyond the report", "a14d01ff0001000200",
        R"({"LOD_index":"0x01","command_id":"0x4d","command_id_text":"get_lod","device_id":"0x1a2b","lod_array":[],"max_lod":"0x0002","max_lod_index":"0xff","min_lod":"0x0001"})" },
    { "key-map length beyond the report", "a1120000ffaabbcc",
        R"({"buffer":["0xaabb"],"command_id":"0x12","command_id_text":"get_keymap_buffer","device_id":"0x1a2b","length":127,"offset":0})" },
    { "device record cut by the end", "a10204",
        R"({"command_id":"0x02","command_id_text":"get_device_info","device_id":"0x1a2b"})" },
    { "fixed fields past the end read as zero", "a104",
        R"({"col":"0x00","command_id":"0x04","command_id_text":"NOT_FOUND","device_id":"0x1a2b","keycode":"0x0000","layer":"0x00","row":"0x00"})" },
    { "empty report", "",
        R"({"command_id":"0x00","command_id_text":"UNKOWN","device_id":"0x1a2b","error":-1,"error_msg":"rsp_header not found"})" },
};

// Gives a copy of a zero-terminated text without its spaces. The malformed descriptor texts go
// through it as well as the golden reports.
std::string Unspaced(const char* s)
{
    std::string out;
    for (; *s; ++s) {
        if (*s != ' ') {
            out += *s;
        }
    }
    return out;
}

} // namespace

// The comparison covers the entire text, so key order, the number of hex digits and the closing
// newline are part of what callers may rely on. EXPECT lets the remaining rows run after a
// mismatch, and the row's name tells which reply changed.
TEST(PointerwireDecoders, GoldenReplies)
{
    for (const auto& c : kDecoderCases) {
        EXPECT_EQ(Decode(Bytes(Unspaced(c.report))), std::string(c.json) + "\n") << c.what;
    }
}

TEST(PointerwireDecoders, DeviceIdIsPlainHexInReplies)
{
    // Seven hex digits would be wrong here as well as two: the id is printed at its own width,
    // with neither padding nor cutting. The device list that devices_open delivers pads the same
    // field with spaces instead.
    const auto json = Decode(Bytes("a14701"), 0x7c1e0a);
    EXPECT_NE(json.find(R"("device_id":"0x7c1e0a")"), std::string::npos) << json;
}

// This makes 256 x 71 = 18176 reports. A count or length byte reads as 255 whenever it lies in the
// filled part, so a decoder that trusted it would leave the block at once. The JSON check also
// catches lists that are cut off in the middle.
TEST(PointerwireDecoders, NeverReadPastTheReceivedBytes)
{
    // Every command id with every length up to past a full report, from a
    // block of exactly that length filled with large counts.
    for (int cmd = 0; cmd < 256; ++cmd) {
        for (size_t n = 0; n <= 70; ++n) {
            std::vector<uint8_t> report(n, 0xFF);
            // The two guards keep the writes inside the vector: a report of length 0 has no first
            // byte and one of length 1 has no command byte.
            if (n > 0) {
                report[0] = 0xA1;
            }
            if (n > 1) {
                report[1] = static_cast<uint8_t>(cmd);
            }
            const std::string json = Decode(report);
            Json::Value parsed;
            std::string errs;
            Json::CharReaderBuilder rb;
            std::unique_ptr<Json::CharReader> reader(rb.newCharReader());
            // A fatal check ends the test at the first text that does not parse, instead of
            // repeating the same failure for thousands of lengths.
            ASSERT_TRUE(reader->parse(json.data(), json.data() + json.size(), &parsed, &errs)) << json;
            ASSERT_EQ(json.back(), '\n');
        }
    }
}

TEST(PointerwireDecoders, CodeNameTables)
{
    // The two kinds of miss have different spellings: an unknown code in a known table gives
    // NOT_FOUND, while an unknown table gives Not_Found. The first one also ends up in replies as
    // command_id_text.
    EXPECT_EQ(LookupCodeName("hid_cmd", 0x13), "NOT_FOUND");
    EXPECT_EQ(LookupCodeName("other", 0x01), "Not_Found");
    EXPECT_EQ(LookupCodeName("hid_cmd", 0x51), "Special_key_report");
    // names and decoders come from one table: a named command without a
    // decoder, an unnamed one with a decoder
    EXPECT_EQ(LookupCodeName("hid_cmd", 0x4E), "set_debounce_time");
    // The vector made by Bytes lives until the end of the full expression, so data() stays valid
    // during the call. The length 3 has to match the three hex pairs.
    EXPECT_EQ(DecodeReport(1, Bytes("a14e01").data(), 3).find("rsp_header not found") != std::string::npos, true);
    EXPECT_EQ(LookupCodeName("hid_cmd", 0x0C), "NOT_FOUND");
    EXPECT_EQ(DecodeReport(1, Bytes("a10c05").data(), 3).find("\"macro_count\":\"0x05\"") != std::string::npos, true);
}

// ---------------------------------------------------------------- encoders

TEST(PointerwireEncoders, CommandTexts)
{
    // The macro buffer case takes only the first three of these bytes; the serial number and the
    // time take all six.
    const uint8_t bytes[6] = { 0x01, 0x02, 0xAB, 0xCD, 0xEF, 0x10 };
    const uint16_t words[2] = { 0x1234, 0xABCD };
    // Only the first and the last byte are set, so a chunk that is shifted or cut at either end
    // shows in the text: 47, then 23 zero bytes as 46 digits, then 49.
    uint8_t chunk[25] = {};
    chunk[0] = 0x47;
    chunk[24] = 0x49;
    struct Case {
        std::string text, want;
    };
    // The literals are split at field borders, and letter case counts: some command ids are
    // written in capitals while the payload is in small letters. SetDpi groups by field rather
    // than by stage: 400 and 1600 become 0190 and 0640, then come a zero byte, both indexes 02 03,
    // and both colours. In GifChunk the offset 1000 is 000003e8 and the size 25 is 19.
    const Case cases[] = {
        { encode::GetKeyCustomColor(2, 0xFF),
            "080308"
            "02"
            "ff" },
        { encode::GetKeymapBuffer(0x1234, 8),
            "12"
            "1234"
            "08" },
        { encode::SetKeyCode(1, 2, 3, 4),
            "05"
            "010203"
            "0004" },
        { encode::SetKeyCustomColor(1, 2, 0x345678),
            "070308"
            "0102"
            "345678" },
        { encode::SetSleepTime(10, 30),
            "3102"
            "0a1e" },
        { encode::SetEffect("070304", 0x00FF00, 3),
            "070304"
            "00ff00" },
        { encode::SetDpi(1, { { 400, 2, 0x00FF00 }, { 1600, 3, 0x0000FF } }),
            "44"
            "01"
            "01900640"
            "00"
            "0203"
            "00ff00"
            "0000ff" },
        { encode::SetLod(2, words, 2),
            "4C"
            "02"
            "1234abcd" },
        { encode::SetMacroBuffer(0x0102, bytes, 3),
            "0F"
            "0102"
            "03"
            "0102ab" },
        { encode::SetSerialNumber(bytes, 6),
            "0313"
            "0102abcdef10" },
        { encode::SetTime(bytes),
            "0321"
            "0102abcdef10" },
        { encode::SetGifInfo(0x80, 0x40, 0x1234, 0xABCD),
            "3311"
            "00800040"
            "00001234"
            "0000abcd" },
        { encode::GifChunk(1000, chunk),
            "3312"
            "000003e8"
            "19"
            "47" + std::string(46, '0')
                + "49" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, c.want);
    }
}

// FindQuery looks up commands whose text is fixed. An export that builds its text from arguments,
// such as set_dpi, is not found and gives null, just like an empty name.
TEST(PointerwireEncoders, QueriesByExportName)
{
    const MouseQuery* dpi = FindQuery("get_dpi");
    // This must be fatal, since the next checks read through the pointer.
    ASSERT_NE(dpi, nullptr);
    EXPECT_STREQ(dpi->text, "45FF");
    EXPECT_STREQ(dpi->logName, "UsbHid::get_dpi");
    EXPECT_TRUE(dpi->logSdata);
    ASSERT_NE(FindQuery("reset"), nullptr);
    EXPECT_STREQ(FindQuery("getsn")->text, "0213");
    EXPECT_FALSE(FindQuery("getsn")->logSdata);
    EXPECT_EQ(FindQuery("set_dpi"), nullptr);
    EXPECT_EQ(FindQuery(""), nullptr);
}

// ---------------------------------------------------------------- descriptors

namespace {

// in and out are lengths in bytes, and they count one byte for the report id in front of the data.
struct CollectionExpect {
    uint16_t page, usage, in, out;
};

// Collections are compared by position, so they must come out in the order in which the descriptor
// declares them. The count is checked fatally first because the loop indexes the parsed list by
// the expected one.
void ExpectCollections(const std::string& hex, const std::vector<CollectionExpect>& want, bool ids)
{
    const auto bytes = Bytes(hex);
    const auto info = ParseReportDescriptor(bytes.data(), bytes.size());
    ASSERT_EQ(info.collections.size(), want.size()) << hex;
    EXPECT_EQ(info.usesReportIds, ids);
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(info.collections[i].usagePage, want[i].page);
        EXPECT_EQ(info.collections[i].usage, want[i].usage);
        EXPECT_EQ(info.collections[i].inputLen, want[i].in);
        EXPECT_EQ(info.collections[i].outputLen, want[i].out);
    }
}

} // namespace

// Three one-bit buttons and five bits of padding make one byte, and three 8-bit axes make three
// more. The expected length is 5 rather than 4, so the place of the report id is counted even when
// the descriptor declares no ids.
TEST(PointerwireDescriptor, BootMouseWithoutReportIds)
{
    ExpectCollections("05010902a1010901a100050919012903150025019503750181029501750581010501093009310938"
                      "1581257f750895038106c0c0",
        { { 0x0001, 0x0002, 5, 0 } }, false);
}

// The keyboard has 8 one-bit keys, one constant byte and 6 key bytes: 8 bytes, or 9 with the id.
// The consumer report is 16 bits, so 3. The vendor collections carry 31 and 63 bytes in each
// direction, giving 32 and 64. Their input and output reports have different ids within one
// collection, and both must be credited to it.
TEST(PointerwireDescriptor, CompositeInterfaceWithVendorCollections)
{
    // keyboard (id 1), consumer (id 3), vendor 0xFFA0/1 (0xB1/0xB0) and the
    // mouse's command collection 0xFFA0/2 (0xA1/0xA0, 63 data bytes)
    ExpectCollections("05010906a101850105071 9e029e71500250175019508810295017508810195067508150026ff001900"
                      "2aff008100c0"
                      "050c0901a1018503150026ff0319002aff0375109501 8100c0"
                      "06a0ff0901a10185b10901150026ff00750895 1f810285b00901951f9102c0"
                      "06a0ff0902a10185a10902150026ff007508953f810285a00902953f9102c0",
        { { 0x0001, 0x0006, 9, 0 }, { 0x000C, 0x0001, 3, 0 }, { 0xFFA0, 0x0001, 32, 32 }, { 0xFFA0, 0x0002, 64, 64 } },
        true);
}

// Report 1 adds up to 16 + 32 + 8 + 8 = 64 bits, so 9 bytes with the id. In the consumer
// collection the push saves size 8 and count 1, two 16-bit fields follow, and the pop brings the
// saved values back for the last field: 32 + 8 bits, so 6 bytes. Without that restore the last
// field would count 32 bits and give 9. The extended usage 0x000D0001 holds the page in its upper
// half.
TEST(PointerwireDescriptor, RealWorldGamingMouseLayout)
{
    // report 1: 16 buttons, 16-bit X/Y, wheel, AC pan inside a physical
    // collection; a vendor collection (id 0x10) in both directions; a consumer
    // collection using push/pop; a collection named by an extended usage.
    ExpectCollections("05010902a1018501 0901a1000509190129101500250195107501810205011601 8026ff7f7510950209300931"
                      "8106 1581257f75089501 0938 8106 050c0a3802 9501 8106 c0c0"
                      "0600ff0901a1018510750895061500 26ff00 0901 8100 0901 9100 c0"
                      "050c0901a1018503 75089501 a4 75109502 1901 2aff02 8100 b4 09e9 8102 c0"
                      "0b01000d00a1018520750895038102c0",
        { { 0x0001, 0x0002, 9, 0 }, { 0xFF00, 0x0001, 7, 7 }, { 0x000C, 0x0001, 6, 0 }, { 0x000D, 0x0001, 4, 0 } },
        true);
}

// The first four inputs only have to end without a read outside the block. The last one declares
// 65535 fields of 255 bits, about two million bytes, which does not fit a 16-bit length.
TEST(PointerwireDescriptor, MalformedInputIsBounded)
{
    const std::vector<std::string> cases = {
        "", // nothing
        "a101 0b", // item claiming four bytes at the end
        "fe05", // long item cut short
        "c0c0c0 a101 c0", // stray end collections
        "a10185a1 75ff 96ffff 8102 c0", // oversized counts saturate
    };
    for (const auto& c : cases) {
        const auto bytes = Bytes(Unspaced(c.c_str()));
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        const auto info = ParseReportDescriptor(exact.get(), bytes.size());
        for (const auto& col : info.collections) {
            EXPECT_LE(col.inputLen, 0xFFFF);
        }
    }
    // The oversized case is parsed again to pin the exact result, since the loop above only checks
    // an upper bound. at(0) throws when no collection was found, so that also fails the test.
    const auto big = Bytes("a10185a175ff96ffff8102c0");
    EXPECT_EQ(ParseReportDescriptor(big.data(), big.size()).collections.at(0).inputLen, 0xFFFF);
    // A null pointer must be answered with an empty result even though the length claims ten
    // bytes.
    EXPECT_TRUE(ParseReportDescriptor(nullptr, 10).collections.empty());
}

// ---------------------------------------------------------------- texts

TEST(PointerwireHexText, FieldConversions)
{
    // The second argument is a minimum width in bytes. A larger value is not cut, so 0x12C at
    // width 1 gives three digits, and the command text built from it can then have an odd length.
    EXPECT_EQ(ToHexText(0x1C, 1), "1c");
    EXPECT_EQ(ToHexText(0x1C, 2), "001c");
    EXPECT_EQ(ToHexText(0x12C, 1), "12c");
    // A negative number is printed as its 32-bit pattern, without a sign.
    EXPECT_EQ(ToHexText(-1, 1), "ffffffff");
    const uint16_t words[] = { 400, 0xABCD };
    // Words are written high byte first with four digits each, so 400 becomes 0190.
    EXPECT_EQ(WordsToHexText(words, 2), "0190abcd");
    const uint8_t bytes[] = { 0x00, 0xFF, 0x0A };
    EXPECT_EQ(BytesToHexText(bytes, 3), "00ff0a");
    // Null gives an empty text whatever the length says.
    EXPECT_EQ(BytesToHexText(nullptr, 5), "");
    EXPECT_EQ(PadLeftZero("2", 2), "02");
    EXPECT_EQ(PadLeftZero("123", 2), "123");
}

TEST(PointerwireHexText, CommandTextToBytes)
{
    std::vector<uint8_t> out;
    // Digits are paired from the left, and a single digit left at the end becomes a byte of its
    // own: ABC gives AB 0C, not 0A BC.
    ASSERT_EQ(HexTextToBytes("ABC", out), HexTextResult::Ok);
    EXPECT_EQ(out, (std::vector<uint8_t> { 0xAB, 0x0C }));
    ASSERT_EQ(HexTextToBytes("abCD", out), HexTextResult::Ok);
    // out still held AB 0C from the call before, so this also shows that a conversion replaces the
    // old content instead of adding to it.
    EXPECT_EQ(out, (std::vector<uint8_t> { 0xAB, 0xCD }));
    EXPECT_EQ(HexTextToBytes("0g", out), HexTextResult::NotHex);
    EXPECT_EQ(HexTextToBytes("zz", out), HexTextResult::NotHex);
    // Separators are not skipped, which is why the helpers of these tests strip spaces themselves.
    EXPECT_EQ(HexTextToBytes("1 2", out), HexTextResult::NotHex);
}

TEST(PointerwireNames, DeviceIdFromKernelName)
{
    // The id is the hex number after the dot, the instance number that the kernel gives to a HID
    // device.
    EXPECT_EQ(DeviceIdFromHidName("0003:369B:0253.000A"), 0xA);
    EXPECT_EQ(DeviceIdFromHidName("0003:369B:0253.7C1E0A"), 0x7C1E0A);
    // no usable instance number: stable, positive, apart from small ids
    for (const char* odd : { "/dev/hidraw3", "0003:369B:0253.FFFFFFFFF", "0003:369B:0253.", "" }) {
        // The fallback id has to depend on the name alone, so that asking twice gives the same
        // device the same id. The bound below keeps it at 0x40000000 or above, away from the small
        // numbers that real instances have. FFFFFFFFF has nine digits and does not fit 32 bits.
        const int32_t id = DeviceIdFromHidName(odd);
        EXPECT_EQ(id, DeviceIdFromHidName(odd)) << odd;
        EXPECT_GE(id, 0x40000000) << odd;
    }
}

TEST(PointerwireNames, HotplugTexts)
{
    // A uevent is a header followed by KEY=value fields, each ended by a zero byte.
    const char add[] = "add@/devices/pci0000:00/usb1/1-2\0ACTION=add\0DEVPATH=/devices/usb1/1-2\0SUBSYSTEM=usb\0"
                       "DEVTYPE=usb_device\0PRODUCT=369b/253/100\0";
    std::string text;
    int vid = 0;
    // The size is passed because the text contains zero bytes; a string function would stop after
    // the header. The -1 takes off the terminator that the compiler adds after the last field.
    ASSERT_TRUE(ParseUsbUevent(add, sizeof add - 1, text, vid));
    // PRODUCT holds hex numbers without leading zeros; the text has them in capitals and filled to
    // four digits, so 253 becomes 0253.
    EXPECT_EQ(text, "Adding:369B_0253");
    EXPECT_EQ(vid, 0x369B);
    const char removeIface[] = "remove@/x\0ACTION=remove\0SUBSYSTEM=usb\0DEVTYPE=usb_interface\0PRODUCT=369b/253/100\0";
    // Interface events are refused, so a device with several interfaces is reported once for each
    // plug or unplug, not once per interface.
    EXPECT_FALSE(ParseUsbUevent(removeIface, sizeof removeIface - 1, text, vid));
    // The last field has no zero byte of its own here, so the parser must also end a field at the
    // end of the data.
    const char remove[] = "remove@/x\0ACTION=remove\0SUBSYSTEM=usb\0DEVTYPE=usb_device\0PRODUCT=369b/304/100";
    ASSERT_TRUE(ParseUsbUevent(remove, sizeof remove - 1, text, vid));
    EXPECT_EQ(text, "Removing:369B_0304");
    const char bad[] = "ACTION=add\0SUBSYSTEM=usb\0DEVTYPE=usb_device\0PRODUCT=zz/253/1\0";
    EXPECT_FALSE(ParseUsbUevent(bad, sizeof bad - 1, text, vid));

    std::string vidPid, hidName;
    // The simulator's socket is named after the HID device with .hidraw added. The outputs are the
    // name without that ending and the vendor and product in the same form as the hot-plug texts.
    ASSERT_TRUE(ParseSimSocketName("0003:369B:0253.000A.hidraw", vidPid, vid, hidName));
    EXPECT_EQ(vidPid, "369B_0253");
    EXPECT_EQ(hidName, "0003:369B:0253.000A");
    EXPECT_FALSE(ParseSimSocketName("0003:369B:0253.000A.desc", vidPid, vid, hidName));
    EXPECT_FALSE(ParseSimSocketName("x.hidraw", vidPid, vid, hidName));
}
