#pragma once

#include <string>

namespace kgwidetext {

// Encodes each code point of text as UTF-8 without depending on the locale.
// Surrogates and values above U+10FFFF become U+FFFD, so the result is always
// valid UTF-8; null gives an empty text.
std::string WideToUtf8(const wchar_t* text);

} // namespace kgwidetext
