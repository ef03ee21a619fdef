/*
 * Translates between virtual-key selections and the mouse's byte formats, in both directions and
 * without state. FromBasicKeys and FromFunctionKeys build a five-byte assignment for WriteFrame,
 * while DecodeKeyMap splits a reply into such assignments and SelectionOf turns one back into key
 * codes. Macros take another path: UsableSteps drops steps without keys, MacroImage encodes the
 * rest through StepKey, and MacroChunks cuts the image up for upload, with MacroEntry supplying
 * the assignment that ties a button to the slot.
 */
#include "TYK44KeyMap.h"

#include "EnumStructureUnion.h"
#include "KeyCodes.h"

#include <algorithm>

namespace {

uint8_t Usage(int vk)
{
    return static_cast<uint8_t>(CKeyCodes::VirtualKeyToHidUsage(static_cast<unsigned>(vk), false));
}

// Zero means "not a mouse button"; IsMouseButtonCode relies on that, so no button may ever map to
// 0.
uint8_t MouseBit(int vk)
{
    switch (vk) {
    case 1:
        return CEnumStructureUnion::eiTYK44MouseKeyInProtocol_Left;
    case 2:
        return CEnumStructureUnion::eiTYK44MouseKeyInProtocol_Right;
    case 4:
        return CEnumStructureUnion::eiTYK44MouseKeyInProtocol_Middle;
    case CTYK44KeyMap::kVkBack:
        return CEnumStructureUnion::eiTYK44MouseKeyInProtocol_Back;
    case CTYK44KeyMap::kVkForward:
        return CEnumStructureUnion::eiTYK44MouseKeyInProtocol_Forward;
    default:
        return 0;
    }
}

} // namespace

TYK44KeyAssignment CTYK44KeyMap::Default()
{
    return { CEnumStructureUnion::eiTYK44KeyType_Default, 0, 0, 0, 0 };
}

bool CTYK44KeyMap::IsMouseButtonCode(int vk)
{
    return MouseBit(vk) != 0;
}

bool CTYK44KeyMap::IsModifierCode(int vk)
{
    return ModifierBits(vk) != 0;
}

// The generic, left and right codes of a modifier share one bit, so the side is lost: 17, 162 and
// 163 all give Control. Zero marks a code that is no modifier, which IsModifierCode depends on.
uint8_t CTYK44KeyMap::ModifierBits(int vk)
{
    switch (vk) {
    case 17:
    case 162:
    case 163:
        return CEnumStructureUnion::eiTYK44MouseCombinationsKeyControlKeyValue_Control;
    case 16:
    case 160:
    case 161:
        return CEnumStructureUnion::eiTYK44MouseCombinationsKeyControlKeyValue_Shift;
    case 18:
    case 164:
    case 165:
        return CEnumStructureUnion::eiTYK44MouseCombinationsKeyControlKeyValue_Alt;
    case 91:
    case 92:
        return CEnumStructureUnion::eiTYK44MouseCombinationsKeyControlKeyValue_Win;
    default:
        return 0;
    }
}

TYK44KeyAssignment CTYK44KeyMap::FromBasicKeys(const std::vector<int>& codes)
{
    // The first mouse button in the list decides the result and every other key is dropped,
    // modifiers included.
    for (int c : codes) {
        if (IsMouseButtonCode(c)) {
            return { CEnumStructureUnion::eiTYK44KeyType_Mouse, MouseBit(c), 0, 0, 0 };
        }
    }
    if (std::any_of(codes.begin(), codes.end(), IsModifierCode)) {
        TYK44KeyAssignment a { CEnumStructureUnion::eiTYK44KeyType_Combinations, 0, 0, 0, 0 };
        for (int c : codes) {
            // Modifier bits accumulate, but there is room for one plain key, so the last one wins.
            // { 17, 16, 67 } gives a[1] = 1 | 2 = 3 and a[2] = Usage(67); modifiers alone leave
            // a[2] at 0.
            a[1] |= ModifierBits(c);
            if (!IsModifierCode(c)) {
                a[2] = Usage(c);
            }
        }
        return a;
    }
    if (codes.empty()) {
        return Default();
    }
    TYK44KeyAssignment a { CEnumStructureUnion::eiTYK44KeyType_Keyboard, Usage(codes[0]), 0, 0, 0 };
    // Only two plain keys fit; a third and later ones are ignored.
    if (codes.size() >= 2) {
        a[2] = Usage(codes[1]);
    }
    return a;
}

TYK44KeyAssignment CTYK44KeyMap::FromFunctionKeys(const std::vector<int>& codes)
{
    // The size test comes first, so codes[0] is not read from an empty list.
    if (codes.size() != 1 || !CKeyCodes::IsMediaKey(codes[0])) {
        return Default();
    }
    return { CEnumStructureUnion::eiTYK44KeyType_MultiMeida,
        static_cast<uint8_t>(CKeyCodes::MediaKeyToConsumerUsage(codes[0])), 0, 0, 0 };
}

std::array<uint8_t, 3> CTYK44KeyMap::StepKey(const std::vector<int32_t>& codes)
{
    for (int c : codes) {
        if (c == 1 || c == 2 || c == 4) {
            return { CEnumStructureUnion::eiTYK44KeyType_Mouse, MouseBit(c), 0 };
        }
    }
    const std::vector<int> wide(codes.begin(), codes.end());
    // Modifiers are tested before media keys, so a list holding both is encoded by FromBasicKeys.
    // Its last two bytes are 0 for a key selection, so cutting the result to three loses nothing.
    if (std::any_of(wide.begin(), wide.end(), IsModifierCode)) {
        const TYK44KeyAssignment a = FromBasicKeys(wide);
        return { a[0], a[1], a[2] };
    }
    for (int c : codes) {
        if (CKeyCodes::IsMediaKey(c)) {
            return { CEnumStructureUnion::eiTYK44KeyType_MultiMeida,
                static_cast<uint8_t>(CKeyCodes::MediaKeyToConsumerUsage(c)), 0 };
        }
    }
    if (codes.empty()) {
        return { CEnumStructureUnion::eiTYK44KeyType_Keyboard, 0, 0 };
    }
    return { CEnumStructureUnion::eiTYK44KeyType_Keyboard, Usage(codes[0]),
        static_cast<uint8_t>(codes.size() >= 2 ? Usage(codes[1]) : 0) };
}

std::vector<uint8_t> CTYK44KeyMap::WriteFrame(int keyIndex, const TYK44KeyAssignment& a)
{
    return { 0x01, 0x08, 0x48, 0x08, static_cast<uint8_t>(keyIndex), a[0], a[1], a[2], a[3], a[4] };
}

std::vector<uint8_t> CTYK44KeyMap::ReadFrame()
{
    return { 0x01, 0x03, 0x49, 0x03, 0x01 };
}

bool CTYK44KeyMap::DecodeKeyMap(const struct_tlv_JsonInfo& tlv, std::array<TYK44KeyAssignment, kButtonCount>& out)
{
    // Six assignments of five bytes make 30, and they start at offset 2, so 32 bytes are needed.
    // The kSize test keeps the loop inside arrayData; button 5 reads bytes 27 to 31. On failure
    // `out` is left untouched.
    constexpr size_t kValue = 5 * kButtonCount;
    if (tlv.Type() != 0x49 || tlv.Length() < 2 + kValue || 2 + kValue > struct_tlv_JsonInfo::kSize) {
        return false;
    }
    for (int b = 0; b < kButtonCount; ++b) {
        for (int i = 0; i < 5; ++i) {
            out[b][i] = tlv.arrayData[2 + 5 * b + i];
        }
    }
    return true;
}

// Reverse of the From... functions. On false neither `kind` nor `codes` has been changed, so the
// caller's remembered selection survives. Codes without a virtual key are skipped rather than
// refused, so true can come with an empty list.
bool CTYK44KeyMap::SelectionOf(const TYK44KeyAssignment& a, int& kind, std::vector<int>& codes)
{
    switch (a[0]) {
    case CEnumStructureUnion::eiTYK44KeyType_Keyboard:
        kind = eiTYK44KeyKind_Basic;
        codes.clear();
        for (int i = 1; i <= 2; ++i) {
            const int vk = a[i] != 0 ? CKeyCodes::HidUsageToVirtualKey(a[i]) : 0;
            if (vk != 0) {
                codes.push_back(vk);
            }
        }
        return true;
    case CEnumStructureUnion::eiTYK44KeyType_MultiMeida: {
        kind = eiTYK44KeyKind_Function;
        codes.clear();
        const int vk = CKeyCodes::ConsumerUsageToMediaKey(a[1]);
        if (vk != 0) {
            codes.push_back(vk);
        }
        return true;
    }
    case CEnumStructureUnion::eiTYK44KeyType_Mouse: {
        // These pairs must stay in step with the values MouseBit writes. The comparison is for
        // equality, so a byte with several bits set is refused.
        static const std::pair<int, int> bits[] = { { 1, 1 }, { 2, 2 }, { 4, 4 }, { 8, kVkBack }, { 16, kVkForward } };
        for (const auto& b : bits) {
            if (a[1] == b.first) {
                kind = eiTYK44KeyKind_Basic;
                codes = { b.second };
                return true;
            }
        }
        return false;
    }
    case CEnumStructureUnion::eiTYK44KeyType_Combinations: {
        kind = eiTYK44KeyKind_Basic;
        codes.clear();
        // Must match ModifierBits. Each bit comes back as one fixed code, so a right Control (163)
        // is stored as 1 and returns as 17.
        static const std::pair<int, int> mods[] = { { 1, 17 }, { 2, 16 }, { 4, 18 }, { 8, 91 } };
        for (const auto& m : mods) {
            if (a[1] & m.first) {
                codes.push_back(m.second);
            }
        }
        const int vk = a[2] != 0 ? CKeyCodes::HidUsageToVirtualKey(a[2]) : 0;
        if (vk != 0) {
            codes.push_back(vk);
        }
        return true;
    }
    case CEnumStructureUnion::eiTYK44KeyType_Default:
        kind = eiTYK44KeyKind_Basic;
        codes.clear();
        return true;
    default:
        return false;
    }
}

TYK44KeyAssignment CTYK44KeyMap::MacroEntry(int slot, const structTYK44MacroInfo& macro)
{
    uint16_t time = 0;
    switch (macro.iFTrigerType) {
    case 1:
        time = 2000;
        break;
    case 2:
    case 3:
        time = static_cast<uint16_t>(macro.iFIntervalTime4Loop & 0xFFFF);
        break;
    default:
        break;
    }
    // The time is stored high byte first, unlike the times in MacroImage. Slot 3 with iFTrigerType
    // 1 gives 3, 2, 0x07, 0xD0 after the key type, since 2000 is 0x07D0.
    return { CEnumStructureUnion::eiTYK44KeyType_Macro, static_cast<uint8_t>(slot & 0xFF),
        static_cast<uint8_t>(macro.iFTrigerType + 1), static_cast<uint8_t>(time >> 8),
        static_cast<uint8_t>(time & 0xFF) };
}

std::vector<structTYK44MacroStepInfo> CTYK44KeyMap::UsableSteps(const std::vector<structTYK44MacroStepInfo>& steps)
{
    std::vector<structTYK44MacroStepInfo> out;
    for (const auto& s : steps) {
        if (!s.vectorKeyCodes.empty()) {
            out.push_back(s);
        }
    }
    return out;
}

// Each step becomes two five-byte events, so 25 steps fill the 250 bytes MacroChunks accepts. An
// event holds the time before it: a press takes the previous step's interval, a release its own
// step's duration. Steps of 50 then 40 ms with an interval of 30 give times 0, 50, 30, 40; the
// last step's interval is not written.
std::vector<uint8_t> CTYK44KeyMap::MacroImage(const std::vector<structTYK44MacroStepInfo>& usableSteps)
{
    std::vector<uint8_t> image;
    image.reserve(usableSteps.size() * 10);
    int previousInterval = 0;
    for (const auto& s : usableSteps) {
        const auto key = StepKey(s.vectorKeyCodes);
        const auto press = static_cast<uint16_t>(previousInterval & 0xFFFF);
        const auto release = static_cast<uint16_t>(s.iFDurationTime & 0xFFFF);
        // Bit 7 tells a press from a release: code 0x04 is written as 0x84, then 0x04. An unused
        // code stays 0, as setting the bit would turn it into a press of nothing.
        const auto set = [](uint8_t c) { return static_cast<uint8_t>(c != 0 ? (c | 0x80) : 0); };
        const auto clear = [](uint8_t c) { return static_cast<uint8_t>(c & 0x7F); };
        // Times go low byte first: 300 is 0x012C and is written 0x2C, 0x01.
        image.insert(image.end(),
            { key[0], set(key[1]), set(key[2]), static_cast<uint8_t>(press & 0xFF), static_cast<uint8_t>(press >> 8) });
        image.insert(image.end(),
            { key[0], clear(key[1]), clear(key[2]), static_cast<uint8_t>(release & 0xFF),
                static_cast<uint8_t>(release >> 8) });
        previousInterval = s.iFIntervalTime;
    }
    return image;
}

std::vector<structTYK44MacroChunk> CTYK44KeyMap::MacroChunks(uint8_t macroIndex, const std::vector<uint8_t>& image)
{
    std::vector<structTYK44MacroChunk> chunks;
    if (image.empty() || image.size() > static_cast<size_t>(kMaxImageBytes)) {
        return chunks;
    }
    // Every chunk is a full 55 bytes, the last one padded with zeros. An image of 250 bytes gives
    // offsets 0, 55, 110, 165 and 220, the last with 30 real bytes; each chunk carries the whole
    // image's length because the padding hides where the data ends.
    for (size_t offset = 0; offset < image.size(); offset += kChunkSize) {
        QByteArray part(kChunkSize, '\0');
        const size_t n = std::min<size_t>(kChunkSize, image.size() - offset);
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(offset), n, part.begin());
        chunks.push_back({ macroIndex, static_cast<int>(offset), static_cast<int>(image.size()),
            QString::fromLatin1(part.toHex().toUpper()) });
    }
    return chunks;
}
