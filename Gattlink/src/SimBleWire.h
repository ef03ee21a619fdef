// The simulated BLE link between Gattlink's simulated platform and the device
// simulator (tests/devsim, "--cooler-ble"): frames of a type byte, a 16-bit
// little-endian payload length and the payload, on the Unix stream socket
// "cooler-ble.sock" in the simulator's folder. The file "ble-radio" there
// holds the simulated adapter's state: "on", "off" or "64only" (on for the
// 64-bit build only); without it there is no adapter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace SimBleWire {

constexpr const char* kSocketName = "cooler-ble.sock";
constexpr const char* kRadioName = "ble-radio";
constexpr size_t kMaxPayload = 1024;
constexpr size_t kUuidLength = 36;

enum Type : uint8_t {
    // device -> host
    Advert = 'A', // connected (1 byte), then the device name
    Connection = 'C', // connected (1 byte)
    DiscoverReply = 'd', // status (0 found), MTU (LE16), count, then count x (properties, UUID text)
    NotifyReply = 'n', // status (0 enabled)
    WriteReply = 'w', // status (0 written); only for writes with response
    Value = 'V', // characteristic UUID text, then the notification's bytes
    // host -> device
    Discover = 'D', // service UUID text
    EnableNotify = 'N', // characteristic UUID text
    Write = 'W', // with response (1 byte), characteristic UUID text, then the bytes
};

// Characteristic property bits.
constexpr uint8_t kPropWriteWithoutResponse = 4;
constexpr uint8_t kPropWrite = 8;
constexpr uint8_t kPropNotify = 16;

struct Frame {
    uint8_t type = 0;
    std::vector<uint8_t> payload;
};

inline std::vector<uint8_t> Encode(uint8_t type, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> out;
    out.reserve(payload.size() + 3);
    out.push_back(type);
    out.push_back(static_cast<uint8_t>(payload.size() & 0xFF));
    out.push_back(static_cast<uint8_t>(payload.size() >> 8));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Takes one frame from the front of buf: 1 taken, 0 more bytes needed, -1 a
// length beyond kMaxPayload (the stream cannot be trusted any more).
inline int Decode(std::vector<uint8_t>& buf, Frame& frame)
{
    if (buf.size() < 3)
        return 0;
    const size_t len = static_cast<size_t>(buf[1]) | (static_cast<size_t>(buf[2]) << 8);
    if (len > kMaxPayload)
        return -1;
    if (buf.size() < 3 + len)
        return 0;
    frame.type = buf[0];
    frame.payload.assign(buf.begin() + 3, buf.begin() + 3 + static_cast<std::ptrdiff_t>(len));
    buf.erase(buf.begin(), buf.begin() + 3 + static_cast<std::ptrdiff_t>(len));
    return 1;
}

inline std::vector<uint8_t> UuidBytes(const std::string& uuid)
{
    std::string u = uuid;
    u.resize(kUuidLength, ' ');
    return std::vector<uint8_t>(u.begin(), u.end());
}

} // namespace SimBleWire
