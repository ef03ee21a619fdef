// Command-text conversion, device naming, hot-plug texts and JSON helpers.

#include "PwCodec.h"

#include <cctype>
#include <cstring>
#include <fmt/format.h>
#include <json/json.h>
#include <memory>
#include <sstream>

namespace pwcodec {

// The width is a minimum, not a cut: 5 at width 2 gives "0005", but 0x1234 at width 1 still gives
// "1234". A negative value prints as its 32-bit pattern, so -1 gives "ffffffff". Callers that need
// a fixed field length must keep the value in range.
std::string ToHexText(int32_t value, int widthBytes)
{
    // Clamped at 0, which means no padding, because fmt throws on a negative width.
    const int digits = widthBytes > 0 ? widthBytes * 2 : 0;
    return fmt::format("{:0{}x}", static_cast<uint32_t>(value), digits);
}

// Each word gives four digits, high byte first whatever the host's byte order: 800 becomes "0320".
// Null words give an empty text, whatever the count.
std::string WordsToHexText(const uint16_t* words, size_t count)
{
    std::string out;
    if (words == nullptr) {
        return out;
    }
    out.reserve(count * 4);
    for (size_t i = 0; i < count; ++i) {
        out += fmt::format("{:04x}", words[i]);
    }
    return out;
}

std::string BytesToHexText(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    if (bytes == nullptr) {
        return out;
    }
    out.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        // The high half comes first: 0xA5 gives "a5".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

std::string PadLeftZero(const std::string& text, size_t width)
{
    if (text.size() >= width) {
        return text;
    }
    return std::string(width - text.size(), '0') + text;
}

namespace {
// Returns -1 for a character that is no hexadecimal digit, so callers test the sign before using
// the value.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
} // namespace

// Reads two digits per byte in either letter case; an odd last digit becomes a byte of its own, so
// "4ff" gives 4F 0F. Empty text is Ok with no bytes. After NotHex, out keeps the bytes converted
// so far, so use it on Ok alone.
HexTextResult HexTextToBytes(const std::string& text, std::vector<uint8_t>& out)
{
    out.clear();
    out.reserve((text.size() + 1) / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]);
        if (hi < 0) {
            return HexTextResult::NotHex;
        }
        if (i + 1 < text.size()) {
            const int lo = HexDigit(text[i + 1]);
            if (lo < 0) {
                return HexTextResult::NotHex;
            }
            out.push_back(static_cast<uint8_t>(hi * 16 + lo));
        } else {
            out.push_back(static_cast<uint8_t>(hi));
        }
    }
    return HexTextResult::Ok;
}

// Takes the hexadecimal instance number after the last dot: "0003:369B:0253.001A" gives 26. Both
// ways of making the id yield a non-negative number, which keeps ids apart from the negative
// status codes.
int32_t DeviceIdFromHidName(const std::string& hidName)
{
    const size_t dot = hidName.rfind('.');
    if (dot != std::string::npos && dot + 1 < hidName.size()) {
        uint64_t value = 0;
        size_t digits = 0;
        // Stopping once the value passes 0x7FFFFFFF keeps a long run of digits from overflowing
        // the 64-bit sum.
        for (size_t i = dot + 1; i < hidName.size() && value <= 0x7FFFFFFF; ++i) {
            const int d = HexDigit(hidName[i]);
            if (d < 0) {
                break;
            }
            value = value * 16 + static_cast<uint64_t>(d);
            ++digits;
        }
        if (digits > 0 && value <= 0x7FFFFFFF) {
            return static_cast<int32_t>(value);
        }
    }
    // No usable instance number: a stable id from the whole name (FNV-1a),
    // kept apart from small instance numbers.
    uint32_t h = 2166136261u;
    for (unsigned char c : hidName) {
        h = (h ^ c) * 16777619u;
    }
    // Clears the top two bits and sets bit 30, so the id lies between 0x40000000 and 0x7FFFFFFF: a
    // hash of 0xC0000005 becomes 0x40000005.
    return static_cast<int32_t>((h & 0x3FFFFFFF) | 0x40000000);
}

namespace {
// Accepts one to four digits, since the kernel writes the ids in PRODUCT without leading zeros;
// the limit of four keeps the value within 16 bits.
bool ParseHex16(const std::string& s, unsigned& value)
{
    if (s.empty() || s.size() > 4) {
        return false;
    }
    value = 0;
    for (char c : s) {
        const int d = HexDigit(c);
        if (d < 0) {
            return false;
        }
        value = value * 16 + static_cast<unsigned>(d);
    }
    return true;
}
} // namespace

// Walks the NUL-separated KEY=value fields of a kernel uevent; "add" with PRODUCT=369b/253/100
// gives "Adding:369B_0253". Both outputs are written on success alone.
bool ParseUsbUevent(const char* data, size_t size, std::string& text, int& vendorId)
{
    if (data == nullptr) {
        return false;
    }
    std::string action, subsystem, devtype, product;
    size_t i = 0;
    while (i < size) {
        const void* end = std::memchr(data + i, '\0', size - i);
        // A last field without a closing NUL runs to the end of the buffer, so nothing past size
        // is read.
        const size_t len = end ? static_cast<size_t>(static_cast<const char*>(end) - (data + i)) : size - i;
        const std::string field(data + i, len);
        i += len + 1;
        const size_t eq = field.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = field.substr(0, eq);
        const std::string val = field.substr(eq + 1);
        if (key == "ACTION") {
            action = val;
        } else if (key == "SUBSYSTEM") {
            subsystem = val;
        } else if (key == "DEVTYPE") {
            devtype = val;
        } else if (key == "PRODUCT") {
            product = val;
        }
    }
    // Plugging in one device also raises events for each of its interfaces; taking just usb_device
    // reports it once.
    if (subsystem != "usb" || devtype != "usb_device" || (action != "add" && action != "remove")) {
        return false;
    }
    const size_t s1 = product.find('/');
    if (s1 == std::string::npos) {
        return false;
    }
    const size_t s2 = product.find('/', s1 + 1);
    unsigned vid = 0, pid = 0;
    if (!ParseHex16(product.substr(0, s1), vid)
        || !ParseHex16(product.substr(s1 + 1, s2 == std::string::npos ? std::string::npos : s2 - s1 - 1), pid)) {
        return false;
    }
    vendorId = static_cast<int>(vid);
    text = fmt::format("{}:{:04X}_{:04X}", action == "add" ? "Adding" : "Removing", vid, pid);
    return true;
}

// Accepts names such as "0003:369B:0253.0001.hidraw", giving "369B_0253" as vidPid and the name
// without its suffix as hidName.
bool ParseSimSocketName(const std::string& name, std::string& vidPid, int& vendorId, std::string& hidName)
{
    const std::string suffix = ".hidraw";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    // Set before the form is checked, so after a false result hidName may hold a refused name.
    hidName = name.substr(0, name.size() - suffix.size());
    // BBBB:VVVV:PPPP.IIII
    if (hidName.size() < 19 || hidName[4] != ':' || hidName[9] != ':' || hidName[14] != '.') {
        return false;
    }
    unsigned vid = 0, pid = 0;
    if (!ParseHex16(hidName.substr(5, 4), vid) || !ParseHex16(hidName.substr(10, 4), pid)) {
        return false;
    }
    vendorId = static_cast<int>(vid);
    vidPid = fmt::format("{:04X}_{:04X}", vid, pid);
    return true;
}

namespace {

Json::StreamWriterBuilder MakeWriter(const char* indentation)
{
    Json::StreamWriterBuilder b;
    b["indentation"] = indentation;
    b["commentStyle"] = "None";
    return b;
}

// Made when the library loads, not on first use: a host that exits without
// unloading the library destroys them only after the library's threads have
// been stopped (see UsbHid::Instance).
const Json::StreamWriterBuilder g_compactWriter = MakeWriter("");
const Json::StreamWriterBuilder g_indentedWriter = MakeWriter("  ");

} // namespace

// The closing line break ends each text, so several written one after another stay one per line.
std::string JsonCompact(const Json::Value& v)
{
    return Json::writeString(g_compactWriter, v) + "\n";
}

std::string JsonIndented(const Json::Value& v)
{
    return Json::writeString(g_indentedWriter, v);
}

} // namespace pwcodec
