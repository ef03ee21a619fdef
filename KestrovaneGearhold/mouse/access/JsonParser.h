// Turns Pointerwire's JSON replies into reply records. Pure functions: no state,
// nothing touched but their arguments and the trace log; any thread.
//
// True: the text was a JSON object of the expected reply (the error text is left
// as it was). False: not JSON, an empty object, no "command_id_text", or a
// command text that does not hold the expected one; the error text is replaced.
// Records are filled in place (callers pass a fresh record). Hex texts that do
// not parse leave their number at its default; the TLV walk stays inside the
// block and stops at the first entry whose length is out of bounds.
#pragma once

#include "TYK44JsonInfo.h"

#include <json/value.h>

#include <cstdint>
#include <string>

class CJsonParser {
public:
    static bool Parse_devices_open_Json(
        std::string stringJsonContent, struct_devices_open_JsonInfo& info, std::string& stringError);
    static bool Parse_get_opened_devlist_Json(
        std::string stringJsonContent, struct_get_opened_devlist_JsonInfo& info, std::string& stringError);
    static bool Parse_get_device_info_Json(
        std::string stringJsonContent, struct_get_device_info_JsonInfo& info, std::string& stringError);
    static bool Parse_get_dll_version_Json(
        std::string stringJsonContent, struct_get_dll_version_JsonInfo& info, std::string& stringError);
    static bool Parse_get_tlv_Json(
        std::string stringJsonContent, struct_get_tlv_JsonInfo& info, std::string& stringError);
    static bool Parse_set_vendor_defined_Json(
        std::string stringJsonContent, struct_set_vendor_defined_JsonInfo& info, std::string& stringError);

    // Pointerwire's reply text as a JSON document, an object or an array at the
    // top. False (root null) when it is not one: a syntax error, a member name
    // given twice in one object, nesting deeper than 1000. Read with JsonCpp:
    // Qt's reader leaks the earlier value of a repeated member name when that
    // value is a non-empty array or object.
    static bool DecodeDocument(const std::string& text, Json::Value& root);
    // A member of an object; a null value when there is no object or no such member.
    static const Json::Value& Member(const Json::Value& object, const char* key);
    // A JSON string without white space at either end; empty for other values.
    static std::string TrimmedText(const Json::Value& value);

    // "0x" followed by hexadecimal digits (either case; reading stops at the
    // first other character). False, value untouched, when the text is shorter
    // than the prefix, holds no digit or does not fit 64 bits.
    static bool ReadHexNumber(const std::string& text, uint64_t& value);
    // The TLV walk over a block: [count N][not read][N entries]. Entries whose
    // length is below 2, above 48 or past the block's end end the walk.
    static void WalkTlvBlock(const std::vector<uint8_t>& block, std::vector<struct_tlv_JsonInfo>& entries);
};
