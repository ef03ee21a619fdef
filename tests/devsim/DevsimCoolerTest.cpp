// The simulated cooler answers as its byte tables say: factory light and fan
// presets, the effect check, the stored screensaver image with its own check,
// every long frame acknowledged, the heartbeat's power flag, factory reset, and
// the upgrade mode as a drive folder.
#include "DevsimClient.h"
#include "DevsimWire.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class DevsimCooler : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = MakeTempDir("devsim-cooler");
        ASSERT_FALSE(m_dir.empty());
        ASSERT_TRUE(m_sim.Start(m_dir, { "--cooler-usb" }));
        ASSERT_EQ(Control("heartbeat 0"), "ok");
        ASSERT_TRUE(m_link.Open(m_dir));
    }
    void TearDown() override
    {
        m_link.Close();
        EXPECT_TRUE(m_sim.Stop());
        RemoveTree(m_dir);
    }
    std::string Control(const std::string& line) { return m_sim.Control("cooler-usb " + line); }
    // The reply to a short packet, as hex.
    std::string Ask(uint8_t cmd, const Bytes& payload = {}) { return ToHex(m_link.Ask(Short(cmd, payload))); }
    // A short reply as the cooler should send it, as hex.
    static std::string Reply(uint8_t cmd, const std::string& payload) { return ToHex(Short(cmd, Hex(payload))); }
    // Sends the frames of data; returns the status of each acknowledgement.
    std::vector<int> Upload(const Bytes& data)
    {
        std::vector<int> statuses;
        for (const Bytes& f : LongFrames(0xC6, data)) {
            const Bytes ack = m_link.Ask(f);
            statuses.push_back(ack.size() == 5 && ack[2] == 0xC6 ? ack[3] : -1);
        }
        return statuses;
    }
    static Bytes ImageInfo(uint32_t id, const Bytes& image)
    {
        const uint32_t size = static_cast<uint32_t>(image.size());
        const uint16_t crc = Crc16Xmodem(image);
        return { static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id >> 16),
            static_cast<uint8_t>(id >> 24), static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
            static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(crc),
            static_cast<uint8_t>(crc >> 8), 0x00 };
    }

    std::string m_dir;
    DevsimProcess m_sim;
    CoolerLink m_link;
};

Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(seed + i * 13);
    }
    return b;
}

TEST_F(DevsimCooler, FactoryLightEffectsPerMode)
{
    const std::string effects[9] = { "",
        "01 BE 0A 50 0A 00 00 00", // ColorFlow 2750, multi-colour
        "02 10 27 50 0A 00 00 00", // ColorCycle 10000, multi-colour
        "03 B8 0B 50 01 00 FF 49", // Breathing 3000
        "04 00 00 50 01 00 FF 49", // Static, speed locked
        "05 EE 02 50 01 00 FF 49", // Blinking 750
        "06 8A 02 50 01 00 FF 49", // Reactive 650
        "07 00 00 50 01 00 FF 49", // AudioSync, speed locked
        "08 F4 01 50 0A 00 00 00" }; // Refresh 500, multi-colour
    for (uint8_t mode = 1; mode <= 8; ++mode) {
        SCOPED_TRACE(int(mode));
        EXPECT_EQ(Ask(0x14, { mode }), Reply(0x14, effects[mode]));
    }
    EXPECT_EQ(Ask(0x13), Reply(0x13, effects[1]));
    EXPECT_EQ(Ask(0x11), Reply(0x11, "01"));
}

TEST_F(DevsimCooler, FactoryCoolingPresetsPerModeAndForm)
{
    const std::string fixed[5] = { "", "00 00 01 B0 04", "00 00 02 56 08", "00 00 03 60 0B", "00 00 04 CE 0D" };
    const std::string curve[5]
        = { "", "00 01 01 14 B0 04 28 E8 05 3C 56 08 50 C4 0A", "00 01 02 14 E8 05 28 56 08 3C C4 0A 50 32 0D",
              "00 01 03 14 1F 07 28 8D 09 3C 32 0D 50 A0 0F", "00 01 04 14 56 08 28 FB 0B 3C A0 0F 50 A0 0F" };
    for (uint8_t mode = 1; mode <= 4; ++mode) {
        SCOPED_TRACE(int(mode));
        EXPECT_EQ(Ask(0x26, { 0, mode }), Reply(0x26, fixed[mode]));
        EXPECT_EQ(Ask(0x26, { 1, mode }), Reply(0x26, curve[mode]));
    }
    EXPECT_EQ(Ask(0x25), Reply(0x25, fixed[2])); // mode 2 ("balance"), fixed speed
    EXPECT_EQ(Ask(0x01), ToHex(Short(0x01, { '1', '.', '0', '.', '3' })));
    EXPECT_EQ(Ask(0x03), Reply(0x03, "01 00"));
    EXPECT_EQ(Ask(0xC1), Reply(0xC1, "01"));
}

TEST_F(DevsimCooler, LightEffectsOutsideTheirModeAreRefused)
{
    const struct {
        const char* what;
        std::string payload;
        int result;
    } table[] = {
        { "ColorFlow at its minimum", "01 DC 05 0A 0A 00 00 00", 0 },
        { "ColorFlow above its range", "01 A1 0F 50 0A 00 00 00", 1 },
        { "ColorCycle at its maximum, preset 4", "42 98 3A 64 0A 00 00 00", 0 },
        { "Static with a speed", "04 01 00 50 01 00 FF 49", 1 },
        { "Blinking below its range", "05 C1 01 50 01 FF 00 00", 1 },
        { "Reactive at its minimum", "06 2C 01 50 01 FF 00 00", 0 },
        { "Refresh above its range", "08 EF 02 50 0A 00 00 00", 1 },
        { "mode 0", "00 00 00 50 01 00 00 00", 1 },
        { "mode 9", "09 00 00 50 01 00 00 00", 1 },
        { "brightness 101", "03 B8 0B 65 01 00 FF 49", 1 },
        { "colour kind 2", "03 B8 0B 50 02 00 FF 49", 1 },
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        const Bytes p = Hex(row.payload);
        const uint8_t mode = p[0] & 0x0F;
        const std::string before = mode >= 1 && mode <= 8 ? Ask(0x14, { mode }) : "";
        EXPECT_EQ(Ask(0x12, p), ToHex(Short(0x12, { static_cast<uint8_t>(row.result) })));
        if (mode >= 1 && mode <= 8) {
            EXPECT_EQ(Ask(0x14, { mode }), row.result == 0 ? ToHex(Short(0x14, p)) : before);
        }
    }
}

TEST_F(DevsimCooler, ImageInfoReportsTheStoredImageAndTheCoolersOwnCheck)
{
    // nothing stored yet: zeros and check 2
    EXPECT_EQ(Ask(0xC5), Reply(0xC5, "00 00 00 00 00 00 00 00 00 00 02"));

    const Bytes image = Pattern(300, 1);
    const Bytes info = ImageInfo(1700000000, image);
    EXPECT_EQ(Ask(0xC4, info), Reply(0xC4, "00"));
    // announced, not yet stored
    EXPECT_EQ(Ask(0xC5), Reply(0xC5, "00 00 00 00 00 00 00 00 00 00 02"));
    EXPECT_EQ(Upload(image), std::vector<int>(6, 0));
    Bytes stored = info;
    stored.back() = 0; // check passed
    EXPECT_EQ(Ask(0xC5), ToHex(Short(0xC5, stored)));

    // a second upload whose bytes do not match its CRC: the last frame is
    // refused with 3 and the first image stays
    const Bytes other = Pattern(120, 9);
    Bytes wrongCrc = ImageInfo(1700000100, other);
    wrongCrc[8] ^= 0xFF;
    EXPECT_EQ(Ask(0xC4, wrongCrc), Reply(0xC4, "00"));
    EXPECT_EQ(Upload(other), (std::vector<int> { 0, 0, 3 }));
    EXPECT_EQ(Ask(0xC5), ToHex(Short(0xC5, stored)));
    // announced shorter than sent: refused at the frame that passes the size
    EXPECT_EQ(Ask(0xC4, ImageInfo(1700000200, Pattern(60, 9))), Reply(0xC4, "00"));
    EXPECT_EQ(Upload(other), (std::vector<int> { 0, 3, 1 }));
    EXPECT_EQ(Ask(0xC5), ToHex(Short(0xC5, stored)));

    // stored with a fault: id, size and CRC match the upload, the check fails
    ASSERT_EQ(Control("flashfault on"), "ok");
    const Bytes third = ImageInfo(1700000300, other);
    EXPECT_EQ(Ask(0xC4, third), Reply(0xC4, "00"));
    EXPECT_EQ(Upload(other), (std::vector<int> { 0, 0, 0 }));
    Bytes faulty = third;
    faulty.back() = 1;
    EXPECT_EQ(Ask(0xC5), ToHex(Short(0xC5, faulty)));

    // refused image info
    ASSERT_EQ(Control("refuseinfo on"), "ok");
    EXPECT_EQ(Ask(0xC4, info), Reply(0xC4, "01"));
    ASSERT_EQ(Control("refuseinfo off"), "ok");
    Bytes withStatus = info;
    withStatus.back() = 1;
    EXPECT_EQ(Ask(0xC4, withStatus), Reply(0xC4, "01"));

    // another CRC reported for the stored image; its own check still passes
    ASSERT_EQ(Control("flashfault off"), "ok");
    EXPECT_EQ(Ask(0xC4, info), Reply(0xC4, "00"));
    EXPECT_EQ(Upload(image), std::vector<int>(6, 0));
    ASSERT_EQ(Control("infocrc 1234"), "ok");
    Bytes otherCrc = stored;
    otherCrc[8] = 0x34;
    otherCrc[9] = 0x12;
    EXPECT_EQ(Ask(0xC5), ToHex(Short(0xC5, otherCrc)));
    ASSERT_EQ(Control("infocrc off"), "ok");
    EXPECT_EQ(Ask(0xC5), ToHex(Short(0xC5, stored)));
}

TEST_F(DevsimCooler, RepliesOfOneCommandAreHeldBackUntilReleased)
{
    ASSERT_EQ(Control("hold 26 on"), "ok");
    ASSERT_TRUE(m_link.Send(Short(0x26, { 0x00, 0x01 }))); // fixed form of mode 1
    ASSERT_TRUE(m_link.Send(Short(0x26, { 0x00, 0x02 })));
    // other commands are answered meanwhile
    EXPECT_EQ(Ask(0x01), ToHex(Short(0x01, Bytes { '1', '.', '0', '.', '3' })));
    EXPECT_TRUE(m_link.Next(300).empty());
    ASSERT_EQ(Control("hold 26 off"), "ok");
    const Bytes first = m_link.Next();
    const Bytes second = m_link.Next();
    ASSERT_GE(first.size(), 6u);
    ASSERT_GE(second.size(), 6u);
    EXPECT_EQ(first[2], 0x26);
    EXPECT_EQ(second[2], 0x26);
    EXPECT_EQ(first[5], 0x01); // in their order
    EXPECT_EQ(second[5], 0x02);
    EXPECT_EQ(Control("hold 26 maybe"), "error expected on or off");
}

TEST_F(DevsimCooler, EveryLongFrameIsAcknowledgedWithItsReason)
{
    const Bytes image = Pattern(200, 3);
    ASSERT_EQ(Ask(0xC4, ImageInfo(5, image)), Reply(0xC4, "00"));
    std::vector<Bytes> frames = LongFrames(0xC6, image);

    Bytes badSum = frames[0];
    badSum.back() ^= 0x55;
    EXPECT_EQ(ToHex(m_link.Ask(badSum)), Reply(0xC6, "04"));
    // a length byte shorter than the frame cuts it (the sum then fails); one
    // longer than a transfer, and frames too short to hold a chunk, are bad lengths
    Bytes cut = frames[0];
    cut[1] = 40;
    EXPECT_EQ(ToHex(m_link.Ask(cut)), Reply(0xC6, "04"));
    Bytes tooLong = frames[0];
    tooLong[1] = 80;
    EXPECT_EQ(ToHex(m_link.Ask(tooLong)), Reply(0xC6, "05"));
    EXPECT_EQ(ToHex(m_link.Ask(Hex("A4 06 01 80 C6 F1"))), Reply(0xC6, "05"));
    EXPECT_EQ(ToHex(m_link.Ask(Hex("A4 05 01 80 C6"))), Reply(0xC6, "05"));
    // not the first frame, a counter of 0, another command
    EXPECT_EQ(ToHex(m_link.Ask(frames[1])), Reply(0xC6, "01"));
    EXPECT_EQ(ToHex(m_link.Ask(Hex("A4 07 00 80 C6 01 F2"))), Reply(0xC6, "01"));
    EXPECT_EQ(ToHex(m_link.Ask(LongFrames(0xC9, Bytes(10, 1))[0])), Reply(0xC9, "01"));
    // a frame skipped: the next is out of sequence and the upload is abandoned
    EXPECT_EQ(ToHex(m_link.Ask(frames[0])), Reply(0xC6, "00"));
    EXPECT_EQ(ToHex(m_link.Ask(frames[2])), Reply(0xC6, "01"));
    EXPECT_EQ(ToHex(m_link.Ask(frames[3])), Reply(0xC6, "01"));
    // the errorframe knob
    ASSERT_EQ(Control("errorframe 2 9"), "ok");
    EXPECT_EQ(Upload(image), (std::vector<int> { 0, 9, 1, 1 }));
    EXPECT_EQ(Upload(image), (std::vector<int> { 0, 0, 0, 0 }));

    // a short packet failing its checksum or length is dropped: the next
    // packet's reply is the next thing the host hears
    Bytes badShort = Short(0x11);
    badShort.back() ^= 1;
    ASSERT_TRUE(m_link.Send(badShort));
    ASSERT_TRUE(m_link.Send(Hex("A5 09 11 B7")));
    EXPECT_EQ(Ask(0xC1), Reply(0xC1, "01"));
    EXPECT_EQ(Control("get bad"), "ok 7"); // 2 short packets, 5 frames with a bad sum or length
}

TEST_F(DevsimCooler, ReadBackComesFrameByFrameEachAfterItsAcknowledgement)
{
    EXPECT_EQ(Ask(0xC7), Reply(0xC7, "01")); // nothing stored
    const Bytes image = Pattern(150, 11);
    ASSERT_EQ(Ask(0xC4, ImageInfo(3, image)), Reply(0xC4, "00"));
    ASSERT_EQ(Upload(image), (std::vector<int> { 0, 0, 0 }));

    EXPECT_EQ(Ask(0xC7), Reply(0xC7, "00"));
    Bytes back;
    const unsigned counters[] = { 0x8003, 0x0002, 0x0001 };
    for (unsigned counter : counters) {
        const Bytes f = m_link.Next();
        ASSERT_GE(f.size(), 7u);
        EXPECT_EQ(f[0], 0xA4);
        EXPECT_EQ(f[1], f.size());
        EXPECT_EQ(f[2] | (f[3] << 8), counter);
        EXPECT_EQ(f[4], 0xC8);
        EXPECT_EQ(f.back(), Sum8(f, f.size() - 1));
        back.insert(back.end(), f.begin() + 5, f.end() - 1);
        // the next frame waits for this one's acknowledgement
        EXPECT_TRUE(m_link.Next(100).empty());
        ASSERT_TRUE(m_link.Send(Short(0xC8, { 0 })));
    }
    EXPECT_EQ(back, image);
    EXPECT_TRUE(m_link.Next(100).empty());

    // a non-zero acknowledgement ends the read-back
    EXPECT_EQ(Ask(0xC7), Reply(0xC7, "00"));
    EXPECT_EQ(m_link.Next().size(), 64u);
    ASSERT_TRUE(m_link.Send(Short(0xC8, { 1 })));
    EXPECT_TRUE(m_link.Next(200).empty());
}

TEST_F(DevsimCooler, HeartbeatCarriesThePowerFlag)
{
    ASSERT_EQ(Control("heartbeat 20"), "ok");
    Bytes beat = m_link.Next(2000, true);
    EXPECT_EQ(ToHex(beat), ToHex(Short(0x06, Hex("56 08 01")))); // 2134 rpm, enough power
    ASSERT_EQ(Control("power 0"), "ok");
    ASSERT_TRUE(WaitFor([&] {
        beat = m_link.Next(2000, true);
        return beat.size() == 7 && beat[5] == 0;
    }));
    EXPECT_EQ(ToHex(beat), ToHex(Short(0x06, Hex("56 08 00"))));
}

TEST_F(DevsimCooler, FactoryResetRestoresWhatTheTablesSay)
{
    EXPECT_EQ(Ask(0x02, { 0, 1 }), Reply(0x02, "00"));
    EXPECT_EQ(Ask(0x10, { 0 }), Reply(0x10, "00"));
    EXPECT_EQ(Ask(0x12, Hex("05 58 02 5A 01 10 20 30")), Reply(0x12, "00"));
    EXPECT_EQ(Ask(0x24, Hex("01 01 03 1E B0 04 2D 08 07 3C 60 09 4B B8 0B")), Reply(0x24, "00"));
    EXPECT_EQ(Ask(0xC0, { 0 }), Reply(0xC0, "00"));
    const Bytes image = Pattern(70, 5);
    ASSERT_EQ(Ask(0xC4, ImageInfo(77, image)), Reply(0xC4, "00"));
    ASSERT_EQ(Upload(image), (std::vector<int> { 0, 0 }));
    ASSERT_TRUE(m_link.Send(Short(0x08, { 1 })));

    EXPECT_EQ(Ask(0xF0), Reply(0xF0, "00"));
    EXPECT_EQ(Ask(0x03), Reply(0x03, "01 00"));
    EXPECT_EQ(Ask(0x11), Reply(0x11, "01"));
    EXPECT_EQ(Ask(0x13), Reply(0x13, "01 BE 0A 50 0A 00 00 00"));
    EXPECT_EQ(Ask(0x14, { 5 }), Reply(0x14, "05 EE 02 50 01 00 FF 49"));
    EXPECT_EQ(Ask(0x25), Reply(0x25, "00 00 02 56 08"));
    EXPECT_EQ(Ask(0x26, { 1, 3 }), Reply(0x26, "00 01 03 14 1F 07 28 8D 09 3C 32 0D 50 A0 0F"));
    EXPECT_EQ(Ask(0xC1), Reply(0xC1, "01"));
    EXPECT_EQ(Control("get showpos"), "ok 000003000A0064018F006407140164");
    // kept: the image and the scene flag
    Bytes stored = ImageInfo(77, image);
    stored.back() = 0;
    EXPECT_EQ(Ask(0xC5), ToHex(Short(0xC5, stored)));
    EXPECT_EQ(Control("get scene"), "ok mode=1");
}

// The stand-in .ufw image the upgrade mode burns.
Bytes Ufw(const std::string& pid, const std::string& vid, const std::string& version, const Bytes& payload)
{
    Bytes b { 'K', 'G', 'U', 'F', 'W', '1', 0, 0 };
    auto text = [&](const std::string& t, size_t width) {
        for (size_t i = 0; i < width; ++i) {
            b.push_back(i < t.size() ? static_cast<uint8_t>(t[i]) : 0);
        }
    };
    text(pid, 12);
    text(vid, 4);
    text(version, 16);
    const uint32_t n = static_cast<uint32_t>(payload.size());
    const uint16_t crc = Crc16Xmodem(payload);
    b.insert(b.end(),
        { static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
            static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8) });
    const uint16_t headerCrc = Crc16Xmodem(b);
    b.push_back(static_cast<uint8_t>(headerCrc));
    b.push_back(static_cast<uint8_t>(headerCrc >> 8));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

std::string ReadText(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return f ? s.str() : std::string();
}

// Places an image the way the upgrade library does: another name, then rename.
void PlaceImage(const std::string& drive, const Bytes& image)
{
    unlink((drive + "/RESULT").c_str());
    {
        std::ofstream f(drive + "/FIRMWARE.UFW.part", std::ios::binary);
        f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    ASSERT_EQ(rename((drive + "/FIRMWARE.UFW.part").c_str(), (drive + "/FIRMWARE.UFW").c_str()), 0);
}

TEST_F(DevsimCooler, BootModeDropsOffUsbAndOffersADriveThatBurns)
{
    ASSERT_EQ(Control("bootrefuse on"), "ok");
    EXPECT_EQ(Ask(0x05), Reply(0x05, "01"));
    ASSERT_EQ(Control("bootrefuse off"), "ok");
    EXPECT_EQ(Ask(0x10, { 0 }), Reply(0x10, "00")); // a setting that must survive the update

    EXPECT_EQ(Ask(0x05), Reply(0x05, "00"));
    const std::string usb = m_dir + "/usb-e2b7-7001.sock";
    const std::string drive = m_dir + "/drives/D";
    ASSERT_TRUE(WaitFor([&] { return access(usb.c_str(), F_OK) != 0 && access(drive.c_str(), F_OK) == 0; }));
    EXPECT_TRUE(m_link.Next(500).empty()); // the link is gone
    EXPECT_EQ(ReadText(drive + "/DEVICE.INF"), "pid=QLC31\nvid=E2B7\n");
    EXPECT_EQ(Control("get upgrade"), "ok mode=upgrade drive=" + drive + " burns=0 firmware=1.0.3");

    const Bytes payload = Pattern(5000, 7);
    const struct {
        const char* what;
        Bytes image;
        std::string result;
    } refused[] = {
        { "bad magic",
            [&] {
                Bytes b = Ufw("QLC31", "E2B7", "1.0.4", payload);
                b[0] = 'X';
                return b;
            }(),
            "1\n" },
        { "header CRC",
            [&] {
                Bytes b = Ufw("QLC31", "E2B7", "1.0.4", payload);
                b[30] ^= 1;
                return b;
            }(),
            "1\n" },
        { "another product", Ufw("QLC32", "E2B7", "1.0.4", payload), "2\n" },
        { "another vendor", Ufw("QLC31", "E2B8", "1.0.4", payload), "2\n" },
        { "payload CRC",
            [&] {
                Bytes b = Ufw("QLC31", "E2B7", "1.0.4", payload);
                b.back() ^= 1;
                return b;
            }(),
            "3\n" },
        { "payload cut",
            [&] {
                Bytes b = Ufw("QLC31", "E2B7", "1.0.4", payload);
                b.pop_back();
                return b;
            }(),
            "3\n" },
        { "too short", Bytes(20, 'K'), "1\n" },
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.what);
        PlaceImage(drive, row.image);
        ASSERT_TRUE(WaitFor([&] { return !ReadText(drive + "/RESULT").empty(); }));
        EXPECT_EQ(ReadText(drive + "/RESULT"), row.result);
        EXPECT_NE(access((drive + "/FIRMWARE.UFW").c_str(), F_OK), 0); // taken
    }
    ASSERT_EQ(Control("burnfail 4"), "ok");
    PlaceImage(drive, Ufw("QLC31", "E2B7", "1.0.4", payload));
    ASSERT_TRUE(WaitFor([&] { return !ReadText(drive + "/RESULT").empty(); }));
    EXPECT_EQ(ReadText(drive + "/RESULT"), "4\n");

    // a good image: progress up to 100, result 0, back on USB with the new version
    ASSERT_EQ(Control("burntime 200"), "ok");
    PlaceImage(drive, Ufw("QLC31", "E2B7", "1.0.4", payload));
    std::vector<int> progress;
    const auto takeProgress = [&] {
        const std::string p = ReadText(drive + "/PROGRESS");
        if (!p.empty() && (progress.empty() || progress.back() != std::stoi(p))) {
            progress.push_back(std::stoi(p));
        }
    };
    ASSERT_TRUE(WaitFor([&] {
        takeProgress();
        return ReadText(drive + "/RESULT") == "0\n";
    }));
    takeProgress(); // the last figure may have come between the two reads above
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    ASSERT_TRUE(WaitFor([&] { return access(usb.c_str(), F_OK) == 0 && access(drive.c_str(), F_OK) != 0; }));
    ASSERT_TRUE(m_link.Open(m_dir));
    EXPECT_EQ(Ask(0x01), ToHex(Short(0x01, { '1', '.', '0', '.', '4' })));
    EXPECT_EQ(Ask(0x11), Reply(0x11, "00"));
    EXPECT_EQ(Control("get upgrade"), "ok mode=normal drive=- burns=1 firmware=1.0.4");
}

TEST_F(DevsimCooler, FoundInUpgradeModeOnAnotherDrive)
{
    ASSERT_EQ(Control("drive K"), "ok");
    ASSERT_EQ(Control("driveid QLC31-BOOT AB12"), "ok");
    ASSERT_EQ(Control("upgrademode"), "ok");
    EXPECT_EQ(ReadText(m_dir + "/drives/K/DEVICE.INF"), "pid=QLC31-BOOT\nvid=AB12\n");
    EXPECT_EQ(Control("drive L"), "error in upgrade mode");
    // stopping in upgrade mode leaves no drive behind
    EXPECT_TRUE(m_sim.Stop());
    EXPECT_NE(access((m_dir + "/drives").c_str(), F_OK), 0);
}

} // namespace
