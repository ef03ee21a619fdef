// The simulated mouse answers as its byte tables say: vendor records in their
// layouts with the factory values, refused writes, the 30-byte key map, the
// TLV block, macros, and the update mode that keeps the settings.
#include "DevsimClient.h"
#include "DevsimWire.h"

#include <cctype>
#include <gtest/gtest.h>

namespace {

class DevsimMouse : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = MakeTempDir("devsim-mouse");
        ASSERT_FALSE(m_dir.empty());
        ASSERT_TRUE(m_sim.Start(m_dir, { "--mouse" }));
        ASSERT_TRUE(OpenVendor());
    }
    void TearDown() override
    {
        m_link.Close();
        EXPECT_TRUE(m_sim.Stop());
        RemoveTree(m_dir);
    }
    bool OpenVendor()
    {
        std::string path;
        WaitFor([&] { return !(path = FindHidSocket(m_dir, 0x369B, 0x0253, 1)).empty(); });
        return m_link.Open(path);
    }
    std::string Control(const std::string& line) { return m_sim.Control("mouse " + line); }

    // One vendor-defined command (the block after the command id); returns the
    // reply's block, cut after its entries.
    Bytes Vendor(const Bytes& block)
    {
        Bytes report { 0xA0, 0xDF };
        report.insert(report.end(), block.begin(), block.end());
        const Bytes r = m_link.Ask(report);
        if (r.size() < 4 || r[0] != 0xA1 || r[1] != 0xDF) {
            return {};
        }
        return Bytes(r.begin() + 2, r.begin() + 4 + std::min<size_t>(r[3], r.size() - 4));
    }
    // A single-TLV request; returns the one reply entry (tag, length, value).
    Bytes One(uint8_t tag, const Bytes& value)
    {
        Bytes block { 0x01, static_cast<uint8_t>(value.size() + 2), tag, static_cast<uint8_t>(value.size() + 2) };
        block.insert(block.end(), value.begin(), value.end());
        const Bytes r = Vendor(block);
        EXPECT_GE(r.size(), 4u);
        EXPECT_EQ(r.size() >= 1 ? r[0] : 0, 1); // one entry
        return r.size() >= 2 ? Bytes(r.begin() + 2, r.end()) : Bytes();
    }
    Bytes Read(uint8_t readTag) { return One(readTag, { 0x01 }); }
    // A read's value only.
    std::string ReadValue(uint8_t readTag)
    {
        const Bytes e = Read(readTag);
        EXPECT_EQ(e.size() >= 2 ? e[1] : 0, e.size()) << "the entry's length counts tag, length and value";
        return e.size() >= 2 && e[0] == readTag ? ToHex(Bytes(e.begin() + 2, e.end())) : "no entry";
    }

    std::string m_dir;
    DevsimProcess m_sim;
    HidLink m_link;
};

const std::string kFactoryLight = "02 02 02 3C 19 00 FF 00 3C 19 00 FF 00 3C 19 00 FF 00 3C 19 00 FF 00";
const std::string kDefaultKey = "FF 00 00 00 00";

std::string Keys(const std::vector<std::string>& six)
{
    std::string s;
    for (const auto& k : six) {
        s += (s.empty() ? "" : " ") + k;
    }
    return s;
}

TEST_F(DevsimMouse, FactoryRecordsReadInTheirLayouts)
{
    const struct {
        uint8_t tag;
        std::string value;
    } table[] = {
        { 0x41, "03" },
        { 0x45, "02 10 00 18 00 40 00 80 00" }, // stage 2 of 800, 1200, 3200, 6400 (DPI / 50, low byte first)
        { 0x49, Keys(std::vector<std::string>(6, kDefaultKey)) }, { 0x4D, "01" }, { 0x4F, "08" },
        { 0x61, "00 00 02" }, // normal mode, low cooling, high warming
        { 0x63, kFactoryLight }, { 0x65, "01 00 00 03 84" }, // 900 s, high byte first
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.tag);
        EXPECT_EQ(ReadValue(row.tag), row.value);
    }
}

TEST_F(DevsimMouse, WritesAreAnsweredWithTheirTagAndReadBack)
{
    const struct {
        uint8_t tag;
        std::string value;
        std::string readBack; // the value of the read (tag + 1)
    } table[] = {
        { 0x40, "06", "06" },
        { 0x44, "04 01 00 58 02 3C 00 F4 01", "04 01 00 58 02 3C 00 F4 01" }, // 50, 30000, 3000, 25000 DPI
        { 0x4C, "02", "02" }, { 0x4E, "0F", "0F" }, { 0x4E, "00", "00" }, { 0x60, "00 02 03", "00 02 03" },
        { 0x62, "00 00 00 1E 28 01 02 03 64 0F 04 05 06 3C 19 07 08 09 1E 28 0A 0B 0C",
            "00 00 00 1E 28 01 02 03 64 0F 04 05 06 3C 19 07 08 09 1E 28 0A 0B 0C" },
        { 0x64, "00 01 01 00 3C", "00 01 01 00 3C" }, // 60 s
        { 0x64, "01 00 00 07 08", "01 00 00 07 08" }, // 1800 s
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.tag);
        const Bytes reply = One(row.tag, Hex(row.value));
        ASSERT_GE(reply.size(), 2u);
        EXPECT_EQ(reply[0], row.tag); // a write is answered with the write tag
        EXPECT_EQ(ToHex(Bytes(reply.begin() + 2, reply.end())), row.readBack);
        EXPECT_EQ(ReadValue(static_cast<uint8_t>(row.tag + 1)), row.readBack);
    }
}

TEST_F(DevsimMouse, RefusedWritesKeepTheValueAndSayWhichItIs)
{
    const struct {
        const char* what;
        uint8_t tag;
        std::string value;
    } table[] = {
        { "rate index 7", 0x40, "07" },
        { "stage 0", 0x44, "00 10 00 18 00 40 00 80 00" },
        { "stage 5", 0x44, "05 10 00 18 00 40 00 80 00" },
        { "0 DPI", 0x44, "01 00 00 18 00 40 00 80 00" },
        { "30050 DPI", 0x44, "01 59 02 18 00 40 00 80 00" },
        { "raw DPI high byte first", 0x44, "02 03 20 04 B0 0C 80 19 00" },
        { "DPI too short", 0x44, "02 10 00 18 00" },
        { "lift-off 3", 0x4C, "03" },
        { "lift-off 0", 0x4C, "00" },
        { "debounce 16", 0x4E, "10" },
        { "cooling level 3", 0x60, "00 03 00" },
        { "warming level 4", 0x60, "00 00 04" },
        { "effect 5", 0x62, "05 02 02 3C 19 00 FF 00 3C 19 00 FF 00 3C 19 00 FF 00 3C 19 00 FF 00" },
        { "sleep 59 s", 0x64, "01 00 00 00 3B" },
        { "sleep 1801 s", 0x64, "01 00 00 07 09" },
        { "snapping 2", 0x64, "02 00 00 03 84" },
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        const std::string before = ReadValue(static_cast<uint8_t>(row.tag + 1));
        const Bytes reply = One(row.tag, Hex(row.value));
        ASSERT_GE(reply.size(), 2u);
        EXPECT_EQ(reply[0], row.tag);
        EXPECT_EQ(ToHex(Bytes(reply.begin() + 2, reply.end())), before);
        EXPECT_EQ(ReadValue(static_cast<uint8_t>(row.tag + 1)), before);
    }
}

TEST_F(DevsimMouse, KeyMapWriteSetsOneButtonAndTheReadGivesAllSix)
{
    // middle -> left click, right -> macro slot 0 tap-loop 300 ms, DPI -> Ctrl+A
    EXPECT_EQ(ToHex(One(0x48, Hex("03 04 01 00 00 00"))), "48 08 03 04 01 00 00 00");
    EXPECT_EQ(ToHex(One(0x48, Hex("02 10 00 03 01 2C"))), "48 08 02 10 00 03 01 2C");
    EXPECT_EQ(ToHex(One(0x48, Hex("06 05 01 04 00 00"))), "48 08 06 05 01 04 00 00");
    const std::string expected
        = Keys({ kDefaultKey, "10 00 03 01 2C", "04 01 00 00 00", kDefaultKey, kDefaultKey, "05 01 04 00 00" });
    EXPECT_EQ(ReadValue(0x49), expected);
    EXPECT_EQ(
        Control("record 48"), "ok " + [&] {
            std::string h;
            for (char c : expected) {
                if (c != ' ') {
                    h += static_cast<char>(std::tolower(c));
                }
            }
            return h;
        }());

    // refused: no button 7, no key type 3; a restore brings the default back
    EXPECT_EQ(ToHex(One(0x48, Hex("07 04 01 00 00 00"))), "48 02");
    EXPECT_EQ(ToHex(One(0x48, Hex("03 03 01 00 00 00"))), "48 08 03 04 01 00 00 00");
    EXPECT_EQ(ToHex(One(0x48, Hex("03 FF 00 00 00 00"))), "48 08 03 FF 00 00 00 00");
    EXPECT_EQ(ReadValue(0x49),
        Keys({ kDefaultKey, "10 00 03 01 2C", kDefaultKey, kDefaultKey, kDefaultKey, "05 01 04 00 00" }));
}

TEST_F(DevsimMouse, TemperatureModeBelongsToTheMouse)
{
    // the host's mode byte is ignored; the levels are taken
    EXPECT_EQ(ToHex(One(0x60, Hex("02 01 03"))), "60 05 00 01 03");
    EXPECT_EQ(ReadValue(0x61), "00 01 03");
    ASSERT_EQ(Control("temperature 1"), "ok");
    EXPECT_EQ(ReadValue(0x61), "01 01 03");
    ASSERT_EQ(Control("temperature 2"), "ok");
    EXPECT_EQ(ReadValue(0x61), "02 01 03");
    EXPECT_EQ(Control("temperature 3"), "error bad temperature mode");
}

TEST_F(DevsimMouse, SeveralEntriesUnknownTagsAndKnobReplies)
{
    // two reads in one request: two entries, byte 1 their length
    EXPECT_EQ(ToHex(Vendor(Hex("02 08 41 03 01 45 03 01"))), "02 0E 41 03 03 45 0B 02 10 00 18 00 40 00 80 00");
    // an unknown tag is answered without a value
    EXPECT_EQ(ToHex(Vendor(Hex("01 03 7B 03 01"))), "01 02 7B 02");
    // a TLV that runs past the report ends the request
    EXPECT_EQ(ToHex(Vendor(Hex("02 08 41 03 01 45 7F 01"))), "01 03 41 03 03");

    ASSERT_EQ(Control("vendorreply 020E410303450B011000180040008000"), "ok");
    EXPECT_EQ(ToHex(Vendor(Hex("01 03 40 03 05"))), "02 0E 41 03 03 45 0B 01 10 00 18 00 40 00 80 00");
    EXPECT_EQ(ReadValue(0x41), "05"); // the write took effect; the knob's reply was used once
}

TEST_F(DevsimMouse, WriteRepliesTakeTheFormTheKnobChooses)
{
    // Each form of the reply to the key-map write; the write takes effect in every one.
    const std::string map = "FF 00 00 00 00 10 01 02 00 00 FF 00 00 00 00 FF 00 00 00 00 FF 00 00 00 00 FF 00 00 00 00";
    const struct {
        const char* form;
        std::string reply; // the reply's block, "" for none
    } table[] = {
        { "echo", "01 08 48 08 02 10 01 02 00 00" },
        { "bare", "01 02 48 02" },
        { "read", "01 20 49 20 " + map },
        { "both", "02 28 48 08 02 10 01 02 00 00 49 20 " + map },
        { "none", "" },
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.form);
        One(0x48, Hex("02 FF 00 00 00 00"));
        ASSERT_EQ(Control(std::string("writereply 48 ") + row.form), "ok");
        const Bytes report { 0xA0, 0xDF, 0x01, 0x08, 0x48, 0x08, 0x02, 0x10, 0x01, 0x02, 0x00, 0x00 };
        const Bytes r = m_link.Ask(report, 500);
        if (row.reply.empty()) {
            EXPECT_TRUE(r.empty()) << ToHex(r);
        } else {
            ASSERT_GE(r.size(), 4u);
            EXPECT_EQ(ToHex(Bytes(r.begin() + 2, r.begin() + 4 + r[3])), row.reply);
        }
        ASSERT_EQ(Control("writereply 48 echo"), "ok");
        EXPECT_EQ(ReadValue(0x49), map);
    }
    // 0x70 without a reply still leaves for the update mode.
    ASSERT_EQ(Control("writereply 70 none"), "ok");
    EXPECT_TRUE(m_link.Ask({ 0xA0, 0xDF, 0x01, 0x03, 0x70, 0x03, 0x01 }, 500).empty());
    ASSERT_TRUE(WaitFor([&] { return Control("state").rfind("ok update", 0) == 0; }));
    EXPECT_EQ(Control("writereply 41 none"), "error bad write reply");
    EXPECT_EQ(Control("writereply 48 maybe"), "error bad write reply");
}

TEST_F(DevsimMouse, LateRepliesIgnoredCommandsAndTheHistory)
{
    // A late write reply holds back the replies after it: they leave in order.
    ASSERT_EQ(Control("latereply 48 400"), "ok");
    ASSERT_TRUE(m_link.Send({ 0xA0, 0xDF, 0x01, 0x08, 0x48, 0x08, 0x03, 0x04, 0x01, 0x00, 0x00, 0x00 }));
    ASSERT_TRUE(m_link.Send({ 0xA0, 0xDF, 0x01, 0x03, 0x41, 0x03, 0x01 }));
    EXPECT_TRUE(m_link.Next(250).empty());
    const Bytes first = m_link.Next(1000);
    const Bytes second = m_link.Next(1000);
    ASSERT_GE(first.size(), 5u);
    ASSERT_GE(second.size(), 5u);
    EXPECT_EQ(first[4], 0x48);
    EXPECT_EQ(second[4], 0x41);
    ASSERT_EQ(Control("latereply 48 0"), "ok");

    // The second macro chunk is neither stored nor answered; the others are.
    ASSERT_EQ(Control("ignore 4A 2"), "ok");
    const Bytes chunk { 0xA0, 0x4A, 0x01, 0x00, 0x02, 0x11, 0x22 };
    EXPECT_FALSE(m_link.Ask(chunk).empty());
    Bytes second2 = chunk;
    second2[2] = 0x02;
    EXPECT_TRUE(m_link.Ask(second2, 500).empty());
    EXPECT_EQ(Control("macro 2"), "ok none");
    EXPECT_FALSE(m_link.Ask(second2).empty());
    EXPECT_EQ(Control("macro 2"), "ok 1122");

    const std::string history = Control("history 2");
    const std::string sent = "a04a0200021122" + std::string(114, '0');
    EXPECT_EQ(history, "ok " + sent + " " + sent);
}

TEST_F(DevsimMouse, DeviceStatusCarriesFourVersionBytesAndTheBattery)
{
    Bytes r = m_link.Ask({ 0xA0, 0x50 });
    ASSERT_GE(r.size(), 16u);
    EXPECT_EQ(ToHex(Bytes(r.begin(), r.begin() + 16)), "A1 50 02 02 0B 02 07 04 01 00 00 06 02 04 25 64");
    ASSERT_EQ(Control("firmware 1.0.0.10"), "ok");
    ASSERT_EQ(Control("battery 29"), "ok");
    ASSERT_EQ(Control("wireless 0"), "ok");
    r = m_link.Ask({ 0xA0, 0x50 });
    ASSERT_GE(r.size(), 16u);
    EXPECT_EQ(ToHex(Bytes(r.begin(), r.begin() + 16)), "A1 50 00 02 0B 02 07 04 01 00 00 0A 02 04 25 1D");
    // the device information's firmware record holds the first three bytes
    // (the command byte is the high byte of the first record's type)
    r = m_link.Ask({ 0xA0, 0x02, 0x04 });
    EXPECT_EQ(ToHex(Bytes(r.begin(), r.begin() + 6)), "A1 02 04 01 00 00");
    // the time reads back as it was set
    m_link.Ask({ 0xA0, 0x03, 0x21, 0x18, 0x0C, 0x11, 0x05, 0x03, 0x2A });
    r = m_link.Ask({ 0xA0, 0x02, 0x21 });
    EXPECT_EQ(ToHex(Bytes(r.begin(), r.begin() + 9)), "A1 02 21 18 0C 11 05 03 2A");
}

TEST_F(DevsimMouse, ShorterMacroLeavesNoTailAndSpecialKeyComesOnRequest)
{
    Bytes chunk { 0xA0, 0x4A, 0x02, 0x00, 0x14 };
    for (int i = 0; i < 20; ++i) {
        chunk.push_back(static_cast<uint8_t>(0x80 + i));
    }
    m_link.Ask(chunk);
    EXPECT_EQ(Control("macro 2").size(), 3 + 40u);
    m_link.Ask({ 0xA0, 0x4A, 0x02, 0x00, 0x0A, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0xC8, 0x00 });
    EXPECT_EQ(Control("macro 2"), "ok 0084000000000400c800");

    ASSERT_EQ(Control("specialkey 02 05"), "ok");
    const Bytes r = m_link.Next();
    ASSERT_GE(r.size(), 4u);
    EXPECT_EQ(ToHex(Bytes(r.begin(), r.begin() + 4)), "A1 51 02 05");
}

TEST_F(DevsimMouse, FactoryResetRestoresTheRecords)
{
    One(0x40, { 0x00 });
    One(0x48, Hex("02 04 01 00 00 00"));
    ASSERT_EQ(Control("temperature 1"), "ok");
    m_link.Ask({ 0xA0, 0x06 });
    EXPECT_EQ(ReadValue(0x41), "03");
    EXPECT_EQ(ReadValue(0x49), Keys(std::vector<std::string>(6, kDefaultKey)));
    EXPECT_EQ(ReadValue(0x61), "01 00 02"); // the mode is the mouse's, not a setting
}

// The update interface's image: header (magic, version, payload length) and payload.
Bytes UpdateImage(const Bytes& version, size_t payload)
{
    Bytes image { 'T', 'Y', 'K', '4', '4', 'F', 'W', 0 };
    image.insert(image.end(), version.begin(), version.end());
    for (int i = 0; i < 4; ++i) {
        image.push_back(static_cast<uint8_t>(payload >> (8 * i)));
    }
    for (size_t i = 0; i < payload; ++i) {
        image.push_back(static_cast<uint8_t>(i * 7));
    }
    return image;
}

Bytes Le32(uint32_t v)
{
    return { static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
        static_cast<uint8_t>(v >> 24) };
}

TEST_F(DevsimMouse, UpdateModeKeepsTheSettingsAndBurnsTheImage)
{
    One(0x44, Hex("03 10 00 18 00 40 00 80 00"));
    ASSERT_EQ(ToHex(One(0x70, { 0x01 })), "70 03 01");
    // the normal interfaces go, the update interface comes
    ASSERT_TRUE(WaitFor([&] { return FindHidSocket(m_dir, 0x369B, 0x0253, 1).empty(); }));
    std::string path;
    ASSERT_TRUE(WaitFor([&] { return !(path = FindHidSocket(m_dir, 0x1111, 0x0253, 0)).empty(); }));
    HidLink dfu;
    ASSERT_TRUE(dfu.Open(path));
    Bytes r = dfu.Ask({ 0xD0, 0x01 });
    EXPECT_EQ(ToHex(Bytes(r.begin(), r.begin() + 14)), "D1 01 00 00 01 00 00 06 53 02 00 00 00 00");

    const Bytes image = UpdateImage({ 1, 0, 0, 9 }, 100);
    auto begin = [&](const Bytes& img) {
        Bytes req { 0xD0, 0x02 };
        const Bytes size = Le32(static_cast<uint32_t>(img.size()));
        req.insert(req.end(), size.begin(), size.end());
        const uint16_t crc = Crc16Xmodem(img);
        req.push_back(static_cast<uint8_t>(crc));
        req.push_back(static_cast<uint8_t>(crc >> 8));
        return dfu.Ask(req);
    };
    auto data = [&](const Bytes& img, size_t offset, size_t n) {
        Bytes req { 0xD0, 0x03 };
        const Bytes off = Le32(static_cast<uint32_t>(offset));
        req.insert(req.end(), off.begin(), off.end());
        req.push_back(static_cast<uint8_t>(n));
        req.insert(req.end(), img.begin() + static_cast<long>(offset), img.begin() + static_cast<long>(offset + n));
        return dfu.Ask(req);
    };
    auto send = [&](const Bytes& img) {
        for (size_t off = 0; off < img.size(); off += 56) {
            const Bytes a = data(img, off, std::min<size_t>(56, img.size() - off));
            if (a.size() < 3 || a[2] != 0) {
                return false;
            }
        }
        return true;
    };

    // a bad image: CRC mismatch, then a forced failure; the mouse stays in update mode
    Bytes broken = image;
    EXPECT_EQ(begin(image)[2], 0);
    broken[50] ^= 1;
    ASSERT_TRUE(send(broken));
    EXPECT_EQ(dfu.Ask({ 0xD0, 0x04 })[2], 3);
    ASSERT_EQ(Control("updatefail 7"), "ok");
    EXPECT_EQ(begin(image)[2], 0);
    const Bytes outOfSequence = data(image, 56, 10);
    ASSERT_GE(outOfSequence.size(), 7u);
    EXPECT_EQ(ToHex(Bytes(outOfSequence.begin(), outOfSequence.begin() + 7)), "D1 03 02 00 00 00 00");
    ASSERT_TRUE(send(image));
    EXPECT_EQ(dfu.Ask({ 0xD0, 0x04 })[2], 7);
    EXPECT_EQ(begin(UpdateImage({ 1, 0, 0, 9 }, 0))[2], 0);
    EXPECT_EQ(Control("state"), "ok update firmware=1.0.0.6 burns=0");

    // the good image is burnt and the mouse comes back with the settings it had
    EXPECT_EQ(begin(image)[2], 0);
    ASSERT_TRUE(send(image));
    EXPECT_EQ(dfu.Ask({ 0xD0, 0x04 })[2], 0);
    ASSERT_TRUE(WaitFor([&] { return Control("state") == "ok normal firmware=1.0.0.9 burns=1"; }));
    ASSERT_TRUE(OpenVendor());
    EXPECT_EQ(ReadValue(0x45), "03 10 00 18 00 40 00 80 00");
    r = m_link.Ask({ 0xA0, 0x50 });
    EXPECT_EQ(ToHex(Bytes(r.begin() + 7, r.begin() + 12)), "04 01 00 00 09");
}

} // namespace
