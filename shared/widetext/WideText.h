#pragma once

#include <string>

namespace kgwidetext {

// Encodes each code point of text as UTF-8 without depending on the locale.
// Values above U+10FFFF are left out; null gives an empty text.
std::string WideToUtf8(const wchar_t* text);

} // namespace kgwidetext
