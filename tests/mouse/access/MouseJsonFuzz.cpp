// libFuzzer target: Pointerwire's JSON texts through every reply parser and the
// reply matching of the access centre.
#include "JsonParser.h"
#include "TYK44AccessCenter.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    struct_devices_open_JsonInfo open;
    CJsonParser::Parse_devices_open_Json(text, open, error);
    struct_get_opened_devlist_JsonInfo list;
    CJsonParser::Parse_get_opened_devlist_Json(text, list, error);
    struct_get_device_info_JsonInfo info;
    CJsonParser::Parse_get_device_info_Json(text, info, error);
    struct_get_dll_version_JsonInfo version;
    CJsonParser::Parse_get_dll_version_Json(text, version, error);
    struct_get_tlv_JsonInfo status;
    CJsonParser::Parse_get_tlv_Json(text, status, error);
    struct_set_vendor_defined_JsonInfo vendor;
    CJsonParser::Parse_set_vendor_defined_Json(text, vendor, error);
    CTYK44AccessCenter::IsReplyTo(text, { 0xDF, 0xa, 0x61 });
    CTYK44AccessCenter::ChooseCurrentDevice(open);
    // The TLV walk on the raw bytes as well.
    std::vector<uint8_t> block(data, data + size);
    std::vector<struct_tlv_JsonInfo> entries;
    CJsonParser::WalkTlvBlock(block, entries);
    return 0;
}
