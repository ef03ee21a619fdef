// Agent-link bytes from the socket into the parser, in pieces of every size.
#include "AgentLinkCodec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    agentlink::Parser parser;
    std::vector<agentlink::Message> out;
    // The first byte sets the piece size, 1 to 17 bytes (20 gives 1 + 3 = 4), so feeding starts at
    // offset 1.
    const size_t step = 1 + data[0] % 17;
    for (size_t off = 1; off < size; off += step)
        parser.Feed(data + off, step < size - off ? step : size - off, out);
    for (const auto& m : out) {
        std::string wire;
        if (!agentlink::Encode(m.name, m.value, wire))
            __builtin_trap();
    }
    // Two 2-byte lengths and two full fields are the longest message.
    if (parser.Pending() > 4 + 2 * agentlink::kMaxField)
        __builtin_trap();
    return 0;
}
