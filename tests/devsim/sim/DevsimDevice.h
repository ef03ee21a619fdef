// A simulated device of kestrovane-devsim. Each device lives in the simulator's
// folder as one or more Unix sockets; plugging and unplugging is a socket
// appearing and disappearing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DevsimDevice {
public:
    virtual ~DevsimDevice() = default;
    // Creates the device's sockets and threads; false with a reason on failure.
    virtual bool Start(std::string& error) = 0;
    // Removes the sockets and joins the threads.
    virtual void Stop() = 0;
    // One control request (the words after the device name); returns the reply
    // line, starting with "ok" or "error".
    virtual std::string Control(const std::vector<std::string>& args) = 0;
};

using DevsimFactory = std::function<std::unique_ptr<DevsimDevice>(const std::string& dir)>;

// Registers a device under its command-line switch ("mouse" for --mouse) and
// its control name (the first word of its control requests).
struct DevsimRegistrar {
    DevsimRegistrar(const char* name, DevsimFactory factory);
};

struct DevsimRegistryEntry {
    std::string name;
    DevsimFactory factory;
};
std::vector<DevsimRegistryEntry>& DevsimRegistry();

// Listens on a Unix stream socket at path (an old socket file is replaced);
// extraFlags are added to the socket type (e.g. SOCK_NONBLOCK). -1 on failure.
int DevsimListenUnix(const std::string& path, int extraFlags = 0);

// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection, no final XOR),
// the check of the simulated devices' firmware images.
uint16_t DevsimCrc16Xmodem(const std::vector<uint8_t>& data);
