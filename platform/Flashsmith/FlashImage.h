// The mouse's firmware image as the burn tool takes it: a 16-byte header (magic
// "TYK44FW\0", version a b c d, payload length LE32) and the payload; and the
// CRC the update mode checks. Pure functions, no I/O.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Flashsmith {

constexpr size_t kHeaderSize = 16;
constexpr size_t kMaxImage = 1u << 20;
constexpr size_t kChunk = 56;

struct structImage {
    std::array<uint8_t, 4> version {};
    std::vector<uint8_t> bytes; // the whole image
};

// False with a reason for anything that is not one whole, well-formed image
// with a payload (an image of the header alone is refused).
bool ParseImage(const std::vector<uint8_t>& bytes, structImage& image, std::string& why);
uint16_t Crc16Xmodem(const std::vector<uint8_t>& bytes);

struct structArguments {
    bool hidDfu = false;
    unsigned vendorId = 0;
    unsigned productId = 0;
    std::string imagePath;
};
// "-hiddfu" "-vid:0x1111" "-pid:0x0253" "-bin:\"PATH\"" (the quotes are optional).
bool ParseArguments(const std::vector<std::string>& args, structArguments& out, std::string& why);

} // namespace Flashsmith
