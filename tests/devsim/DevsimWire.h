// Raw links to the simulated devices for the simulator's own tests: they speak
// only the wire framing (the same the product's simulated backends use), so
// the tests read the devices' answers byte by byte, without the product's codecs.
#pragma once

#include "../../Pointerwire/src/SimHidProtocol.h"
#include "../../shared/cooler/SimUsbWire.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// "A1 DF 01" -> bytes (blanks ignored).
Bytes Hex(const std::string& text);
std::string ToHex(const Bytes& b);

// Polls until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000);

// The path of the socket of a simulated HID interface in dir: vendor and
// product id and interface number as in its uevent; empty when there is none.
std::string FindHidSocket(const std::string& dir, uint16_t vid, uint16_t pid, int interfaceNumber);

class HidLink {
public:
    ~HidLink();
    bool Open(const std::string& socketPath);
    void Close();
    // Sends one output report, zero-padded to 64 bytes (report id first).
    bool Send(Bytes report);
    // The next input report, or empty after timeoutMs.
    Bytes Next(int timeoutMs = 2000);
    // Sends a report and returns the next input report.
    Bytes Ask(const Bytes& report, int timeoutMs = 2000);

private:
    int m_fd = -1;
    Bytes m_rx;
};

class CoolerLink {
public:
    ~CoolerLink();
    // Connects to the cooler's USB socket in dir, reads its descriptor and
    // claims interface 0.
    bool Open(const std::string& dir);
    void Close();
    // Sends one packet or frame in one OUT transfer (zero-padded to 64).
    bool Send(const Bytes& packet);
    // The next packet from the cooler (its length bytes from the start of an
    // IN transfer), skipping heartbeats unless wanted; empty after timeoutMs.
    Bytes Next(int timeoutMs = 2000, bool heartbeats = false);
    Bytes Ask(const Bytes& packet, int timeoutMs = 2000);

private:
    bool readFrame(SimUsbWire::Frame& f, int timeoutMs);

    int m_fd = -1;
    Bytes m_rx;
};

// A short packet A5 L cmd payload sum.
Bytes Short(uint8_t cmd, const Bytes& payload = {});
// The long frames of a transfer of data with command cmd.
std::vector<Bytes> LongFrames(uint8_t cmd, const Bytes& data);
uint8_t Sum8(const Bytes& b, size_t n);
uint16_t Crc16Xmodem(const Bytes& data);
