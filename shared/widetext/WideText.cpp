#include "WideText.h"

#include <cstdint>

namespace kgwidetext {

std::string WideToUtf8(const wchar_t* text)
{
    std::string out;
    if (text == nullptr) {
        return out;
    }
    for (const wchar_t* p = text; *p; ++p) {
        auto cp = static_cast<unsigned long>(static_cast<uint32_t>(*p));
        // A surrogate or a value past Unicode's range has no UTF-8 form: it
        // stands as the replacement character, so the result is always valid.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

} // namespace kgwidetext
