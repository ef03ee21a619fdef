// The key-map decode and the selection derived from it over arbitrary entries.
#include "TYK44KeyMap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Runs arbitrary bytes through the decoder, then each recognised entry back through the encoder
// its kind calls for. Results are dropped: only a crash or sanitizer report fails.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    struct_tlv_JsonInfo tlv;
    // Longer input is cut to the array's size; shorter input leaves the tail as constructed.
    std::copy_n(data, std::min(size, tlv.arrayData.size()), tlv.arrayData.begin());
    std::array<TYK44KeyAssignment, CTYK44KeyMap::kButtonCount> map {};
    if (CTYK44KeyMap::DecodeKeyMap(tlv, map)) {
        for (const auto& a : map) {
            int kind = 0;
            std::vector<int> codes;
            if (CTYK44KeyMap::SelectionOf(a, kind, codes)) {
                (void)(kind == 1 ? CTYK44KeyMap::FromFunctionKeys(codes) : CTYK44KeyMap::FromBasicKeys(codes));
            }
        }
    }
    return 0;
}
