/*
 * Keeps a connection to the X server and, from the keymap and state it reads there, builds two
 * tables: virtual-key code by X key code and the reverse. The three functions of the
 * KeyboardLayout namespace share one CLayout object. Each takes its mutex, calls Refresh and looks
 * something up only if Refresh succeeded. Refresh connects when needed, handles pending events,
 * reloads a discarded keymap and rebuilds the tables after a group change, so a look-up sees the
 * layout as the server has it at the time of the call.
 */
#include "KeyboardLayout.h"

#include "TraceLog.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>

#include <xcb/xcb.h>
// xcb's XKB header names a field "explicit", a C++ keyword.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace {

// Keys named by their symbol, whatever layout puts them where.
const std::pair<xkb_keysym_t, int> kKeysymVirtualKeys[] = {
    { XKB_KEY_BackSpace, 0x08 },
    { XKB_KEY_Tab, 0x09 },
    { XKB_KEY_ISO_Left_Tab, 0x09 },
    { XKB_KEY_Clear, 0x0C },
    { XKB_KEY_KP_Begin, 0x0C },
    { XKB_KEY_Return, 0x0D },
    { XKB_KEY_KP_Enter, 0x0D },
    { XKB_KEY_Pause, 0x13 },
    { XKB_KEY_Caps_Lock, 0x14 },
    { XKB_KEY_Escape, 0x1B },
    { XKB_KEY_space, 0x20 },
    { XKB_KEY_Prior, 0x21 },
    { XKB_KEY_KP_Prior, 0x21 },
    { XKB_KEY_Next, 0x22 },
    { XKB_KEY_KP_Next, 0x22 },
    { XKB_KEY_End, 0x23 },
    { XKB_KEY_KP_End, 0x23 },
    { XKB_KEY_Home, 0x24 },
    { XKB_KEY_KP_Home, 0x24 },
    { XKB_KEY_Left, 0x25 },
    { XKB_KEY_KP_Left, 0x25 },
    { XKB_KEY_Up, 0x26 },
    { XKB_KEY_KP_Up, 0x26 },
    { XKB_KEY_Right, 0x27 },
    { XKB_KEY_KP_Right, 0x27 },
    { XKB_KEY_Down, 0x28 },
    { XKB_KEY_KP_Down, 0x28 },
    { XKB_KEY_Select, 0x29 },
    { XKB_KEY_Execute, 0x2B },
    { XKB_KEY_Print, 0x2C },
    { XKB_KEY_Insert, 0x2D },
    { XKB_KEY_KP_Insert, 0x2D },
    { XKB_KEY_Delete, 0x2E },
    { XKB_KEY_KP_Delete, 0x2E },
    { XKB_KEY_Help, 0x2F },
    { XKB_KEY_Super_L, 0x5B },
    { XKB_KEY_Super_R, 0x5C },
    { XKB_KEY_Menu, 0x5D },
    { XKB_KEY_XF86Sleep, 0x5F },
    { XKB_KEY_KP_Multiply, 0x6A },
    { XKB_KEY_KP_Add, 0x6B },
    { XKB_KEY_KP_Separator, 0x6C },
    { XKB_KEY_KP_Subtract, 0x6D },
    { XKB_KEY_KP_Decimal, 0x6E },
    { XKB_KEY_KP_Divide, 0x6F },
    { XKB_KEY_Num_Lock, 0x90 },
    { XKB_KEY_Scroll_Lock, 0x91 },
    { XKB_KEY_Shift_L, 0xA0 },
    { XKB_KEY_Shift_R, 0xA1 },
    { XKB_KEY_Control_L, 0xA2 },
    { XKB_KEY_Control_R, 0xA3 },
    { XKB_KEY_Alt_L, 0xA4 },
    { XKB_KEY_Alt_R, 0xA5 },
    { XKB_KEY_ISO_Level3_Shift, 0xA5 },
    { XKB_KEY_XF86Back, 0xA6 },
    { XKB_KEY_XF86Forward, 0xA7 },
    { XKB_KEY_XF86Refresh, 0xA8 },
    { XKB_KEY_XF86Stop, 0xA9 },
    { XKB_KEY_XF86Search, 0xAA },
    { XKB_KEY_XF86Favorites, 0xAB },
    { XKB_KEY_XF86HomePage, 0xAC },
    { XKB_KEY_XF86AudioMute, 0xAD },
    { XKB_KEY_XF86AudioLowerVolume, 0xAE },
    { XKB_KEY_XF86AudioRaiseVolume, 0xAF },
    { XKB_KEY_XF86AudioNext, 0xB0 },
    { XKB_KEY_XF86AudioPrev, 0xB1 },
    { XKB_KEY_XF86AudioStop, 0xB2 },
    { XKB_KEY_XF86AudioPlay, 0xB3 },
    { XKB_KEY_XF86AudioPause, 0xB3 },
    { XKB_KEY_XF86Mail, 0xB4 },
    { XKB_KEY_XF86AudioMedia, 0xB5 },
    { XKB_KEY_XF86MyComputer, 0xB6 },
    { XKB_KEY_XF86Calculator, 0xB7 },
    // The US layout's punctuation keys, by the character they type unshifted.
    { XKB_KEY_semicolon, 0xBA },
    { XKB_KEY_equal, 0xBB },
    { XKB_KEY_comma, 0xBC },
    { XKB_KEY_minus, 0xBD },
    { XKB_KEY_period, 0xBE },
    { XKB_KEY_slash, 0xBF },
    { XKB_KEY_grave, 0xC0 },
    { XKB_KEY_bracketleft, 0xDB },
    { XKB_KEY_backslash, 0xDC },
    { XKB_KEY_bracketright, 0xDD },
    { XKB_KEY_apostrophe, 0xDE },
    { XKB_KEY_less, 0xE2 },
};

// Gives the fixed code of a symbol, or 0 when it has none, in which case BuildTables may hand out
// a free code. Both letter cases give the same code: c and C are 0x43.
int NamedVirtualKey(xkb_keysym_t sym)
{
    if (sym >= XKB_KEY_a && sym <= XKB_KEY_z) {
        return 0x41 + static_cast<int>(sym - XKB_KEY_a);
    }
    if (sym >= XKB_KEY_A && sym <= XKB_KEY_Z) {
        return 0x41 + static_cast<int>(sym - XKB_KEY_A);
    }
    if (sym >= XKB_KEY_0 && sym <= XKB_KEY_9) {
        return 0x30 + static_cast<int>(sym - XKB_KEY_0);
    }
    if (sym >= XKB_KEY_KP_0 && sym <= XKB_KEY_KP_9) {
        return 0x60 + static_cast<int>(sym - XKB_KEY_KP_0);
    }
    // The symbols F1 to F24 are consecutive, as are their codes: F13 is 12 above F1 and gives
    // 0x7C.
    if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F24) {
        return 0x70 + static_cast<int>(sym - XKB_KEY_F1);
    }
    // Several symbols may share a code, as Return and KP_Enter share 0x0D. Which key stands for
    // such a code in the reverse direction is settled in BuildTables.
    for (const auto& k : kKeysymVirtualKeys) {
        if (k.first == sym) {
            return k.second;
        }
    }
    return 0;
}

// Codes that name no key of their own, for keys that type another character.
std::vector<int> FreeVirtualKeys()
{
    // The order matters, since BuildTables hands the codes out from the front: 0xC1 goes first.
    // There are 69 in all. None may be a code that NamedVirtualKey returns, or two different keys
    // would share it; nor one that GetKeyText names itself, or the typed character would not be
    // shown.
    std::vector<int> codes;
    for (int c = 0xC1; c <= 0xDA; ++c) {
        codes.push_back(c);
    }
    for (int c = 0xE9; c <= 0xF5; ++c) {
        codes.push_back(c);
    }
    for (int c = 0x88; c <= 0x8F; ++c) {
        codes.push_back(c);
    }
    for (int c = 0x92; c <= 0x9F; ++c) {
        codes.push_back(c);
    }
    for (int c : { 0xB8, 0xB9, 0xE0, 0xE1, 0xE3, 0xE4, 0xE6, 0xE8 }) {
        codes.push_back(c);
    }
    return codes;
}

// Rejects text that is empty or contains a control character, because keys such as Esc (0x1B) and
// Backspace (0x08) do produce text in xkbcommon but nothing that could serve as a name.
bool Printable(const QString& text)
{
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return false;
        }
    }
    return true;
}

// One X connection, kept while DISPLAY stays the same, with the keymap and
// state of the core keyboard and the tables made from them.
class CLayout {
public:
    // Must be held from before Refresh until the look-up is done, since Refresh can replace the
    // keymap and both tables. The methods do not lock it themselves.
    QMutex mutex;

    // Up to date with the server; false without a layout.
    bool Refresh()
    {
        // Read on every call, so a change of DISPLAY while the program runs is noticed. An unset
        // variable and an empty one are treated alike.
        const char* env = std::getenv("DISPLAY");
        const QByteArray display = env != nullptr ? QByteArray(env) : QByteArray();
        if (display != m_display) {
            Disconnect();
            m_display = display;
            // Forgets the time of the last attempt, so that a new display is tried at once and
            // doesn't wait out the delay earned by the old one.
            m_lastAttempt.invalidate();
        } else if (m_connection != nullptr && xcb_connection_has_error(m_connection) != 0) {
            // The time of the last attempt is kept here, so the retry delay still counts from the
            // last connection attempt.
            Disconnect();
        }
        if (m_connection == nullptr) {
            // Without the delay, each look-up would attempt a connection while the server can't be
            // reached.
            if (m_display.isEmpty() || (m_lastAttempt.isValid() && m_lastAttempt.elapsed() < kRetryMs)) {
                return false;
            }
            // Started before connecting, so a failed attempt counts towards the delay as well.
            m_lastAttempt.start();
            return Connect();
        }
        // A round trip first, so every change made before this call has been
        // announced to us.
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        // Events are allocated by xcb and owned by the caller, hence the free. They are all
        // handled before the keymap is looked at, so several map changes in a row cost one reload.
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            HandleEvent(event);
            free(event);
        }
        // The connection may have broken during the round trip or the polling; what has been read
        // so far is then dropped.
        if (xcb_connection_has_error(m_connection) != 0) {
            Disconnect();
            return false;
        }
        // The keymap is null here after a map event, or after an earlier load failed on a
        // connection that stayed open. The latter is retried on each call, without the delay.
        if (m_keymap == nullptr && !LoadKeymap()) {
            return false;
        }
        // Group changes arrive as state events that update m_state but not the tables, so the
        // comparison here is what triggers the rebuild. After a fresh load both values already
        // agree.
        const xkb_layout_index_t layout = xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE);
        if (layout != m_tableLayout) {
            BuildTables();
        }
        return true;
    }

    int VirtualKeyOf(int linuxKeyCode) const
    {
        // X key codes are Linux codes plus 8: Linux key 30 is X key 38. Codes outside the table
        // give 0.
        const int x = linuxKeyCode + 8;
        return x >= 8 && x < 256 ? m_vkOfKey[static_cast<size_t>(x)] : 0;
    }
    int KeyOf(int virtualKey) const
    {
        // A table value of 0 means no key. Real entries are at least 8, so the subtraction can't
        // go negative and -1 stays free to mean "none".
        const int x = virtualKey > 0 && virtualKey < 256 ? m_keyOfVk[static_cast<size_t>(virtualKey)] : 0;
        return x >= 8 ? x - 8 : -1;
    }
    QString TextOf(int virtualKey, bool shifted) const
    {
        // Needs a successful Refresh beforehand, because m_keymap and m_state are used below
        // without a null check.
        const int key = KeyOf(virtualKey);
        if (key < 0) {
            return QString();
        }
        // A temporary state is used so that simulating Shift leaves m_state, which mirrors the
        // server, untouched.
        xkb_state* state = xkb_state_new(m_keymap);
        if (state == nullptr) {
            return QString();
        }
        xkb_mod_mask_t depressed = 0;
        const xkb_mod_index_t shift = xkb_keymap_mod_get_index(m_keymap, XKB_MOD_NAME_SHIFT);
        if (shifted && shift != XKB_MOD_INVALID) {
            depressed = xkb_mod_mask_t(1) << shift;
        }
        // Locked modifiers are copied, but those the user is holding or has latched are not. With
        // Caps Lock on, a letter thus comes out as a capital, while a Ctrl held at the moment
        // doesn't alter the text.
        const xkb_mod_mask_t locked = xkb_state_serialize_mods(m_state, XKB_STATE_MODS_LOCKED);
        // The layout goes in as the locked one, with the other two layout parts at 0, so the
        // effective layout is the one the tables were built for.
        xkb_state_update_mask(state, depressed, 0, locked, 0, 0, m_tableLayout);
        char buffer[64] = {};
        // The return value is the length needed without the terminating zero. A size of 64 or more
        // therefore means the text was cut off, and it is discarded instead of being shown in
        // part.
        const int size = xkb_state_key_get_utf8(state, static_cast<xkb_keycode_t>(key + 8), buffer, sizeof buffer);
        xkb_state_unref(state);
        const QString text
            = size > 0 && size < static_cast<int>(sizeof buffer) ? QString::fromUtf8(buffer, size) : QString();
        return Printable(text) ? text : QString();
    }

private:
    static constexpr int kRetryMs = 2000;

    bool Connect()
    {
        // xcb_connect returns an object even on failure, so the error has to be asked for, and the
        // object must still be released with xcb_disconnect.
        m_connection = xcb_connect(m_display.constData(), nullptr);
        if (xcb_connection_has_error(m_connection) != 0) {
            WriteTraceLog("KeyboardLayout: no connection to the display %s", m_display.constData());
            Disconnect();
            return false;
        }
        uint8_t eventBase = 0;
        // Has to succeed before any other XKB request is made. It also yields the event number by
        // which HandleEvent recognizes XKB events.
        if (!xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &eventBase, nullptr)) {
            WriteTraceLog("KeyboardLayout: the display %s has no XKB", m_display.constData());
            Disconnect();
            return false;
        }
        m_eventBase = eventBase;
        m_device = xkb_x11_get_core_keyboard_device_id(m_connection);
        m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (m_device < 0 || m_context == nullptr) {
            Disconnect();
            return false;
        }
        // Told of new keymaps and of group and modifier changes.
        constexpr uint16_t kEvents
            = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
        constexpr uint16_t kMapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
            | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS
            | XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        constexpr uint16_t kStateParts = XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH
            | XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH
            | XCB_XKB_STATE_PART_GROUP_LOCK;
        // In each pair the first mask says which bits are addressed and the second which of them
        // to turn on; equal masks turn on all that are named.
        xcb_xkb_select_events_details_t details {};
        details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.affectState = kStateParts;
        details.stateDetails = kStateParts;
        // Events are selected before the keymap is read. A change that happens between the two is
        // then still announced and handled at the next Refresh; in the other order it could go
        // unnoticed.
        xcb_generic_error_t* error = xcb_request_check(m_connection,
            xcb_xkb_select_events_aux_checked(m_connection, static_cast<xcb_xkb_device_spec_t>(m_device), kEvents, 0, 0,
                kMapParts, kMapParts, &details));
        if (error != nullptr) {
            free(error);
            Disconnect();
            return false;
        }
        // If this fails the connection is kept, and Refresh tries the load again on its next call.
        return LoadKeymap();
    }

    bool LoadKeymap()
    {
        // The new keymap and state are both obtained before the old ones are released, so the
        // members are replaced together or not at all.
        xkb_keymap* keymap
            = xkb_x11_keymap_new_from_device(m_context, m_connection, m_device, XKB_KEYMAP_COMPILE_NO_FLAGS);
        xkb_state* state = keymap != nullptr ? xkb_x11_state_new_from_device(keymap, m_connection, m_device) : nullptr;
        if (state == nullptr) {
            // Reached with a null keymap too, which xkb_keymap_unref accepts.
            xkb_keymap_unref(keymap);
            WriteTraceLog("KeyboardLayout: the keymap of %s could not be read", m_display.constData());
            return false;
        }
        xkb_state_unref(m_state);
        xkb_keymap_unref(m_keymap);
        m_keymap = keymap;
        m_state = state;
        // Called even if the layout index is the same as before, since the same index in a new
        // keymap can hold different symbols.
        BuildTables();
        return true;
    }

    void HandleEvent(xcb_generic_event_t* event)
    {
        // The top bit only marks events sent by another client and is masked off. All XKB events
        // share one event number, and their kind is in the second byte.
        if ((event->response_type & 0x7F) != m_eventBase) {
            return;
        }
        // Every XKB event starts with these fields.
        struct structAny {
            uint8_t response_type;
            uint8_t xkbType;
            uint16_t sequence;
            xcb_timestamp_t time;
            uint8_t deviceID;
        };
        const auto* any = reinterpret_cast<const structAny*>(event);
        // Other input devices report through the same connection; their state must not mix with
        // that of the core keyboard.
        if (any->deviceID != m_device) {
            return;
        }
        switch (any->xkbType) {
        case XCB_XKB_NEW_KEYBOARD_NOTIFY:
        case XCB_XKB_MAP_NOTIFY:
            // Read again on the next look-up (after the remaining events).
            xkb_state_unref(m_state);
            // Released together with the state, as Refresh tests only m_keymap to decide whether
            // both need loading.
            xkb_keymap_unref(m_keymap);
            m_state = nullptr;
            m_keymap = nullptr;
            break;
        case XCB_XKB_STATE_NOTIFY:
            // The state is null when a map event came earlier in the same batch. Skipping is
            // enough then, because the reload reads the current state from the server.
            if (m_state != nullptr) {
                const auto* s = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
                // The event carries complete values and not differences, so they replace the
                // previous ones.
                xkb_state_update_mask(m_state, s->baseMods, s->latchedMods, s->lockedMods,
                    static_cast<xkb_layout_index_t>(s->baseGroup), static_cast<xkb_layout_index_t>(s->latchedGroup),
                    s->lockedGroup);
            }
            break;
        default:
            break;
        }
    }

    // Fills both tables for the effective layout by walking the keys in ascending order. That
    // order decides which free code a character gets and which key stands for a shared code, so a
    // handed-out code holds only for the keymap and layout it was built from.
    void BuildTables()
    {
        m_vkOfKey.fill(0);
        m_keyOfVk.fill(0);
        m_tableLayout = xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE);
        static const std::vector<int> kFree = FreeVirtualKeys();
        size_t nextFree = 0;
        std::map<uint32_t, int> freeOfCharacter;
        // Capped at 255 because the tables have 256 entries. The lower bound of 8 in the loop
        // matches the offset of the Linux codes.
        const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(m_keymap), 255);
        for (xkb_keycode_t key = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(m_keymap), 8); key <= last; ++key) {
            // Asked for per key, since a key may have fewer layouts than the keyboard as a whole
            // and xkbcommon then picks the one that applies to it.
            const xkb_layout_index_t layout = xkb_state_key_get_layout(m_state, key);
            const xkb_keysym_t* syms = nullptr;
            // Level 0 is the unshifted symbol. A key without a symbol there gets no code; if there
            // are several, the first one counts.
            if (layout == XKB_LAYOUT_INVALID || xkb_keymap_key_get_syms_by_level(m_keymap, key, layout, 0, &syms) < 1) {
                continue;
            }
            int vk = NamedVirtualKey(syms[0]);
            const uint32_t character = xkb_keysym_to_utf32(syms[0]);
            // Symbols that stand for no character convert to 0 and are left without a code, as are
            // control characters.
            if (vk == 0 && character >= 0x20 && character != 0x7F) {
                auto known = freeOfCharacter.find(character);
                // Two keys that type the same character share one code, so the second uses up no
                // further free code.
                if (known != freeOfCharacter.end()) {
                    vk = known->second;
                } else if (nextFree < kFree.size()) {
                    // The first such character gets 0xC1, the second 0xC2. Once the list is used
                    // up, vk stays 0 and the key is skipped below.
                    vk = kFree[nextFree++];
                    freeOfCharacter[character] = vk;
                }
            }
            if (vk == 0) {
                continue;
            }
            m_vkOfKey[key] = static_cast<uint8_t>(vk);
            // The first key keeps the code, so when two keys give 0x0D, KeyOf returns the one with
            // the lower X key code, while VirtualKeyOf still answers for both.
            if (m_keyOfVk[static_cast<size_t>(vk)] == 0) {
                m_keyOfVk[static_cast<size_t>(vk)] = static_cast<uint8_t>(key);
            }
        }
    }

    // Returns to the unconnected state and may be called at any stage of Connect, as the xkbcommon
    // unref functions accept null. m_display and m_lastAttempt survive, because Refresh needs them
    // to time the next attempt.
    void Disconnect()
    {
        xkb_state_unref(m_state);
        xkb_keymap_unref(m_keymap);
        xkb_context_unref(m_context);
        m_state = nullptr;
        m_keymap = nullptr;
        m_context = nullptr;
        if (m_connection != nullptr) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
        }
        m_vkOfKey.fill(0);
        m_keyOfVk.fill(0);
        // No real layout has this index, so the tables can't be mistaken for current ones.
        m_tableLayout = XKB_LAYOUT_INVALID;
    }

    QByteArray m_display;
    QElapsedTimer m_lastAttempt;
    // Null while unconnected, which is what makes Refresh try to connect.
    xcb_connection_t* m_connection = nullptr;
    int32_t m_device = -1;
    uint8_t m_eventBase = 0;
    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
    // Set and cleared together with m_keymap: either both are null or neither is.
    xkb_state* m_state = nullptr;
    // The effective layout the tables were built for; Refresh compares it with the current one.
    xkb_layout_index_t m_tableLayout = XKB_LAYOUT_INVALID;
    std::array<uint8_t, 256> m_vkOfKey {}; // by X key code
    std::array<uint8_t, 256> m_keyOfVk {}; // X key code, 0 for none
};

CLayout& Layout()
{
    static auto* layout = new CLayout; // never destroyed: no X traffic at exit
    return *layout;
}

} // namespace

namespace KeyboardLayout {

// The lock lasts until the result has been computed, so no other thread can rebuild the tables
// between Refresh and the look-up. Without a layout the answer is 0, the same as for a key without
// a code.
int VirtualKeyOfKey(int linuxKeyCode)
{
    CLayout& layout = Layout();
    QMutexLocker lock(&layout.mutex);
    return layout.Refresh() ? layout.VirtualKeyOf(linuxKeyCode) : 0;
}

// Signals failure with -1 and not 0, unlike VirtualKeyOfKey, so callers have to test the sign.
int KeyOfVirtualKey(int virtualKey)
{
    CLayout& layout = Layout();
    QMutexLocker lock(&layout.mutex);
    return layout.Refresh() ? layout.KeyOf(virtualKey) : -1;
}

// Empty both without a layout and when the key types nothing printable; GetKeyText then falls back
// to the code's number.
QString TextOfVirtualKey(int virtualKey, bool shifted)
{
    CLayout& layout = Layout();
    QMutexLocker lock(&layout.mutex);
    return layout.Refresh() ? layout.TextOf(virtualKey, shifted) : QString();
}

} // namespace KeyboardLayout
