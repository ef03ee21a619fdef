// Firmware images come from the update host and the burn tool's arguments from
// the command line: any bytes must be refused or parsed within bounds.
#include "FlashImage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    Flashsmith::structImage image;
    std::string why;
    if (Flashsmith::ParseImage(bytes, image, why) && image.bytes.size() != size) {
        __builtin_trap();
    }
    // The same bytes as arguments, split at NUL.
    std::vector<std::string> args;
    std::string current;
    for (uint8_t b : bytes) {
        if (b == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(b));
        }
    }
    args.push_back(current);
    Flashsmith::structArguments parsed;
    if (Flashsmith::ParseArguments(args, parsed, why)
        && (parsed.imagePath.empty() || parsed.imagePath.front() != '/' || parsed.vendorId > 0xFFFF)) {
        __builtin_trap();
    }
    return 0;
}
