// The reply parser with tables of JSON texts (device lists, device information,
// status and vendor replies, malformed TLV blocks, hex texts that do not parse,
// counts outside int, repeated member names), the reply matching of the access
// centre and the protocol enums' keys. Run with LeakSanitizer on.
#include "DllPointerwireQT.h"
#include "EnumStructureUnion.h"
#include "JsonParser.h"
#include "TYK44AccessCenter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
// Defined only when the compiler reports AddressSanitizer through __has_feature. The two
// conditions are nested because a compiler without __has_feature could not parse the inner one.
// Where it stays undefined, the explicit leak check further down is compiled out and the rest of
// that test still runs.
#define KG_HAVE_LSAN 1
#endif
#endif

namespace {

// Builds a JSON array of quoted two-digit hex texts, the form in which the parsers receive byte
// blocks: { 1, 0x61 } gives ["0x01","0x61"], and an empty vector gives [].
std::string Bytes(const std::vector<int>& bytes)
{
    std::string s = "[";
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A quoted byte takes six characters plus the terminator, so eight are enough. The mask
        // below keeps it that way: a negative int would otherwise print eight digits and be cut
        // off before its closing quote.
        char b[8];
        std::snprintf(b, sizeof b, "\"0x%02x\"", bytes[i] & 0xFF);
        s += (i ? "," : "") + std::string(b);
    }
    return s + "]";
}

// Both arguments go into the text as they are, so each must already be valid JSON. That is why the
// default for wireless carries its own quotes, and why block is normally the result of Bytes.
std::string Status(const std::string& block, const std::string& wireless = "\"0x01\"")
{
    return R"({"command_id":"0x50","command_id_text":"report_device_status","device_id":"0xa","vender_report":)" + block
        + R"(,"wireless_status":)" + wireless + "}";
}

// Unlike in Status, device and command are put between quotes here, so callers pass bare hex text
// such as 0xb. The byte block goes through Bytes.
std::string Vendor(
    const std::vector<int>& bytes, const std::string& device = "0xa", const std::string& command = "0xdf")
{
    return R"({"command_id":")" + command + R"(","command_id_text":"set_vendor_defined","device_id":")" + device
        + R"(","vendor_defined":)" + Bytes(bytes) + "}";
}

} // namespace

TEST(MouseParser, CommonFailuresTellWhatWentWrong)
{
    // The rows follow the order of the checks: text that is not JSON, a document without members,
    // a missing command text, then the wrong command text. An empty array counts as having no
    // members, just like an empty object. The 1200 nested arrays are well-formed, yet they must be
    // refused as unreadable.
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        { "", "QJsonDocument::fromJson failed" },
        { "{\"command_id_text\":", "QJsonDocument::fromJson failed" },
        { std::string(1200, '[') + std::string(1200, ']'), "QJsonDocument::fromJson failed" },
        { "[]", "sl.size() <= 0" },
        { "{}", "sl.size() <= 0" },
        { "{\"x\":1}", "false == JsonObject.contains(\"command_id_text\")" },
        { "{\"command_id_text\":\"set_vendor_defined\"}", "string_command_id_text dismatched" },
    };
    for (const Case& c : cases) {
        struct_get_tlv_JsonInfo info;
        // Starting from a non-empty text shows that the parser replaces the message and does not
        // append to it. The result is the reason, a line break and the name of the parser.
        std::string error = "before";
        EXPECT_FALSE(CJsonParser::Parse_get_tlv_Json(c.text, info, error)) << c.text;
        EXPECT_EQ(error, std::string(c.message) + "\r\nCJsonParser::Parse_get_tlv_Json") << c.text;
        EXPECT_TRUE(info.vector_tlv.empty());
        // 2 is the record's default, so a refused text must not have changed the field.
        EXPECT_EQ(info.i_wireless_status, 2);
    }
    // The command text is stored before it is compared, so after a mismatch the caller can still
    // see which command the reply carried.
    struct_get_tlv_JsonInfo info;
    std::string error;
    CJsonParser::Parse_get_tlv_Json("{\"command_id_text\":\"set_vendor_defined\"}", info, error);
    EXPECT_EQ(info.string_command_id_text, "set_vendor_defined");
}

TEST(MouseParser, DeviceCountIsTakenOnlyWhenItIsAnIntegerThatFits)
{
    // A whole number written with a fraction counts as an integer, so 3.0 gives 3 while 2.5 gives
    // 0. Both int32 limits are accepted and the next value beyond each gives 0. A quoted number is
    // a text, not a number, and gives 0 too.
    struct Case {
        const char* count;
        int32_t expected;
    } cases[] = {
        { "2", 2 },
        { "3.0", 3 },
        { "2147483647", 2147483647 },
        { "-2147483648", INT32_MIN },
        { "2.5", 0 },
        { "2147483648", 0 },
        { "-2147483649", 0 },
        { "1777777777777", 0 },
        { "-1e300", 0 },
        { "1e300", 0 },
        { "18446744073709551616", 0 },
        { "\"2\"", 0 },
    };
    for (const Case& c : cases) {
        const std::string text
            = std::string(R"({"command_id_text":"devices_open","opened_dev_list":[],"opened_dev_count":)") + c.count
            + "}";
        struct_devices_open_JsonInfo info;
        std::string error;
        // A count that cannot be taken is no parse failure: the call succeeds and the field stays
        // 0. Callers therefore cannot tell a bad count from a real zero by the return value.
        ASSERT_TRUE(CJsonParser::Parse_devices_open_Json(text, info, error)) << c.count;
        EXPECT_EQ(info.i_opened_dev_count, c.expected) << c.count;
        // The same counts go through the second list parser, this time with no opened_dev_list
        // member at all, which is also accepted.
        struct_get_opened_devlist_JsonInfo list;
        ASSERT_TRUE(CJsonParser::Parse_get_opened_devlist_Json(
            std::string(R"({"command_id_text":"get_opened_devlist","opened_dev_count":)") + c.count + "}", list, error))
            << c.count;
        EXPECT_EQ(list.i_opened_dev_count, c.expected) << c.count;
    }
}

// A member name given twice in one object makes the text no reply: which of the
// two values would count is not defined. Qt's reader kept the last one and
// leaked the first when it was a non-empty array or object.
TEST(MouseParser, RepeatedMemberNamesAreRefusedAndLeaveNothingBehind)
{
    const std::string texts[] = {
        R"({"command_id_text":"devices_open","opened_dev_list":[{"device_id":"0xa"}],"opened_dev_list":[]})",
        R"({"command_id_text":"devices_open","opened_dev_list":[],"x":{"a":[1]},"x":1})",
        R"({"command_id_text":"devices_open","opened_dev_list":[{"device_id":"0xa","device_id":"0xb"}]})",
        R"({"command_id_text":"devices_open","command_id_text":"devices_open"})",
        R"({"command_id_text":"devices_open","\u0078":{"a":1},"x":2})",
    };
    for (const std::string& text : texts) {
        struct_devices_open_JsonInfo info;
        std::string error;
        EXPECT_FALSE(CJsonParser::Parse_devices_open_Json(text, info, error)) << text;
        EXPECT_EQ(error, "QJsonDocument::fromJson failed\r\nCJsonParser::Parse_devices_open_Json") << text;
        EXPECT_TRUE(info.vector_opened_dev_list.empty()) << text;
        EXPECT_FALSE(CTYK44AccessCenter::IsReplyTo(text, { -1, -1, -1 })) << text;
    }
#ifdef KG_HAVE_LSAN
    // The recoverable form reports leaks found so far through its return value and lets the
    // process go on, so a leak fails this test alone. It runs after the loop, when the records and
    // strings of every text have been destroyed.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the texts above left memory behind";
#endif
}

TEST(MouseParser, DeviceListsReadEveryEntry)
{
    // The command text has extra letters around devices_open and is still accepted, so the parser
    // looks for the name inside the text and does not ask for equality. The first device_id has
    // leading spaces, and the second entry leaves out most members.
    const std::string text = R"({"command_id_text":"xdevices_openx","opened_dev_count":2,"opened_dev_list":[
      {"InReportID":"0x00a1","OutReportID":"0x00a0","ReportByteLength":"0x0041","device_id":"    0x1a2b",
       "hardware_id":"hid","manufacturer_str":"Kestrovane","product_id":"0x0253","product_str":"TYK44",
       "revision":"0x0100","serial_number":"SN0001","usage":"0x0002","usagePage":"0xffa0","vendor_id":"0x369b"},
      {"device_id":"0xb","product_id":"0x0304","vendor_id":"0x369b"}]})";
    struct_devices_open_JsonInfo info;
    std::string error;
    ASSERT_TRUE(CJsonParser::Parse_devices_open_Json(text, info, error));
    EXPECT_EQ(info.i_opened_dev_count, 2);
    ASSERT_EQ(info.vector_opened_dev_list.size(), 2u);
    const auto& d = info.vector_opened_dev_list[0];
    // The leading spaces are gone from the stored text, and the number is read from the same
    // digits: 0x1a2b is 6699.
    EXPECT_EQ(d.string_device_id, "0x1a2b");
    EXPECT_EQ(d.i64_device_id, 6699);
    EXPECT_EQ(d.i_product_id, 595);
    EXPECT_EQ(d.i_vendor_id, 0x369B);
    EXPECT_EQ(d.string_product_str, "TYK44");
    EXPECT_EQ(d.string_usagePage, "0xffa0");
    EXPECT_EQ(info.vector_opened_dev_list[1].i_product_id, 0x0304);
    EXPECT_EQ(CTYK44AccessCenter::ChooseCurrentDevice(info), 6699);

    // The list of opened devices never takes names from Pointerwire's entries
    // unless they are texts; an empty list is a success with the reported count.
    struct_get_opened_devlist_JsonInfo list;
    ASSERT_TRUE(CJsonParser::Parse_get_opened_devlist_Json(
        R"({"command_id_text":"get_opened_devlist","opened_dev_count":0,"opened_dev_list":[{"product_str":5}]})", list,
        error));
    // The reported count is 0 but the array holds one entry, and that entry is kept. The count and
    // the size of the vector are independent, so loops must go by the vector.
    ASSERT_EQ(list.vector_opened_dev_list.size(), 1u);
    EXPECT_TRUE(list.vector_opened_dev_list[0].string_product_str.empty());
    EXPECT_EQ(list.i_opened_dev_count, 0);
}

// Grows one list step by step: empty gives 0, a single 0x0304 device is chosen for want of
// another, and a 0x0253 device takes over once present.
TEST(MouseParser, CurrentDevicePrefersTheWiredProduct)
{
    struct_devices_open_JsonInfo info;
    EXPECT_EQ(CTYK44AccessCenter::ChooseCurrentDevice(info), 0);
    struct_opened_dev_JsonInfo a;
    a.i_product_id = 0x0304;
    a.i64_device_id = 0x11;
    info.vector_opened_dev_list.push_back(a);
    EXPECT_EQ(CTYK44AccessCenter::ChooseCurrentDevice(info), 0x11);
    // The preferred product is added second, so picking the first entry would fail here.
    struct_opened_dev_JsonInfo b;
    b.i_product_id = 0x0253;
    b.i64_device_id = 0x22;
    info.vector_opened_dev_list.push_back(b);
    EXPECT_EQ(CTYK44AccessCenter::ChooseCurrentDevice(info), 0x22);
}

TEST(MouseParser, DeviceInformationTakesOnlyMembersOfTheRightKind)
{
    // The battery text and its number are separate results: "0x" and a value too long for 64 bits
    // keep their text while the number stays 0. A battery given as a JSON number sets neither. In
    // the firmware array an element that is not a text is dropped, so three elements with one
    // number among them leave two parts.
    struct Case {
        const char* text;
        std::string battery;
        int batteryValue;
        size_t firmwareParts;
    } cases[] = {
        { R"({"command_id_text":"get_device_info","battery":"0x1e","firmware_version_hex":["0x01","0x02","0x03"]})",
            "0x1e", 30, 3 },
        { R"({"command_id_text":"get_device_info","battery":80,"firmware_version_hex":["0x01",2,"0x03"]})", "", 0, 2 },
        { R"({"command_id_text":"get_device_info","battery":"0x","firmware_version_hex":"0x01"})", "0x", 0, 0 },
        { R"({"command_id_text":"get_device_info","battery":"0xffffffffffffffffff"})", "0xffffffffffffffffff", 0, 0 },
    };
    for (const Case& c : cases) {
        struct_get_device_info_JsonInfo info;
        std::string error;
        ASSERT_TRUE(CJsonParser::Parse_get_device_info_Json(c.text, info, error)) << c.text;
        EXPECT_EQ(info.string_battery, c.battery) << c.text;
        EXPECT_EQ(info.i_battery, c.batteryValue) << c.text;
        EXPECT_EQ(info.vector_firmware_version_hex.size(), c.firmwareParts) << c.text;
    }
}

// This parser requires no particular command text, and a missing version is a success with an
// empty string. Callers have to check the string itself.
TEST(MouseParser, LibraryVersionAcceptsAnyCommandText)
{
    struct_get_dll_version_JsonInfo info;
    std::string error;
    ASSERT_TRUE(
        CJsonParser::Parse_get_dll_version_Json(R"({"command_id_text":"whatever","version":"0.0.15"})", info, error));
    EXPECT_EQ(info.string_version, "0.0.15");
    struct_get_dll_version_JsonInfo bare;
    ASSERT_TRUE(CJsonParser::Parse_get_dll_version_Json(R"({"command_id_text":"get_dll_version"})", bare, error));
    EXPECT_TRUE(bare.string_version.empty());
}

// Traces one block: the first byte is the entry count, 1, and entries start at the third byte.
// There 0x02 is the type and 0x04 the length, which includes the type and length bytes, so 0x25
// and 0x50 (80) are the payload. The trailing zeros are not read as entries because the count is
// used up.
TEST(MouseParser, StatusReplyWalksTheTlvBlock)
{
    struct_get_tlv_JsonInfo info;
    std::string error;
    ASSERT_TRUE(
        CJsonParser::Parse_get_tlv_Json(Status(Bytes({ 0x01, 0x04, 0x02, 0x04, 0x25, 0x50, 0, 0, 0 })), info, error));
    EXPECT_EQ(info.i_command_id, 0x50);
    EXPECT_EQ(info.i64_device_id, 0xa);
    EXPECT_EQ(info.i_wireless_status, 1);
    ASSERT_EQ(info.vector_tlv.size(), 1u);
    EXPECT_EQ(info.vector_tlv[0].Type(), 2);
    EXPECT_EQ(info.vector_tlv[0].arrayData[2], 0x25);
    EXPECT_EQ(info.vector_tlv[0].arrayData[3], 80);
}

TEST(MouseParser, MalformedTlvBlocksStayInBoundsAndStopAtTheFirstBadLength)
{
    // A bad length ends the walk without failing the parse, and entries read before it are kept.
    // In "length below two" the valid entry after the bad one is not reached, since its start can
    // no longer be known. A count larger than the block, 9 with one entry present, yields just
    // that entry.
    struct Case {
        const char* name;
        std::vector<int> block;
        std::vector<std::vector<int>> entries; // the leading bytes of each entry expected
    } cases[] = {
        { "empty", {}, {} },
        { "count zero", { 0x00, 0x00, 0x40, 0x03, 0x02 }, {} },
        { "two entries", { 0x02, 0x08, 0x40, 0x03, 0x02, 0x61, 0x05, 0x01, 0x02, 0x03 },
            { { 0x40, 3, 2 }, { 0x61, 5, 1, 2, 3 } } },
        { "count beyond the block", { 0x09, 0x00, 0x40, 0x03, 0x02 }, { { 0x40, 3, 2 } } },
        { "length past the end", { 0x02, 0x00, 0x40, 0x03, 0x02, 0x61, 0x30, 0x01 }, { { 0x40, 3, 2 } } },
        { "length below two", { 0x02, 0x00, 0x40, 0x01, 0x02, 0x61, 0x03, 0x01 }, {} },
        { "length zero would loop", { 0xFF, 0x00, 0x40, 0x00 }, {} },
        { "length above the entry size", { 0x01, 0x00, 0x40, 0x31 }, {} },
        { "only the count", { 0x03 }, {} },
        { "count and a half entry", { 0x01, 0x00, 0x40 }, {} },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block(c.block.begin(), c.block.end());
        // Padding to 64 bytes makes the claimed length of 0x31 (49) fit inside the block, so the
        // refusal can come only from the entry size. Without it the end of the block would stop
        // the walk first.
        if (std::string(c.name) == "length above the entry size") {
            block.resize(0x40, 0x11);
        }
        struct_set_vendor_defined_JsonInfo info;
        std::string error;
        std::vector<int> asInts(block.begin(), block.end());
        ASSERT_TRUE(CJsonParser::Parse_set_vendor_defined_Json(Vendor(asInts), info, error)) << c.name;
        // Has to be an ASSERT, because the loop below indexes vector_tlv by the expected number of
        // entries.
        ASSERT_EQ(info.vector_tlv.size(), c.entries.size()) << c.name;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            const auto& e = info.vector_tlv[i];
            for (size_t k = 0; k < c.entries[i].size(); ++k) {
                EXPECT_EQ(e.arrayData[k], c.entries[i][k]) << c.name << " entry " << i << " byte " << k;
            }
            // Bytes past an entry's own length must be zero, so nothing from the following entry
            // is carried along in the fixed-size array.
            for (size_t k = e.Length(); k < struct_tlv_JsonInfo::kSize; ++k) {
                EXPECT_EQ(e.arrayData[k], 0) << c.name << " entry " << i << " byte " << k;
            }
        }
    }
}

TEST(MouseParser, HexTextsNeverThrowAndKeepDefaultsWhenTheyDoNotParse)
{
    // The first two characters are skipped whatever they are, so "--12" reads as 0x12 and a lone
    // "0" has no digits left. Reading stops at the first character that is not a hex digit, but at
    // least one digit is needed. Sixteen f digits just fit; one more significant digit overflows
    // and fails.
    struct Case {
        const char* text;
        bool ok;
        uint64_t value;
    } cases[] = {
        { "0x1a2B", true, 0x1a2b },
        { "0xdfzz", true, 0xdf },
        { "0x", false, 0 },
        { "0", false, 0 },
        { "", false, 0 },
        { "0xzz", false, 0 },
        { "0xffffffffffffffff", true, ~0ULL },
        { "0x10000000000000000", false, 0 },
        { "--12", true, 0x12 },
    };
    for (const Case& c : cases) {
        uint64_t v = 0;
        EXPECT_EQ(CJsonParser::ReadHexNumber(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    // Members that do not parse keep the record's defaults; the parse goes on.
    struct_get_tlv_JsonInfo info;
    std::string error;
    ASSERT_TRUE(CJsonParser::Parse_get_tlv_Json(
        R"({"command_id":"zz","command_id_text":"report_device_status","device_id":7,"wireless_status":"0x",)"
        R"("vender_report":["0x01",3,"0xzz","0x03","0x01"]})",
        info, error));
    EXPECT_EQ(info.i_command_id, 0);
    EXPECT_EQ(info.i64_device_id, 0);
    EXPECT_EQ(info.i_wireless_status, 2);
    // Elements that do not parse keep their place as 0, so the block becomes 1, 0, 0, 3, 1: one
    // entry of type 0 and length 3. Dropping them, as the firmware list does, would shift the
    // later bytes and give a different entry.
    ASSERT_EQ(info.vector_tlv.size(), 1u);
    EXPECT_EQ(info.vector_tlv[0].Type(), 0);
    EXPECT_EQ(info.vector_tlv[0].Length(), 3);
}

TEST(MouseParser, RepliesAreMatchedToTheirRequest)
{
    // The fields are command, device and tag, in that order. The tag is compared with the third
    // byte of the vendor block, the type of its first entry.
    const structTYK44ReplyExpectation readTemperature { 0xDF, 0xa, 0x61 };
    const structTYK44ReplyExpectation writeTemperature { 0xDF, 0xa, 0x60 };
    // Tags 0x60 and 0x61 form a pair and answer for each other, while 0x62 already belongs to the
    // next pair. A tag of -1 leaves the tag out of the comparison, as for replies without a vendor
    // block. When a tag is expected, a block too short to hold one is no match.
    struct Case {
        const char* name;
        std::string text;
        structTYK44ReplyExpectation expectation;
        bool matches;
    } cases[] = {
        { "read tag", Vendor({ 1, 3, 0x61, 3, 1 }), readTemperature, true },
        { "write tag answers a read", Vendor({ 1, 3, 0x60, 3, 1 }), readTemperature, true },
        { "read tag answers a write", Vendor({ 1, 3, 0x61, 3, 1 }), writeTemperature, true },
        { "other tag", Vendor({ 1, 3, 0x41, 3, 1 }), readTemperature, false },
        { "next pair's tag", Vendor({ 1, 3, 0x62, 3, 1 }), readTemperature, false },
        { "other device", Vendor({ 1, 3, 0x61, 3, 1 }, "0xb"), readTemperature, false },
        { "other command", Vendor({ 1, 3, 0x61, 3, 1 }, "0xa", "0x51"), readTemperature, false },
        { "short vendor block", Vendor({ 1, 3 }), readTemperature, false },
        { "status reply", Status(Bytes({ 0 })), { 0x50, 0xa, -1 }, true },
        { "status reply to a vendor read", Status(Bytes({ 0 })), readTemperature, false },
        { "unsolicited key report", R"({"command_id":"0x51","command_id_text":"Special_key_report","device_id":"0xa"})",
            { 0x50, 0xa, -1 }, false },
        { "device information", R"({"command_id":"0x02","command_id_text":"get_device_info","device_id":"0xa"})",
            { 0x02, 0xa, -1 }, true },
        { "not json", "garbage", { 0x02, -1, -1 }, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CTYK44AccessCenter::IsReplyTo(c.text, c.expectation), c.matches) << c.name;
    }
}

// Enums are looked up by name and the key is the enumerator's spelling in the source, so renaming
// either changes what callers get. An unknown value and an unknown enum both give an empty text.
TEST(MouseParser, EnumKeysComeFromTheMetaObject)
{
    EXPECT_EQ(CEnumStructureUnion::KeyOf("enumTYK44Mouse_TLV_Type", 68), "eiTYK44Mouse_TLV_Type_DpiIndex");
    EXPECT_EQ(CEnumStructureUnion::KeyOf("enumTYK44Mouse_TLV_Type", 0x61), "eiTYK44Mouse_TLV_Type_GetTemperatureInfo");
    EXPECT_EQ(CEnumStructureUnion::KeyOf("enumTYK44Mouse_TLV_ChildType_DeviceInfo", 37),
        "eiTYK44Mouse_TLV_ChildType_DeviceInfo_Battery");
    EXPECT_EQ(CEnumStructureUnion::KeyOf("enumTYK44Mouse_TLV_Type", 0x99), "");
    EXPECT_EQ(CEnumStructureUnion::KeyOf("noSuchEnum", 1), "");
}

TEST(MouseParser, DevicesOpenRefusesRowCountsOutsideTheBlock)
{
    // The array has seven rows although six is the largest accepted count, so the refusal of 7
    // comes from the limit and not from a lack of rows. 256 would turn into 0 if it were narrowed
    // to a byte before the check, and would then pass.
    structDevicesOpenRow rows[7] = {};
    for (int count : { -1, 7, 255, 256 }) {
        structTYK44AccessCenterMission mission;
        EXPECT_FALSE(CTYK44AccessCenter::devices_openMission(rows, count, mission)) << count;
    }
    for (int count : { 0, 1, 6 }) {
        structTYK44AccessCenterMission mission;
        ASSERT_TRUE(CTYK44AccessCenter::devices_openMission(rows, count, mission)) << count;
        EXPECT_EQ(mission.Parameter<struct_devices_open_Parameter>()->iRows, count);
    }
    // A refused call must also clear the output, or the caller could go on using the id of an
    // earlier device.
    QString id = "old";
    EXPECT_FALSE(CTYK44AccessCenter::devices_open(id, rows, 7));
    EXPECT_TRUE(id.isEmpty());
}

TEST(MouseBinding, WithoutTheLibraryEveryCallThroughAnswersItsDefault)
{
    CDll_Pointerwire_QT binding;
    QString error;
    EXPECT_FALSE(binding.InitData(error, "/nonexistent-folder"));
    // The middle of the message is the loader's own text, which differs between systems, so only
    // the start and the end are compared.
    EXPECT_TRUE(error.startsWith("m_QLibrary.load(libPointerwire.so) failed! Error String : ")) << error.toStdString();
    EXPECT_TRUE(error.endsWith("\r\nCDll_Pointerwire_QT::InitDataDll")) << error.toStdString();
    EXPECT_FALSE(binding.IsBound());
    const structDevicesOpenRow row {};
    // Unbound calls return -1, except the device count, which is 0, so a loop over the count
    // simply finds no devices.
    EXPECT_EQ(binding.devices_open(&row, 1), -1);
    EXPECT_EQ(binding.get_opened_dev_count(), 0);
    EXPECT_EQ(binding.get_tlv(1), -1);
    EXPECT_EQ(binding.set_vendor_defined(1, 0, nullptr), -1);
    EXPECT_EQ(binding.set_macro(1, 2, 0, 0, ""), -1);
    binding.set_recv_callback_json(nullptr); // nothing happens
}
