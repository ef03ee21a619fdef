// Display names of Windows virtual-key codes, and the conversions between
// virtual-key codes and the usages the mouse stores: the keyboard page (0x07)
// of the USB HID usage tables for keys, and a fixed table of consumer usages
// (page 0x0C) for the media keys.
#pragma once

#include <QString>

class CKeyCodes {
public:
    // Name of a key as the pages show it: named keys translated in the context
    // "KeyText", punctuation, letters and digits as typed on a US keyboard
    // (shifted or not), any other code what the user's keyboard layout types
    // on its key (KeyboardLayout.h), otherwise "Key %1" with the code in decimal.
    static QString GetKeyText(unsigned virtualKey, bool shifted);
    // Keyboard-page usage -> virtual-key code. A usage the table lacks is taken
    // (by its low byte) as the scan code of a key, which a USB keyboard's usage
    // is: that key's code in the current layout, 0 when there is none.
    static int HidUsageToVirtualKey(unsigned usage);
    // Virtual-key code -> keyboard-page usage. Enter gives the keypad's Enter
    // (0x58) with the extended flag. A code the table lacks gives the scan code
    // (usage) of the key that gives it in the current layout, with 0xE000 added
    // when extended; 0 when no key gives it.
    static int VirtualKeyToHidUsage(unsigned virtualKey, bool extended);
    // Media keys: virtual-key code <-> consumer usage; 0 when not a media key.
    static bool IsMediaKey(int virtualKey);
    static int MediaKeyToConsumerUsage(int virtualKey);
    static int ConsumerUsageToMediaKey(int usage);
};
