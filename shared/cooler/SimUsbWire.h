// Link protocol of a simulated USB device (used when KESTROVANE_DEVSIM names a
// folder). The device is a Unix stream socket "usb-VVVV-PPPP.sock" (vendor and
// product id, four lower-case hex digits each) in that folder; the socket
// existing means the device is plugged in. Both sides exchange frames:
//
//   byte 0      frame type (below)
//   byte 1      endpoint address (0 where it does not apply)
//   bytes 2-3   payload length N, 16-bit little-endian, at most kMaxPayload
//   bytes 4..   N payload bytes
//
// Types:
//   1 DESCRIPTOR   device -> host, sent once right after the connection is accepted.
//                  Payload: vid (2, LE), pid (2, LE), endpoint count E (1), then E
//                  records of 6 bytes: bEndpointAddress, bmAttributes,
//                  wMaxPacketSize (2, LE), bInterfaceNumber, interface index.
//   2 CLAIM        host -> device: payload = the interface number (1 byte).
//   3 CLAIM_RESULT device -> host: payload = status (1 byte, 0 = claimed).
//   4 OUT          host -> device: one interrupt OUT transfer on the endpoint.
//   5 IN           device -> host: one interrupt IN transfer on the endpoint.
//
// Closing the connection is the device going away. Header-only, no Qt, so the
// simulator shares it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace SimUsbWire {

enum FrameType : uint8_t { Descriptor = 1, Claim = 2, ClaimResult = 3, Out = 4, In = 5 };

constexpr size_t kHeaderSize = 4;
constexpr size_t kMaxPayload = 4096;

struct Frame {
    uint8_t type = 0;
    uint8_t endpoint = 0;
    std::vector<uint8_t> payload;
};

struct EndpointRecord {
    uint8_t address = 0;
    uint8_t attributes = 0;
    uint16_t maxPacketSize = 0;
    uint8_t interfaceNumber = 0;
    uint8_t interfaceIndex = 0;
};

inline std::string SocketName(uint16_t vid, uint16_t pid)
{
    char name[32];
    std::snprintf(name, sizeof name, "usb-%04x-%04x.sock", vid, pid);
    return name;
}

// Reads "usb-VVVV-PPPP.sock"; false for any other name.
inline bool ParseSocketName(const std::string& name, uint16_t& vid, uint16_t& pid)
{
    unsigned v = 0, p = 0;
    char tail[8] = {};
    if (name.size() != 18 || std::sscanf(name.c_str(), "usb-%4x-%4x.%5s", &v, &p, tail) != 3
        || std::string(tail) != "sock") {
        return false;
    }
    vid = static_cast<uint16_t>(v);
    pid = static_cast<uint16_t>(p);
    return SocketName(vid, pid) == name;
}

inline std::vector<uint8_t> Encode(uint8_t type, uint8_t endpoint, const uint8_t* data, size_t size)
{
    if (size > kMaxPayload) {
        size = kMaxPayload;
    }
    std::vector<uint8_t> out(kHeaderSize + size);
    out[0] = type;
    out[1] = endpoint;
    out[2] = static_cast<uint8_t>(size & 0xFF);
    out[3] = static_cast<uint8_t>(size >> 8);
    for (size_t i = 0; i < size; ++i) {
        out[kHeaderSize + i] = data[i];
    }
    return out;
}

// Takes one whole frame off the front of buf. Returns 1 with the frame, 0 when
// more bytes are needed, -1 when the stream is malformed.
inline int Decode(std::vector<uint8_t>& buf, Frame& frame)
{
    if (buf.size() < kHeaderSize) {
        return 0;
    }
    const size_t size = static_cast<size_t>(buf[2]) | (static_cast<size_t>(buf[3]) << 8);
    if (size > kMaxPayload || buf[0] < Descriptor || buf[0] > In) {
        return -1;
    }
    if (buf.size() < kHeaderSize + size) {
        return 0;
    }
    frame.type = buf[0];
    frame.endpoint = buf[1];
    frame.payload.assign(buf.begin() + kHeaderSize, buf.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + size));
    buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + size));
    return 1;
}

inline std::vector<uint8_t> EncodeDescriptor(uint16_t vid, uint16_t pid, const std::vector<EndpointRecord>& eps)
{
    std::vector<uint8_t> p { static_cast<uint8_t>(vid & 0xFF), static_cast<uint8_t>(vid >> 8),
        static_cast<uint8_t>(pid & 0xFF), static_cast<uint8_t>(pid >> 8), static_cast<uint8_t>(eps.size()) };
    for (const auto& e : eps) {
        p.insert(p.end(),
            { e.address, e.attributes, static_cast<uint8_t>(e.maxPacketSize & 0xFF),
                static_cast<uint8_t>(e.maxPacketSize >> 8), e.interfaceNumber, e.interfaceIndex });
    }
    return Encode(Descriptor, 0, p.data(), p.size());
}

inline bool DecodeDescriptor(
    const std::vector<uint8_t>& p, uint16_t& vid, uint16_t& pid, std::vector<EndpointRecord>& eps)
{
    if (p.size() < 5) {
        return false;
    }
    vid = static_cast<uint16_t>(p[0] | (p[1] << 8));
    pid = static_cast<uint16_t>(p[2] | (p[3] << 8));
    const size_t n = p[4];
    if (p.size() != 5 + 6 * n) {
        return false;
    }
    eps.clear();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* r = &p[5 + 6 * i];
        eps.push_back({ r[0], r[1], static_cast<uint16_t>(r[2] | (r[3] << 8)), r[4], r[5] });
    }
    return true;
}

} // namespace SimUsbWire
