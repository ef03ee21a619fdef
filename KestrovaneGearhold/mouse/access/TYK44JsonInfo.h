// Reply records of the mouse: Pointerwire's JSON replies turned into values by
// CJsonParser. Texts are 8-bit UTF-8, kept in the form Pointerwire writes them.
#pragma once

#include <QMetaType>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One opened HID interface of the mouse, as the device lists report it.
struct struct_opened_dev_JsonInfo {
    std::string string_InReportID;
    std::string string_OutReportID;
    std::string string_ReportByteLength;
    std::string string_device_id; // trimmed
    int64_t i64_device_id = 0;
    std::string string_hardware_id;
    std::string string_manufacturer_str;
    std::string string_product_id; // trimmed
    int32_t i_product_id = 0;
    std::string string_product_str;
    std::string string_revision;
    std::string string_serial_number;
    std::string string_usage;
    std::string string_usagePage;
    std::string string_vendor_id; // trimmed
    int32_t i_vendor_id = 0;
};

struct struct_devices_open_JsonInfo {
    std::string string_command_id_text;
    int32_t i_opened_dev_count = 0; // as the library reports it, not the list's size
    std::vector<struct_opened_dev_JsonInfo> vector_opened_dev_list;
    // Set by the access centre when nothing was opened although a mouse the
    // rows name is present: one "node: reason" line per interface it could not open.
    std::string string_access_problem;
};

struct struct_get_opened_devlist_JsonInfo {
    std::string string_command_id_text;
    int32_t i_opened_dev_count = 0;
    std::vector<struct_opened_dev_JsonInfo> vector_opened_dev_list;
};

struct struct_get_device_info_JsonInfo {
    std::string string_battery;
    int32_t i_battery = 0;
    std::string string_command_id_text;
    std::string string_device_id;
    std::vector<std::string> vector_firmware_version_hex;
    std::string string_product_id;
    std::vector<std::string> vector_sn;
    std::string string_vendor_id;
    std::string string_workmode;
};

struct struct_get_dll_version_JsonInfo {
    std::string string_command_id_text;
    std::string string_version;
};

// One TLV entry: a fixed 48-byte block, [type][length L counting both][value],
// zero after the L bytes. For type 2 (device information) byte 2 is the child type.
struct struct_tlv_JsonInfo {
    static constexpr size_t kSize = 48;
    std::array<uint8_t, kSize> arrayData {};

    uint8_t Type() const { return arrayData[0]; }
    uint8_t Length() const { return arrayData[1]; }
};

// The mouse's connection kind: 0 Bluetooth, 1 wireless receiver, 2 wired.
enum enum_wireless_status : int32_t {
    ei_wireless_status_Bluetooth = 0,
    ei_wireless_status_Wireless = 1,
    ei_wireless_status_Wired = 2,
};

struct struct_get_tlv_JsonInfo {
    int32_t i_command_id = 0;
    std::string string_command_id_text;
    std::string string_device_id; // trimmed
    int64_t i64_device_id = 0;
    std::vector<struct_tlv_JsonInfo> vector_tlv;
    int32_t i_wireless_status = ei_wireless_status_Wired; // also when no reply came
};

struct struct_set_vendor_defined_JsonInfo {
    int32_t i_command_id = 0;
    std::string string_command_id_text;
    std::string string_device_id; // trimmed
    int64_t i64_device_id = 0;
    std::vector<struct_tlv_JsonInfo> vector_tlv;
};

// One row handed to devices_open: vendor id, product id, usage page, usage,
// input report id, output report id.
struct structDevicesOpenRow {
    int32_t iVendorId = 0;
    int32_t iProductId = 0;
    int32_t iUsagePage = 0;
    int32_t iUsage = 0;
    int32_t iInReportId = 0;
    int32_t iOutReportId = 0;
};
static_assert(sizeof(structDevicesOpenRow) == 6 * sizeof(int32_t), "six int32 per row, as Pointerwire reads them");

Q_DECLARE_METATYPE(struct_devices_open_JsonInfo)
Q_DECLARE_METATYPE(struct_get_opened_devlist_JsonInfo)
Q_DECLARE_METATYPE(struct_get_device_info_JsonInfo)
Q_DECLARE_METATYPE(struct_get_dll_version_JsonInfo)
Q_DECLARE_METATYPE(struct_get_tlv_JsonInfo)
Q_DECLARE_METATYPE(struct_set_vendor_defined_JsonInfo)

// Registers the records that cross threads in the access centre's signals.
void RegisterTYK44JsonInfoMetaTypes();
