// Bytes from the simulated BLE link into Gattlink's frame decoder, in pieces.
#include "SimBleWire.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<uint8_t> buf;
    SimBleWire::Frame frame;
    // Pieces are 1 to 13 bytes long, set by the first input byte: 20 gives 1 + 20 % 13 = 8.
    const size_t step = 1 + data[0] % 13;
    for (size_t off = 1; off < size; off += step) {
        buf.insert(buf.end(), data + off, data + off + (step < size - off ? step : size - off));
        int r;
        while ((r = SimBleWire::Decode(buf, frame)) > 0) {
            if (frame.payload.size() > SimBleWire::kMaxPayload)
                __builtin_trap();
        }
        if (r < 0)
            buf.clear();
        // Decoded frames must leave the buffer, so what remains is bounded by one frame and one
        // piece.
        if (buf.size() > SimBleWire::kMaxPayload + 3 + step)
            __builtin_trap();
    }
    return 0;
}
