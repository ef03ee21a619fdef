/*
 * Checks a firmware image and the burn tool's command line before any device is touched. Both
 * parsers return false with a reason in why; Run parses the arguments first, then loads the file
 * they name and passes its bytes to ParseImage. The checksum covers whatever bytes it is given,
 * and Burn gives it the whole image, header included.
 */
#include "FlashImage.h"

#include "Crc16Xmodem.h"

#include <cstdlib>
#include <cstring>

namespace Flashsmith {

uint16_t Crc16Xmodem(const std::vector<uint8_t>& bytes)
{
    return kgchecksum::Crc16Xmodem(bytes.data(), bytes.size());
}

bool ParseImage(const std::vector<uint8_t>& bytes, structImage& image, std::string& why)
{
    static const char kMagic[8] = { 'T', 'Y', 'K', '4', '4', 'F', 'W', '\0' };
    // Must come first: the magic and header reads below need 16 bytes, and the length subtraction
    // would wrap on fewer.
    if (bytes.size() < kHeaderSize || bytes.size() > kMaxImage) {
        why = "image size out of range";
        return false;
    }
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        why = "not a TYK44 firmware image";
        return false;
    }
    // Little-endian: 00 04 00 00 gives 4 << 8 = 1024, so the whole image must be 1040 bytes.
    const uint32_t payload = static_cast<uint32_t>(bytes[12]) | (static_cast<uint32_t>(bytes[13]) << 8)
        | (static_cast<uint32_t>(bytes[14]) << 16) | (static_cast<uint32_t>(bytes[15]) << 24);
    if (payload != bytes.size() - kHeaderSize) {
        why = "image length does not match its header";
        return false;
    }
    if (payload == 0) {
        why = "the image holds no firmware";
        return false;
    }
    // The output is filled only after every check, so a refused image leaves it unchanged.
    for (size_t i = 0; i < 4; ++i) {
        image.version[i] = bytes[8 + i];
    }
    image.bytes = bytes;
    return true;
}

namespace {
bool HexNumber(const std::string& text, unsigned& value)
{
    // Three to six characters means "0x" plus one to four more, so "0x0253" passes and "0x10253"
    // does not.
    if (text.size() < 3 || text.size() > 6 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return false;
    }
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str() + 2, &end, 16);
    if (end == nullptr || *end != '\0' || v > 0xFFFF) {
        return false;
    }
    value = static_cast<unsigned>(v);
    return true;
}
} // namespace

bool ParseArguments(const std::vector<std::string>& args, structArguments& out, std::string& why)
{
    bool vid = false;
    bool pid = false;
    for (const std::string& a : args) {
        if (a == "-hiddfu") {
            out.hidDfu = true;
        } else if (a.rfind("-vid:", 0) == 0) {
            // When an option is repeated the last one counts, so a malformed repeat undoes an
            // earlier good value.
            vid = HexNumber(a.substr(5), out.vendorId);
        } else if (a.rfind("-pid:", 0) == 0) {
            pid = HexNumber(a.substr(5), out.productId);
        } else if (a.rfind("-bin:", 0) == 0) {
            std::string path = a.substr(5);
            // The length test keeps a lone quote from matching as both ends.
            if (path.size() >= 2 && path.front() == '"' && path.back() == '"') {
                path = path.substr(1, path.size() - 2);
            }
            out.imagePath = path;
        } else {
            why = "unknown argument: " + a;
            return false;
        }
    }
    if (!out.hidDfu || !vid || !pid || out.imagePath.empty()) {
        why = "usage: Flashsmith -hiddfu -vid:0xVVVV -pid:0xPPPP -bin:\"IMAGE\"";
        return false;
    }
    if (out.imagePath.find('\0') != std::string::npos || out.imagePath.front() != '/') {
        why = "the image path must be absolute";
        return false;
    }
    return true;
}

} // namespace Flashsmith
