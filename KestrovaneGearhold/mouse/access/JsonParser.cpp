/*
 * Decodes the library's JSON replies and copies their members into typed records, turning hex
 * texts into numbers and byte lists into TLV entries. Each reply parser begins with OpenReply,
 * which decodes the text, checks the command text and sets the error; past that point a missing or
 * odd member is skipped or logged and the parser still returns true. Byte lists go through
 * ByteArray into WalkTlvBlock, which cuts them into entries. The only state kept between calls is
 * one JSON reader per thread.
 */
#include "JsonParser.h"

#include "EnumStructureUnion.h"
#include "TraceLog.h"

#include <json/reader.h>

#include <cstring>
#include <exception>
#include <limits>
#include <memory>

namespace {

// The number when it is integral and within 32 signed bits. The range is
// checked before the conversion: a double outside int32_t has no int32_t value.
bool IntegralInt32(double d, int32_t& out)
{
    // The negated form matters: NaN compares false with both limits, so testing for "below or
    // above" instead would let it through to the cast. Both limits are exact as doubles, so
    // nothing is lost at the edges.
    if (!(d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max())) {
        return false; // also NaN
    }
    const auto i = static_cast<int32_t>(d);
    // The cast drops the fraction, so converting back shows whether there was one: 3.0 passes, 2.5
    // becomes 2 and is refused.
    if (static_cast<double>(i) != d) {
        return false;
    }
    out = i;
    return true;
}

std::string Trimmed(const std::string& s)
{
    const char* ws = " \t\r\n\f\v";
    const size_t b = s.find_first_not_of(ws);
    // Nothing but white space, or nothing at all; substr would throw on this position.
    if (b == std::string::npos) {
        return std::string();
    }
    const size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// A member's JSON string; empty for a missing member or one of another type.
std::string Text(const Json::Value& o, const char* key)
{
    const Json::Value& v = CJsonParser::Member(o, key);
    return v.isString() ? v.asString() : std::string();
}

bool Has(const Json::Value& o, const char* key)
{
    // isMember may only be asked of an object or a null value, so the type is tested first.
    return o.isObject() && o.isMember(key);
}

// 64-bit reading of a trimmed hex text; the value keeps its default when the
// text does not parse.
void Hex64(const std::string& text, int64_t& out, const char* what)
{
    uint64_t v = 0;
    if (CJsonParser::ReadHexNumber(text, v)) {
        // The bit pattern is kept, so a number with its top bit set is stored as a negative one.
        out = static_cast<int64_t>(v);
    } else {
        WriteTraceLog("CJsonParser: %s: not a hex number: \"%s\"", what, text.c_str());
    }
}

// Keeps the low 32 bits and drops the rest without complaint: 0x1000000FF gives 0xFF, and
// 0xFFFFFFFF gives -1. Use HexFit32 where a number that is too large must be refused.
void HexLow32(const std::string& text, int32_t& out, const char* what)
{
    uint64_t v = 0;
    if (CJsonParser::ReadHexNumber(text, v)) {
        out = static_cast<int32_t>(static_cast<uint32_t>(v));
    } else {
        WriteTraceLog("CJsonParser: %s: not a hex number: \"%s\"", what, text.c_str());
    }
}

// Must fit 32 signed bits, else the default stays.
void HexFit32(const std::string& text, int32_t& out, const char* what)
{
    uint64_t v = 0;
    // The largest accepted text is 0x7FFFFFFF; 0x80000000 is logged and leaves out as it was.
    if (CJsonParser::ReadHexNumber(text, v) && v <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        out = static_cast<int32_t>(v);
    } else {
        WriteTraceLog("CJsonParser: %s: not a 32-bit hex number: \"%s\"", what, text.c_str());
    }
}

// Returns false in every case, so that a caller can set the error, log it and leave in one return
// statement.
bool Fail(std::string& error, const char* message, const char* operation)
{
    error = std::string(message) + "\r\n" + operation;
    WriteTraceLog("%s failed: %s", operation, message);
    return false;
}

// Common steps: decode, take the object, require and store the command text,
// and (when required is set) require it to hold the expected text.
bool OpenReply(const std::string& content, const char* required, const char* operation, Json::Value& object,
    std::string& commandText, std::string& error)
{
    // Logged before decoding, so the text of a reply that is not JSON can still be read in the
    // trace.
    WriteTraceLog("%s: %s", operation, content.c_str());
    if (!CJsonParser::DecodeDocument(content, object)) {
        return Fail(error, "QJsonDocument::fromJson failed", operation);
    }
    // A top-level array decodes without error and is turned away here, before members are looked
    // up.
    if (!object.isObject() || object.empty()) {
        return Fail(error, "sl.size() <= 0", operation);
    }
    if (!Has(object, "command_id_text")) {
        return Fail(error, "false == JsonObject.contains(\"command_id_text\")", operation);
    }
    // Stored before the comparison, so after a mismatch the caller still has the text that came. A
    // command text that is not a JSON string counts as present but is stored empty.
    commandText = Text(object, "command_id_text");
    // A substring is enough here, unlike the exact comparison in the access centre's
    // SynchronousReply.
    if (required != nullptr && commandText.find(required) == std::string::npos) {
        return Fail(error, "string_command_id_text dismatched", operation);
    }
    return true;
}

// Shared by the two replies that list devices. With namesOptional set, a missing manufacturer or
// product name leaves the field as a fresh entry has it; without it, the field is overwritten with
// an empty text.
template <class DevList>
bool ParseDeviceList(const std::string& content, DevList& info, std::string& error, const char* required,
    const char* operation, bool namesOptional)
{
    Json::Value o;
    if (!OpenReply(content, required, operation, o, info.string_command_id_text, error)) {
        return false;
    }
    // The count is stored as sent and not compared with the length of the list. A bad count is
    // logged but does not fail the reply.
    const Json::Value& count = CJsonParser::Member(o, "opened_dev_count");
    if (count.isNumeric() && !IntegralInt32(count.asDouble(), info.i_opened_dev_count)) {
        WriteTraceLog("%s: opened_dev_count %g is not a 32-bit integer", operation, count.asDouble());
    }
    const Json::Value& list = CJsonParser::Member(o, "opened_dev_list");
    // When the member is no array the loop runs over a null value, which has no elements, so the
    // list stays empty. An element that is no object still adds an entry, with empty texts.
    for (const Json::Value& d : list.isArray() ? list : Json::Value::nullSingleton()) {
        struct_opened_dev_JsonInfo e;
        e.string_InReportID = Text(d, "InReportID");
        e.string_OutReportID = Text(d, "OutReportID");
        e.string_ReportByteLength = Text(d, "ReportByteLength");
        // Trimmed first because ReadHexNumber skips exactly two characters: in " 0x25" it would
        // start at the 'x' and find no digit.
        e.string_device_id = Trimmed(Text(d, "device_id"));
        Hex64(e.string_device_id, e.i64_device_id, "device_id");
        e.string_hardware_id = Text(d, "hardware_id");
        if (!namesOptional || CJsonParser::Member(d, "manufacturer_str").isString()) {
            e.string_manufacturer_str = Text(d, "manufacturer_str");
        }
        e.string_product_id = Trimmed(Text(d, "product_id"));
        HexFit32(e.string_product_id, e.i_product_id, "product_id");
        if (!namesOptional || CJsonParser::Member(d, "product_str").isString()) {
            e.string_product_str = Text(d, "product_str");
        }
        e.string_revision = Text(d, "revision");
        e.string_serial_number = Text(d, "serial_number");
        e.string_usage = Text(d, "usage");
        e.string_usagePage = Text(d, "usagePage");
        e.string_vendor_id = Trimmed(Text(d, "vendor_id"));
        HexFit32(e.string_vendor_id, e.i_vendor_id, "vendor_id");
        info.vector_opened_dev_list.push_back(std::move(e));
    }
    return true;
}

// One byte per list element, or no bytes when the member is no array. Larger numbers keep their
// low 8 bits: "0x1FF" gives 0xFF.
std::vector<uint8_t> ByteArray(const Json::Value& o, const char* key)
{
    std::vector<uint8_t> bytes;
    const Json::Value& list = CJsonParser::Member(o, key);
    if (!list.isArray()) {
        return bytes;
    }
    bytes.reserve(list.size());
    for (const Json::Value& element : list) {
        uint64_t v = 0;
        if (!CJsonParser::ReadHexNumber(CJsonParser::TrimmedText(element), v)) {
            // An unreadable element still takes its place as a zero byte; leaving it out would
            // shift the type and length bytes behind it.
            v = 0;
        }
        bytes.push_back(static_cast<uint8_t>(v));
    }
    return bytes;
}

} // namespace

bool CJsonParser::DecodeDocument(const std::string& text, Json::Value& root)
{
    // Strict: RFC 8259 JSON only (no comments, no trailing commas), nothing
    // after the top-level value. One reader per thread: a reader holds state.
    thread_local const std::unique_ptr<Json::CharReader> reader = [] {
        Json::CharReaderBuilder builder;
        // The settings must be in place before newCharReader, which builds the reader from them.
        Json::CharReaderBuilder::strictMode(&builder.settings_);
        return std::unique_ptr<Json::CharReader>(builder.newCharReader());
    }();
    std::string why;
    // An exception from the reader becomes an ordinary failure here, so callers need to test only
    // the result.
    try {
        if (reader->parse(text.data(), text.data() + text.size(), &root, &why)) {
            return true;
        }
    } catch (const std::exception& e) {
        why = e.what(); // nesting past the reader's limit
    }
    WriteTraceLog("CJsonParser::DecodeDocument: %s", why.c_str());
    // The reader fills root as it goes, so a failed parse can leave half a document in it.
    root = Json::Value();
    return false;
}

// The result refers into the object passed in, or to a null value that outlives the call. It must
// not be used after that object is changed or destroyed, so do not pass a temporary and keep the
// reference.
const Json::Value& CJsonParser::Member(const Json::Value& object, const char* key)
{
    if (object.isObject()) {
        if (const Json::Value* v = object.find(key, key + std::strlen(key))) {
            return *v;
        }
    }
    return Json::Value::nullSingleton();
}

// A JSON number is no string and gives an empty text, which ReadHexNumber refuses; 37 in a byte
// list therefore becomes a zero byte, while "0x25" becomes 37.
std::string CJsonParser::TrimmedText(const Json::Value& value)
{
    return value.isString() ? Trimmed(value.asString()) : std::string();
}

bool CJsonParser::ReadHexNumber(const std::string& text, uint64_t& value)
{
    if (text.size() <= 2) {
        return false;
    }
    uint64_t v = 0;
    size_t digits = 0;
    // Starts behind the prefix, whose two characters are skipped without being compared. "0x1F"
    // goes 1, then 1 * 16 + 15 = 31.
    for (size_t k = 2; k < text.size(); ++k) {
        const char c = text[k];
        int d = -1;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        }
        if (d < 0) {
            break;
        }
        // Tested before the shift, which would push the top four bits out. Sixteen F digits still
        // pass, because after fifteen of them v equals this limit; leading zeros cost nothing.
        if (v > (std::numeric_limits<uint64_t>::max() >> 4)) {
            return false; // does not fit 64 bits
        }
        v = (v << 4) | static_cast<uint64_t>(d);
        ++digits;
    }
    if (digits == 0) {
        return false;
    }
    value = v;
    return true;
}

// An entry is [type][length][value...], and its length counts the first two bytes as well. For the
// bytes 1, 0, 0x61, 3, 0x2A the count is 1, the entry starts at 2 with length 3 and ends exactly
// at 5. Entries read before a bad one stay in the list.
void CJsonParser::WalkTlvBlock(const std::vector<uint8_t>& block, std::vector<struct_tlv_JsonInfo>& entries)
{
    if (block.empty()) {
        return;
    }
    const size_t count = block[0];
    size_t pos = 2;
    for (size_t i = 0; i < count; ++i) {
        // The length byte at pos + 1 has to exist before it is read; a one-byte block with a
        // nonzero count ends here.
        if (pos + 1 >= block.size()) {
            WriteTraceLog(
                "CJsonParser::WalkTlvBlock: entry %zu of %zu lies past the block (%zu bytes)", i, count, block.size());
            return;
        }
        const size_t length = block[pos + 1];
        // Below 2 the entry could not hold its own header, and 0 would never move pos on. Above
        // kSize the copy would overrun arrayData.
        if (length < 2 || length > struct_tlv_JsonInfo::kSize || pos + length > block.size()) {
            WriteTraceLog(
                "CJsonParser::WalkTlvBlock: entry %zu has the bad length %zu at %zu; walk ends", i, length, pos);
            return;
        }
        struct_tlv_JsonInfo entry;
        std::copy(block.begin() + static_cast<std::ptrdiff_t>(pos),
            block.begin() + static_cast<std::ptrdiff_t>(pos + length), entry.arrayData.begin());
        const QByteArray typeKey = CEnumStructureUnion::KeyOf("enumTYK44Mouse_TLV_Type", entry.Type());
        WriteTraceLog("TLV type 0x%02X %s length %zu", entry.Type(), typeKey.constData(), length);
        // The child type is the first value byte, present only when the length goes beyond the two
        // header bytes.
        if (entry.Type() == CEnumStructureUnion::eiTYK44Mouse_TLV_Type_DeviceInfo && length > 2) {
            const QByteArray childKey
                = CEnumStructureUnion::KeyOf("enumTYK44Mouse_TLV_ChildType_DeviceInfo", entry.arrayData[2]);
            WriteTraceLog("TLV child type 0x%02X %s", entry.arrayData[2], childKey.constData());
        }
        entries.push_back(entry);
        pos += length;
    }
}

bool CJsonParser::Parse_devices_open_Json(
    std::string stringJsonContent, struct_devices_open_JsonInfo& info, std::string& stringError)
{
    CTraceScope scope("CJsonParser::Parse_devices_open_Json");
    return ParseDeviceList(
        stringJsonContent, info, stringError, "devices_open", "CJsonParser::Parse_devices_open_Json", false);
}

// The device names are optional in this reply, unlike in devices_open.
bool CJsonParser::Parse_get_opened_devlist_Json(
    std::string stringJsonContent, struct_get_opened_devlist_JsonInfo& info, std::string& stringError)
{
    CTraceScope scope("CJsonParser::Parse_get_opened_devlist_Json");
    return ParseDeviceList(
        stringJsonContent, info, stringError, "get_opened_devlist", "CJsonParser::Parse_get_opened_devlist_Json", true);
}

bool CJsonParser::Parse_get_device_info_Json(
    std::string stringJsonContent, struct_get_device_info_JsonInfo& info, std::string& stringError)
{
    CTraceScope scope("CJsonParser::Parse_get_device_info_Json");
    Json::Value o;
    if (!OpenReply(stringJsonContent, "get_device_info", "CJsonParser::Parse_get_device_info_Json", o,
            info.string_command_id_text, stringError)) {
        return false;
    }
    // Leaves the field alone when the member is no string, and tells the caller so; the battery
    // text is then not parsed and no line is logged for it.
    const auto textMember = [&o](const char* key, std::string& field) {
        const Json::Value& v = Member(o, key);
        if (v.isString()) {
            field = v.asString();
            return true;
        }
        return false;
    };
    // Elements that are no strings are left out, so an index in the record can differ from the one
    // in the reply.
    const auto listMember = [&o](const char* key, std::vector<std::string>& field) {
        const Json::Value& v = Member(o, key);
        if (!v.isArray()) {
            return;
        }
        for (const Json::Value& e : v) {
            if (e.isString()) {
                field.push_back(e.asString());
            }
        }
    };
    // The record keeps the text as it came; only the copy used for the number is trimmed. "0x25"
    // gives 37.
    if (textMember("battery", info.string_battery)) {
        HexFit32(Trimmed(info.string_battery), info.i_battery, "battery");
    }
    textMember("device_id", info.string_device_id);
    listMember("firmware_version_hex", info.vector_firmware_version_hex);
    textMember("product_id", info.string_product_id);
    listMember("sn", info.vector_sn);
    textMember("vendor_id", info.string_vendor_id);
    textMember("workmode", info.string_workmode);
    return true;
}

bool CJsonParser::Parse_get_dll_version_Json(
    std::string stringJsonContent, struct_get_dll_version_JsonInfo& info, std::string& stringError)
{
    CTraceScope scope("CJsonParser::Parse_get_dll_version_Json");
    Json::Value o;
    std::string command;
    // No command text is required here, so an object with any command_id_text is accepted; a
    // missing version leaves its default and still counts as success.
    if (!OpenReply(stringJsonContent, nullptr, "CJsonParser::Parse_get_dll_version_Json", o, command, stringError)) {
        info.string_command_id_text = command;
        return false;
    }
    if (Has(o, "version")) {
        info.string_version = Text(o, "version");
    }
    info.string_command_id_text = command;
    return true;
}

bool CJsonParser::Parse_get_tlv_Json(
    std::string stringJsonContent, struct_get_tlv_JsonInfo& info, std::string& stringError)
{
    CTraceScope scope("CJsonParser::Parse_get_tlv_Json");
    Json::Value o;
    // The reply to get_tlv names itself report_device_status, so the expected text differs from
    // the request's name.
    if (!OpenReply(stringJsonContent, "report_device_status", "CJsonParser::Parse_get_tlv_Json", o,
            info.string_command_id_text, stringError)) {
        return false;
    }
    if (Has(o, "command_id")) {
        HexLow32(Trimmed(Text(o, "command_id")), info.i_command_id, "command_id");
    }
    info.string_device_id = Trimmed(Text(o, "device_id"));
    Hex64(info.string_device_id, info.i64_device_id, "device_id");
    HexLow32(Trimmed(Text(o, "wireless_status")), info.i_wireless_status, "wireless_status");
    // The member is spelled "vender_report" in this reply and "vendor_defined" in the other one.
    // When it is missing the block is empty, no entry is added and the result is still true.
    WalkTlvBlock(ByteArray(o, "vender_report"), info.vector_tlv);
    return true;
}

bool CJsonParser::Parse_set_vendor_defined_Json(
    std::string stringJsonContent, struct_set_vendor_defined_JsonInfo& info, std::string& stringError)
{
    CTraceScope scope("CJsonParser::Parse_set_vendor_defined_Json");
    Json::Value o;
    if (!OpenReply(stringJsonContent, "set_vendor_defined", "CJsonParser::Parse_set_vendor_defined_Json", o,
            info.string_command_id_text, stringError)) {
        return false;
    }
    HexLow32(Trimmed(Text(o, "command_id")), info.i_command_id, "command_id");
    info.string_device_id = Trimmed(Text(o, "device_id"));
    Hex64(info.string_device_id, info.i64_device_id, "device_id");
    WalkTlvBlock(ByteArray(o, "vendor_defined"), info.vector_tlv);
    return true;
}

QByteArray CEnumStructureUnion::KeyOf(const char* enumName, int value)
{
    const QMetaObject& mo = CEnumStructureUnion::staticMetaObject;
    const int index = mo.indexOfEnumerator(enumName);
    if (index < 0) {
        return QByteArray();
    }
    const char* key = mo.enumerator(index).valueToKey(value);
    // A value without a key gives a null pointer; the empty QByteArray returned instead can be
    // printed with %s.
    return key ? QByteArray(key) : QByteArray();
}

// Queued signals copy their arguments by registered type, so this must run before a record is
// emitted across threads. The access centre's constructor calls it; repeated calls do no harm.
void RegisterTYK44JsonInfoMetaTypes()
{
    qRegisterMetaType<struct_devices_open_JsonInfo>("struct_devices_open_JsonInfo");
    qRegisterMetaType<struct_get_device_info_JsonInfo>("struct_get_device_info_JsonInfo");
    qRegisterMetaType<struct_get_opened_devlist_JsonInfo>("struct_get_opened_devlist_JsonInfo");
    qRegisterMetaType<struct_get_tlv_JsonInfo>("struct_get_tlv_JsonInfo");
    qRegisterMetaType<struct_set_vendor_defined_JsonInfo>("struct_set_vendor_defined_JsonInfo");
    qRegisterMetaType<struct_get_dll_version_JsonInfo>("struct_get_dll_version_JsonInfo");
}
