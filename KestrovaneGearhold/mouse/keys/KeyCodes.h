// Display names of Windows virtual-key codes, and the conversions between
// virtual-key codes and the usages the mouse stores: the keyboard page (0x07)
// of the USB HID usage tables for keys, and a fixed table of consumer usages
// (page 0x0C) for the media keys.
#pragma once

#include <QString>

class CKeyCodes {
public:
    // Name of a key as the pages show it: named keys translated in the context
    // "KeyText", punctuation, letters and digits as typed (shifted or not),
    // otherwise "Key %1" with the code in decimal.
    static QString GetKeyText(unsigned virtualKey, bool shifted);
    // Keyboard-page usage -> virtual-key code; 0 for a usage the table lacks.
    static int HidUsageToVirtualKey(unsigned usage);
    // Virtual-key code -> keyboard-page usage; 0 for a code the table lacks.
    // Enter gives the keypad's Enter (0x58) with the extended flag.
    static int VirtualKeyToHidUsage(unsigned virtualKey, bool extended);
    // Media keys: virtual-key code <-> consumer usage; 0 when not a media key.
    static bool IsMediaKey(int virtualKey);
    static int MediaKeyToConsumerUsage(int virtualKey);
    static int ConsumerUsageToMediaKey(int usage);
};
