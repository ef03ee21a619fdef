/*
 * Turns virtual-key codes into display names and converts them to and from keyboard-page and
 * consumer-page usages. The fixed tables are consulted first; a code or usage they lack goes to
 * KeyboardLayout, which answers for the layout in use at that moment. The forward table from usage
 * to virtual-key code is the source of the reverse one, so the two agree except where the reverse
 * builder deliberately sets entries of its own. Both are built on first use and never change
 * afterwards. In the conversions 0 stands for no match.
 */
#include "KeyCodes.h"

#include "KeyboardLayout.h"

#include <QCoreApplication>

#include <array>
#include <utility>

namespace {

// One row of the name table. The name is the untranslated source text; GetKeyText looks up its
// translation at each call, so a row holds no translated string.
struct structNamedKey {
    unsigned vk;
    const char* name;
};

// QT_TRANSLATE_NOOP keeps the names visible to the translation table.
const structNamedKey kNamedKeys[] = {
    { 0x01, QT_TRANSLATE_NOOP("KeyText", "Left mouse button") },
    { 0x02, QT_TRANSLATE_NOOP("KeyText", "Right mouse button") },
    { 0x04, QT_TRANSLATE_NOOP("KeyText", "Middle mouse button") },
    { 0x05, QT_TRANSLATE_NOOP("KeyText", "X1 mouse button") },
    { 0x06, QT_TRANSLATE_NOOP("KeyText", "X2 mouse button") },
    { 0x08, QT_TRANSLATE_NOOP("KeyText", "Backspace") },
    { 0x09, QT_TRANSLATE_NOOP("KeyText", "Tab") },
    { 0x0D, QT_TRANSLATE_NOOP("KeyText", "Enter") },
    { 0x10, QT_TRANSLATE_NOOP("KeyText", "Shift") },
    { 0x11, QT_TRANSLATE_NOOP("KeyText", "Ctrl") },
    { 0x12, QT_TRANSLATE_NOOP("KeyText", "Alt") },
    { 0x13, QT_TRANSLATE_NOOP("KeyText", "Pause") },
    { 0x14, QT_TRANSLATE_NOOP("KeyText", "Caps Lock") },
    { 0x1B, QT_TRANSLATE_NOOP("KeyText", "Esc") },
    { 0x20, QT_TRANSLATE_NOOP("KeyText", "Space") },
    { 0x21, QT_TRANSLATE_NOOP("KeyText", "Page Up") },
    { 0x22, QT_TRANSLATE_NOOP("KeyText", "Page Down") },
    { 0x23, QT_TRANSLATE_NOOP("KeyText", "End") },
    { 0x24, QT_TRANSLATE_NOOP("KeyText", "Home") },
    { 0x25, QT_TRANSLATE_NOOP("KeyText", "Left Arrow") },
    { 0x26, QT_TRANSLATE_NOOP("KeyText", "Up Arrow") },
    { 0x27, QT_TRANSLATE_NOOP("KeyText", "Right Arrow") },
    { 0x28, QT_TRANSLATE_NOOP("KeyText", "Down Arrow") },
    { 0x29, QT_TRANSLATE_NOOP("KeyText", "Select") },
    { 0x2A, QT_TRANSLATE_NOOP("KeyText", "Print") },
    { 0x2B, QT_TRANSLATE_NOOP("KeyText", "Execute") },
    { 0x2C, QT_TRANSLATE_NOOP("KeyText", "Print Screen") },
    { 0x2D, QT_TRANSLATE_NOOP("KeyText", "Insert") },
    { 0x2E, QT_TRANSLATE_NOOP("KeyText", "Delete") },
    { 0x2F, QT_TRANSLATE_NOOP("KeyText", "Help") },
    { 0x5B, QT_TRANSLATE_NOOP("KeyText", "Left Windows") },
    { 0x5C, QT_TRANSLATE_NOOP("KeyText", "Right Windows") },
    { 0x5D, QT_TRANSLATE_NOOP("KeyText", "Applications") },
    { 0x5F, QT_TRANSLATE_NOOP("KeyText", "Sleep") },
    { 0x60, QT_TRANSLATE_NOOP("KeyText", "Num 0") },
    { 0x61, QT_TRANSLATE_NOOP("KeyText", "Num 1") },
    { 0x62, QT_TRANSLATE_NOOP("KeyText", "Num 2") },
    { 0x63, QT_TRANSLATE_NOOP("KeyText", "Num 3") },
    { 0x64, QT_TRANSLATE_NOOP("KeyText", "Num 4") },
    { 0x65, QT_TRANSLATE_NOOP("KeyText", "Num 5") },
    { 0x66, QT_TRANSLATE_NOOP("KeyText", "Num 6") },
    { 0x67, QT_TRANSLATE_NOOP("KeyText", "Num 7") },
    { 0x68, QT_TRANSLATE_NOOP("KeyText", "Num 8") },
    { 0x69, QT_TRANSLATE_NOOP("KeyText", "Num 9") },
    { 0x6A, QT_TRANSLATE_NOOP("KeyText", "Num *") },
    { 0x6B, QT_TRANSLATE_NOOP("KeyText", "Num +") },
    { 0x6C, QT_TRANSLATE_NOOP("KeyText", "Num Separator") },
    { 0x6D, QT_TRANSLATE_NOOP("KeyText", "Num -") },
    { 0x6E, QT_TRANSLATE_NOOP("KeyText", "Num .") },
    { 0x6F, QT_TRANSLATE_NOOP("KeyText", "Num /") },
    { 0x70, QT_TRANSLATE_NOOP("KeyText", "F1") },
    { 0x71, QT_TRANSLATE_NOOP("KeyText", "F2") },
    { 0x72, QT_TRANSLATE_NOOP("KeyText", "F3") },
    { 0x73, QT_TRANSLATE_NOOP("KeyText", "F4") },
    { 0x74, QT_TRANSLATE_NOOP("KeyText", "F5") },
    { 0x75, QT_TRANSLATE_NOOP("KeyText", "F6") },
    { 0x76, QT_TRANSLATE_NOOP("KeyText", "F7") },
    { 0x77, QT_TRANSLATE_NOOP("KeyText", "F8") },
    { 0x78, QT_TRANSLATE_NOOP("KeyText", "F9") },
    { 0x79, QT_TRANSLATE_NOOP("KeyText", "F10") },
    { 0x7A, QT_TRANSLATE_NOOP("KeyText", "F11") },
    { 0x7B, QT_TRANSLATE_NOOP("KeyText", "F12") },
    { 0x90, QT_TRANSLATE_NOOP("KeyText", "Num Lock") },
    { 0x91, QT_TRANSLATE_NOOP("KeyText", "Scroll Lock") },
    { 0xA0, QT_TRANSLATE_NOOP("KeyText", "Left Shift") },
    { 0xA1, QT_TRANSLATE_NOOP("KeyText", "Right Shift") },
    { 0xA2, QT_TRANSLATE_NOOP("KeyText", "Left Ctrl") },
    { 0xA3, QT_TRANSLATE_NOOP("KeyText", "Right Ctrl") },
    { 0xA4, QT_TRANSLATE_NOOP("KeyText", "Left Alt") },
    { 0xA5, QT_TRANSLATE_NOOP("KeyText", "Right Alt") },
    { 0xA6, QT_TRANSLATE_NOOP("KeyText", "Browser Back") },
    { 0xA7, QT_TRANSLATE_NOOP("KeyText", "Browser Forward") },
    { 0xA8, QT_TRANSLATE_NOOP("KeyText", "Browser Refresh") },
    { 0xA9, QT_TRANSLATE_NOOP("KeyText", "Browser Stop") },
    { 0xAA, QT_TRANSLATE_NOOP("KeyText", "Browser Search") },
    { 0xAB, QT_TRANSLATE_NOOP("KeyText", "Browser Favorites") },
    { 0xAC, QT_TRANSLATE_NOOP("KeyText", "Browser Home") },
    { 0xAD, QT_TRANSLATE_NOOP("KeyText", "Volume Mute") },
    { 0xAE, QT_TRANSLATE_NOOP("KeyText", "Volume Down") },
    { 0xAF, QT_TRANSLATE_NOOP("KeyText", "Volume Up") },
    { 0xB0, QT_TRANSLATE_NOOP("KeyText", "Next Track") },
    { 0xB1, QT_TRANSLATE_NOOP("KeyText", "Previous Track") },
    { 0xB2, QT_TRANSLATE_NOOP("KeyText", "Stop") },
    { 0xB3, QT_TRANSLATE_NOOP("KeyText", "Play/Pause") },
    { 0xB4, QT_TRANSLATE_NOOP("KeyText", "Launch Mail") },
    { 0xB5, QT_TRANSLATE_NOOP("KeyText", "Launch Media") },
    { 0xB6, QT_TRANSLATE_NOOP("KeyText", "Launch App 1") },
    { 0xB7, QT_TRANSLATE_NOOP("KeyText", "Launch App 2") },
    { 0xE5, QT_TRANSLATE_NOOP("KeyText", "IME Process") },
    { 0xF6, QT_TRANSLATE_NOOP("KeyText", "Attn") },
    { 0xF7, QT_TRANSLATE_NOOP("KeyText", "CrSel") },
    { 0xF8, QT_TRANSLATE_NOOP("KeyText", "ExSel") },
    { 0xF9, QT_TRANSLATE_NOOP("KeyText", "Erase EOF") },
    { 0xFA, QT_TRANSLATE_NOOP("KeyText", "Play") },
    { 0xFB, QT_TRANSLATE_NOOP("KeyText", "Zoom") },
    { 0xFC, QT_TRANSLATE_NOOP("KeyText", "NoName") },
    { 0xFD, QT_TRANSLATE_NOOP("KeyText", "PA1") },
    { 0xFE, QT_TRANSLATE_NOOP("KeyText", "Clear") },
};

// Keyboard-page usage -> virtual-key code, every key of the table once
// (keypad Enter handled apart).
std::array<uint8_t, 256> BuildUsageToVk()
{
    // Every entry starts at 0, which readers of the table take as "no fixed code for this usage".
    std::array<uint8_t, 256> t {};
    // Letters run in the same order on both sides: usage 0x04 gives 0x41 (A) and usage 0x1D gives
    // 0x5A (Z).
    for (unsigned u = 0x04; u <= 0x1D; ++u) {
        t[u] = static_cast<uint8_t>(0x41 + (u - 0x04));
    }
    // Digits 1 to 9 only: usage 0x1E gives 0x31 and usage 0x26 gives 0x39.
    for (unsigned u = 0x1E; u <= 0x26; ++u) {
        t[u] = static_cast<uint8_t>(0x31 + (u - 0x1E));
    }
    // The usage of digit 0 follows that of 9, while its virtual-key code comes before that of 1,
    // so the loop above can't cover it.
    t[0x27] = 0x30;
    // Keys whose codes follow no common run. Both Enter usages, 0x28 and 0x58, give 0x0D, which is
    // the one code here reached from two usages. Usage 0x32 is left out, so HidUsageToVirtualKey
    // resolves it through the layout.
    const std::pair<uint8_t, uint8_t> fixed[] = {
        { 0x28, 0x0D },
        { 0x58, 0x0D },
        { 0x29, 0x1B },
        { 0x2A, 0x08 },
        { 0x2B, 0x09 },
        { 0x2C, 0x20 },
        { 0x2D, 0xBD },
        { 0x2E, 0xBB },
        { 0x2F, 0xDB },
        { 0x30, 0xDD },
        { 0x31, 0xDC },
        { 0x33, 0xBA },
        { 0x34, 0xDE },
        { 0x35, 0xC0 },
        { 0x36, 0xBC },
        { 0x37, 0xBE },
        { 0x38, 0xBF },
        { 0x39, 0x14 },
        { 0x46, 0x2C },
        { 0x47, 0x91 },
        { 0x48, 0x13 },
        { 0x49, 0x2D },
        { 0x4A, 0x24 },
        { 0x4B, 0x21 },
        { 0x4C, 0x2E },
        { 0x4D, 0x23 },
        { 0x4E, 0x22 },
        { 0x4F, 0x27 },
        { 0x50, 0x25 },
        { 0x51, 0x28 },
        { 0x52, 0x26 },
        { 0x53, 0x90 },
        { 0x54, 0x6F },
        { 0x55, 0x6A },
        { 0x56, 0x6D },
        { 0x57, 0x6B },
        { 0x62, 0x60 },
        { 0x63, 0x6E },
        { 0x65, 0x5D },
        { 0x74, 0x2B },
        { 0x75, 0x2F },
        { 0x77, 0x29 },
        { 0x7F, 0xAD },
        { 0x80, 0xAF },
        { 0x81, 0xAE },
        { 0xE0, 0xA2 },
        { 0xE1, 0xA0 },
        { 0xE2, 0xA4 },
        { 0xE3, 0x5B },
        { 0xE4, 0xA3 },
        { 0xE5, 0xA1 },
        { 0xE6, 0xA5 },
        { 0xE7, 0x5C },
    };
    for (const auto& f : fixed) {
        t[f.first] = f.second;
    }
    // F1 to F12: usage 0x3A gives 0x70 and usage 0x45 gives 0x7B.
    for (unsigned u = 0x3A; u <= 0x45; ++u) {
        t[u] = static_cast<uint8_t>(0x70 + (u - 0x3A));
    }
    // F13 to F24 continue the virtual-key run but start at a separate usage block: 0x68 gives 0x7C
    // and 0x73 gives 0x87.
    for (unsigned u = 0x68; u <= 0x73; ++u) {
        t[u] = static_cast<uint8_t>(0x7C + (u - 0x68));
    }
    // Keypad 1 to 9: usage 0x59 gives 0x61 and usage 0x61 gives 0x69. Keypad 0 has the usage after
    // 9, so it stands among the pairs above (0x62 to 0x60).
    for (unsigned u = 0x59; u <= 0x61; ++u) {
        t[u] = static_cast<uint8_t>(0x61 + (u - 0x59));
    }
    return t;
}

// The table is built at the first call and shared from then on; initialization of a function-local
// static is thread-safe in C++11, so no lock is needed.
const std::array<uint8_t, 256>& UsageToVk()
{
    static const std::array<uint8_t, 256> t = BuildUsageToVk();
    return t;
}

// Inverts UsageToVk, so a key added to the forward table is picked up here without a second edit.
// If two usages gave the same code, the higher one would win, because the loop ascends and
// overwrites.
std::array<uint8_t, 256> BuildVkToUsage()
{
    std::array<uint8_t, 256> t {};
    const auto& forward = UsageToVk();
    for (unsigned u = 0; u < 256; ++u) {
        // Zero entries are skipped so that they don't claim virtual-key code 0. The keypad's Enter
        // is skipped because it would overwrite 0x28 as the usage of 0x0D.
        if (forward[u] != 0 && u != 0x58) {
            t[forward[u]] = static_cast<uint8_t>(u);
        }
    }
    t[0x2A] = 0x46; // Print and Print Screen are one key
    // The generic modifiers stand for their left-hand keys.
    t[0x10] = 0xE1;
    // These entries work in one direction: 0x11 gives usage 0xE0, but usage 0xE0 converts back to
    // 0xA2, the left Ctrl, and not to 0x11.
    t[0x11] = 0xE0;
    t[0x12] = 0xE2;
    return t;
}

// Built once like UsageToVk, whose table is completed first because the builder reads it.
const std::array<uint8_t, 256>& VkToUsage()
{
    static const std::array<uint8_t, 256> t = BuildVkToUsage();
    return t;
}

// The kernel's key code of each keyboard-page usage (the scan code a USB
// keyboard reports for a key is its usage), as the HID input driver maps them;
// 0 for none.
const uint8_t kKernelKeyOfUsage[256] = {
    0, 0, 0, 0, 30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, // 0x00
    50, 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 2, 3, // 0x10
    4, 5, 6, 7, 8, 9, 10, 11, 28, 1, 14, 15, 57, 12, 13, 26, // 0x20
    27, 43, 43, 39, 40, 41, 51, 52, 53, 58, 59, 60, 61, 62, 63, 64, // 0x30
    65, 66, 67, 68, 87, 88, 99, 70, 119, 110, 102, 104, 111, 107, 109, 106, // 0x40
    105, 108, 103, 69, 98, 55, 74, 78, 96, 79, 80, 81, 75, 76, 77, 71, // 0x50
    72, 73, 82, 83, 86, 127, 116, 117, 183, 184, 185, 186, 187, 188, 189, 190, // 0x60
    191, 192, 193, 194, 134, 138, 130, 132, 128, 129, 131, 137, 133, 135, 136, 113, // 0x70
    115, 114, 0, 0, 0, 121, 0, 89, 93, 124, 92, 94, 95, 0, 0, 0, // 0x80
    122, 123, 90, 91, 85, 0, 0, 0, 0, 0, 0, 0, 111, 0, 0, 0, // 0x90
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 0xA0
    0, 0, 0, 0, 0, 0, 179, 180, 0, 0, 0, 0, 0, 0, 0, 0, // 0xB0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 0xC0
    0, 0, 0, 0, 0, 0, 0, 0, 111, 0, 0, 0, 0, 0, 0, 0, // 0xD0
    29, 42, 56, 125, 97, 54, 100, 126, 164, 166, 165, 163, 161, 115, 114, 113, // 0xE0
    150, 158, 159, 128, 136, 177, 178, 176, 142, 152, 173, 140, 0, 0, 0, 0, // 0xF0
};

// The lowest usage whose key has this kernel key code (a real keyboard's); 0 for none.
unsigned UsageOfKernelKey(int key)
{
    // The table holds some kernel codes several times, so the ascending order decides the answer.
    // Key 43 stands at usages 0x31 and 0x32 and gives 0x31; key 111 stands at 0x4C, 0x9C and 0xD8
    // and gives 0x4C.
    for (unsigned u = 0; u < 256; ++u) {
        if (kKernelKeyOfUsage[u] != 0 && kKernelKeyOfUsage[u] == key) {
            return u;
        }
    }
    return 0;
}

// Media keys of the function page and their consumer usages.
const std::pair<int, int> kMediaKeys[] = {
    { 0xAD, 0xE2 }, // mute
    { 0xAE, 0xEA }, // volume down
    { 0xAF, 0xE9 }, // volume up
    { 0xB0, 0xB5 }, // next track
    { 0xB1, 0xB6 }, // previous track
    { 0xB2, 0xB7 }, // stop
    { 0xB3, 0xCD }, // play/pause
    { 0x2C, 0xB2 }, // record
};

} // namespace

// Tries the sources from fixed to variable: named keys, US punctuation, letters, digits, then the
// user's layout and finally the bare number. The shifted flag has no effect on named keys or on
// the numeric fallback.
QString CKeyCodes::GetKeyText(unsigned virtualKey, bool shifted)
{
    for (const auto& k : kNamedKeys) {
        if (k.vk == virtualKey) {
            return QCoreApplication::translate("KeyText", k.name);
        }
    }
    // The first character of each string is the unshifted one and the second the shifted one; the
    // lookup below indexes them as 0 and 1, so each string must have both.
    static const std::pair<unsigned, const char*> punctuation[] = {
        { 0xBA, ";:" },
        { 0xBB, "=+" },
        { 0xBC, ",<" },
        { 0xBD, "-_" },
        { 0xBE, ".>" },
        { 0xBF, "/?" },
        { 0xC0, "`~" },
        { 0xDB, "[{" },
        { 0xDC, "\\|" },
        { 0xDD, "]}" },
        { 0xDE, "'\"" },
        { 0xE2, "<>" },
    };
    for (const auto& p : punctuation) {
        if (p.first == virtualKey) {
            return QString(QChar::fromLatin1(p.second[shifted ? 1 : 0]));
        }
    }
    // These two codes yield an empty name and reach neither the layout lookup nor the "Key %1"
    // fallback, so callers must cope with empty text.
    if (virtualKey == 0xDF || virtualKey == 0xE7) {
        return QString();
    }
    // The codes of letters equal their uppercase ASCII values, so 0x41 gives "A" when shifted and
    // "a" otherwise.
    if (virtualKey >= 0x41 && virtualKey <= 0x5A) {
        const char c = static_cast<char>(virtualKey);
        return shifted ? QString(QChar::fromLatin1(c)) : QString(QChar::fromLatin1(c)).toLower();
    }
    if (virtualKey >= 0x30 && virtualKey <= 0x39) {
        // Indexed by the digit itself, hence the string begins with the character above 0: code
        // 0x32 gives index 2, which is "@".
        static const char kShiftedDigits[] = ")!@#$%^&*(";
        return QString(QChar::fromLatin1(shifted ? kShiftedDigits[virtualKey - 0x30] : static_cast<char>(virtualKey)));
    }
    // Anything else: what the user's keyboard layout types on that key.
    if (virtualKey < 256) {
        // This is how the codes KeyboardLayout hands out for characters outside its fixed list get
        // their names. The result depends on the current layout, so the same code may be named
        // differently after a layout change.
        const QString typed = KeyboardLayout::TextOfVirtualKey(static_cast<int>(virtualKey), shifted);
        if (!typed.isEmpty()) {
            return typed;
        }
    }
    // Reached when the layout types nothing printable for the code, and for codes of 256 and
    // above. F13, for example, is not among the named keys, so 0x7C becomes "Key 124" if no text
    // is typed on it.
    return QCoreApplication::translate("KeyText", "Key %1").arg(virtualKey);
}

int CKeyCodes::HidUsageToVirtualKey(unsigned usage)
{
    // The bound must be tested first, as the table has 256 entries. Larger values such as 0xE064
    // bypass the table even if their low byte has an entry.
    if (usage < 256 && UsageToVk()[usage] != 0) {
        return UsageToVk()[usage];
    }
    // The low byte as the key's scan code: its key in the current layout.
    const int key = kKernelKeyOfUsage[usage & 0xFF];
    // For 0xE064 the low byte 0x64 gives kernel key 86, and the layout then decides which code
    // that key has. This undoes the 0xE000 that VirtualKeyToHidUsage may add.
    return key != 0 ? KeyboardLayout::VirtualKeyOfKey(key) : 0;
}

int CKeyCodes::VirtualKeyToHidUsage(unsigned virtualKey, bool extended)
{
    // Enter is settled before the table, which knows only the main key. It is also the one table
    // code for which the extended flag matters.
    if (virtualKey == 0x0D) {
        return extended ? 0x58 : 0x28;
    }
    if (virtualKey >= 256) {
        return 0;
    }
    // A fixed entry is returned as it is, without the 0xE000 mark even when extended is set.
    if (VkToUsage()[virtualKey] != 0) {
        return VkToUsage()[virtualKey];
    }
    // The scan code of the key that gives the code in the current layout.
    const int key = KeyboardLayout::KeyOfVirtualKey(static_cast<int>(virtualKey));
    // KeyOfVirtualKey answers -1 when no key gives the code, and key 0 is excluded too because 0
    // marks unused entries in the kernel table.
    const unsigned usage = key > 0 ? UsageOfKernelKey(key) : 0;
    if (usage == 0) {
        return 0;
    }
    // If the layout puts code 0xE2 on key 86, the usage is 0x64, or 0xE064 when extended. The low
    // byte stays intact, so the reverse conversion finds the same key.
    return static_cast<int>(extended ? (usage | 0xE000u) : usage);
}

bool CKeyCodes::IsMediaKey(int virtualKey)
{
    return MediaKeyToConsumerUsage(virtualKey) != 0;
}

// Independent of VirtualKeyToHidUsage: a volume key such as 0xAF has a keyboard-page usage there
// (0x80) and a consumer usage here (0xE9), so the caller must keep track of which page a stored
// value belongs to.
int CKeyCodes::MediaKeyToConsumerUsage(int virtualKey)
{
    for (const auto& m : kMediaKeys) {
        if (m.first == virtualKey) {
            return m.second;
        }
    }
    return 0;
}

int CKeyCodes::ConsumerUsageToMediaKey(int usage)
{
    for (const auto& m : kMediaKeys) {
        // The second test makes usage 0 give 0 whatever the table holds, keeping 0 free to mean
        // "none".
        if (m.second == usage && usage != 0) {
            return m.first;
        }
    }
    return 0;
}
