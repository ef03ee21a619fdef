// Key names and the virtual-key <-> usage tables, without a keyboard layout
// (no display) and under the layouts that setxkbmap gives an Xvfb of the test's own.
#include "KeyCodes.h"
#include "KeyboardLayout.h"
#include "XvfbServer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <X11/Xlib.h>
// after Xlib
#include <X11/XKBlib.h>

TEST(KeyCodes, KeyTextOfNamedPunctuationLettersDigitsAndOthers)
{
    DisplayScope noLayout { QString() };
    struct Case {
        unsigned vk;
        bool shifted;
        const char* text;
    };
    const Case cases[] = {
        { 0x41, false, "a" },
        { 0x41, true, "A" },
        { 0x5A, false, "z" },
        { 0x31, false, "1" },
        { 0x31, true, "!" },
        { 0x32, true, "@" },
        { 0x30, true, ")" },
        { 0xBA, false, ";" },
        { 0xBA, true, ":" },
        { 0xDC, false, "\\" },
        { 0xDC, true, "|" },
        { 0xDE, true, "\"" },
        { 0xE2, true, ">" },
        { 0x70, false, "F1" },
        { 0x70, true, "F1" },
        { 0x11, false, "Ctrl" },
        { 0xAF, false, "Volume Up" },
        { 0x2C, false, "Print Screen" },
        { 0xDF, false, "" },
        { 0xE7, true, "" },
        { 0x07, false, "Key 7" },
        { 0x87, false, "Key 135" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CKeyCodes::GetKeyText(c.vk, c.shifted).toStdString(), c.text) << std::hex << c.vk;
    }
}

// The key and macro pages name a key by its unshifted name: letters small.
TEST(KeyCodes, UnshiftedNamesAsTheKeyAndMacroPagesShowThem)
{
    DisplayScope noLayout { QString() };
    const std::pair<unsigned, const char*> cases[] = { { 0x41, "a" }, { 0x5A, "z" }, { 0x31, "1" }, { 0x30, "0" },
        { 0xBA, ";" }, { 0xDE, "'" }, { 0x20, "Space" }, { 0x11, "Ctrl" }, { 0x1B, "Esc" }, { 0x21, "Page Up" },
        { 0x14, "Caps Lock" }, { 0x70, "F1" }, { 0x6A, "Num *" }, { 0xDF, "" }, { 0x87, "Key 135" } };
    for (const auto& [vk, text] : cases) {
        EXPECT_EQ(CKeyCodes::GetKeyText(vk, false).toStdString(), text) << std::hex << vk;
    }
}

TEST(KeyCodes, UsageToVirtualKeyTable)
{
    DisplayScope noLayout { QString() };
    const std::pair<unsigned, int> cases[] = {
        { 0x04, 0x41 },
        { 0x1D, 0x5A },
        { 0x1E, 0x31 },
        { 0x27, 0x30 },
        { 0x28, 0x0D },
        { 0x58, 0x0D },
        { 0x2C, 0x20 },
        { 0x39, 0x14 },
        { 0x3A, 0x70 },
        { 0x45, 0x7B },
        { 0x68, 0x7C },
        { 0x73, 0x87 },
        { 0x46, 0x2C },
        { 0x53, 0x90 },
        { 0x59, 0x61 },
        { 0x62, 0x60 },
        { 0x7F, 0xAD },
        { 0xE0, 0xA2 },
        { 0xE7, 0x5C },
        // Not in the table, and no keyboard layout to ask: nothing.
        { 0x00, 0 },
        { 0x32, 0 },
        { 0x64, 0 },
        { 0x90, 0 },
        { 0xFF, 0 },
        { 0x1234, 0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CKeyCodes::HidUsageToVirtualKey(c.first), c.second) << std::hex << c.first;
    }
}

// Every punctuation key of the keyboard page (HID usage tables, 0x07) against
// the virtual-key code of that key on a US keyboard, both ways, and the text
// that key types: a round trip alone would not see two swapped entries.
TEST(KeyCodes, PunctuationUsagesGiveTheirOwnKeys)
{
    DisplayScope noLayout { QString() };
    const struct {
        unsigned usage;
        unsigned vk;
        const char* text;
    } keys[] = {
        { 0x2D, 0xBD, "-" }, // Keyboard - and _
        { 0x2E, 0xBB, "=" }, // = and +
        { 0x2F, 0xDB, "[" }, // [ and {
        { 0x30, 0xDD, "]" }, // ] and }
        { 0x31, 0xDC, "\\" }, // Backslash and |
        { 0x33, 0xBA, ";" }, // ; and :
        { 0x34, 0xDE, "'" }, // ' and "
        { 0x35, 0xC0, "`" }, // Grave Accent and Tilde
        { 0x36, 0xBC, "," }, // , and <
        { 0x37, 0xBE, "." }, // . and >
        { 0x38, 0xBF, "/" }, // / and ?
    };
    for (const auto& k : keys) {
        EXPECT_EQ(CKeyCodes::HidUsageToVirtualKey(k.usage), static_cast<int>(k.vk)) << std::hex << k.usage;
        EXPECT_EQ(CKeyCodes::VirtualKeyToHidUsage(k.vk, false), static_cast<int>(k.usage)) << std::hex << k.vk;
        EXPECT_EQ(
            CKeyCodes::GetKeyText(static_cast<unsigned>(CKeyCodes::HidUsageToVirtualKey(k.usage)), false).toStdString(),
            k.text)
            << std::hex << k.usage;
    }
}

TEST(KeyCodes, VirtualKeyToUsageAndRoundTrip)
{
    DisplayScope noLayout { QString() };
    EXPECT_EQ(CKeyCodes::VirtualKeyToHidUsage(0x0D, false), 0x28);
    EXPECT_EQ(CKeyCodes::VirtualKeyToHidUsage(0x0D, true), 0x58);
    EXPECT_EQ(CKeyCodes::VirtualKeyToHidUsage(0x2A, false), 0x46);
    EXPECT_EQ(CKeyCodes::VirtualKeyToHidUsage(0x2C, false), 0x46);
    // Generic modifiers give their left-hand usages.
    EXPECT_EQ(CKeyCodes::VirtualKeyToHidUsage(0x10, false), 0xE1);
    EXPECT_EQ(CKeyCodes::VirtualKeyToHidUsage(0x11, false), 0xE0);
    EXPECT_EQ(CKeyCodes::VirtualKeyToHidUsage(0x12, true), 0xE2);
    // Unknown codes give 0 whatever the flag while there is no layout to ask.
    EXPECT_EQ(CKeyCodes::VirtualKeyToHidUsage(0x07, false), 0);
    EXPECT_EQ(CKeyCodes::VirtualKeyToHidUsage(0x07, true), 0);
    EXPECT_EQ(CKeyCodes::VirtualKeyToHidUsage(0xB3, false), 0);
    EXPECT_EQ(CKeyCodes::VirtualKeyToHidUsage(0x1000, false), 0);
    int mapped = 0;
    for (unsigned u = 0; u < 256; ++u) {
        const int vk = CKeyCodes::HidUsageToVirtualKey(u);
        if (vk == 0) {
            continue;
        }
        ++mapped;
        EXPECT_EQ(CKeyCodes::VirtualKeyToHidUsage(static_cast<unsigned>(vk), u == 0x58), static_cast<int>(u))
            << std::hex << u;
    }
    EXPECT_GT(mapped, 100);
}

TEST(KeyCodes, MediaKeysUseTheConsumerTable)
{
    const std::pair<int, int> cases[] = { { 175, 0xE9 }, { 174, 0xEA }, { 173, 0xE2 }, { 179, 0xCD }, { 178, 0xB7 },
        { 177, 0xB6 }, { 176, 0xB5 }, { 44, 0xB2 } };
    for (const auto& c : cases) {
        EXPECT_TRUE(CKeyCodes::IsMediaKey(c.first));
        EXPECT_EQ(CKeyCodes::MediaKeyToConsumerUsage(c.first), c.second);
        EXPECT_EQ(CKeyCodes::ConsumerUsageToMediaKey(c.second), c.first);
    }
    EXPECT_FALSE(CKeyCodes::IsMediaKey(65));
    EXPECT_EQ(CKeyCodes::ConsumerUsageToMediaKey(0), 0);
    EXPECT_EQ(CKeyCodes::ConsumerUsageToMediaKey(0x04), 0);
}

TEST(KeyCodes, CodesOutsideTheTablesFollowTheUsersLayout)
{
    static int argc = 1;
    static char name[] = "mouse_keys_codec_test";
    static char* argv[] = { name, nullptr };
    if (QCoreApplication::instance() == nullptr) {
        new QCoreApplication(argc, argv);
    }
    XvfbServer xvfb;
    QString error;
    ASSERT_TRUE(xvfb.Start(error)) << error.toStdString();
    DisplayScope scope(xvfb.Display());

    // German: the keys that type a character of their own are named by it.
    ASSERT_TRUE(xvfb.Run("setxkbmap", { "de" }, error)) << error.toStdString();
    const int sharpS = KeyboardLayout::VirtualKeyOfKey(KEY_MINUS);
    const int uUmlaut = KeyboardLayout::VirtualKeyOfKey(KEY_LEFTBRACE);
    ASSERT_NE(sharpS, 0);
    ASSERT_NE(uUmlaut, 0);
    EXPECT_NE(sharpS, uUmlaut);
    struct Case {
        int vk;
        bool shifted;
        const char* text;
    };
    for (const Case& c : { Case { sharpS, false, "ß" }, Case { sharpS, true, "?" }, Case { uUmlaut, false, "ü" },
             Case { uUmlaut, true, "Ü" }, Case { 0x07, false, "Key 7" } }) {
        EXPECT_EQ(CKeyCodes::GetKeyText(static_cast<unsigned>(c.vk), c.shifted), QString::fromUtf8(c.text))
            << c.vk << " " << c.shifted;
    }
    // The table's own keys keep their US names.
    EXPECT_EQ(CKeyCodes::GetKeyText(0xBD, false), "-");
    EXPECT_EQ(CKeyCodes::GetKeyText(0x5A, false), "z");
    // Usages outside the table: their key in the layout, and back to the key's usage.
    const int hash = CKeyCodes::HidUsageToVirtualKey(0x32); // the ISO key beside Enter
    ASSERT_NE(hash, 0);
    EXPECT_EQ(CKeyCodes::GetKeyText(static_cast<unsigned>(hash), false), "#");
    EXPECT_EQ(CKeyCodes::GetKeyText(static_cast<unsigned>(hash), true), "'");
    EXPECT_EQ(CKeyCodes::HidUsageToVirtualKey(0x64), 0xE2); // "<" beside the left Shift
    EXPECT_EQ(CKeyCodes::HidUsageToVirtualKey(0x132), hash); // by the low byte
    EXPECT_EQ(CKeyCodes::VirtualKeyToHidUsage(static_cast<unsigned>(hash), false), 0x31); // one kernel key
    EXPECT_EQ(CKeyCodes::VirtualKeyToHidUsage(static_cast<unsigned>(sharpS), false), 0x2D);
    EXPECT_EQ(CKeyCodes::VirtualKeyToHidUsage(static_cast<unsigned>(uUmlaut), true), 0xE02F);
    EXPECT_EQ(CKeyCodes::VirtualKeyToHidUsage(0x07, false), 0);

    // US: the same keys take the US codes, and a layout change is followed at once.
    ASSERT_TRUE(xvfb.Run("setxkbmap", { "us" }, error)) << error.toStdString();
    EXPECT_EQ(KeyboardLayout::VirtualKeyOfKey(KEY_MINUS), 0xBD);
    EXPECT_EQ(KeyboardLayout::VirtualKeyOfKey(KEY_LEFTBRACE), 0xDB);
    EXPECT_EQ(CKeyCodes::HidUsageToVirtualKey(0x32), 0xDC);
    EXPECT_NE(CKeyCodes::GetKeyText(static_cast<unsigned>(sharpS), false), QString::fromUtf8("ß"));

    // The second group of a two-layout map once it is the locked one.
    ASSERT_TRUE(xvfb.Run("setxkbmap", { "-layout", "us,de" }, error)) << error.toStdString();
    EXPECT_EQ(KeyboardLayout::VirtualKeyOfKey(KEY_MINUS), 0xBD);
    Display* other = XOpenDisplay(xvfb.Display().toUtf8().constData());
    ASSERT_NE(other, nullptr);
    XkbLockGroup(other, XkbUseCoreKbd, 1);
    XCloseDisplay(other);
    EXPECT_EQ(CKeyCodes::GetKeyText(static_cast<unsigned>(KeyboardLayout::VirtualKeyOfKey(KEY_MINUS)), false),
        QString::fromUtf8("ß"));

    // The display gone: no layout.
    xvfb.Stop();
    EXPECT_EQ(CKeyCodes::HidUsageToVirtualKey(0x32), 0);
    EXPECT_EQ(CKeyCodes::GetKeyText(0xE9, false), "Key 233");
}
