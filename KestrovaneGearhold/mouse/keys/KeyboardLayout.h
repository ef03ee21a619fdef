// The user's current keyboard layout as the X server that DISPLAY names holds
// it, read through xkbcommon: which virtual-key code each key gives and which
// characters it types. Keys are Linux input key codes (the X key code less 8).
//
// Virtual-key codes follow the key's symbol in the current layout at its first
// level: letters, digits, named and media keys and the punctuation of the US
// layout take their usual codes; a key that types another character (a German
// layout's "ß" or "ü") takes one of the codes that name no key of their own
// (0xC1 to 0xDA, 0xE9 to 0xF5, ...), handed out in key order, so that it can be
// named by its character. The tables follow layout and group changes.
//
// Without a display (or under Wayland without XWayland) there is no layout:
// no key gives a code and no code types a character.
#pragma once

#include <QString>

namespace KeyboardLayout {
// Virtual-key code of the key in the current layout; 0 when it has none.
int VirtualKeyOfKey(int linuxKeyCode);
// The first key that gives the virtual-key code; -1 when none does.
int KeyOfVirtualKey(int virtualKey);
// What the key giving the virtual-key code types, with Shift when asked and
// the locked modifiers (Caps Lock) of the moment; empty when no key gives the
// code or it types no printable character.
QString TextOfVirtualKey(int virtualKey, bool shifted);
} // namespace KeyboardLayout
