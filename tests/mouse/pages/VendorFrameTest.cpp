// The vendor frames of the mouse's settings and the burn tool's image and
// argument checks: tables of bytes, clamping of odd control states, 32-bit DPI.
#include "FlashImage.h"
#include "TYK44VendorFrame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace Tyk44Frame;

namespace {
// Two upper-case digits a byte, joined by single spaces. The first byte finds the string still
// empty and so gets no leading space.
std::string Hex(const std::vector<uint8_t>& v)
{
    std::string out;
    // Room for a space, two digits and the closing NUL.
    char b[4];
    for (uint8_t x : v) {
        std::snprintf(b, sizeof b, out.empty() ? "%02X" : " %02X", x);
        out += b;
    }
    return out;
}
// Lays raw bytes into an entry as a reply would carry them: tag, length, then value. Bytes past
// the array's size are dropped.
struct_tlv_JsonInfo Entry(const std::vector<uint8_t>& bytes)
{
    struct_tlv_JsonInfo e;
    for (size_t i = 0; i < bytes.size() && i < e.arrayData.size(); ++i) {
        e.arrayData[i] = bytes[i];
    }
    return e;
}
} // namespace

TEST(VendorFrame, BuildsTheFramesOfEveryTag)
{
    structDpi dpi;
    dpi.stage = 2;
    structAdvance on15;
    structAdvance clampedLow;
    clampedLow.sleepSeconds = 0;
    structAdvance clampedHigh;
    // The sleep time is held between 60 and 1800 seconds and is sent high byte first, so 5000
    // becomes 07 08 and 0 becomes 00 3C.
    clampedHigh.sleepSeconds = 5000;
    clampedHigh.motionSync = true;
    structDpi odd;
    odd.stage = 0; // no stage chosen
    // DPI goes out in steps of 50, low byte first, held between 1 and 600 steps: 30050 would be
    // 601 steps and becomes 58 02, while 0 and -50 become 01 00.
    odd.dpi = { 0, -50, 30050, 1 << 20 };
    // In each frame the second and fourth bytes are the same length, which counts the entry's tag
    // and length bytes too: four DPI values and a stage make 9 + 2 = 0x0B.
    const struct {
        std::vector<uint8_t> frame;
        const char* bytes;
    } cases[] = {
        { Read(kTagReportRate), "01 03 41 03 01" },
        { Read(kTagLight), "01 03 63 03 01" },
        { ResetForUpdate(), "01 03 70 03 01" },
        { ReportRate(3), "01 03 40 03 03" },
        { ReportRate(-1), "01 03 40 03 00" },
        { ReportRate(9), "01 03 40 03 06" },
        { LiftOff(0), "01 03 4C 03 01" },
        { LiftOff(2), "01 03 4C 03 02" },
        { Debounce(99), "01 03 4E 03 0F" },
        { Dpi(dpi), "01 0B 44 0B 02 10 00 18 00 40 00 80 00" },
        { Dpi(odd), "01 0B 44 0B 01 01 00 01 00 58 02 58 02" },
        { Advance(on15), "01 07 64 07 01 00 00 03 84" },
        { Advance(clampedLow), "01 07 64 07 01 00 00 00 3C" },
        { Advance(clampedHigh), "01 07 64 07 01 01 00 07 08" },
        { Temperature(0, 2), "01 05 60 05 00 00 02" },
        { Temperature(-1, 7), "01 05 60 05 00 00 03" },
        { Light(FactoryLight()), "01 19 62 19 02 02 02 3C 19 00 FF 00 3C 19 00 FF 00 3C 19 00 FF 00 3C 19 00 FF 00" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(c.frame), c.bytes);
    }
    // An oversized value yields an empty frame, not a truncated one.
    EXPECT_TRUE(Write(0x40, std::vector<uint8_t>(251, 0)).empty());
}

TEST(VendorFrame, DecodesEntriesAndRefusesShortOnes)
{
    structDpi d;
    // Values the 16-bit arithmetic of old would wrap: 0xFFFF x 50.
    ASSERT_TRUE(DecodeDpi(Entry({ 0x45, 0x0B, 0x03, 0xFF, 0xFF, 0x18, 0x00, 0x40, 0x00, 0x80, 0x00 }), d));
    EXPECT_EQ(d.stage, 3);
    EXPECT_EQ(d.dpi[0], 3276750);
    // 0x0018 is 24 steps of 50.
    EXPECT_EQ(d.dpi[1], 1200);
    EXPECT_FALSE(DecodeDpi(Entry({ 0x45, 0x05, 0x03, 0x10, 0x00 }), d));
    // The length fits a DPI entry, but the tag is the report rate's.
    EXPECT_FALSE(DecodeDpi(Entry({ 0x41, 0x0B }), d));

    structAdvance a;
    ASSERT_TRUE(DecodeAdvance(Entry({ 0x65, 0x07, 0x00, 0x01, 0x01, 0x03, 0x84 }), a));
    EXPECT_FALSE(a.angleSnapping);
    EXPECT_TRUE(a.motionSync);
    EXPECT_TRUE(a.jitterControl);
    EXPECT_EQ(a.sleepSeconds, 900);
    // Indexes count minutes from zero: 900 / 60 - 1 = 14. Both directions clamp, to 0..29 and to
    // at least 60 seconds.
    EXPECT_EQ(SleepIndexOfSeconds(900), 14);
    EXPECT_EQ(SleepIndexOfSeconds(0), 0);
    EXPECT_EQ(SleepIndexOfSeconds(65535), 29);
    EXPECT_EQ(SleepSecondsOfIndex(-1), 60);

    structLight l;
    std::vector<uint8_t> light { 0x63, 0x19, 0x03, 0x04, 0x02 };
    for (int k = 0; k < 4; ++k) {
        // The last colour byte differs per block, so reading block 3 at a wrong offset would not
        // give 0x123459.
        light.insert(light.end(), { 0x3C, 0x19, 0x12, 0x34, static_cast<uint8_t>(0x56 + k) });
    }
    ASSERT_TRUE(DecodeLight(Entry(light), l));
    EXPECT_EQ(l.effects[1], 4);
    EXPECT_EQ(l.blocks[3].colour, 0x123459u);
    // Length 5 covers the three leading values but none of the four blocks.
    EXPECT_FALSE(DecodeLight(Entry({ 0x63, 0x05, 0x01, 0x01, 0x01 }), l));
    // A length below the two bytes of tag and length counts as no value, not as -1.
    EXPECT_EQ(ValueLength(Entry({ 0x41, 0x01 })), 0);
}

TEST(FlashsmithInput, ChecksArgumentsAndImages)
{
    Flashsmith::structArguments a;
    std::string why;
    ASSERT_TRUE(Flashsmith::ParseArguments(
        { "-hiddfu", "-vid:0x1111", "-pid:0x0253", "-bin:\"/tmp/Firmware.TYK44.Mouse.zip\"" }, a, why))
        << why;
    EXPECT_EQ(a.vendorId, 0x1111u);
    EXPECT_EQ(a.productId, 0x0253u);
    EXPECT_EQ(a.imagePath, "/tmp/Firmware.TYK44.Mouse.zip");
    // Each row breaks one rule: the missing mode switch, an id without 0x, a relative path, an
    // unknown extra argument.
    const std::vector<std::vector<std::string>> refused = {
        { "-vid:0x1111", "-pid:0x0253", "-bin:/tmp/x" },
        { "-hiddfu", "-vid:1111", "-pid:0x0253", "-bin:/tmp/x" },
        { "-hiddfu", "-vid:0x1111", "-pid:0x0253", "-bin:relative/x" },
        { "-hiddfu", "-vid:0x1111", "-pid:0x0253", "-bin:/tmp/x", "--shell" },
    };
    for (const auto& args : refused) {
        Flashsmith::structArguments b;
        EXPECT_FALSE(Flashsmith::ParseArguments(args, b, why));
    }

    // Eight bytes of magic, four of version, the payload length low byte first, then the four
    // payload bytes it announces.
    std::vector<uint8_t> image { 'T', 'Y', 'K', '4', '4', 'F', 'W', 0, 1, 0, 0, 9, 4, 0, 0, 0, 1, 2, 3, 4 };
    Flashsmith::structImage parsed;
    ASSERT_TRUE(Flashsmith::ParseImage(image, parsed, why)) << why;
    EXPECT_EQ(parsed.version[3], 9);
    auto wrongLength = image;
    wrongLength.push_back(5);
    EXPECT_FALSE(Flashsmith::ParseImage(wrongLength, parsed, why));
    auto wrongMagic = image;
    wrongMagic[0] = 'X';
    EXPECT_FALSE(Flashsmith::ParseImage(wrongMagic, parsed, why));
    EXPECT_FALSE(Flashsmith::ParseImage({ 1, 2, 3 }, parsed, why));
    // A header that announces no payload is no firmware.
    const std::vector<uint8_t> bare(image.begin(), image.begin() + 12);
    auto headerOnly = bare;
    // The announced length of 0 agrees with the absent payload, so a mere comparison of lengths
    // would accept this image.
    headerOnly.insert(headerOnly.end(), { 0, 0, 0, 0 });
    EXPECT_FALSE(Flashsmith::ParseImage(headerOnly, parsed, why));
    // 0x31C3 is the published check value of this CRC for the digits 1 to 9.
    EXPECT_EQ(Flashsmith::Crc16Xmodem({ '1', '2', '3', '4', '5', '6', '7', '8', '9' }), 0x31C3);
}
