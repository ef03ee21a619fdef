// The firmware image (.ufw) our cooler upgrade mode burns: a 48-byte header
// followed by the payload. All numbers little-endian.
//   0   8  magic "KGUFW1" and two zero bytes
//   8  12  product id text, zero padded
//  20   4  vendor id text, zero padded
//  24  16  firmware version text, zero padded (1 to 15 characters)
//  40   4  payload length
//  44   2  CRC-16/XMODEM of the payload
//  46   2  CRC-16/XMODEM of header bytes 0 to 45
// Pure code: no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct UfwImageInfo {
    std::string pid;
    std::string vid;
    std::string version;
    uint32_t payloadLength = 0;
    uint16_t payloadCrc = 0;
    uint16_t headerCrc = 0;
};

constexpr size_t kUfwHeaderSize = 48;
constexpr size_t kUfwPidWidth = 12;
constexpr size_t kUfwVidWidth = 4;
// Larger files are refused before they are read.
constexpr size_t kUfwMaxImageSize = 64u * 1024u * 1024u;

uint16_t UfwCrc16Xmodem(const uint8_t* data, size_t size);
uint32_t UfwCrc32(const uint8_t* data, size_t size);

// Checks the whole image (magic, both checks, lengths, texts) and fills info.
// An image without payload is refused: there is nothing to burn.
bool ParseUfwImage(const uint8_t* data, size_t size, UfwImageInfo& info);

// The DEVICE.INF text of a drive in upgrade mode: "pid=" and "vid=" lines
// (LF or CR LF); the ids are cut to their field widths. False without both.
bool ParseDeviceInf(const std::string& text, std::string& pid, std::string& vid);

// Builds an image around a payload (used by the tests and tools).
std::string BuildUfwImage(
    const std::string& pid, const std::string& vid, const std::string& version, const std::string& payload);
