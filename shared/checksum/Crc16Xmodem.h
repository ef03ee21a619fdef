// CRC-16/XMODEM: polynomial 0x1021, initial 0, no reflection, no final XOR.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kgchecksum {

// The CRC of size bytes from data; 0 for a null buffer.
inline uint16_t Crc16Xmodem(const uint8_t* data, size_t size)
{
    uint16_t crc = 0;
    for (size_t i = 0; data != nullptr && i < size; ++i) {
        crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
        }
    }
    return crc;
}

} // namespace kgchecksum
