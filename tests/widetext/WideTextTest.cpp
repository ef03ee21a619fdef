/*
 * Checks the wide-to-UTF-8 conversion at the edges of each encoded length, around the surrogate
 * range and past the last code point, then with a null pointer.
 */
#include "WideText.h"

#include <gtest/gtest.h>

#include <string>

TEST(WideText, EncodesEachCodePointAsUtf8)
{
    struct Case {
        std::wstring in;
        std::string out;
    };
    // U+07FF is the last two-byte value: its top five bits give 0xC0 | 0x1F = DF, its low six 0x80
    // | 0x3F = BF. The split literals stop "b" from being read as another hex digit of \xBD.
    const Case cases[] = {
        { L"", "" },
        { L"abc", "abc" },
        { std::wstring(1, wchar_t(0x7F)), "\x7F" },
        { std::wstring(1, wchar_t(0x80)), "\xC2\x80" },
        { std::wstring(1, wchar_t(0x7FF)), "\xDF\xBF" },
        { L"\u4E2D\u6587", "\xE4\xB8\xAD\xE6\x96\x87" },
        { std::wstring(1, wchar_t(0xFFFF)), "\xEF\xBF\xBF" },
        { std::wstring(1, wchar_t(0x1F600)), "\xF0\x9F\x98\x80" },
        { std::wstring(1, wchar_t(0x10FFFF)), "\xF4\x8F\xBF\xBF" },
        // No UTF-8 form: surrogates and values past U+10FFFF (a negative
        // wchar_t too) become U+FFFD
        { std::wstring(1, wchar_t(0xD800)), "\xEF\xBF\xBD" },
        { std::wstring(1, wchar_t(0xDFFF)), "\xEF\xBF\xBD" },
        { std::wstring(L"a") + wchar_t(0xD83D) + wchar_t(0xDE00) + L"b",
            "a\xEF\xBF\xBD\xEF\xBF\xBD"
            "b" },
        { std::wstring(L"a") + wchar_t(0x110000) + L"b",
            "a\xEF\xBF\xBD"
            "b" },
        { std::wstring(1, wchar_t(-1)), "\xEF\xBF\xBD" },
        { std::wstring(1, wchar_t(0xD7FF)), "\xED\x9F\xBF" },
        { std::wstring(1, wchar_t(0xE000)), "\xEE\x80\x80" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kgwidetext::WideToUtf8(c.in.c_str()), c.out) << c.out;
    }
    // Null gives the same result as an empty string.
    EXPECT_EQ(kgwidetext::WideToUtf8(nullptr), "");
}
