// Firmware images come from files the user picks and DEVICE.INF from the
// device: any bytes must be refused or parsed within bounds.
#include "UfwImage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UfwImageInfo info;
    if (ParseUfwImage(data, size, info)) {
        // A parsed image's texts fit their fields and its length is the rest.
        if (info.pid.size() > kUfwPidWidth || info.vid.size() > kUfwVidWidth || info.version.size() > 15
            || info.payloadLength != size - kUfwHeaderSize) {
            __builtin_trap();
        }
    }
    std::string pid;
    std::string vid;
    if (ParseDeviceInf(std::string(reinterpret_cast<const char*>(data), size), pid, vid)
        && (pid.empty() || vid.empty() || pid.size() > kUfwPidWidth || vid.size() > kUfwVidWidth)) {
        __builtin_trap();
    }
    return 0;
}
