// The mouse's key map and macro slots as bytes, without any I/O: key
// assignments built from a key selection, the 0x48 write and 0x49 read frames,
// the decode of a 0x49 reply, the key-map entry of a macro button, the macro
// image of a step list and its 55-byte upload chunks.
#pragma once

#include "TYK44JsonInfo.h"
#include "TYK44MacroInfo.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// Key type and four codes: what one mouse button does.
using TYK44KeyAssignment = std::array<uint8_t, 5>;

// Selection kinds of the key dialog.
enum enumTYK44KeyKind : int {
    eiTYK44KeyKind_Basic = 0,
    eiTYK44KeyKind_Function = 1,
    eiTYK44KeyKind_Macro = 2,
};

struct structTYK44MacroChunk {
    uint8_t macroIndex = 0;
    int offset = 0;
    int length = 0; // the whole image's length
    QString hexText; // 110 upper-case hex digits
};

class CTYK44KeyMap {
public:
    static constexpr int kButtonCount = 6;
    static constexpr int kChunkSize = 55;
    static constexpr int kMaxMacroSteps = 25;
    static constexpr int kMaxImageBytes = 250; // offset and length are single bytes
    // Virtual-key codes the pages use for the side buttons (no key of the
    // dialog shows them, so a preselection of them survives OK unchanged).
    static constexpr int kVkBack = 0x05;
    static constexpr int kVkForward = 0x06;

    static TYK44KeyAssignment Default();
    static bool IsMouseButtonCode(int vk); // 1, 2, 4 and the side buttons
    static bool IsModifierCode(int vk);
    static uint8_t ModifierBits(int vk); // Control 1, Shift 2, Alt 4, Win 8; 0 otherwise
    // Basic selection: a mouse button wins (its own code is written), then
    // modifiers make a combination, else one or two plain keys.
    static TYK44KeyAssignment FromBasicKeys(const std::vector<int>& codes);
    // Function selection: exactly one media key, otherwise Default.
    static TYK44KeyAssignment FromFunctionKeys(const std::vector<int>& codes);
    // Key type and two codes of one macro step (mouse buttons 1, 2, 4 only).
    static std::array<uint8_t, 3> StepKey(const std::vector<int32_t>& codes);

    static std::vector<uint8_t> WriteFrame(int keyIndex, const TYK44KeyAssignment& a);
    static std::vector<uint8_t> ReadFrame();
    // The six assignments of a 0x49 entry; false when it is not one or too short.
    static bool DecodeKeyMap(const struct_tlv_JsonInfo& tlv, std::array<TYK44KeyAssignment, kButtonCount>& out);

    // What the key dialog starts from for a button that does `a`; false when
    // the page keeps its remembered selection (macro, unknown types and codes).
    static bool SelectionOf(const TYK44KeyAssignment& a, int& kind, std::vector<int>& codes);

    // Key-map entry of a macro button.
    static TYK44KeyAssignment MacroEntry(int slot, const structTYK44MacroInfo& macro);
    // Steps with at least one key.
    static std::vector<structTYK44MacroStepInfo> UsableSteps(const std::vector<structTYK44MacroStepInfo>& steps);
    // Press and release event of every usable step.
    static std::vector<uint8_t> MacroImage(const std::vector<structTYK44MacroStepInfo>& usableSteps);
    // Chunks of an image; empty when the image is empty or longer than 250 bytes.
    static std::vector<structTYK44MacroChunk> MacroChunks(uint8_t macroIndex, const std::vector<uint8_t>& image);
};
