/*
 * Turns firmware images and DEVICE.INF text into checked values, and assembles images from their
 * parts. Image parsing hands nothing to the caller until the magic, header check, texts and
 * payload check have passed, in that order. Building uses the same byte offsets but cuts long
 * texts without reporting it, so a caller who must know whether everything fitted parses the
 * result again.
 */
#include "UfwImage.h"

#include "Crc16Xmodem.h"

#include <algorithm>
#include <cstring>

namespace {

const char kMagic[8] = { 'K', 'G', 'U', 'F', 'W', '1', '\0', '\0' };

// A zero-padded text field: printable ASCII up to the first zero, nothing but
// zeros after it.
bool fixedText(const uint8_t* p, size_t width, std::string& out)
{
    out.clear();
    size_t i = 0;
    for (; i < width && p[i] != 0; ++i) {
        if (p[i] < 0x20 || p[i] > 0x7e) {
            return false;
        }
        out += static_cast<char>(p[i]);
    }
    for (; i < width; ++i) {
        if (p[i] != 0) {
            return false;
        }
    }
    return true;
}

uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

uint16_t UfwCrc16Xmodem(const uint8_t* data, size_t size)
{
    return kgchecksum::Crc16Xmodem(data, size);
}

uint32_t UfwCrc32(const uint8_t* data, size_t size)
{
    // Bitwise, reflected CRC-32: each byte enters at the low end and the register shifts right,
    // with all bits inverted before and after.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b) {
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return ~crc;
}

bool ParseUfwImage(const uint8_t* data, size_t size, UfwImageInfo& info)
{
    if (data == nullptr || size < kUfwHeaderSize || size > kUfwMaxImageSize || std::memcmp(data, kMagic, 8) != 0) {
        return false;
    }
    UfwImageInfo parsed;
    parsed.headerCrc = le16(data + 46);
    if (UfwCrc16Xmodem(data, 46) != parsed.headerCrc) {
        return false;
    }
    if (!fixedText(data + 8, kUfwPidWidth, parsed.pid) || !fixedText(data + 20, kUfwVidWidth, parsed.vid)
        || !fixedText(data + 24, 16, parsed.version)) {
        return false;
    }
    // A 16-character version would fill its field and leave no terminating zero, so 15 is the
    // limit.
    if (parsed.pid.empty() || parsed.vid.empty() || parsed.version.empty() || parsed.version.size() > 15) {
        return false;
    }
    parsed.payloadLength = static_cast<uint32_t>(data[40]) | (static_cast<uint32_t>(data[41]) << 8)
        | (static_cast<uint32_t>(data[42]) << 16) | (static_cast<uint32_t>(data[43]) << 24);
    parsed.payloadCrc = le16(data + 44);
    // The subtraction cannot wrap, because size was checked against the header size above. The
    // length must match exactly, so trailing bytes are refused too.
    if (parsed.payloadLength == 0 || parsed.payloadLength != size - kUfwHeaderSize
        || UfwCrc16Xmodem(data + kUfwHeaderSize, size - kUfwHeaderSize) != parsed.payloadCrc) {
        return false;
    }
    info = parsed;
    return true;
}

std::string BuildUfwImage(
    const std::string& pid, const std::string& vid, const std::string& version, const std::string& payload)
{
    std::string image(kUfwHeaderSize, '\0');
    std::memcpy(&image[0], kMagic, 8);
    // Replacing as many bytes as are inserted keeps the header at 48 bytes: a 5-character PID
    // overwrites bytes 8 to 12, and bytes 13 to 19 stay zero.
    image.replace(8, std::min(pid.size(), kUfwPidWidth), pid.substr(0, kUfwPidWidth));
    image.replace(20, std::min(vid.size(), kUfwVidWidth), vid.substr(0, kUfwVidWidth));
    image.replace(24, std::min<size_t>(version.size(), 16), version.substr(0, 16));
    const auto length = static_cast<uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) {
        // Low byte first: a length of 300 (0x012C) is stored as 2C 01 00 00.
        image[static_cast<size_t>(40 + i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    const uint16_t payloadCrc = UfwCrc16Xmodem(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    image[44] = static_cast<char>(payloadCrc & 0xFF);
    image[45] = static_cast<char>(payloadCrc >> 8);
    // This has to come last, since the header CRC covers bytes 0 to 45 and so includes the payload
    // CRC just stored.
    const uint16_t headerCrc = UfwCrc16Xmodem(reinterpret_cast<const uint8_t*>(image.data()), 46);
    image[46] = static_cast<char>(headerCrc & 0xFF);
    image[47] = static_cast<char>(headerCrc >> 8);
    return image + payload;
}

bool ParseDeviceInf(const std::string& text, std::string& pid, std::string& vid)
{
    pid.clear();
    vid.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.compare(0, 4, "pid=") == 0) {
            // A repeated line overrides the earlier one, and an empty value makes the final test
            // fail.
            pid = line.substr(4, kUfwPidWidth);
        } else if (line.compare(0, 4, "vid=") == 0) {
            vid = line.substr(4, kUfwVidWidth);
        }
        start = end + 1;
    }
    return !pid.empty() && !vid.empty();
}
