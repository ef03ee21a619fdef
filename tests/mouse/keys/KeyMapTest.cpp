// The key-map and macro-image codec with tables of bytes.
#include "TYK44KeyMap.h"

#include <gtest/gtest.h>

namespace {

using A = TYK44KeyAssignment;

// Duration comes before interval, and both are plain ints, so swapped arguments would still
// compile. In the image the duration becomes the delay of the step's release, the interval the
// delay of the next step's press.
structTYK44MacroStepInfo Step(std::vector<int32_t> keys, int duration, int interval)
{
    structTYK44MacroStepInfo s;
    s.vectorKeyCodes = std::move(keys);
    s.iFDurationTime = duration;
    s.iFIntervalTime = interval;
    return s;
}

} // namespace

TEST(KeyMap, AssignmentsFromBasicAndFunctionSelections)
{
    struct Case {
        std::vector<int> codes;
        A basic;
    };
    // Type 0 keeps the codes in the order given. With a modifier the type becomes 5 and byte 1 is
    // a mask: 17 gives 1, 16 gives 2, 18 gives 4, 91 and 92 both give 8. So { 16, 18 } is 2 | 4 =
    // 6, while { 91, 92 } stays 8, and the order of modifier and key no longer matters.
    const Case cases[] = {
        { {}, { 0xFF, 0, 0, 0, 0 } },
        { { 65 }, { 0, 0x04, 0, 0, 0 } },
        { { 65, 66 }, { 0, 0x04, 0x05, 0, 0 } },
        { { 66, 65 }, { 0, 0x05, 0x04, 0, 0 } },
        { { 17, 65 }, { 5, 1, 0x04, 0, 0 } },
        { { 65, 17 }, { 5, 1, 0x04, 0, 0 } },
        { { 16, 18 }, { 5, 6, 0, 0, 0 } },
        { { 91, 92 }, { 5, 8, 0, 0, 0 } },
        { { 1 }, { 4, 1, 0, 0, 0 } },
        { { 2 }, { 4, 2, 0, 0, 0 } },
        { { 4 }, { 4, 4, 0, 0, 0 } },
        // A mouse button beside a key: the button's own code.
        { { 65, 2 }, { 4, 2, 0, 0, 0 } },
        { { 17, 4 }, { 4, 4, 0, 0, 0 } },
        // The side buttons the page remembers for Back and Forward.
        { { 5 }, { 4, 8, 0, 0, 0 } },
        { { 6 }, { 4, 16, 0, 0, 0 } },
        // A code without a usage writes 0, never a guess.
        { { 0x07 }, { 0, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CTYK44KeyMap::FromBasicKeys(c.codes), c.basic) << ::testing::PrintToString(c.codes);
    }
    EXPECT_EQ(CTYK44KeyMap::FromFunctionKeys({ 175 }), (A { 2, 0xE9, 0, 0, 0 }));
    EXPECT_EQ(CTYK44KeyMap::FromFunctionKeys({ 44 }), (A { 2, 0xB2, 0, 0, 0 }));
    EXPECT_EQ(CTYK44KeyMap::FromFunctionKeys({}), CTYK44KeyMap::Default());
    // A function entry carries one code, so two codes fall back to the default, as does 65, which
    // is no function key.
    EXPECT_EQ(CTYK44KeyMap::FromFunctionKeys({ 175, 174 }), CTYK44KeyMap::Default());
    EXPECT_EQ(CTYK44KeyMap::FromFunctionKeys({ 65 }), CTYK44KeyMap::Default());
}

TEST(KeyMap, FramesAndDecode)
{
    // Both length bytes are 8: the first counts everything after itself, the second counts the
    // 0x48 tag, itself, the button number and the five entry bytes.
    EXPECT_EQ(CTYK44KeyMap::WriteFrame(3, { 5, 1, 4, 0, 0 }),
        (std::vector<uint8_t> { 0x01, 0x08, 0x48, 0x08, 0x03, 0x05, 0x01, 0x04, 0x00, 0x00 }));
    EXPECT_EQ(CTYK44KeyMap::ReadFrame(), (std::vector<uint8_t> { 0x01, 0x03, 0x49, 0x03, 0x01 }));

    struct_tlv_JsonInfo tlv;
    tlv.arrayData[0] = 0x49;
    tlv.arrayData[1] = 32;
    for (int i = 0; i < 30; ++i) {
        // Every byte differs, so a wrong stride shows up: entry 5 starts at payload byte 25, which
        // holds 26.
        tlv.arrayData[2 + i] = static_cast<uint8_t>(i + 1);
    }
    std::array<A, 6> map {};
    ASSERT_TRUE(CTYK44KeyMap::DecodeKeyMap(tlv, map));
    EXPECT_EQ(map[0], (A { 1, 2, 3, 4, 5 }));
    EXPECT_EQ(map[5], (A { 26, 27, 28, 29, 30 }));
    tlv.arrayData[1] = 31; // one byte short
    EXPECT_FALSE(CTYK44KeyMap::DecodeKeyMap(tlv, map));
    // The length is made valid again first, so that the wrong tag alone causes the next refusal.
    // 32 is tag and length plus 6 entries of 5 bytes.
    tlv.arrayData[1] = 32;
    tlv.arrayData[0] = 0x48;
    EXPECT_FALSE(CTYK44KeyMap::DecodeKeyMap(tlv, map));
}

TEST(KeyMap, SelectionsTheDialogStartsFrom)
{
    struct Case {
        A a;
        bool known;
        int kind;
        std::vector<int> codes;
    };
    // Mask 0x0F unfolds in the fixed order 17, 16, 18, 91, with the key last. Button value 3
    // combines the bits of two buttons and has no single code, so it is refused; macro entries
    // (0x10) are no key selection either.
    const Case cases[] = {
        { { 0, 0x04, 0x05, 0, 0 }, true, 0, { 65, 66 } },
        { { 0, 0x04, 0, 0, 0 }, true, 0, { 65 } },
        { { 2, 0xE2, 0, 0, 0 }, true, 1, { 173 } },
        { { 4, 1, 0, 0, 0 }, true, 0, { 1 } },
        { { 4, 8, 0, 0, 0 }, true, 0, { 5 } },
        { { 4, 16, 0, 0, 0 }, true, 0, { 6 } },
        { { 4, 3, 0, 0, 0 }, false, 0, {} },
        { { 5, 0x0F, 0x04, 0, 0 }, true, 0, { 17, 16, 18, 91, 65 } },
        { { 0xFF, 0, 0, 0, 0 }, true, 0, {} },
        { { 0x10, 0, 1, 0, 0 }, false, 0, {} },
        { { 0x20, 0, 1, 0, 0 }, false, 0, {} },
    };
    for (const auto& c : cases) {
        // Starts at a value no case expects, so a kind left unset fails the comparison.
        int kind = -1;
        std::vector<int> codes;
        EXPECT_EQ(CTYK44KeyMap::SelectionOf(c.a, kind, codes), c.known);
        if (c.known) {
            EXPECT_EQ(kind, c.kind);
            EXPECT_EQ(codes, c.codes);
            // What the dialog hands back unchanged writes the same bytes.
            const A again = kind == 1 ? CTYK44KeyMap::FromFunctionKeys(codes) : CTYK44KeyMap::FromBasicKeys(codes);
            // Modifier entries are exempt because they can unfold into more codes than the encoder
            // keeps: KeyPageSim has 16, 18, 67 written as 05 06 with the 67 dropped.
            if (c.a[0] != 5) {
                EXPECT_EQ(again, c.a);
            }
        }
    }
}

TEST(KeyMap, MacroEntries)
{
    structTYK44MacroInfo m;
    // Byte 2 is the trigger type plus one, and the last two bytes are a time, high byte first.
    // Type 1 writes 0x07D0 (2000) whatever the interval, type 2 writes 300 as 0x012C, type 3 keeps
    // only the low 16 bits of 0x12345, and types 0 and 5 write zero.
    const std::pair<std::pair<int, int>, A> cases[] = {
        { { 0, 300 }, { 0x10, 7, 1, 0, 0 } },
        { { 1, 300 }, { 0x10, 7, 2, 0x07, 0xD0 } },
        { { 2, 300 }, { 0x10, 7, 3, 0x01, 0x2C } },
        { { 3, 0x12345 }, { 0x10, 7, 4, 0x23, 0x45 } },
        { { 5, 300 }, { 0x10, 7, 6, 0, 0 } },
    };
    for (const auto& c : cases) {
        m.iFTrigerType = c.first.first;
        m.iFIntervalTime4Loop = c.first.second;
        EXPECT_EQ(CTYK44KeyMap::MacroEntry(7, m), c.second);
    }
}

TEST(KeyMap, MacroImagesAndChunks)
{
    struct Case {
        std::vector<int32_t> keys;
        std::vector<uint8_t> press12; // type, code 1, code 2 of the press
        std::vector<uint8_t> release12;
    };
    // A press sets the top bit of each code in use and a release clears it: 0x1E becomes 0x9E and
    // 0x1E. 0xE9 already has that bit, so its release is 0x69. An unused second code stays 0 in
    // both.
    const Case cases[] = {
        { { 65 }, { 0, 0x84, 0 }, { 0, 0x04, 0 } },
        { { 16, 49 }, { 5, 0x82, 0x9E }, { 5, 0x02, 0x1E } },
        { { 17 }, { 5, 0x81, 0 }, { 5, 0x01, 0 } },
        { { 65, 66 }, { 0, 0x84, 0x85 }, { 0, 0x04, 0x05 } },
        { { 175 }, { 2, 0xE9, 0 }, { 2, 0x69, 0 } },
        { { 65, 1 }, { 4, 0x81, 0 }, { 4, 0x01, 0 } },
        { { 65, 4 }, { 4, 0x84, 0 }, { 4, 0x04, 0 } },
    };
    for (const auto& c : cases) {
        const auto img = CTYK44KeyMap::MacroImage({ Step(c.keys, 200, 100) });
        // Each step is two records of five bytes, press then release: type, two codes, delay. The
        // assertion also keeps the iterator ranges below inside the image.
        ASSERT_EQ(img.size(), 10u);
        EXPECT_EQ(std::vector<uint8_t>(img.begin(), img.begin() + 3), c.press12);
        EXPECT_EQ(std::vector<uint8_t>(img.begin() + 5, img.begin() + 8), c.release12);
    }

    // One step A, 200 ms held, 100 ms after: one chunk with 45 zero bytes.
    const auto one = CTYK44KeyMap::MacroImage({ Step({ 65 }, 200, 100) });
    EXPECT_EQ(one, (std::vector<uint8_t> { 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0xC8, 0x00 }));
    const auto chunks = CTYK44KeyMap::MacroChunks(0, one);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].offset, 0);
    // The length is that of the whole image, not of this chunk's share; the 25-step case below has
    // 250 in every chunk.
    EXPECT_EQ(chunks[0].length, 10);
    EXPECT_EQ(chunks[0].hexText, QString("0084000000000400C800") + QString(90, '0'));

    // Delays: a press waits the previous step's interval, low byte first.
    const auto two = CTYK44KeyMap::MacroImage({ Step({ 65 }, 0x1234, 0x0300), Step({ 66 }, 5, 7) });
    // Nothing precedes the first press, so its delay is 0. The release then waits its own step's
    // duration, 0x1234, stored as 34 12.
    EXPECT_EQ(std::vector<uint8_t>(two.begin() + 3, two.begin() + 5), (std::vector<uint8_t> { 0, 0 }));
    EXPECT_EQ(std::vector<uint8_t>(two.begin() + 8, two.begin() + 10), (std::vector<uint8_t> { 0x34, 0x12 }));
    EXPECT_EQ(std::vector<uint8_t>(two.begin() + 13, two.begin() + 15), (std::vector<uint8_t> { 0x00, 0x03 }));

    // Steps without keys are left out.
    const auto usable = CTYK44KeyMap::UsableSteps({ Step({}, 1, 1), Step({ 65 }, 1, 1), Step({}, 1, 1) });
    EXPECT_EQ(usable.size(), 1u);

    // 25 steps: five chunks, the last with 30 image bytes and 25 zero bytes.
    std::vector<structTYK44MacroStepInfo> steps(25, Step({ 65 }, 200, 100));
    const auto full = CTYK44KeyMap::MacroImage(steps);
    ASSERT_EQ(full.size(), 250u);
    const auto five = CTYK44KeyMap::MacroChunks(3, full);
    ASSERT_EQ(five.size(), 5u);
    for (size_t i = 0; i < five.size(); ++i) {
        EXPECT_EQ(five[i].macroIndex, 3);
        EXPECT_EQ(five[i].offset, static_cast<int>(55 * i));
        EXPECT_EQ(five[i].length, 250);
        EXPECT_EQ(five[i].hexText.size(), 110);
    }
    EXPECT_TRUE(five[4].hexText.endsWith(QString(50, '0')));
    // The last chunk starts at byte 4 * 55 = 220. toHex gives lower-case digits while the chunks
    // use upper case.
    EXPECT_EQ(five[4].hexText.left(60),
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(full.data()) + 220, 30).toHex().toUpper()));

    // 26 steps do not fit the mouse's single-byte length: refused.
    steps.push_back(Step({ 65 }, 200, 100));
    // 26 steps make 260 bytes, above 255. Refusal is an empty list, the same result an empty image
    // gives.
    EXPECT_TRUE(CTYK44KeyMap::MacroChunks(0, CTYK44KeyMap::MacroImage(steps)).empty());
    EXPECT_TRUE(CTYK44KeyMap::MacroChunks(0, {}).empty());
}
