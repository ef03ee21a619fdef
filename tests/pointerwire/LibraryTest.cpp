// libPointerwire.so loaded by name, driving the simulated TYK44 through real
// sockets and threads.

#include "PwHost.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <linux/netlink.h>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// These are the names a host resolves with dlsym, the library's own exports first and the hid_
// functions after them. The test below also checks the number of entries, so adding a name means
// changing that number too.
const char* const kExports[] = {
    "GetMyThreadCount",
    "Transfergif",
    "audio_coefficient",
    "audio_pause",
    "audio_resume",
    "devices_open",
    "get_debounce_time",
    "get_device_info",
    "get_dll_version",
    "get_dpi",
    "get_key_custom_color",
    "get_keymap",
    "get_lod",
    "get_macro",
    "get_opened_dev_count",
    "get_opened_devlist",
    "get_protocol_version",
    "get_switching_hands",
    "get_tlv",
    "get_usbreport_rate",
    "get_wireless_status",
    "geteffect_brightness",
    "geteffect_color1",
    "geteffect_mode",
    "geteffect_speed",
    "getfirmwareinfo",
    "getgamemode",
    "getgifprocesspos",
    "getkeycode",
    "getkeymapbuffer",
    "getmacrobuffer",
    "getmacrobuffersize",
    "getmacrocount",
    "getpidvid",
    "getprofilename",
    "getprofilestatus",
    "getreportrate",
    "getsleeptime",
    "getsn",
    "gettime",
    "log_onoff",
    "macroreset",
    "reset",
    "set_debounce_time",
    "set_delay",
    "set_dpi",
    "set_hotplug_cb",
    "set_key_custom_color",
    "set_keymap",
    "set_lod",
    "set_macro",
    "set_recv_callback",
    "set_recv_callback_json",
    "set_switching_hands",
    "set_usbreport_rate",
    "set_vendor_defined",
    "seteffect_brightness",
    "seteffect_color1",
    "seteffect_mode",
    "seteffect_speed",
    "setgamemode",
    "setgifinfo",
    "setkeycode",
    "setmacrobuffer",
    "setprofilename",
    "setprofilestatus",
    "setreportrate",
    "setsleeptime",
    "setsn",
    "settime",
    "test_devopen",
    "transData",
    "unset_hotplug_cb",
    "unset_recv_callback",
    "unset_recv_callback_json",
    "hid_close",
    "hid_enumerate",
    "hid_error",
    "hid_exit",
    "hid_free_enumeration",
    "hid_get_feature_report",
    "hid_get_indexed_string",
    "hid_get_manufacturer_string",
    "hid_get_product_string",
    "hid_get_serial_number_string",
    "hid_init",
    "hid_open",
    "hid_open_path",
    "hid_read",
    "hid_read_timeout",
    "hid_send_feature_report",
    "hid_set_nonblocking",
    "hid_write",
};

using Dev = int (*)(int);
using Dev2 = int (*)(int, int);
using Dev3 = int (*)(int, int, int);
using Dev4 = int (*)(int, int, int, int);
using Dev5 = int (*)(int, int, int, int, int);
using DevBytes = int (*)(int, int, const unsigned char*);
using DevLenBytes = int (*)(int, int, int, const unsigned char*);

// A report is 64 bytes, so 128 digits: "a045ff" gets 122 zeros. The text must not be longer than
// 128 digits, because the subtraction is unsigned and would wrap.
std::string Padded(const std::string& hex)
{
    return hex + std::string(128 - hex.size(), '0');
}

// A file that does not exist gives an empty text instead of a failure. The tests that poll the log
// rely on this, since they may look before the file is there.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST_F(PwHost, ExportsEveryFunctionByName)
{
    // Checked first, so that a name dropped from the table by accident is noticed and not just
    // left untested.
    ASSERT_EQ(sizeof kExports / sizeof kExports[0], 93u);
    for (const char* name : kExports) {
        EXPECT_NE(dlsym(m_lib, name), nullptr) << name;
    }
    // internals stay hidden
    EXPECT_EQ(dlsym(m_lib, "_ZN6UsbHid8InstanceEv"), nullptr);
}

TEST_F(PwHost, DevicesOpenReportsTheVendorCollectionOnly)
{
    Fn<void (*)(PwJsonCallback)>("set_recv_callback_json")(JsonCallback);
    // Each row is six numbers: vendor, product, usage page, usage, input report id and output
    // report id. The second argument of devices_open counts rows, not numbers. The second row
    // names a mouse that is not plugged in, so only one device is opened.
    const int rows[] = { 0x369B, 0x0253, 0xFFA0, 0x0002, 0xA1, 0xA0, 0x369B, 0x0304, 0xFFA0, 0x0002, 0xA1, 0xA0 };
    ASSERT_EQ(Fn<int (*)(const int*, int)>("devices_open")(rows, 2), 0);
    std::lock_guard<std::mutex> lock(Got().mutex);
    // There is no waiting here: the list is delivered before devices_open returns. The lock is
    // still needed because library threads may add to the same record.
    ASSERT_EQ(Got().json.size(), 1u);
    EXPECT_EQ(Got().json[0],
        R"({"command_id_text":"devices_open","opened_dev_count":1,"opened_dev_list":[{"InReportID":"0x00a1","OutReportID":"0x00a0",)"
        R"("ReportByteLength":"0x0040","device_id":"       0xa","hardware_id":"0003:369B:0253.000A","manufacturer_str":"Kestrovane",)"
        R"("product_id":"0x0253","product_str":"TYK44 Gaming Mouse","revision":"0x0100","serial_number":"TYK44-0253-0001",)"
        R"("usage":"0x0002","usagePage":"0xffa0","vendor_id":"0x369b"}]})"
        "\n");
}

TEST_F(PwHost, DeviceListsAndPruning)
{
    auto ids = OpenMouse();
    // The id 0xA comes from the instance number at the end of the kernel name 0003:369B:0253.000A.
    ASSERT_EQ(ids, std::vector<int>({ 0xA }));
    // a row count of 0 (or 256) opens nothing
    const int rows[] = { 0x369B, 0x0253, 0xFFA0, 0x0002, 0xA1, 0xA0 };
    Got().Clear();
    Fn<void (*)(PwJsonCallback)>("set_recv_callback_json")(JsonCallback);
    // Only the low byte of the row count is used, and 256 has a low byte of 0. With nothing
    // opened, the list is null rather than an empty array.
    ASSERT_EQ(Fn<int (*)(const int*, int)>("devices_open")(rows, 256), 0);
    {
        std::lock_guard<std::mutex> lock(Got().mutex);
        ASSERT_EQ(Got().json.size(), 1u);
        EXPECT_EQ(
            Got().json[0], "{\"command_id_text\":\"devices_open\",\"opened_dev_count\":0,\"opened_dev_list\":null}\n");
    }
    // the second wireless unit arrives: both are opened, each once
    ASSERT_EQ(Control("mouse plug 0304"), "ok");
    // The first mouse is still open at this point. Opening again must keep it under its id and
    // list it once, next to the new one.
    ids = OpenMouse();
    ASSERT_EQ(ids, std::vector<int>({ 0xA, 0xC }));
    EXPECT_EQ(Fn<int (*)()>("get_opened_dev_count")(), 2);

    ASSERT_EQ(Control("mouse unplug 0253"), "ok");
    // Asking for the count also drops devices that are gone from the table. That is why the later
    // get_dpi on 0xA gives -2, not open, and not the -5 of a device that is gone but still listed.
    EXPECT_EQ(Fn<int (*)()>("get_opened_dev_count")(), 1);
    Got().Clear();
    Fn<void (*)(PwJsonCallback)>("set_recv_callback_json")(JsonCallback);
    ASSERT_EQ(Fn<int (*)()>("get_opened_devlist")(), 0);
    std::lock_guard<std::mutex> lock(Got().mutex);
    ASSERT_EQ(Got().json.size(), 1u);
    const Json::Value list = ParseJson(Got().json[0]);
    EXPECT_EQ(list["opened_dev_count"].asInt(), 1);
    EXPECT_EQ(list["opened_dev_list"][0]["hardware_id"].asString(), "0003:369B:0304.000C");
    // get_opened_devlist gives shorter entries than devices_open: the product text is present
    // there and absent here.
    EXPECT_FALSE(list["opened_dev_list"][0].isMember("product_str"));
    EXPECT_EQ(Fn<Dev>("get_dpi")(0xA), -2);
}

TEST_F(PwHost, EveryCommandGetsADecodedReply)
{
    const auto ids = OpenMouse();
    ASSERT_EQ(ids.size(), 1u);
    const int d = ids[0];
    // The values differ between the stages so that the read-back below can tell them apart: 400 is
    // 0x0190 and 1600 is 0x0640.
    const DpiStage stages[2] = { { 400, 2, 0, 0x00FF00 }, { 1600, 3, 0, 0x0000FF } };
    const unsigned char bytes[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    const unsigned short lods[2] = { 1, 2 };
    const unsigned char vendorWrite[] = { 0x01, 0x03, 0x4E, 0x03, 0x07 };

    // commandId is the id found in the reply, which need not be the one a reader expects from the
    // name: setprofilename and setprofilestatus are both answered as 0x41. A key of "error" means
    // that the reply arrived but its command has no decoder.
    struct Case {
        const char* name;
        std::function<int()> call;
        const char* commandId;
        const char* key; // a key the reply must carry
    };
    // The order matters. The getters run first and the setters after them, so the values read back
    // after the loop are the ones the setters left in the mouse. A case inserted later that writes
    // the same setting changes what those checks find.
    const std::vector<Case> cases = {
        { "get_protocol_version", [&] { return Fn<Dev>("get_protocol_version")(d); }, "0x01", "protocol_version" },
        { "get_device_info", [&] { return Fn<Dev>("get_device_info")(d); }, "0x02", "battery" },
        { "getfirmwareinfo", [&] { return Fn<Dev>("getfirmwareinfo")(d); }, "0x02", "firmware_version_hex" },
        { "getpidvid", [&] { return Fn<Dev>("getpidvid")(d); }, "0x02", "product_id" },
        { "getsn", [&] { return Fn<Dev>("getsn")(d); }, "0x02", "sn" },
        { "gettime", [&] { return Fn<Dev>("gettime")(d); }, "0x02", "command_id_text" },
        { "getkeycode", [&] { return Fn<Dev4>("getkeycode")(d, 0, 1, 2); }, "0x04", "keycode" },
        { "geteffect_brightness", [&] { return Fn<Dev>("geteffect_brightness")(d); }, "0x08", "brightness" },
        { "geteffect_mode", [&] { return Fn<Dev>("geteffect_mode")(d); }, "0x08", "mode" },
        { "geteffect_speed", [&] { return Fn<Dev>("geteffect_speed")(d); }, "0x08", "speed" },
        { "geteffect_color1", [&] { return Fn<Dev>("geteffect_color1")(d); }, "0x08", "color1" },
        { "get_key_custom_color", [&] { return Fn<Dev3>("get_key_custom_color")(d, 3, 5); }, "0x08", "color" },
        { "getmacrocount", [&] { return Fn<Dev>("getmacrocount")(d); }, "0x0c", "macro_count" },
        { "getmacrobuffersize", [&] { return Fn<Dev>("getmacrobuffersize")(d); }, "0x0d", "macro_buffer_size" },
        { "getmacrobuffer", [&] { return Fn<Dev3>("getmacrobuffer")(d, 0x200, 0x10); }, "0x0e", "macro_buffer_size" },
        { "macroreset", [&] { return Fn<Dev>("macroreset")(d); }, "0x10", "ack" },
        { "getkeymapbuffer", [&] { return Fn<Dev3>("getkeymapbuffer")(d, 0x100, 0x20); }, "0x12", "buffer" },
        { "getreportrate", [&] { return Fn<Dev>("getreportrate")(d); }, "0x32", "report_rate" },
        { "getsleeptime", [&] { return Fn<Dev>("getsleeptime")(d); }, "0x32", "deepsleep_time" },
        { "getgamemode", [&] { return Fn<Dev3>("getgamemode")(d, 0, 4); }, "0x32", "disable_key_code" },
        { "get_usbreport_rate", [&] { return Fn<Dev>("get_usbreport_rate")(d); }, "0x41", "supported_rate_index" },
        { "getprofilestatus", [&] { return Fn<Dev>("getprofilestatus")(d); }, "0x42", "profileid" },
        { "getprofilename", [&] { return Fn<Dev2>("getprofilename")(d, 2); }, "0x42", "profile_name" },
        { "get_dpi", [&] { return Fn<Dev>("get_dpi")(d); }, "0x45", "dpi_array" },
        { "get_switching_hands", [&] { return Fn<Dev>("get_switching_hands")(d); }, "0x47", "hand" },
        { "get_keymap", [&] { return Fn<Dev>("get_keymap")(d); }, "0x49", "keycodes" },
        { "get_lod", [&] { return Fn<Dev>("get_lod")(d); }, "0x4d", "lod_array" },
        { "get_debounce_time", [&] { return Fn<Dev>("get_debounce_time")(d); }, "0x4f", "error" },
        { "get_tlv", [&] { return Fn<Dev>("get_tlv")(d); }, "0x50", "vender_report" },
        { "get_wireless_status", [&] { return Fn<Dev>("get_wireless_status")(d); }, "0x50", "wireless_status" },
        { "reset", [&] { return Fn<Dev>("reset")(d); }, "0x06", "error" },
        { "set_debounce_time", [&] { return Fn<Dev2>("set_debounce_time")(d, 8); }, "0x4e", "error" },
        { "set_dpi", [&] { return Fn<int (*)(int, int, int, const DpiStage*)>("set_dpi")(d, 1, 2, stages); }, "0x44",
            "ack" },
        { "set_key_custom_color", [&] { return Fn<Dev4>("set_key_custom_color")(d, 3, 5, 0x123456); }, "0x07", "ack" },
        { "set_keymap", [&] { return Fn<int (*)(int, int, int, const unsigned char*)>("set_keymap")(d, 0, 8, bytes); },
            "0x48", "ack" },
        { "set_lod", [&] { return Fn<int (*)(int, int, int, const unsigned short*)>("set_lod")(d, 1, 2, lods); },
            "0x4c", "error" },
        { "set_macro",
            [&] { return Fn<int (*)(int, int, int, int, const char*)>("set_macro")(d, 1, 0, 4, "0a0b0c0d"); }, "0x4a",
            "ack" },
        { "set_switching_hands", [&] { return Fn<Dev2>("set_switching_hands")(d, 1); }, "0x46", "error" },
        { "set_usbreport_rate", [&] { return Fn<Dev2>("set_usbreport_rate")(d, 2); }, "0x40", "ack" },
        { "set_vendor_defined", [&] { return Fn<DevBytes>("set_vendor_defined")(d, 5, vendorWrite); }, "0xdf",
            "vendor_defined" },
        { "seteffect_brightness", [&] { return Fn<Dev2>("seteffect_brightness")(d, 300); }, "0x07", "ack" },
        { "seteffect_color1", [&] { return Fn<Dev2>("seteffect_color1")(d, 0xABCDEF); }, "0x07", "ack" },
        { "seteffect_mode", [&] { return Fn<Dev2>("seteffect_mode")(d, 2); }, "0x07", "ack" },
        { "seteffect_speed", [&] { return Fn<Dev2>("seteffect_speed")(d, 3); }, "0x07", "ack" },
        { "setgamemode", [&] { return Fn<DevLenBytes>("setgamemode")(d, 0, 4, bytes); }, "0x31", "ack" },
        { "setkeycode", [&] { return Fn<Dev5>("setkeycode")(d, 0, 1, 2, 0x1234); }, "0x05", "ack" },
        { "setmacrobuffer", [&] { return Fn<DevLenBytes>("setmacrobuffer")(d, 0x10, 4, bytes); }, "0x0f", "ack" },
        { "setprofilename", [&] { return Fn<DevLenBytes>("setprofilename")(d, 2, 3, bytes); }, "0x41",
            "supported_rate_index" },
        { "setprofilestatus", [&] { return Fn<Dev2>("setprofilestatus")(d, 2); }, "0x41", "current_rate_index" },
        { "setreportrate", [&] { return Fn<Dev2>("setreportrate")(d, 3); }, "0x31", "ack" },
        { "setsleeptime", [&] { return Fn<Dev3>("setsleeptime")(d, 5, 6); }, "0x31", "ack" },
        { "setsn", [&] { return Fn<DevBytes>("setsn")(d, 6, bytes); }, "0x03", "ack" },
        { "settime", [&] { return Fn<int (*)(int, const unsigned char*)>("settime")(d, bytes); }, "0x03", "ack" },
        { "setgifinfo", [&] { return Fn<Dev5>("setgifinfo")(d, 0x80, 0x40, 0x1234, 0xABCD); }, "0x33", "error" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json::Value reply = Ask(c.call);
        EXPECT_EQ(reply["command_id"].asString(), c.commandId);
        // Replies carry the id without padding, unlike the list that devices_open delivers.
        EXPECT_EQ(reply["device_id"].asString(), "0xa");
        EXPECT_TRUE(reply.isMember(c.key)) << reply.toStyledString();
    }

    // settings read back through the decoders
    const Json::Value dpi = Ask([&] { return Fn<Dev>("get_dpi")(d); });
    // Both sides are turned into text by the same printer, so the arrays compare by content and a
    // mismatch is readable.
    EXPECT_EQ(dpi["dpi_array"].toStyledString(), Json::Value(ParseJson(R"(["0x0190","0x0640"])")).toStyledString());
    EXPECT_EQ(dpi["dpi_color_array"][1].asString(), "0x0000ff");
    // 300 does not fit one byte. It is limited to 255; cutting it to its low byte would have given
    // 0x2c.
    EXPECT_EQ(Ask([&] { return Fn<Dev>("geteffect_brightness")(d); })["brightness"].asString(), "0xff"); // clamped
    EXPECT_EQ(Ask([&] { return Fn<Dev3>("get_key_custom_color")(d, 3, 5); })["color"].asString(), "0x123456");
    EXPECT_EQ(Ask([&] { return Fn<Dev4>("getkeycode")(d, 0, 1, 2); })["keycode"].asString(), "0x1234");
    EXPECT_EQ(Ask([&] { return Fn<Dev>("get_switching_hands")(d); })["hand"].asString(), "0x01");
}

TEST_F(PwHost, VendorRecordsAndTlvBlock)
{
    const int d = OpenMouse().at(0);
    auto vendor = Fn<DevBytes>("set_vendor_defined");
    // stage 2 of 800, 1200, 3200, 6400 DPI: DPI / 50, low byte first
    const unsigned char write[] = { 0x01, 0x0B, 0x44, 0x0B, 0x02, 0x10, 0x00, 0x18, 0x00, 0x40, 0x00, 0x80, 0x00 };
    // The record is 01, a length, the tag 44, the length again, then the payload. The length 0x0B
    // counts the tag, the second length byte and 9 payload bytes: the stage 02 and four words. 800
    // / 50 = 16 is sent as 10 00, and 6400 / 50 = 128 as 80 00.
    Json::Value r = Ask([&] { return vendor(d, sizeof write, write); });
    EXPECT_EQ(r["vendor_defined"][2].asString(), "0x44");
    // The simulator keeps the payload only, so the first four bytes of the written record are
    // missing here.
    EXPECT_EQ(Control("mouse record 44"), "ok 021000180040008000");
    const unsigned char read[] = { 0x01, 0x03, 0x45, 0x03, 0x01 };
    // The record written under tag 0x44 is read under 0x45, the tag one above it.
    r = Ask([&] { return vendor(d, sizeof read, read); });
    // Fatal, because the checks that follow index into the list.
    ASSERT_GE(r["vendor_defined"].size(), 6u);
    EXPECT_EQ(r["vendor_defined"][2].asString(), "0x45");
    // Index 4 is the first payload byte, the stage number 2 that was written above.
    EXPECT_EQ(r["vendor_defined"][4].asString(), "0x02");
    // every record pair answers its read
    for (int tag : { 0x41, 0x49, 0x4D, 0x4F, 0x61, 0x63, 0x65 }) {
        const unsigned char q[] = { 0x01, 0x03, static_cast<unsigned char>(tag), 0x03, 0x01 };
        r = Ask([&] { return vendor(d, sizeof q, q); });
        // Base 16 lets strtol accept the 0x in front, so the answer's tag can be compared as a
        // number.
        EXPECT_EQ(std::strtol(r["vendor_defined"][2].asCString(), nullptr, 16), tag);
        // The length counts the tag and the second length byte, so a value above 2 means that at
        // least one byte of payload came back.
        EXPECT_GT(std::strtol(r["vendor_defined"][1].asCString(), nullptr, 16), 2) << tag;
    }
    // the update mode keeps the records (the mouse stays on the bus here)
    ASSERT_EQ(Control("mouse updatedelay 600000"), "ok");
    const unsigned char resetMouse[] = { 0x01, 0x03, 0x70, 0x03, 0x01 };
    Ask([&] { return vendor(d, sizeof resetMouse, resetMouse); });
    EXPECT_EQ(Control("mouse record 44"), "ok 021000180040008000");

    ASSERT_EQ(Control("mouse tlv 0106020425500000"), "ok");
    ASSERT_EQ(Control("mouse wireless 1"), "ok");
    r = Ask([&] { return Fn<Dev>("get_tlv")(d); });
    EXPECT_EQ(r["command_id_text"].asString(), "report_device_status");
    EXPECT_EQ(r["wireless_status"].asString(), "0x01");
    EXPECT_EQ(r["vender_report"][0].asString(), "0x01");
    // The list starts at byte 3 of the report and shows the block set above in order: 01 06 02 04
    // 25, so index 4 is 0x25.
    EXPECT_EQ(r["vender_report"][4].asString(), "0x25");
    EXPECT_EQ(r["vender_report"].size(), 61u); // bytes 3 to 63
}

TEST_F(PwHost, MacrosAreReassembledInTheMouse)
{
    const int d = OpenMouse().at(0);
    auto setMacro = Fn<int (*)(int, int, int, int, const char*)>("set_macro");
    std::string first, second;
    // A macro report has five bytes in front of the data: report id, command, macro number, offset
    // and total. That leaves 64 - 5 = 59 bytes, so this first piece fills its report completely.
    for (int i = 0; i < 59; ++i) {
        first += "a5";
    }
    second = "0102030405";
    Ask([&] { return setMacro(d, 2, 0, 64, first.c_str()); });
    // The second piece starts at offset 59 and brings 5 bytes, which reaches the total of 64 given
    // in both calls.
    Ask([&] { return setMacro(d, 2, 59, 64, second.c_str()); });
    EXPECT_EQ(Control("mouse macro 2"), "ok " + first + second);
    // The two pieces count as a single macro, because they share the macro number 2.
    EXPECT_EQ(Ask([&] { return Fn<Dev>("getmacrocount")(d); })["macro_count"].asString(), "0x01");

    const unsigned char data[] = { 0xDE, 0xAD, 0xBE, 0xEF };
    // The offset 0x102 needs both of its bytes; with the low byte alone the data would land at
    // 0x02 and the read at 0x102 would not find it.
    Ask([&] { return Fn<DevLenBytes>("setmacrobuffer")(d, 0x102, 4, data); });
    EXPECT_EQ(Control("mouse macrobuffer 0x102 4"), "ok deadbeef");
}

// Compares complete 64-byte reports, so the bytes after the command must be zero as well. The
// getters of the other tests only see what the simulator makes of a report; here the bytes
// themselves are pinned.
TEST_F(PwHost, SettingExportsWriteExactReports)
{
    const int d = OpenMouse().at(0);
    const DpiStage one[1] = { { 400, 2, 0, 0x00FF00 } };
    const unsigned char b6[6] = { 0x18, 0x0C, 0x1F, 0x0A, 0x0B, 0x0C };
    const unsigned short lods[2] = { 0x0102, 0x0304 };
    struct Case {
        const char* name;
        std::function<int()> call;
        const char* report; // hex of the report up to its zero padding
    };
    // Out-of-range numbers are handled in two ways. set_debounce_time and set_switching_hands keep
    // the low byte, so 0x108 is sent as 08 and 0x101 as 01. The seteffect functions limit the
    // value: -5 becomes 00, 300 becomes ff, and the colour 0x1234567 becomes ffffff. getgamemode
    // does neither: 0x12C prints as three digits, the text 320312c04 is paired from the left, and
    // the bytes are 32 03 12 c0 04.
    const std::vector<Case> cases = {
        { "reset", [&] { return Fn<Dev>("reset")(d); }, "a006" },
        { "set_debounce_time low byte", [&] { return Fn<Dev2>("set_debounce_time")(d, 0x108); }, "a04e08" },
        { "set_dpi", [&] { return Fn<int (*)(int, int, int, const DpiStage*)>("set_dpi")(d, 1, 1, one); },
            "a04401019000 0200ff00" },
        { "set_dpi empty", [&] { return Fn<int (*)(int, int, int, const DpiStage*)>("set_dpi")(d, 3, 0, nullptr); },
            "a0440300" },
        { "set_key_custom_color", [&] { return Fn<Dev4>("set_key_custom_color")(d, 3, 5, 0x123456); },
            "a0070308 0305123456" },
        { "set_keymap", [&] { return Fn<int (*)(int, int, int, const unsigned char*)>("set_keymap")(d, 0x11, 3, b6); },
            "a04811180c1f" },
        { "set_lod", [&] { return Fn<int (*)(int, int, int, const unsigned short*)>("set_lod")(d, 1, 2, lods); },
            "a04c0101020304" },
        { "set_macro odd text",
            [&] { return Fn<int (*)(int, int, int, int, const char*)>("set_macro")(d, 1, 2, 3, "ABC"); },
            "a04a010203ab0c" },
        { "set_switching_hands 0x101", [&] { return Fn<Dev2>("set_switching_hands")(d, 0x101); }, "a04601" },
        { "set_usbreport_rate", [&] { return Fn<Dev2>("set_usbreport_rate")(d, 4); }, "a04004" },
        { "set_vendor_defined", [&] { return Fn<DevBytes>("set_vendor_defined")(d, 5, b6); }, "a0df180c1f0a0b" },
        { "set_vendor_defined empty", [&] { return Fn<DevBytes>("set_vendor_defined")(d, 0, nullptr); }, "a0df" },
        { "seteffect_brightness clamps low", [&] { return Fn<Dev2>("seteffect_brightness")(d, -5); }, "a007030100" },
        { "seteffect_mode clamps high", [&] { return Fn<Dev2>("seteffect_mode")(d, 300); }, "a0070302ff" },
        { "seteffect_speed", [&] { return Fn<Dev2>("seteffect_speed")(d, 7); }, "a007030307" },
        { "seteffect_color1 clamps", [&] { return Fn<Dev2>("seteffect_color1")(d, 0x1234567); }, "a0070304ffffff" },
        { "setgamemode", [&] { return Fn<DevLenBytes>("setgamemode")(d, 0x10, 2, b6); }, "a0310310180c" },
        { "setkeycode", [&] { return Fn<Dev5>("setkeycode")(d, 1, 2, 3, 0x0405); }, "a005010203 0405" },
        { "setmacrobuffer offset is two bytes", [&] { return Fn<DevLenBytes>("setmacrobuffer")(d, 0x0102, 2, b6); },
            "a00f010202180c" },
        { "setprofilename", [&] { return Fn<DevLenBytes>("setprofilename")(d, 2, 2, b6); }, "a04102000002180c" },
        { "setprofilestatus", [&] { return Fn<Dev2>("setprofilestatus")(d, 3); }, "a04101000003" },
        { "setreportrate", [&] { return Fn<Dev2>("setreportrate")(d, 2); }, "a0310102" },
        { "setsleeptime sleep first", [&] { return Fn<Dev3>("setsleeptime")(d, 5, 6); }, "a031020506" },
        { "setsn", [&] { return Fn<DevBytes>("setsn")(d, 3, b6); }, "a00313180c1f" },
        { "settime", [&] { return Fn<int (*)(int, const unsigned char*)>("settime")(d, b6); }, "a00321180c1f0a0b0c" },
        { "setgifinfo", [&] { return Fn<Dev5>("setgifinfo")(d, 0x80, 0x40, 0x1234, 0xABCD); },
            "a0331100800040000012340000abcd" },
        // queries with arguments
        { "getkeycode", [&] { return Fn<Dev4>("getkeycode")(d, 1, 2, 3); }, "a004010203" },
        { "get_key_custom_color", [&] { return Fn<Dev3>("get_key_custom_color")(d, 3, 5); }, "a00803080305" },
        { "getgamemode", [&] { return Fn<Dev3>("getgamemode")(d, 0x10, 4); }, "a032031004" },
        { "getgamemode wide offset", [&] { return Fn<Dev3>("getgamemode")(d, 0x12C, 4); }, "a0320312c004" },
        { "getprofilename", [&] { return Fn<Dev2>("getprofilename")(d, 2); }, "a04202000002" },
        { "getmacrobuffer sends its id only", [&] { return Fn<Dev3>("getmacrobuffer")(d, 0x200, 0x10); }, "a00e" },
        { "getkeymapbuffer", [&] { return Fn<Dev3>("getkeymapbuffer")(d, 0x100, 0x20); }, "a012010020" },
        { "get_switching_hands", [&] { return Fn<Dev>("get_switching_hands")(d); }, "a047ff" },
        { "get_debounce_time", [&] { return Fn<Dev>("get_debounce_time")(d); }, "a04fff" },
        { "get_wireless_status", [&] { return Fn<Dev>("get_wireless_status")(d); }, "a050ff" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string want;
        // The expected texts contain spaces for reading, and these must go before the zero padding
        // is worked out from the length.
        for (const char* p = c.report; *p; ++p) {
            if (*p != ' ') {
                want += *p;
            }
        }
        // Taken before the call, so that LastOutput has a mark to tell the new report from the
        // older ones.
        const int before = Outputs();
        ASSERT_EQ(c.call(), 0);
        EXPECT_EQ(LastOutput(before), Padded(want));
    }
    // transData sends to the current device without selecting one
    const unsigned char raw[] = { 0x45, 0xFF };
    int before = Outputs();
    // transData takes the command without a report id; the a0 in front is added from the opened
    // device.
    ASSERT_EQ(Fn<int (*)(const unsigned char*, int)>("transData")(raw, 2), 0);
    EXPECT_EQ(LastOutput(before), Padded("a045ff"));
    before = Outputs();
    // Null is accepted when the length is 0, and then only the report id goes out. Null with a
    // length above 0 is refused with -4.
    ASSERT_EQ(Fn<int (*)(const unsigned char*, int)>("transData")(nullptr, 0), 0);
    EXPECT_EQ(LastOutput(before), Padded("a0"));
}

// Goes through the status codes in a fixed order: refused arguments with the device open, the
// largest accepted sizes, ids that are not open, and finally a mouse that is gone. The later parts
// change the table and the current device, so they cannot be moved to the front.
TEST_F(PwHost, StatusCodes)
{
    const int d = OpenMouse().at(0);
    const unsigned char big[64] = {};
    const DpiStage stages[9] = {};
    const unsigned short lods[32] = {};
    auto setKeymap = Fn<int (*)(int, int, int, const unsigned char*)>("set_keymap");
    auto setLod = Fn<int (*)(int, int, int, const unsigned short*)>("set_lod");
    auto setDpi = Fn<int (*)(int, int, int, const DpiStage*)>("set_dpi");
    auto setMacro = Fn<int (*)(int, int, int, int, const char*)>("set_macro");
    auto vendor = Fn<DevBytes>("set_vendor_defined");
    auto trans = Fn<int (*)(const unsigned char*, int)>("transData");

    const int before = Outputs();
    struct Case {
        const char* name;
        std::function<int()> call;
        int status;
    };
    // In the first group the export's own check fails and gives -4, or -1 for the missing image
    // file. In the last group that check passes but the finished report would exceed 64 bytes,
    // which gives -3. For example, set_lod with 31 values needs 3 + 62 = 65 bytes, and
    // setmacrobuffer with 60 needs 5 + 60 = 65.
    const std::vector<Case> refused = {
        { "set_dpi 9 stages", [&] { return setDpi(d, 0, 9, stages); }, -4 },
        { "set_dpi null stages", [&] { return setDpi(d, 0, 2, nullptr); }, -4 },
        { "set_vendor_defined 63", [&] { return vendor(d, 63, big); }, -4 },
        { "set_vendor_defined null", [&] { return vendor(d, 4, nullptr); }, -4 },
        { "set_keymap 63", [&] { return setKeymap(d, 0, 63, big); }, -4 },
        { "set_keymap null", [&] { return setKeymap(d, 0, 1, nullptr); }, -4 },
        { "set_lod 32", [&] { return setLod(d, 0, 32, lods); }, -4 },
        { "set_switching_hands 2", [&] { return Fn<Dev2>("set_switching_hands")(d, 2); }, -4 },
        { "setgamemode 29", [&] { return Fn<DevLenBytes>("setgamemode")(d, 0, 29, big); }, -4 },
        { "setgamemode negative", [&] { return Fn<DevLenBytes>("setgamemode")(d, 0, -1, big); }, -4 },
        { "setmacrobuffer 61", [&] { return Fn<DevLenBytes>("setmacrobuffer")(d, 0, 61, big); }, -4 },
        { "setprofilename 21", [&] { return Fn<DevLenBytes>("setprofilename")(d, 0, 21, big); }, -4 },
        { "setsn negative", [&] { return Fn<DevBytes>("setsn")(d, -1, big); }, -4 },
        { "setsn null", [&] { return Fn<DevBytes>("setsn")(d, 3, nullptr); }, -4 },
        { "settime null", [&] { return Fn<int (*)(int, const unsigned char*)>("settime")(d, nullptr); }, -4 },
        { "set_macro not hex", [&] { return setMacro(d, 0, 0, 2, "12zz"); }, -4 },
        { "set_macro null", [&] { return setMacro(d, 0, 0, 2, nullptr); }, -4 },
        { "transData null", [&] { return trans(nullptr, 4); }, -4 },
        { "transData negative", [&] { return trans(big, -1); }, -4 },
        { "devices_open null rows", [&] { return Fn<int (*)(const int*, int)>("devices_open")(nullptr, 2); }, -4 },
        { "Transfergif delay 256", [&] { return Fn<int (*)(int, const char*, int)>("Transfergif")(d, "x.gif", 256); },
            -4 },
        { "Transfergif delay -1", [&] { return Fn<int (*)(int, const char*, int)>("Transfergif")(d, "x.gif", -1); },
            -4 },
        { "getgifprocesspos null", [&] { return Fn<int (*)(double*)>("getgifprocesspos")(nullptr); }, -4 },
        { "Transfergif missing file",
            [&] { return Fn<int (*)(int, const char*, int)>("Transfergif")(d, "missing.gif", 0); }, -1 },
        // too long for the report after their own checks
        { "set_keymap 62", [&] { return setKeymap(d, 0, 62, big); }, -3 },
        { "set_lod 31", [&] { return setLod(d, 0, 31, lods); }, -3 },
        { "setmacrobuffer 60", [&] { return Fn<DevLenBytes>("setmacrobuffer")(d, 0, 60, big); }, -3 },
        { "setsn 62 (not read)", [&] { return Fn<DevBytes>("setsn")(d, 62, big); }, -3 },
        { "set_macro long text", [&] { return setMacro(d, 0, 0, 2, std::string(130, 'a').c_str()); }, -3 },
        { "transData 64", [&] { return trans(big, 64); }, -3 },
    };
    for (const auto& c : refused) {
        EXPECT_EQ(c.call(), c.status) << c.name;
    }
    // A refused call must leave no trace on the mouse, so the number of reports may not have
    // moved.
    EXPECT_EQ(Outputs(), before) << "a refused command wrote a report";

    // the largest commands that fit
    EXPECT_EQ(vendor(d, 62, big), 0);
    // Eight stages take 3 + 16 + 1 + 8 + 24 = 52 bytes, so here the limit is the number of stages
    // and not the size of the report.
    EXPECT_EQ(setDpi(d, 0, 8, stages), 0);
    // 3 + 60 = 63 bytes; one value more would make 65.
    EXPECT_EQ(setLod(d, 0, 30, lods), 0);
    // 63 bytes and the report id fill the 64 bytes exactly.
    EXPECT_EQ(trans(big, 63), 0);

    // -2: every command with an id that is not open, then no current device
    const int bad = 0x7777;
    // Covers fixed queries as well as commands with numbers, byte blocks and texts, because the id
    // has to be checked on each of these paths.
    const std::vector<std::function<int()>> badId = {
        [&] { return Fn<Dev>("get_dpi")(bad); },
        [&] { return Fn<Dev>("reset")(bad); },
        [&] { return Fn<Dev2>("set_debounce_time")(bad, 1); },
        [&] { return vendor(bad, 1, big); },
        [&] { return setDpi(bad, 0, 1, stages); },
        [&] { return setMacro(bad, 0, 0, 1, "01"); },
        [&] { return Fn<Dev2>("seteffect_mode")(bad, 1); },
        [&] { return Fn<DevBytes>("setsn")(bad, 2, big); },
        [&] { return Fn<Dev5>("setgifinfo")(bad, 1, 1, 1, 1); },
        [&] { return Fn<Dev4>("getkeycode")(bad, 1, 1, 1); },
    };
    for (size_t i = 0; i < badId.size(); ++i) {
        EXPECT_EQ(badId[i](), -2) << i;
    }
    // The calls above asked for an id that is not open, and this leaves no current device behind.
    // transData therefore fails instead of sending its bytes to the mouse that was selected
    // earlier.
    EXPECT_EQ(trans(big, 2), -2);
    EXPECT_EQ(Fn<Dev>("get_dpi")(d), 0); // selecting an open id again works

    // -5: the mouse is gone but the table still holds it
    ASSERT_EQ(Control("mouse unplug"), "ok");
    // This must come before get_opened_dev_count. That call removes the missing mouse from the
    // table, and from then on the same command gives -2, as the end of this test shows.
    EXPECT_EQ(Fn<Dev>("get_dpi")(d), -5);
    EXPECT_EQ(Fn<int (*)(int)>("set_delay")(-5), 0);
    // set_delay returns the value it really uses, limited to 0 to 1000.
    EXPECT_EQ(Fn<int (*)(int)>("set_delay")(1001), 1000);
    EXPECT_EQ(Fn<int (*)(int)>("set_delay")(0), 0);
    EXPECT_EQ(Fn<int (*)()>("get_opened_dev_count")(), 0);
    EXPECT_EQ(Fn<Dev>("get_dpi")(d), -2);
}

TEST_F(PwHost, ReaderDropsForeignReportsAndPassesUnsolicitedOnes)
{
    const int d = OpenMouse().at(0);
    ASSERT_EQ(d, 0xA);
    // a sibling collection's report, a consumer-control report, the 0xFF
    // command and the audio-light echo are dropped; the special key arrives
    for (const char* r : { "b1500102", "030100", "a1ff01", "a107030000f901010203", "a1510102" }) {
        // The reports are sent in this order and the special key comes last. If one of the earlier
        // ones were let through, it would be the first entry in the record.
        ASSERT_EQ(Control(std::string("mouse send ") + r), "ok");
    }
    ASSERT_TRUE(Got().WaitFor([] { return !Got().json.empty(); }));
    std::lock_guard<std::mutex> lock(Got().mutex);
    const Json::Value first = ParseJson(Got().json[0]);
    EXPECT_EQ(first["command_id_text"].asString(), "Special_key_report");
    EXPECT_EQ(first["key_type"].asString(), "0x01");
    EXPECT_EQ(first["key_code"].asString(), "0x02");
}

TEST_F(PwHost, DelayedDroppedAndInterruptedReplies)
{
    const int d = OpenMouse().at(0);
    // The mouse swallows its next answer. If it did not, the get_lod request below would find the
    // reply to get_dpi first and show 0x45.
    ASSERT_EQ(Control("mouse drop 1"), "ok");
    ASSERT_EQ(Control("mouse delay 30"), "ok");
    // The status tells only that the request was written. A missing answer does not turn into an
    // error code.
    ASSERT_EQ(Fn<Dev>("get_dpi")(d), 0); // its answer is dropped
    const Json::Value r = Ask([&] { return Fn<Dev>("get_lod")(d); });
    EXPECT_EQ(r["command_id"].asString(), "0x4d");
    ASSERT_EQ(Control("mouse delay 0"), "ok");

    // unplugged while the mouse handles the request: written, never answered
    ASSERT_EQ(Control("mouse unplug-on 45"), "ok");
    // The write itself succeeds, because the mouse disappears only while it handles this command.
    EXPECT_EQ(Fn<Dev>("get_dpi")(d), 0);
    auto count = Fn<int (*)()>("get_opened_dev_count");
    // The removal happens on the simulator's side and may be seen a little later, so the count is
    // polled.
    EXPECT_TRUE(Got().WaitFor([&] { return count() == 0; }));
    EXPECT_EQ(Fn<Dev>("get_dpi")(d), -2);
    // plugged again under a new instance number
    ASSERT_EQ(Control("mouse replug"), "ok");
    const auto ids = OpenMouse();
    ASSERT_EQ(ids.size(), 1u);
    // A new instance number means a new id. A host that kept the old one must open the devices
    // again.
    EXPECT_NE(ids[0], d);
    EXPECT_EQ(Ask([&] { return Fn<Dev>("get_dpi")(ids[0]); })["command_id"].asString(), "0x45");
}

TEST_F(PwHost, HotplugTexts)
{
    // The same vendor stands in the list twice, and yet each event below is expected once.
    const int vids[] = { 0x369B, 0x369B };
    auto setHotplug = Fn<void (*)(const int*, int, PwHotplugCallback)>("set_hotplug_cb");
    setHotplug(vids, 2, HotplugCallback);
    // If this call replaced the stored callback, the hot-plug texts would be delivered to
    // JsonCallback. The check at the end that no JSON was recorded would then fail.
    setHotplug(vids, 1, JsonCallback); // refused: one is already stored
    ASSERT_EQ(Control("mouse unplug"), "ok");
    // Each step waits for its own text before the next command is sent, so the order in the list
    // is fixed.
    ASSERT_TRUE(Got().WaitFor([] { return Got().hotplug.size() == 1; }));
    ASSERT_EQ(Control("mouse plug 0304"), "ok");
    ASSERT_TRUE(Got().WaitFor([] { return Got().hotplug.size() == 2; }));
    ASSERT_EQ(Control("mouse replug"), "ok");
    ASSERT_TRUE(Got().WaitFor([] { return Got().hotplug.size() == 3; }));
    std::lock_guard<std::mutex> lock(Got().mutex);
    EXPECT_EQ(
        Got().hotplug, (std::vector<std::string> { "Removing:369B_0253", "Adding:369B_0304", "Adding:369B_0253" }));
    EXPECT_TRUE(Got().json.empty());
}

TEST_F(PwHost, HotplugCallbackMayUnregisterWhileAnotherThreadDoes)
{
    // The host's hot-plug callback unregisters itself while its GUI thread
    // unregisters too: both calls must return.
    const int vids[] = { 0x369B };
    auto unsetHotplug = Fn<void (*)()>("unset_hotplug_cb");
    std::mutex m;
    std::condition_variable cv;
    // These flags are read and written under m, and cv reports their changes.
    bool inCallback = false, otherCalling = false, callbackDone = false;
    {
        std::lock_guard<std::mutex> lock(Got().mutex);
        // Runs on the library's thread while the call is in flight. It first waits until the other
        // thread has said that it is about to unregister, so that both calls overlap.
        Got().onHotplug = [&](const char*) {
            std::unique_lock<std::mutex> l(m);
            inCallback = true;
            cv.notify_all();
            cv.wait(l, [&] { return otherCalling; });
            // m must be free during the pause and the call below, because the test and the other
            // thread need it to go on.
            l.unlock();
            // give the other thread time to block on the call in flight
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            unsetHotplug();
            l.lock();
            callbackDone = true;
            cv.notify_all();
        };
    }
    Fn<void (*)(const int*, int, PwHotplugCallback)>("set_hotplug_cb")(vids, 1, HotplugCallback);
    ASSERT_EQ(Control("mouse unplug"), "ok");
    {
        std::unique_lock<std::mutex> l(m);
        ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return inCallback; }));
    }
    std::atomic<bool> unsetReturned { false };
    std::thread other([&] {
        {
            std::lock_guard<std::mutex> l(m);
            otherCalling = true;
        }
        // The flag is set before the call, so it shows only that the call is about to start. The
        // pause in the callback makes it likely that this thread is already waiting inside the
        // library by then.
        cv.notify_all();
        unsetHotplug();
        unsetReturned = true;
    });
    bool done = false;
    {
        std::unique_lock<std::mutex> l(m);
        // A deadlock would block the library's own thread for good, so the wait has a limit and
        // the outcome is examined afterwards.
        done = cv.wait_for(l, std::chrono::seconds(10), [&] { return callbackDone; });
    }
    if (!done) {
        std::fprintf(stderr, "deadlock: unset_hotplug_cb from the callback and another thread\n");
        // _Exit runs no destructors, so the simulator process has to be stopped by hand first.
        m_sim.Stop();
        std::_Exit(1); // the library's threads cannot be joined any more
    }
    other.join();
    EXPECT_TRUE(unsetReturned.load());
    // unregistered: the next plug is not reported
    ASSERT_EQ(Control("mouse plug 0304"), "ok");
    std::lock_guard<std::mutex> lock(Got().mutex);
    // The removal that started the callback is the only event on record; the later plug left
    // nothing.
    EXPECT_EQ(Got().hotplug, (std::vector<std::string> { "Removing:369B_0253" }));
}

namespace {

// The receive-queue size and port id of this process's kernel-uevent socket
// (netlink protocol 15, group 1), found through its inode; false when none.
bool UeventSocket(unsigned& portId, unsigned long& rmem)
{
    std::set<std::string> inodes;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            char target[256] = {};
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            // readlink does not add a terminator. The zero-filled buffer and the size reduced by
            // one make sure there is one.
            if (readlink(link.c_str(), target, sizeof target - 1) > 0 && std::strncmp(target, "socket:[", 8) == 0) {
                // The link reads like socket:[12345]. Skipping 8 characters and dropping the last
                // one leaves 12345, the form in which the table below lists it.
                inodes.insert(std::string(target + 8, std::strlen(target + 8) - 1));
            }
        }
        closedir(d);
    }
    std::ifstream in("/proc/self/net/netlink");
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string sk, groups, inode;
        int eth = -1;
        unsigned pid = 0;
        unsigned long rm = 0, wm = 0, dump = 0, locks = 0, drops = 0;
        // The fields are read in the order of the columns in /proc/net/netlink; the inode is the
        // last one, so the ones before it must be read too.
        f >> sk >> eth >> pid >> groups >> rm >> wm >> dump >> locks >> drops >> inode;
        // The table shows the sockets of other processes as well, so protocol and group are not
        // enough: the inode must be among this process's own descriptors. groups is a hex mask in
        // which the lowest bit stands for group 1.
        if (eth == 15 && groups == "00000001" && inodes.count(inode)) {
            portId = pid;
            rmem = rm;
            return true;
        }
    }
    return false;
}

} // namespace

TEST_F(PwHost, HotplugIgnoresUeventsThatDoNotComeFromTheKernel)
{
    // Without the simulator the watcher listens to the kernel's uevents.
    unsetenv("KESTROVANE_DEVSIM");
    const int vids[] = { 0x369B };
    Fn<void (*)(const int*, int, PwHotplugCallback)>("set_hotplug_cb")(vids, 1, HotplugCallback);
    // The variable is put back once the callback is set, because by then the watcher has chosen
    // the kernel as its source.
    setenv("KESTROVANE_DEVSIM", (m_dir + "/sim").c_str(), 1);
    unsigned port = 0;
    unsigned long rmem = 0;
    // Without such a socket there is nothing to send to, for example in a sandbox without netlink,
    // so the test is skipped rather than failed.
    if (!UeventSocket(port, rmem)) {
        GTEST_SKIP() << "no kernel uevent socket here";
    }
    // Any local process may send a datagram straight to the socket's port.
    const int s = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    ASSERT_GE(s, 0);
    sockaddr_nl self {};
    self.nl_family = AF_NETLINK;
    // Port 0 in the address lets the kernel pick a free one for this socket.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&self), sizeof self), 0);
    sockaddr_nl to {};
    to.nl_family = AF_NETLINK;
    to.nl_pid = port;
    // The text has the same form as a real event for a vendor on the list, so the sender is the
    // only thing that can lead to its rejection.
    const char forged[]
        = "add@/devices/usb1/1-9\0ACTION=add\0SUBSYSTEM=usb\0DEVTYPE=usb_device\0PRODUCT=369b/253/100\0";
    for (int i = 0; i < 2; ++i) { // the second is read only once the first is handled
        ASSERT_EQ(sendto(s, forged, sizeof forged - 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(sizeof forged - 1));
    }
    close(s);
    // A receive queue of 0 bytes means that both datagrams have been taken out. As the second is
    // read after the first was handled, the first can no longer cause a callback.
    EXPECT_TRUE(Got().WaitFor([&] { return UeventSocket(port, rmem) && rmem == 0; }));
    std::lock_guard<std::mutex> lock(Got().mutex);
    // front() is evaluated only when the check fails, and in that case the list has an entry.
    EXPECT_TRUE(Got().hotplug.empty()) << Got().hotplug.front();
}

TEST_F(PwHost, GifTransferInChunks)
{
    const int d = OpenMouse().at(0);
    std::string data;
    for (int i = 0; i < 30; ++i) {
        // The bytes run from 1 to 30, so none of them can be confused with the zeros that fill up
        // the last chunk.
        data += static_cast<char>(i + 1);
    }
    const std::string path = m_dir + "/image.gif";
    std::ofstream(path, std::ios::binary) << data;
    std::ofstream(m_dir + "/empty.gif", std::ios::binary);
    auto transfer = Fn<int (*)(int, const char*, int)>("Transfergif");
    auto progress = Fn<int (*)(double*)>("getgifprocesspos");
    double p[3] = { -1, -1, -1 };
    ASSERT_EQ(progress(p), 0);
    // Before the first transfer all three progress values are 0: the finished share, and two byte
    // counts that end at the image's size.
    EXPECT_EQ(p[0] + p[1] + p[2], 0.0);
    // An image without data is refused with the same code as a file that cannot be opened.
    EXPECT_EQ(transfer(d, (m_dir + "/empty.gif").c_str(), 0), -1);

    ASSERT_EQ(Fn<Dev5>("setgifinfo")(d, 0x80, 0x40, 30, 0xABCD), 0);
    ASSERT_EQ(transfer(d, path.c_str(), 0), 0);
    // Transfergif returns as soon as the transfer has started, so the end has to be polled.
    // Comparing with exactly 1.0 works because the share is 30 of 30 at the end.
    ASSERT_TRUE(Got().WaitFor([&] {
        progress(p);
        return p[0] == 1.0;
    }));
    EXPECT_EQ(p[1], 30.0);
    EXPECT_EQ(p[2], 30.0);
    // both chunks reached the mouse; the last one carries 25 bytes, zero-filled
    ASSERT_TRUE(Got().WaitFor([&] { return Control("mouse gif").find(" 50 2") != std::string::npos; }));
    std::string want;
    for (int i = 0; i < 30; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", i + 1);
        want += b;
    }
    // The last chunk carries 5 bytes of the image and 20 zero bytes, which are the 40 digits at
    // the end.
    EXPECT_EQ(Control("mouse gifdata"), "ok " + want + std::string(40, '0'));

    // the transfer stops at the first failed chunk and says so
    std::ofstream(path, std::ios::binary) << std::string(25 * 1000, 'x');
    ASSERT_EQ(Control("mouse unplug-on 33"), "ok");
    // The new image needs 1000 chunks, so the mouse is gone long before the end. The call still
    // returns 0, because the failure happens later on the worker.
    ASSERT_EQ(transfer(d, path.c_str(), 1), 0);
    const std::string log = LogPath();
    // The worker has no caller to return a code to, so the log is where the failure can be seen.
    ASSERT_TRUE(Got().WaitFor([&] { return ReadAll(log).find("Send gif failed at offset") != std::string::npos; }));
    progress(p);
    // The share stays where the transfer stopped and is not set to 1.
    EXPECT_LT(p[0], 1.0);
}

TEST_F(PwHost, LogFileAndSwitch)
{
    auto setDelay = Fn<int (*)(int)>("set_delay");
    auto logOnOff = Fn<unsigned char (*)(int)>("log_onoff");
    const std::string log = LogPath();
    // set_delay serves as a probe in the log tests: it needs no device and writes its value into a
    // line that is easy to find.
    setDelay(300);
    ASSERT_TRUE(
        Got().WaitFor([&] { return ReadAll(log).find("<UsbHid::set_delay> opendelay:300\r\n") != std::string::npos; }));
    // The switch looks at the low byte only, so 256 counts as 0. The new state is returned.
    EXPECT_EQ(logOnOff(256), 0); // low byte 0: off
    setDelay(5);
    EXPECT_EQ(logOnOff(1), 1);
    setDelay(7);
    // The line for 7 is written after the point where the one for 5 would be. Once it is there, a
    // missing 5 was left out and is not merely late.
    ASSERT_TRUE(Got().WaitFor([&] { return ReadAll(log).find("opendelay:7") != std::string::npos; }));
    const std::string text = ReadAll(log);
    // The call that turns logging off is itself still logged, while the one that turns it on again
    // is not.
    EXPECT_NE(text.find("params:0"), std::string::npos);
    EXPECT_EQ(text.find("opendelay:5"), std::string::npos);
    EXPECT_EQ(text.find("params:1"), std::string::npos);
    // the record layout: [yy-mm-dd hh:mm:ss.mmm][pid tid]-<function> text
    EXPECT_EQ(text.substr(0, 1), "[");
    // The process id follows the time stamp in its own bracket, with a space before the thread id.
    EXPECT_NE(text.find("][" + std::to_string(getpid()) + " "), std::string::npos);

    // loading the library again starts a new file and keeps the old one
    Unload();
    ASSERT_TRUE(Load());
    Fn<int (*)(int)>("set_delay")(9);
    ASSERT_TRUE(Got().WaitFor([&] { return ReadAll(log).find("opendelay:9") != std::string::npos; }));
    EXPECT_EQ(ReadAll(log).find("opendelay:7"), std::string::npos);
    // The previous log was moved to the name with .1 in it, so the lines of the last run can still
    // be read after a restart.
    EXPECT_NE(ReadAll(LogPath("async_log.1.log")).find("opendelay:7"), std::string::npos);

    // The file is ours alone: private, and not handed to child processes.
    struct stat st { };
    ASSERT_EQ(lstat(log.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask 077 covers the rights of the group and of others, none of which may be set.
    EXPECT_EQ(st.st_mode & 077, 0u);
    int logFd = -1;
    // The library runs inside this process, so its descriptors are listed here too. The one whose
    // link is the path of the log is the log's descriptor, and its flags can be read directly.
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(fds)) {
            char target[PATH_MAX] = {};
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            if (readlink(link.c_str(), target, sizeof target - 1) > 0 && log == target) {
                logFd = std::atoi(e->d_name);
            }
        }
        closedir(fds);
    }
    ASSERT_GE(logFd, 0) << "the log file is not open";
    // Without this flag, programs that the host starts would inherit the open log.
    EXPECT_NE(fcntl(logFd, F_GETFD) & FD_CLOEXEC, 0);
    // Nothing of the log in the current folder.
    EXPECT_NE(access((m_dir + "/logs").c_str(), F_OK), 0);
}

namespace {

// Every entry below path (relative name, kind, size, link target), sorted.
std::vector<std::string> Listing(const std::string& path)
{
    std::vector<std::string> entries;
    DIR* dir = opendir(path.c_str());
    // A folder that cannot be opened gives an empty list instead of a failure, and so does one
    // that does not exist.
    while (dirent* e = dir ? readdir(dir) : nullptr) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string full = path + "/" + name;
        struct stat st { };
        // lstat describes a link itself and not what it points to. A link that was replaced by a
        // file therefore changes the entry, and the recursion below does not leave the tree
        // through a link.
        lstat(full.c_str(), &st);
        char target[PATH_MAX] = {};
        if (S_ISLNK(st.st_mode) && readlink(full.c_str(), target, sizeof target - 1) < 0) {
            target[0] = '?';
        }
        // Mode, owner, size and link target are part of the entry, so a change of rights or a
        // longer file shows up as well as a new name. Time stamps are left out.
        entries.push_back(name + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " "
            + std::to_string(st.st_size) + " " + target);
        if (S_ISDIR(st.st_mode)) {
            for (const std::string& below : Listing(full)) {
                entries.push_back(name + "/" + below);
            }
        }
    }
    if (dir) {
        closedir(dir);
    }
    // readdir promises no order, and two lists are compared as a whole.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// What another user plants for the log: the log file a link to a file of the
// victim (or what `file` makes in its place), and non-empty folders in place
// of every rotation name, so no rotation can move the log file aside and the
// library finds the planted one where it opens its log. `folder` and the
// entries are owned by `owner` (another user, nobody, unless said otherwise).
void PlantLogTrap(const std::string& folder, const std::string& victim, uid_t owner = 65534,
    const std::function<void(const std::string&)>& file = nullptr)
{
    // The folder itself has to be first, because the entries are created in this order and the
    // others lie inside it. With 100 rotation names and a subfolder in each, that makes 201
    // folders.
    std::vector<std::string> names { folder };
    for (int i = 1; i <= 100; ++i) {
        const std::string rotated = folder + "/async_log." + std::to_string(i) + ".log";
        names.push_back(rotated);
        // rename cannot replace a folder that is not empty, so this inner folder is what blocks
        // the rotation name.
        names.push_back(rotated + "/x");
    }
    for (const std::string& name : names) {
        ASSERT_EQ(mkdir(name.c_str(), 0777), 0) << name;
        // The mode given to mkdir is reduced by the umask, so the full rights are set separately.
        ASSERT_EQ(chmod(name.c_str(), 0777), 0);
        ASSERT_EQ(lchown(name.c_str(), owner, owner), 0);
    }
    const std::string log = folder + "/async_log.log";
    if (file) {
        file(log);
    } else {
        ASSERT_EQ(symlink(victim.c_str(), log.c_str()), 0);
        // lchown changes the owner of the link; chown would follow it and change the victim's
        // file.
        ASSERT_EQ(lchown(log.c_str(), owner, owner), 0);
    }
}

// One of this process's standard streams into a file while it lives;
// Release() puts it back and gives what was written.
class CapturedStream {
public:
    CapturedStream(int fd, std::string file)
        : m_fd(fd)
        , m_file(std::move(file))
    {
        // Text that is still buffered was written before the capture and must go to the old
        // stream.
        std::fflush(nullptr);
        // The copy keeps the original stream open while its number points to the file, and Release
        // needs it to restore the stream.
        m_saved = dup(fd);
        const int to = open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(to, fd);
        close(to);
    }
    // The stream is also put back when a test leaves early through a fatal check.
    ~CapturedStream() { Release(); }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;
    std::string Release()
    {
        // m_saved of -1 means that the stream is already restored. A second call, such as the one
        // from the destructor, then only reads the file again.
        if (m_saved >= 0) {
            // Flushed before the switch back, or the last buffered lines would end up on the real
            // stream instead of in the file.
            std::fflush(nullptr);
            dup2(m_saved, m_fd);
            close(m_saved);
            m_saved = -1;
        }
        return ReadAll(m_file);
    }

private:
    int m_fd;
    std::string m_file;
    int m_saved = -1;
};

} // namespace

// The library runs in folders other users can write to (a shared working
// folder, a log folder somebody else made or planted a link for) or finds
// there what is not a plain file of the user's own: it writes nothing there
// and truncates nothing of the user's through what it finds. A log folder it
// cannot use is said once on standard error, naming the folder at fault;
// standard output, a host's own, gets nothing.
TEST_F(PwHost, LogStaysOutOfFoldersOfOthers)
{
    // Giving files to user 65534 needs root, so an ordinary run skips the test.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    const std::string victim = m_dir + "/victim.txt";
    const std::string bytes = "the user's own file\n";
    const std::string trace = TraceFolder();
    const std::string own = trace + "/Pointerwire";
    // The parent of the trace folder is the suite's state folder, which is named in the message
    // when that level belongs to somebody else.
    const std::string product = trace.substr(0, trace.rfind('/'));
    // Builds the two upper levels as the library may accept them: owned by the current user and
    // closed to others. The cases that use it plant their trap one level deeper.
    const auto makeOwnLogFolder = [&] {
        ASSERT_EQ(mkdir((m_dir + "/state/KestrovaneGearhold").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(trace.c_str(), 0700), 0);
    };
    int fifoReader = -1; // the reading end of a FIFO planted as the log file
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string watched; // the folder where nothing may change
        bool logged; // the library's log still goes to its folder
        std::string said; // the folder named on standard error as unusable, if any
    } cases[] = {
        { "shared working folder",
            [&] {
                ASSERT_EQ(mkdir((m_dir + "/shared").c_str(), 01777), 0);
                ASSERT_EQ(mkdir((m_dir + "/shared/logs").c_str(), 0777), 0);
                ASSERT_EQ(lchown((m_dir + "/shared/logs").c_str(), 65534, 65534), 0);
                PlantLogTrap(m_dir + "/shared/logs/Pointerwire", victim);
                // The planted folder lies in the working folder, where the library must not look.
                // Its log is still expected in the user's state folder.
                ASSERT_EQ(chdir((m_dir + "/shared").c_str()), 0);
            },
            m_dir + "/shared", true, "" },
        { "suite's state folder made first by another user",
            [&] {
                ASSERT_EQ(mkdir((m_dir + "/state/KestrovaneGearhold").c_str(), 0777), 0);
                ASSERT_EQ(lchown((m_dir + "/state/KestrovaneGearhold").c_str(), 65534, 65534), 0);
                ASSERT_EQ(mkdir(trace.c_str(), 0777), 0);
                ASSERT_EQ(lchown(trace.c_str(), 65534, 65534), 0);
                PlantLogTrap(own, victim);
            },
            m_dir + "/state/KestrovaneGearhold", false, product },
        { "trace-log folder another user's",
            [&] {
                ASSERT_EQ(mkdir((m_dir + "/state/KestrovaneGearhold").c_str(), 0700), 0);
                ASSERT_EQ(mkdir(trace.c_str(), 0777), 0);
                ASSERT_EQ(chmod(trace.c_str(), 0777), 0);
                ASSERT_EQ(lchown(trace.c_str(), 65534, 65534), 0);
                PlantLogTrap(own, victim);
            },
            trace, false, trace },
        { "trace-log folder a link to another user's folder",
            [&] {
                ASSERT_EQ(mkdir((m_dir + "/state/KestrovaneGearhold").c_str(), 0700), 0);
                ASSERT_EQ(mkdir((m_dir + "/other").c_str(), 0777), 0);
                ASSERT_EQ(lchown((m_dir + "/other").c_str(), 65534, 65534), 0);
                PlantLogTrap(m_dir + "/other/Pointerwire", victim);
                ASSERT_EQ(symlink((m_dir + "/other").c_str(), trace.c_str()), 0);
            },
            m_dir + "/other", false, trace },
        { "library's folder another user's, in the user's log folder",
            [&] {
                makeOwnLogFolder();
                PlantLogTrap(own, victim);
            },
            own, false, own },
        { "library's folder a link to another user's folder",
            [&] {
                makeOwnLogFolder();
                ASSERT_EQ(mkdir((m_dir + "/other").c_str(), 0777), 0);
                ASSERT_EQ(lchown((m_dir + "/other").c_str(), 65534, 65534), 0);
                PlantLogTrap(m_dir + "/other/Pointerwire", victim);
                ASSERT_EQ(symlink((m_dir + "/other/Pointerwire").c_str(), own.c_str()), 0);
            },
            m_dir + "/other", false, own },
        { "link left in the library's own folder",
            [&] {
                makeOwnLogFolder();
                PlantLogTrap(own, victim, geteuid());
                // PlantLogTrap opens the folder to everybody. It is closed again here so that the
                // link inside is the only thing wrong.
                ASSERT_EQ(chmod(own.c_str(), 0700), 0);
            },
            "", false, "" },
        { "another user's plain file as the log file in the library's own folder",
            [&] {
                makeOwnLogFolder();
                PlantLogTrap(own, victim, geteuid(), [](const std::string& log) {
                    std::ofstream(log, std::ios::binary) << "theirs\n";
                    // The file has ordinary content but belongs to another user, so the owner of
                    // the log file has to be checked and not just its kind.
                    ASSERT_EQ(lchown(log.c_str(), 65534, 65534), 0);
                });
                ASSERT_EQ(chmod(own.c_str(), 0700), 0);
            },
            own, false, "" },
        { "a FIFO as the log file in the library's own folder",
            [&] {
                makeOwnLogFolder();
                PlantLogTrap(own, victim, geteuid(), [&](const std::string& log) {
                    ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
                    // O_NONBLOCK lets this end open without a writer. With a reader present,
                    // opening the FIFO for writing would succeed, so only a check of the file's
                    // kind keeps the log out of it.
                    fifoReader = open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                    ASSERT_GE(fifoReader, 0);
                });
                ASSERT_EQ(chmod(own.c_str(), 0700), 0);
            },
            own, false, "" },
        { "library's own folder open to others: narrowed and used",
            [&] {
                makeOwnLogFolder();
                ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
                // The folder is the user's own and merely too open. Here the library is expected
                // to reduce the rights to 0700 and carry on, instead of refusing.
                ASSERT_EQ(chmod(own.c_str(), 0777), 0);
            },
            "", true, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The library of the previous case still holds its log open, so it has to go before the
        // folders are removed.
        Unload();
        // The previous case may have left this process inside the shared folder, which is deleted
        // below.
        ASSERT_EQ(chdir(m_dir.c_str()), 0);
        RemoveTree(m_dir + "/state/KestrovaneGearhold");
        RemoveTree(m_dir + "/shared");
        RemoveTree(m_dir + "/other");
        std::ofstream(victim, std::ios::binary | std::ios::trunc) << bytes;
        c.plant();
        // A fatal check inside plant ends only that function. The test has to ask for it here, or
        // it would run against a trap that is half built.
        if (HasFatalFailure()) {
            return;
        }
        // Taken after planting and before loading, so a later difference in the list comes from
        // the time the library was in use.
        const std::vector<std::string> before = c.watched.empty() ? std::vector<std::string>() : Listing(c.watched);

        CapturedStream out(STDOUT_FILENO, m_dir + "/stdout.txt");
        CapturedStream err(STDERR_FILENO, m_dir + "/stderr.txt");
        // The result is checked only after both streams are restored, so that a failure message
        // appears on the real output.
        const bool loaded = Load();
        if (loaded) {
            Fn<int (*)(int)>("set_delay")(300);
        }
        const std::string outText = out.Release();
        const std::string errText = err.Release();
        ASSERT_TRUE(loaded);
        EXPECT_EQ(outText.find("Log initialization"), std::string::npos) << outText;
        if (c.said.empty()) {
            EXPECT_EQ(errText.find("Log initialization failed"), std::string::npos) << errText;
        } else {
            EXPECT_NE(
                errText.find("Log initialization failed: no private log folder " + c.said + ": "), std::string::npos)
                << errText;
            // The second search starts one character after the first hit. If there was no hit,
            // npos + 1 wraps to 0 and the search runs from the start, with nothing found either.
            EXPECT_EQ(errText.find("Log initialization failed", errText.find("Log initialization failed") + 1),
                std::string::npos)
                << "said once: " << errText;
        }
        if (c.logged) {
            EXPECT_TRUE(Got().WaitFor([&] { return ReadAll(LogPath()).find("opendelay:300") != std::string::npos; }));
            struct stat st { };
            ASSERT_EQ(lstat(own.c_str(), &st), 0);
            // The mask 07777 also covers the set-id and sticky bits, so the folder must have
            // exactly the rights 0700.
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        }
        Unload(); // writes out whatever the library still held
        EXPECT_EQ(ReadAll(victim), bytes);
        if (!c.watched.empty()) {
            EXPECT_EQ(Listing(c.watched), before);
        }
        if (fifoReader >= 0) {
            char buf[64];
            // Reading gives 0 when the FIFO has no writer and -1 when it has one but no data. Any
            // positive number means that log text arrived.
            EXPECT_LE(read(fifoReader, buf, sizeof buf), 0) << "the log was written into a FIFO";
            close(fifoReader);
            fifoReader = -1;
        }
    }
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    // The test leaves the library loaded, in the state in which it found it.
    ASSERT_TRUE(Load());
}

TEST_F(PwHost, SynchronousRepliesAndCallbackRules)
{
    auto setJson = Fn<void (*)(PwJsonCallback)>("set_recv_callback_json");
    auto unsetJson = Fn<void (*)()>("unset_recv_callback_json");
    auto version = Fn<int (*)()>("get_dll_version");
    // A missing callback is not an error for the caller; the status is still 0.
    EXPECT_EQ(version(), 0); // no callback: nothing to deliver
    setJson(JsonCallback);
    EXPECT_EQ(version(), 0);
    {
        std::lock_guard<std::mutex> lock(Got().mutex);
        // The answer is already there when the call returns, so nothing has to be waited for.
        ASSERT_EQ(Got().json,
            (std::vector<std::string> { "{\"command_id_text\":\"get_dll_version\",\"version\":\"0.0.15\"}\n" }));
    }
    unsetJson();
    EXPECT_EQ(version(), 0);
    // Still one entry: after the callback was cleared, the call above delivered nothing.
    EXPECT_EQ(Got().json.size(), 1u);
    EXPECT_EQ(Fn<int (*)(int, int, int, int)>("get_macro")(1, 2, 3, 4), 0);
    EXPECT_GE(Fn<int (*)()>("GetMyThreadCount")(), 1);

    // the reader calls back outside the table lock: a callback may use the
    // library
    const int d = OpenMouse().at(0);
    // -1 cannot be a count, so it marks that the callback has not run yet.
    std::atomic<int> countInside { -1 };
    auto count = Fn<int (*)()>("get_opened_dev_count");
    {
        std::lock_guard<std::mutex> lock(Got().mutex);
        // If the reader held the table lock while calling back, this call would wait for its own
        // thread and never return.
        Got().onJson = [&](const char*) { countInside = count(); };
    }
    Ask([&] { return Fn<Dev>("get_dpi")(d); });
    ASSERT_TRUE(Got().WaitFor([&] { return countInside.load() >= 0; }));
    EXPECT_EQ(countInside.load(), 1);

    // clearing the callback waits for a call in flight
    std::mutex gate;
    std::condition_variable gateCv;
    bool entered = false, release = false;
    std::vector<std::string> order;
    std::mutex orderMutex;
    {
        std::lock_guard<std::mutex> lock(Got().mutex);
        // Holds the call in flight until the test releases it, and only then notes its end. The
        // order of the two notes shows whether the clearing waited.
        Got().onJson = [&](const char*) {
            std::unique_lock<std::mutex> l(gate);
            entered = true;
            gateCv.notify_all();
            gateCv.wait(l, [&] { return release; });
            std::lock_guard<std::mutex> o(orderMutex);
            order.push_back("callback done");
        };
    }
    ASSERT_EQ(Fn<Dev>("get_dpi")(d), 0);
    {
        std::unique_lock<std::mutex> l(gate);
        // The clearing may start only after the callback has been entered; otherwise there would
        // be no call to wait for.
        ASSERT_TRUE(gateCv.wait_for(l, std::chrono::seconds(10), [&] { return entered; }));
    }
    std::thread unsetter([&] {
        unsetJson();
        std::lock_guard<std::mutex> o(orderMutex);
        order.push_back("unset returned");
    });
    // If the clearing did not wait, its note would be written during this pause and come first in
    // the list.
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let it block
    {
        std::lock_guard<std::mutex> l(gate);
        release = true;
    }
    gateCv.notify_all();
    // After the join both writers are done, so order can be read without its lock.
    unsetter.join();
    EXPECT_EQ(order, (std::vector<std::string> { "callback done", "unset returned" }));
}

TEST_F(PwHost, UnloadStopsAllThreads)
{
    const int d = OpenMouse().at(0);
    const int vids[] = { 0x369B };
    Fn<void (*)(const int*, int, PwHotplugCallback)>("set_hotplug_cb")(vids, 1, HotplugCallback);
    const std::string path = m_dir + "/long.gif";
    // 2500 bytes are 100 chunks, and with a pause of 255 ms each the worker would need 25.5 s. It
    // is therefore still busy when the library is unloaded.
    std::ofstream(path, std::ios::binary) << std::string(2500, 'g');
    ASSERT_EQ(Fn<Dev5>("setgifinfo")(d, 1, 1, 2500, 0), 0);
    ASSERT_EQ(Fn<int (*)(int, const char*, int)>("Transfergif")(d, path.c_str(), 255), 0); // ~25 s if not stopped
    // Makes sure that threads were running at all, so that the equal count after the unload means
    // something.
    EXPECT_GT(ThreadCount(), m_baselineThreads);
    Unload();
    EXPECT_EQ(ThreadCount(), m_baselineThreads);
}

TEST_F(PwHost, UnloadWhileACallbackUsesTheLibrary)
{
    // A reply's callback opens the devices again while the library is being
    // unloaded: nothing may be started that outlives the unload.
    const int d = OpenMouse().at(0);
    auto open = Fn<int (*)(const int*, int)>("devices_open");
    std::mutex m;
    std::condition_variable cv;
    bool inCallback = false, unloading = false;
    // Only the first reply goes through the steps below. A later one returns at once and cannot
    // wait for a flag again.
    std::atomic<bool> once { false };
    {
        std::lock_guard<std::mutex> lock(Got().mutex);
        Got().onJson = [&](const char*) {
            if (once.exchange(true)) {
                return;
            }
            std::unique_lock<std::mutex> l(m);
            inCallback = true;
            cv.notify_all();
            cv.wait(l, [&] { return unloading; });
            // The lock is released before the pause, as the test needs m to get past its own wait
            // and on to Unload.
            l.unlock();
            // let the unload reach its wait for this thread
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const int rows[] = { 0x369B, 0x0253, 0xFFA0, 0x0002, 0xA1, 0xA0 };
            // The status is ignored, because the call may come before or after the point where the
            // library refuses work. What counts is the number of threads at the end.
            open(rows, 1);
        };
    }
    ASSERT_EQ(Fn<Dev>("get_dpi")(d), 0);
    {
        std::unique_lock<std::mutex> l(m);
        ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return inCallback; }));
        // Set under the lock before Unload is called, so the callback goes on and the two overlap.
        // Unload has to wait for this callback, so the flag cannot be set afterwards.
        unloading = true;
    }
    cv.notify_all();
    Unload();
    // A reader started by the late devices_open would show up here as an extra thread.
    EXPECT_EQ(ThreadCount(), m_baselineThreads);
}

TEST_F(PwHost, HidLayerEnumeratesCollections)
{
    auto enumerate = Fn<hid_device_info* (*)(unsigned short, unsigned short)>("hid_enumerate");
    auto freeList = Fn<void (*)(hid_device_info*)>("hid_free_enumeration");
    // A product id of 0 matches all products of the vendor.
    hid_device_info* list = enumerate(0x369B, 0);
    int vendor = 0, total = 0;
    std::string vendorPath;
    for (hid_device_info* i = list; i; i = i->next) {
        ++total;
        if (i->usage_page == 0xFFA0 && i->usage == 2) {
            ++vendor;
            // The path is copied into a string because the list and its texts are freed before the
            // path is used.
            vendorPath = i->path;
            // 63 data bytes and the report id.
            EXPECT_EQ(i->input_report_byte_length, 64);
            EXPECT_EQ(i->output_report_byte_length, 64);
            EXPECT_EQ(i->interface_number, 1);
        }
    }
    freeList(list);
    EXPECT_EQ(total, 5); // keyboard, consumer, two vendor collections, boot mouse
    EXPECT_EQ(vendor, 1);
    // No match gives a null list, and there is nothing to free.
    EXPECT_EQ(enumerate(0x1234, 0), nullptr);

    hid_device* dev = Fn<hid_device* (*)(const char*)>("hid_open_path")(vendorPath.c_str());
    ASSERT_NE(dev, nullptr);
    // After a successful open there is no error text for this device.
    EXPECT_EQ(Fn<const wchar_t* (*)(hid_device*)>("hid_error")(dev), nullptr);
    wchar_t text[64];
    ASSERT_EQ(Fn<int (*)(hid_device*, wchar_t*, size_t)>("hid_get_product_string")(dev, text, 64), 0);
    EXPECT_EQ(std::wstring(text), L"TYK44 Gaming Mouse");
    // a short report is padded to the report's length
    const unsigned char cmd[] = { 0xA0, 0x47, 0xFF };
    // The return value counts the padded report, so it is 64 although three bytes were passed.
    EXPECT_EQ(Fn<int (*)(hid_device*, const unsigned char*, size_t)>("hid_write")(dev, cmd, 3), 64);
    unsigned char buf[80] = {};
    const int n = Fn<int (*)(hid_device*, unsigned char*, size_t, int)>("hid_read_timeout")(dev, buf, sizeof buf, 5000);
    EXPECT_EQ(n, 64);
    EXPECT_EQ(buf[0], 0xA1);
    EXPECT_EQ(buf[1], 0x47);
    // A timeout of 0 only looks. The one reply was read above, so 0 bytes are left.
    EXPECT_EQ(Fn<int (*)(hid_device*, unsigned char*, size_t, int)>("hid_read_timeout")(dev, buf, sizeof buf, 0), 0);
    // The first byte selects the report id of the feature report and has to be set before the
    // call.
    unsigned char feature[16] = { 0x05 };
    EXPECT_EQ(
        Fn<int (*)(hid_device*, unsigned char*, size_t)>("hid_get_feature_report")(dev, feature, sizeof feature), 9);
    Fn<void (*)(hid_device*)>("hid_close")(dev);

    // No collection has this usage page, which gives the same code as a device that is not open.
    EXPECT_EQ(Fn<int (*)(int, int, int, int)>("test_devopen")(0x369B, 0x0253, 0x1234, 1), -2);
    EXPECT_EQ(Fn<int (*)(int, int, int, int)>("test_devopen")(0x369B, 0x0253, 0xFFA0, 2), 0);
    // the diagnostic open became the current device
    const unsigned char raw[] = { 0x47, 0xFF };
    const int before = Outputs();
    EXPECT_EQ(Fn<int (*)(const unsigned char*, int)>("transData")(raw, 2), 0);
    // test_devopen is given no report ids, so the report goes out with 00 in place of a0; the rest
    // is the same as with devices_open.
    EXPECT_EQ(LastOutput(before), Padded("a047ff").replace(0, 2, "00"));
}

TEST_F(PwHost, TwoThreadsEachDrivingItsOwnMouse)
{
    // Each thread selects its own mouse with every command: no command may
    // reach the other mouse, whatever the interleaving.
    ASSERT_EQ(Control("mouse plug 0304"), "ok");
    const auto ids = OpenMouse();
    ASSERT_EQ(ids, std::vector<int>({ 0xA, 0xC }));
    // The answer has the form "ok 12"; the three characters in front of the number are skipped.
    const int before253 = std::atoi(Control("mouse outputs 0253").c_str() + 3);
    const int before304 = std::atoi(Control("mouse outputs 0304").c_str() + 3);
    auto debounce = Fn<Dev2>("set_debounce_time");
    auto effect = Fn<Dev2>("seteffect_speed");
    auto sn = Fn<DevBytes>("setsn");
    // The last pass is i = 299, and 299 % 3 is 2, so each thread ends with setsn. The check of the
    // last report relies on this, and another number of rounds may end with a different command.
    constexpr int kRounds = 300;
    std::atomic<int> failures { 0 };
    auto drive = [&](int dev, int value) {
        // The thread's value stands in the first byte of the serial number, so a report that went
        // to the wrong mouse can be recognised.
        const unsigned char serial[6] = { static_cast<unsigned char>(value), 1, 2, 3, 4, 5 };
        for (int i = 0; i < kRounds; ++i) {
            const int rc = i % 3 == 0 ? debounce(dev, value) : i % 3 == 1 ? effect(dev, value) : sn(dev, 6, serial);
            // Each call with a status other than 0 adds one. The counter is atomic because both
            // threads add to it.
            failures += rc != 0;
        }
    };
    std::thread a(drive, 0xA, 1);
    std::thread b(drive, 0xC, 2);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    // every report arrived, each at its own mouse: the last one of each
    // carries the thread's own value
    ASSERT_TRUE(Got().WaitFor([&] {
        // The mice handle reports after the calls have returned, so the numbers are polled until
        // both have at least their share.
        return std::atoi(Control("mouse outputs 0253").c_str() + 3) - before253 >= kRounds
            && std::atoi(Control("mouse outputs 0304").c_str() + 3) - before304 >= kRounds;
    }));
    // The exact comparison also catches a surplus: a report that reached the wrong mouse would
    // make one number too high and the other too low.
    EXPECT_EQ(std::atoi(Control("mouse outputs 0253").c_str() + 3) - before253, kRounds);
    EXPECT_EQ(std::atoi(Control("mouse outputs 0304").c_str() + 3) - before304, kRounds);
    // a0 03 13 is the setsn command, followed by the six serial bytes that start with this
    // thread's value 1.
    EXPECT_EQ(Control("mouse last 0253"), "ok " + Padded("a00313010102030405"));
    EXPECT_EQ(Control("mouse last 0304"), "ok " + Padded("a00313020102030405"));
}

TEST_F(PwHost, HostileArgumentsAreRefusedWithTheirCode)
{
    // Every export answers such input with its status code: it neither
    // throws, nor reads past the caller's data, nor reads without end.
    const int d = OpenMouse().at(0);
    const unsigned char small[4] = { 1, 2, 3, 4 };
    auto transfer = Fn<int (*)(int, const char*, int)>("Transfergif");
    auto open = Fn<int (*)(const int*, int)>("devices_open");
    const int row[] = { 0x369B, 0x0253, 0xFFA0, 0x0002, 0xA1, 0xA0 };
    // A sparse file just larger than any image the mouse could take.
    const std::string huge = m_dir + "/huge.gif";
    {
        std::ofstream f(huge, std::ios::binary);
        // One byte written after 16 MiB gives a size of 16777217. The gap takes no disk space.
        f.seekp((16 << 20), std::ios::beg);
        f.put('x');
    }
    const int before = Outputs();
    struct Case {
        const char* name;
        std::function<int()> call;
        int status;
    };
    // small has four bytes, so a length near INT_MAX must be refused before anything is copied.
    // The codes differ by export: setsn and transData have no upper limit of their own and give -3
    // for a report that is too long, while the others refuse the length with -4. /dev/zero has no
    // end, so it must not be read as if it were an image.
    const std::vector<Case> cases = {
        { "setsn INT_MAX", [&] { return Fn<DevBytes>("setsn")(d, 0x7FFFFFFF, small); }, -3 },
        { "setsn INT_MAX - 1", [&] { return Fn<DevBytes>("setsn")(d, 0x7FFFFFFE, small); }, -3 },
        { "setsn INT_MIN", [&] { return Fn<DevBytes>("setsn")(d, INT32_MIN, small); }, -4 },
        { "Transfergif folder", [&] { return transfer(d, m_dir.c_str(), 0); }, -1 },
        { "Transfergif /dev/zero", [&] { return transfer(d, "/dev/zero", 0); }, -1 },
        { "Transfergif null path", [&] { return transfer(d, nullptr, 0); }, -4 },
        { "Transfergif too large", [&] { return transfer(d, huge.c_str(), 0); }, -4 },
        { "devices_open -1", [&] { return open(row, -1); }, -4 },
        { "devices_open INT_MIN", [&] { return open(row, INT32_MIN); }, -4 },
        { "setgamemode INT_MAX", [&] { return Fn<DevLenBytes>("setgamemode")(d, 0, 0x7FFFFFFF, small); }, -4 },
        { "setprofilename INT_MAX", [&] { return Fn<DevLenBytes>("setprofilename")(d, 0, 0x7FFFFFFF, small); }, -4 },
        { "setmacrobuffer INT_MAX", [&] { return Fn<DevLenBytes>("setmacrobuffer")(d, 0, 0x7FFFFFFF, small); }, -4 },
        { "transData INT_MAX", [&] { return Fn<int (*)(const unsigned char*, int)>("transData")(small, 0x7FFFFFFF); },
            -3 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), c.status) << c.name;
    }
    EXPECT_EQ(Outputs(), before) << "a refused command wrote a report";
    // A negative row count is refused as a whole. Its low byte would otherwise be used as in the
    // test with 256 rows, and -1 would stand for 255 rows.
    EXPECT_EQ(Fn<int (*)()>("get_opened_dev_count")(), 1) << "a refused devices_open changed the table";
}

TEST_F(PwHost, HidErrorTextsStayValidWhileOtherThreadsFail)
{
    // A text hid_error handed out is not freed by another thread's failure.
    auto enumerate = Fn<hid_device_info* (*)(unsigned short, unsigned short)>("hid_enumerate");
    auto freeList = Fn<void (*)(hid_device_info*)>("hid_free_enumeration");
    auto openPath = Fn<hid_device* (*)(const char*)>("hid_open_path");
    auto error = Fn<const wchar_t* (*)(hid_device*)>("hid_error");
    auto write = Fn<int (*)(hid_device*, const unsigned char*, size_t)>("hid_write");
    auto indexed = Fn<int (*)(hid_device*, int, wchar_t*, size_t)>("hid_get_indexed_string");
    hid_device_info* list = enumerate(0x369B, 0x0253);
    ASSERT_NE(list, nullptr);
    hid_device* dev = openPath(list->path);
    // The path belongs to the list, so the list is freed only after the open.
    freeList(list);
    ASSERT_NE(dev, nullptr);

    wchar_t text[8];
    // This call is expected to fail, which gives the device an error text to hold on to.
    EXPECT_EQ(indexed(dev, 1, text, 8), -1);
    const wchar_t* kept = error(dev);
    ASSERT_NE(kept, nullptr);
    // The copy preserves the text as it was, while kept goes on pointing into the library's
    // memory.
    const std::wstring copy = kept;
    EXPECT_EQ(openPath(nullptr), nullptr);
    // A failed open has no device to carry the error, so its text is asked for with null.
    const wchar_t* keptGlobal = error(nullptr);
    ASSERT_NE(keptGlobal, nullptr);
    const std::wstring copyGlobal = keptGlobal;

    std::atomic<bool> stop { false };
    // Both the device's error and the one without a device are set again and again here. text is
    // used by this thread alone while the loop below runs.
    std::thread other([&] {
        for (int i = 0; !stop; ++i) {
            if (i % 2) {
                write(dev, nullptr, 0);
            } else {
                indexed(dev, 1, text, 8);
            }
            openPath(nullptr);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        // Reading through the old pointer is the point: a freed or overwritten text would differ
        // from the copy or be caught by the address sanitizer.
        ASSERT_EQ(std::wstring(kept), copy);
        ASSERT_EQ(std::wstring(keptGlobal), copyGlobal);
        ASSERT_NE(error(dev), nullptr);
    }
    stop = true;
    // The thread uses dev, so it has to end before the device is closed.
    other.join();
    Fn<void (*)(hid_device*)>("hid_close")(dev);
}

TEST_F(PwHost, HotplugIgnoresForeignVendors)
{
    const int vids[] = { 0x369B };
    Fn<void (*)(const int*, int, PwHotplugCallback)>("set_hotplug_cb")(vids, 1, HotplugCallback);
    // A device of another vendor arrives, then one of ours: when ours is
    // reported, the other one was handled before it and left out.
    const std::string sim = m_dir + "/sim/";
    // Plain empty files are enough, because the watcher takes vendor and product from the file
    // name. The names have the form that ParseSimSocketName accepts.
    std::ofstream(sim + "0003:046D:C52B.0100.hidraw");
    std::ofstream(sim + "0003:369B:0304.0101.hidraw");
    ASSERT_TRUE(Got().WaitFor([] { return !Got().hotplug.empty(); }));
    std::lock_guard<std::mutex> lock(Got().mutex);
    // Exactly one text is expected. The foreign device was created first, so a text for it would
    // stand in front of this one.
    EXPECT_EQ(Got().hotplug, std::vector<std::string> { "Adding:369B_0304" });
}
