// Pure codecs of Pointerwire: report-descriptor parsing, command-text
// conversion, device naming, the command encoders and the reply decoders. No
// I/O and no mutable global state; every reader is bounded by the byte count
// it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace pwcodec {

// ---------------------------------------------------------------- descriptor

// One top-level collection of a HID report descriptor. Lengths count the
// report id byte (or the zero byte that stands in for it), as the platform's
// capabilities do; 0 means the collection has no report of that kind.
struct HidCollection {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    uint16_t inputLen = 0;
    uint16_t outputLen = 0;
    uint16_t featureLen = 0;
    std::vector<uint8_t> inputIds; // report ids carrying input items (0 without ids)
    std::vector<uint8_t> outputIds;
};

struct ReportDescriptorInfo {
    std::vector<HidCollection> collections;
    bool usesReportIds = false;
    // Byte length (id byte included) of each report, per kind and report id.
    std::map<uint8_t, uint16_t> inputLenById;
    std::map<uint8_t, uint16_t> outputLenById;
    std::map<uint8_t, uint16_t> featureLenById;
    uint16_t maxInputLen = 0;
};

ReportDescriptorInfo ParseReportDescriptor(const uint8_t* data, size_t size);

// ---------------------------------------------------------------- hex text

std::string ToHexText(int32_t value, int widthBytes);
std::string WordsToHexText(const uint16_t* words, size_t count);
std::string BytesToHexText(const uint8_t* bytes, size_t count);
std::string PadLeftZero(const std::string& text, size_t width);

enum class HexTextResult { Ok, NotHex };
// Cuts a command text into digit pairs from the start (a last single digit is
// a byte of its own). Any character that is not a hexadecimal digit refuses
// the whole text.
HexTextResult HexTextToBytes(const std::string& text, std::vector<uint8_t>& out);

// ---------------------------------------------------------------- device names

// "0003:369B:0253.000A" -> 0xA. A name without a usable instance number gets a
// stable id derived from the whole name (never negative).
int32_t DeviceIdFromHidName(const std::string& hidName);

// Parses a kernel uevent datagram ("add@/devices/...\0ACTION=add\0...").
// Returns true with "Adding:369B_0253" / "Removing:369B_0253" and the vendor id
// for a USB device (not an interface) that arrived or left.
bool ParseUsbUevent(const char* data, size_t size, std::string& text, int& vendorId);

// Hot-plug text for a simulated interface socket named like
// "0003:369B:0253.000A.hidraw": fills "369B_0253" and the vendor id.
bool ParseSimSocketName(const std::string& name, std::string& vidPid, int& vendorId, std::string& hidName);

// ---------------------------------------------------------------- requests

// A mouse request without arguments: the export, the function its log
// records name, its command text and whether "sdata:" is logged.
struct MouseQuery {
    const char* name;
    const char* logName;
    const char* text;
    bool logSdata;
};
// The query an export sends, or null.
const MouseQuery* FindQuery(const char* name);

// One DPI stage to set.
struct DpiStageValues {
    uint16_t value = 0;
    uint8_t colorIndex = 0;
    uint32_t color = 0; // 0xRRGGBB
};

// The command texts of the requests with arguments. Numbers are written with
// at least the byte width the command gives them (see ToHexText).
namespace encode {
std::string GetKeyCustomColor(int row, int col);
std::string GetGameMode(int offset, int length);
std::string GetKeyCode(int layer, int row, int col);
std::string GetKeymapBuffer(int offset, int length);
std::string GetProfileName(int profileId);
std::string SetDebounceTime(int time);
std::string SetKeyCustomColor(int row, int col, int color);
std::string SetUsbReportRate(int rateIndex);
std::string SetEffect(const char* prefix, int value, int width);
std::string SetKeyCode(int layer, int row, int col, int keycode);
std::string SetProfileStatus(int profileId);
std::string SetReportRate(int rate);
std::string SetSleepTime(int sleepTime, int suspendTime);
std::string SetDpi(int index, const std::vector<DpiStageValues>& stages);
std::string SetKeymap(int lead, const uint8_t* data, size_t count);
std::string SetLod(int index, const uint16_t* data, size_t count);
std::string SetMacro(int index, int offset, int length, const std::string& hexText);
std::string SetSwitchingHands(int hand);
std::string SetVendorDefined(const uint8_t* data, size_t count);
std::string SetGameMode(int offset, const uint8_t* keycodes, size_t count);
std::string SetMacroBuffer(int offset, const uint8_t* data, size_t count);
std::string SetProfileName(int profileId, const uint8_t* name, size_t count);
std::string SetSerialNumber(const uint8_t* sn, size_t count);
std::string SetTime(const uint8_t* time6);
std::string SetGifInfo(int width, int height, int size, int crc);
std::string GifChunk(uint32_t offset, const uint8_t (&chunk)[25]);
} // namespace encode

// ---------------------------------------------------------------- replies

// Name of a command id in table "hid_cmd" (from the table of mouse commands
// that also holds their decoders), or "NOT_FOUND"; "Not_Found" for an unknown
// table.
std::string LookupCodeName(const std::string& table, int code);

// The decoder keys for one report (byte 0 report id, byte 1 command id); false
// when the command id has no decoder. Reads nothing at or past n.
bool DecodeKeys(const uint8_t* report, size_t n, Json::Value& out);

// The whole JSON reply: compact, keys sorted, trailing line feed.
std::string DecodeReport(int32_t deviceId, const uint8_t* report, size_t n);

// Compact JSON text with a trailing line feed, and an indented form for logs.
std::string JsonCompact(const Json::Value& v);
std::string JsonIndented(const Json::Value& v);

} // namespace pwcodec
