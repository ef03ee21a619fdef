// Simulated HID interfaces (used when KESTROVANE_DEVSIM names a folder).
//
// Each simulated HID interface stands in the folder as three files named after
// its kernel-style HID device name BBBB:VVVV:PPPP.IIII (bus, vendor, product,
// instance, upper-case hexadecimal):
//   <name>.desc    the interface's report descriptor (raw bytes)
//   <name>.uevent  sysfs-like attributes, one KEY=VALUE per line:
//                  HID_ID=0003:0000369B:00000253, HID_NAME=<text>,
//                  HID_UNIQ=<serial>, HID_MANUFACTURER=<text>,
//                  HID_PRODUCT=<text>, HID_RELEASE=<hex>, HID_INTERFACE=<dec>
//   <name>.hidraw  a Unix stream socket: the open interface
// The attribute files are written before the socket is bound and removed
// after it is gone, so the socket appearing or disappearing is the plug event.
//
// On the socket, both ways, every message is one frame:
//   byte 0      kind
//   bytes 1-2   payload length, little-endian (at most kSimMaxPayload)
//   bytes 3...  payload
// Kinds:
//   0x01 host -> device  output report (byte 0 the report id, zero-padded to
//                        the report's length from the descriptor)
//   0x02 device -> host  input report, as hidraw delivers it (byte 0 the
//                        report id when the interface numbers its reports)
//   0x03 host -> device  get feature report; payload = report id
//   0x04 device -> host  feature report answer; payload = the report, id first
//                        (empty: refused)
//   0x05 host -> device  set feature report; payload = the report, id first
#pragma once

#include <cstdint>

namespace pwsim {
constexpr uint8_t kFrameOutput = 0x01;
constexpr uint8_t kFrameInput = 0x02;
constexpr uint8_t kFrameGetFeature = 0x03;
constexpr uint8_t kFrameFeature = 0x04;
constexpr uint8_t kFrameSetFeature = 0x05;
constexpr uint16_t kSimMaxPayload = 4096;
constexpr const char* kSocketSuffix = ".hidraw";
} // namespace pwsim
