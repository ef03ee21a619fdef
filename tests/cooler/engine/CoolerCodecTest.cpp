// Wire format and receive-side reassembly of the cooler, checked against byte tables.
#include "CoolerBytes.h"
#include "Qlc31Packet.h"
#include "Qlc31PacketStream.h"
#include "Qlc31Replies.h"

#include <gtest/gtest.h>

namespace {

// A configuration in the curve form. The fixed speed is deliberately not zero, so it would show up
// in a packet that wrongly carried it.
structQlc31CoolingConfig curveConfig()
{
    structQlc31CoolingConfig c;
    c.byTemperatureRef = 1;
    c.bySpeedForm = 1;
    c.byCoolingMode = 3;
    c.wFixedFanRpm = 0x1234; // not sent in the curve form
    c.arrCurve = { { { 30, 1200 }, { 45, 1800 }, { 60, 2400 }, { 75, 3000 } } };
    return c;
}

} // namespace

TEST(CoolerCodec, ChecksumsMatchKnownValues)
{
    // 0x31C3 is the published check value of CRC-16/XMODEM for these nine digits.
    EXPECT_EQ(CalcCrc16Xmodem(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x31C3);
    // A null buffer gives 0 whatever length is claimed.
    EXPECT_EQ(CalcCrc16Xmodem(nullptr, 5), 0);
    uint8_t buf[4] = { 0xA5, 0x04, 0x01, 0x00 };
    // The size counts the sum byte itself: the first three bytes are added, A5 + 04 + 01 = AA, and
    // the result goes into the last one.
    CalcSum8(buf, 4);
    EXPECT_EQ(buf[3], 0xAA);
    uint8_t one[1] = { 0x77 };
    CalcSum8(one, 1); // sum of nothing
    EXPECT_EQ(one[0], 0);
    CalcSum8(nullptr, 4); // must not crash
    uint8_t wrap[4] = { 0xFF, 0xFF, 0x03, 0 };
    // FF + FF + 03 is 0x201, of which the low byte 01 is kept.
    CalcSum8(wrap, 4);
    EXPECT_EQ(wrap[3], 0x01);
}

TEST(CoolerCodec, EveryRequestHasItsTableBytes)
{
    // Expected on the wire as 35 34 12 80 0A 10 20 30: preset 3 in the high half and mode 5 in the
    // low half of one byte, the speed low byte first, brightness 0x180 cut to 80, the colour kind,
    // then red, green and blue without the alpha byte.
    structQlc31RgbLightingEffects fx;
    fx.iMode = 5;
    fx.iColourPreset = 3;
    fx.iSpeed = 0x1234;
    fx.iBrightness = 0x180; // low byte only
    fx.iColourKind = 10;
    fx.uColourArgb = 0xFF102030;
    structQlc31CoolingConfig fixed;
    fixed.byTemperatureRef = 0;
    fixed.bySpeedForm = 0;
    fixed.byCoolingMode = 2;
    fixed.wFixedFanRpm = 2000;
    fixed.arrCurve[0] = { 99, 9999 }; // ignored in the fixed form
    // Each item takes four bytes: its id, the first coordinate in two bytes with the low one
    // first, and the second in one byte. The third item, 276 = 0x114, becomes 03 14 01 64.
    structQlc31LcdShowPos pos;
    pos.vecItems = { { 1, 10, 100 }, { 2, 143, 100 }, { 3, 276, 100 } };
    // Numbers go out low byte first: 121552 is 0x0001DAD0 and appears as D0 DA 01 00.
    structQlc31ScreensaverImageInfo info;
    info.uImageId = 0x01020304;
    info.uDataSize = 121552;
    info.wCrc = 0xBEEF;

    struct Row {
        const char* name;
        QByteArray actual;
        // Most rows get their sum from withSum, which uses CalcSum8 itself. The rows given through
        // plain hex() spell the sum out, so they check it independently: A5 + 05 + C8 + 00 is
        // 0x172, giving 72.
        QByteArray expected;
    };
    // Some arguments are too wide on purpose: 0x100 is sent as 00, 0x102 as 02, and 0x10203 as 03
    // 02 where two bytes are available. GetAnyCoolingConfig(3, 1) is sent as 01 03, the reverse of
    // its argument order.
    const Row rows[] = {
        { "GetFirmwareVersion", Qlc31::BuildGetFirmwareVersion(), hex("A5 04 01 AA") },
        { "GetCoolingSource", Qlc31::BuildGetCoolingSource(), hex("A5 04 23 CC") },
        { "GetCurCoolingConfig", Qlc31::BuildGetCurCoolingConfig(), hex("A5 04 25 CE") },
        { "SetOnOffStatus", Qlc31::BuildSetOnOffStatus(1, 0x100), withSum(hex("A5 06 02 01 00")) },
        { "GetOnOffStatus", Qlc31::BuildGetOnOffStatus(), withSum(hex("A5 04 03")) },
        { "BluetoothActivelyDisconn", Qlc31::BuildBluetoothActivelyDisconn(), withSum(hex("A5 04 04")) },
        { "EnterBootMode", Qlc31::BuildEnterBootMode(), withSum(hex("A5 04 05")) },
        { "SetSceneMode", Qlc31::BuildSetSceneMode(1), withSum(hex("A5 05 08 01")) },
        { "SetRgbLightingSwitch", Qlc31::BuildSetRgbLightingSwitch(1), withSum(hex("A5 05 10 01")) },
        { "GetRgbLightingSwitch", Qlc31::BuildGetRgbLightingSwitch(), withSum(hex("A5 04 11")) },
        { "SetRgbLightingEffects", Qlc31::BuildSetRgbLightingEffects(fx),
            withSum(hex("A5 0C 12 35 34 12 80 0A 10 20 30")) },
        { "GetCurRgbLightingEffects", Qlc31::BuildGetCurRgbLightingEffects(), withSum(hex("A5 04 13")) },
        { "GetAnyRgbLightingEffects", Qlc31::BuildGetAnyRgbLightingEffects(0x17, 0), withSum(hex("A5 05 14 07")) },
        { "IssueAudioSpectrumLevel", Qlc31::BuildIssueAudioSpectrumLevel(3), withSum(hex("A5 05 15 03")) },
        { "IssueMouseKeyPress", Qlc31::BuildIssueMouseKeyPress(), withSum(hex("A5 04 16")) },
        { "SetFanSwitch", Qlc31::BuildSetFanSwitch(1), withSum(hex("A5 05 20 01")) },
        { "SetCoolingSource", Qlc31::BuildSetCoolingSource(0x102), withSum(hex("A5 05 22 02")) },
        { "SetCoolingConfig curve", Qlc31::BuildSetCoolingConfig(curveConfig()),
            withSum(hex("A5 13 24 01 01 03 1E B0 04 2D 08 07 3C 60 09 4B B8 0B")) },
        { "SetCoolingConfig fixed", Qlc31::BuildSetCoolingConfig(fixed), withSum(hex("A5 09 24 00 00 02 D0 07")) },
        { "GetAnyCoolingConfig", Qlc31::BuildGetAnyCoolingConfig(3, 1), withSum(hex("A5 06 26 01 03")) },
        { "SetDeviceSwitch", Qlc31::BuildSetDeviceSwitch(1), withSum(hex("A5 05 27 01")) },
        { "SetLcdScreenSwitch", Qlc31::BuildSetLcdScreenSwitch(0), withSum(hex("A5 05 C0 00")) },
        { "GetLcdScreenSwitch", Qlc31::BuildGetLcdScreenSwitch(), withSum(hex("A5 04 C1")) },
        { "SetLcdShowPos", Qlc31::BuildSetLcdShowPos(pos),
            withSum(hex("A5 13 C2 00 00 03 01 0A 00 64 02 8F 00 64 03 14 01 64")) },
        { "SetScreensaverImageInfo", Qlc31::BuildSetScreensaverImageInfo(info),
            withSum(hex("A5 0F C4 04 03 02 01 D0 DA 01 00 EF BE 00")) },
        { "GetScreensaverImageInfo", Qlc31::BuildGetScreensaverImageInfo(), withSum(hex("A5 04 C5")) },
        { "GetScreensaverImageData", Qlc31::BuildGetScreensaverImageData(), withSum(hex("A5 04 C7")) },
        { "RestoreFactorySettings", Qlc31::BuildRestoreFactorySettings(), withSum(hex("A5 04 F0")) },
        { "FactoryTestSetLight", Qlc31::BuildFactoryTestSetLight(2), withSum(hex("A5 05 F1 02")) },
        { "FactoryTestSetFan", Qlc31::BuildFactoryTestSetFan(0x10203), withSum(hex("A5 06 F2 03 02")) },
        { "FactoryTestSetMode", Qlc31::BuildFactoryTestSetMode(4), withSum(hex("A5 05 F4 04")) },
        { "FactoryTestKeyPress", Qlc31::BuildFactoryTestKeyPress(), withSum(hex("A5 04 F5")) },
        { "FactoryTestSetScreen", Qlc31::BuildFactoryTestSetScreen(1), withSum(hex("A5 05 FC 01")) },
        { "LongFrameAck", Qlc31::BuildLongFrameAck(0xC8, 0), hex("A5 05 C8 00 72") },
    };
    // Comparing hex text makes a mismatch readable in the test output.
    for (const auto& row : rows) {
        EXPECT_EQ(Qlc31::ToHex(row.actual), Qlc31::ToHex(row.expected)) << row.name;
    }
}

TEST(CoolerCodec, SystemInfoPacketOfTheSevenItemsIs26Bytes)
{
    // Four bytes come before the items (head, length, command, item count), each item has an id
    // and a two-byte value, and the sum ends the packet: 4 + 7 * 3 + 1 = 26.
    const std::vector<structSystemInfoItem> items
        = { { 0, 45 }, { 1, 50 }, { 2, 12 }, { 3, 7 }, { 5, 60 }, { 6, 33 }, { 7, 0x0203 } };
    const QByteArray p = Qlc31::BuildIssueSystemInfo(items);
    ASSERT_EQ(p.size(), 26);
    EXPECT_EQ(Qlc31::ToHex(p.left(9)), "A5 1A 07 07 00 2D 00 01 32");
    // The seventh item starts at 4 + 6 * 3 = 22.
    EXPECT_EQ(Qlc31::ToHex(p.mid(22, 3)), "07 03 02"); // last item: id 7, value 0x0203
    EXPECT_TRUE(Qlc31::ChecksumOk(p));
    // Without items the four leading bytes and the sum remain.
    EXPECT_EQ(Qlc31::BuildIssueSystemInfo({}).size(), 5);
    // A list that cannot fit the one-byte length is cut instead of wrapping it.
    const QByteArray big = Qlc31::BuildIssueSystemInfo(std::vector<structSystemInfoItem>(200));
    // 200 items would need 4 + 600 + 1 = 605 bytes. The length byte must match the real size of
    // the shortened packet, and the sum must be taken after the cut.
    EXPECT_EQ(static_cast<uint8_t>(big.at(1)), big.size());
    EXPECT_TRUE(Qlc31::ChecksumOk(big));
}

// Zero selects the fixed form of 9 bytes. The values 1 and 7 both give the curve form of 19, so
// the builder does not insist on 1.
TEST(CoolerCodec, CoolingConfigFormDependsOnlyOnTheSpeedForm)
{
    structQlc31CoolingConfig c = curveConfig();
    EXPECT_EQ(Qlc31::BuildSetCoolingConfig(c).size(), 19);
    c.bySpeedForm = 0;
    EXPECT_EQ(Qlc31::BuildSetCoolingConfig(c).size(), 9);
    c.bySpeedForm = 7;
    EXPECT_EQ(Qlc31::BuildSetCoolingConfig(c).size(), 19);
    // The 21-byte image round-trips field for field.
    const auto image = CoolingConfigToImage(curveConfig());
    // The length byte of the image counts 21, two more than the curve packet, so an image cannot
    // be sent as it stands in place of a packet.
    EXPECT_EQ(image[1], 0x15);
    EXPECT_EQ(CoolingConfigToImage(CoolingConfigFromImage(image)), image);
}

// A frame has 6 bytes around its chunk and is at most 64 long, which leaves 58 for data. The first
// counter is 0x8000 plus the number of frames; the following ones count down to 1. So 120 bytes
// are split 58 + 58 + 4, with counters 8003, 0002, 0001 and lengths 64, 64, 10.
TEST(CoolerCodec, LongFramesCarryCountersAndChunks)
{
    struct Row {
        int size;
        std::vector<int> counters;
        std::vector<int> lengths;
    };
    const Row rows[] = {
        { 0, {}, {} },
        { 1, { 0x8001 }, { 7 } },
        { 58, { 0x8001 }, { 64 } },
        { 59, { 0x8002, 0x0001 }, { 64, 7 } },
        { 116, { 0x8002, 0x0001 }, { 64, 64 } },
        { 120, { 0x8003, 0x0002, 0x0001 }, { 64, 64, 10 } },
    };
    for (const auto& row : rows) {
        QByteArray payload(row.size, '\0');
        for (int i = 0; i < row.size; ++i) {
            // Multiplying by 7 and keeping the low byte repeats only after 256 steps, so the bytes
            // of a payload differ from one another and a swapped or repeated chunk shows up in
            // joined.
            payload[i] = static_cast<char>(i * 7);
        }
        const auto frames = Qlc31::BuildLongFrames(0xC6, payload);
        // Fatal, because the loop below indexes the expected counters and lengths by frame.
        ASSERT_EQ(frames.size(), row.counters.size()) << row.size;
        QByteArray joined;
        for (size_t i = 0; i < frames.size(); ++i) {
            const QByteArray& f = frames[i];
            EXPECT_EQ(static_cast<uint8_t>(f.at(0)), 0xA4);
            EXPECT_EQ(f.size(), row.lengths[i]);
            EXPECT_EQ(static_cast<uint8_t>(f.at(1)), f.size());
            // The counter lies in bytes 2 and 3, low byte first.
            EXPECT_EQ(static_cast<uint8_t>(f.at(2)) | (static_cast<uint8_t>(f.at(3)) << 8), row.counters[i]);
            EXPECT_EQ(static_cast<uint8_t>(f.at(4)), 0xC6);
            EXPECT_TRUE(Qlc31::ChecksumOk(f));
            joined += Qlc31::ReadLongFrame(f).chunk;
        }
        EXPECT_EQ(joined, payload);
    }
    // 2095 full chunks hold 121510 bytes; the remaining 42 need one more frame.
    EXPECT_EQ(Qlc31::LongFrameCount(121552), 2096);
    EXPECT_EQ(Qlc31::LongFrameCount(58 * 0x7FFF + 1), 0); // cannot be counted
}

TEST(CoolerCodec, RepliesFillTheirRecords)
{
    // The text lies between byte 3 and the sum: a length of 9 leaves five characters and a length
    // of 4 leaves none. In the third packet the length claims 255 bytes, so the real end counts:
    // of the two bytes after the command the last is taken as the sum, leaving "1".
    const QByteArray version = withSum(QByteArray::fromHex("A50901") + "1.2.3");
    EXPECT_EQ(Qlc31::ReadFirmwareVersion(version).strFirmwareVersion, "1.2.3");
    EXPECT_TRUE(Qlc31::ReadFirmwareVersion(withSum(hex("A5 04 01"))).strFirmwareVersion.isEmpty());
    // A length byte beyond the buffer never reads past it.
    EXPECT_EQ(Qlc31::ReadFirmwareVersion(hex("A5 FF 01 31 32")).strFirmwareVersion, "1");

    // DC 05 is 0x05DC, or 1500.
    const QByteArray beatPacket = withSum(hex("A5 07 06 DC 05 00"));
    const auto beat = Qlc31::ReadHeartBeat(beatPacket);
    EXPECT_EQ(beat.wFanRpm, 1500);
    EXPECT_EQ(beat.byPowerFlag, 0);
    // The reserved field lies at byte 6, which in a packet of this length is the sum byte.
    EXPECT_EQ(beat.byReserved, static_cast<uint8_t>(beatPacket.at(6)));

    const auto onoff = Qlc31::ReadOnOffStatus(withSum(hex("A5 06 03 01 00")));
    EXPECT_EQ(onoff.byFollowPc, 1);
    EXPECT_EQ(onoff.byStartOnPower, 0);

    const auto fx = Qlc31::ReadRgbLightingEffects(withSum(hex("A5 0C 13 35 34 12 80 0A 10 20 30")));
    EXPECT_EQ(fx.byModeAndPreset, 0x35);
    EXPECT_EQ(fx.wSpeed, 0x1234);
    EXPECT_EQ(fx.byBlue, 0x30);
    // The raw record above keeps 0x35 in one byte; this conversion splits it into mode 5 and
    // preset 3. The packet has no alpha, so the colour is made opaque with FF.
    const auto e = Qlc31::RgbLightingEffectsFromPacket(withSum(hex("A5 0C 13 35 34 12 80 0A 10 20 30")));
    EXPECT_EQ(e.iMode, 5);
    EXPECT_EQ(e.iColourPreset, 3);
    EXPECT_EQ(e.uColourArgb, 0xFF102030u);

    // Fixed form: bytes 0..7 and the sum, curve zero.
    const auto fixed = Qlc31::CoolingConfigFromPacket(withSum(hex("A5 09 25 00 00 02 D0 07")));
    EXPECT_EQ(fixed.byCoolingMode, 2);
    EXPECT_EQ(fixed.wFixedFanRpm, 2000);
    EXPECT_EQ(fixed.arrCurve[0].wFanRpm, 0);
    // The sum is taken from the end of the packet as received: byte 8 in this form, byte 18 in the
    // curve form.
    EXPECT_EQ(fixed.byChecksum, static_cast<uint8_t>(withSum(hex("A5 09 25 00 00 02 D0 07")).at(8)));
    // Curve form: rpm zero, points from bytes 6..17.
    const QByteArray curve = withSum(hex("A5 13 25 01 01 03 1E B0 04 2D 08 07 3C 60 09 4B B8 0B"));
    const auto c = Qlc31::CoolingConfigFromPacket(curve);
    EXPECT_EQ(c.wFixedFanRpm, 0);
    // The fourth point starts at 6 + 3 * 3 = 15: 4B is 75, and B8 0B is 0x0BB8 = 3000.
    EXPECT_EQ(c.arrCurve[3].byTemperature, 75);
    EXPECT_EQ(c.arrCurve[3].wFanRpm, 3000);
    EXPECT_EQ(c.byChecksum, static_cast<uint8_t>(curve.at(18)));

    // The same layout as the request that sets the image information, with the status in the byte
    // before the sum.
    const auto info = Qlc31::ScreensaverImageInfoFromPacket(withSum(hex("A5 0F C5 04 03 02 01 D0 DA 01 00 EF BE 05")));
    EXPECT_EQ(info.uImageId, 0x01020304u);
    EXPECT_EQ(info.uDataSize, 121552u);
    EXPECT_EQ(info.wCrc, 0xBEEF);
    EXPECT_EQ(info.byStatus, 5);
}

namespace {

// The bytes of a record as it lies in memory.
template <class T> QByteArray imageOf(const T& record)
{
    // QByteArray copies the bytes here, so the result stays valid after a temporary record is
    // gone.
    return QByteArray(reinterpret_cast<const char*>(&record), static_cast<int>(sizeof(T)));
}

// Reads a packet of 0xFF bytes first, so the memory the reader works in held
// other bytes, then the short packet: what the packet does not hold must read
// as zero, never as what was there before.
template <class T> QByteArray shortImageAfterAFullOne(const QByteArray& shortPacket)
{
    // Eight bytes longer than the record, so the first check also shows that surplus bytes are cut
    // off.
    const QByteArray full(static_cast<int>(sizeof(T)) + 8, '\xFF');
    EXPECT_EQ(imageOf(Qlc31::ReadPacketImage<T>(full)), full.left(static_cast<int>(sizeof(T))));
    return imageOf(Qlc31::ReadPacketImage<T>(shortPacket));
}

} // namespace

TEST(CoolerCodec, AShortPacketLeavesZerosInTheRestOfItsRecord)
{
    const QByteArray packet = hex("A5 05 13 35");
    // The sizes passed in are the full record sizes, so a record that grows or shrinks fails the
    // comparison too. For 12, the four packet bytes are followed by eight zeros.
    const auto zeroTail = [&packet](int size) { return packet + QByteArray(size - packet.size(), '\0'); };
    EXPECT_EQ(shortImageAfterAFullOne<structQlc31RgbLightingEffectsResponse>(packet), zeroTail(12));
    EXPECT_EQ(shortImageAfterAFullOne<structQlc31ByteResponse>(packet), zeroTail(5));
    EXPECT_EQ(shortImageAfterAFullOne<structQlc31FirmwareHeartBeatNotify>(packet),
        zeroTail(static_cast<int>(sizeof(structQlc31FirmwareHeartBeatNotify))));
    // With no bytes at all the whole record is zero.
    EXPECT_EQ(imageOf(Qlc31::ReadPacketImage<structQlc31ByteResponse>(QByteArray())), QByteArray(5, '\0'));
}

// ------------------------------------------------------------ the stream ---

namespace {

using Ev = CQlc31PacketStream::Event;

// Returns only the events of this one buffer. Time is an argument in milliseconds, so the expiry
// tests need no sleeping.
std::vector<Ev> feed(CQlc31PacketStream& s, const QByteArray& b, qint64 now = 0)
{
    std::vector<Ev> events;
    s.Feed(b, now, events);
    return events;
}

// Fills a buffer with zeros up to 65 bytes; b must not be longer than size.
QByteArray padded(QByteArray b, int size = 65)
{
    b.append(QByteArray(size - b.size(), '\0'));
    return b;
}

// Writes the events as one letter each: packet, acknowledgement, long payload, dropped. The kind
// is used as an index into "PALD", so the letters depend on the order of the enum.
std::string kinds(const std::vector<Ev>& events)
{
    std::string s;
    for (const auto& e : events) {
        s += "PALD"[e.kind];
    }
    return s;
}

} // namespace

TEST(CoolerStream, TakesEveryPacketAndIgnoresPadding)
{
    CQlc31PacketStream s;
    const QByteArray screen = withSum(hex("A5 05 C1 01"));
    auto ev = feed(s, padded(screen));
    ASSERT_EQ(kinds(ev), "P");
    EXPECT_EQ(ev[0].command, 0xC1);
    EXPECT_EQ(ev[0].data, screen);

    // Two packets in one buffer, then padding.
    const QByteArray beat = withSum(hex("A5 07 06 DC 05 01"));
    // 7 + 5 bytes are followed by 53 zeros, which must be neither reported nor kept as the start
    // of a packet.
    ev = feed(s, padded(beat + screen));
    ASSERT_EQ(kinds(ev), "PP");
    EXPECT_EQ(ev[0].command, 0x06);
    EXPECT_EQ(ev[1].command, 0xC1);
    EXPECT_EQ(s.PendingBytes(), 0);
}

TEST(CoolerStream, KeepsAPacketSplitAcrossBuffersAndExpiresIt)
{
    CQlc31PacketStream::Options o;
    o.partialExpireMs = 100;
    CQlc31PacketStream s(o);
    const QByteArray cfg = withSum(hex("A5 13 25 01 01 03 1E B0 04 2D 08 07 3C 60 09 4B B8 0B"));
    // The first piece is the head byte alone, so the stream has to wait without even knowing the
    // length. The next two pieces bring 6 and 12 more, completing the 19.
    EXPECT_EQ(kinds(feed(s, cfg.left(1), 0)), "");
    EXPECT_EQ(kinds(feed(s, cfg.mid(1, 6), 10)), "");
    auto ev = feed(s, cfg.mid(7) + withSum(hex("A5 05 C1 00")), 20);
    ASSERT_EQ(kinds(ev), "PP");
    EXPECT_EQ(ev[0].data, cfg);

    // A start that never completes is dropped once it is too old.
    EXPECT_EQ(kinds(feed(s, cfg.left(10), 100)), "");
    // 200 ms have passed, more than the 100 allowed. Without expiry these 5 bytes would be taken
    // as the continuation of the 10 held and vanish into a packet that needs 19.
    ev = feed(s, withSum(hex("A5 05 C1 01")), 300);
    ASSERT_EQ(kinds(ev), "DP");
    EXPECT_EQ(ev[1].data, withSum(hex("A5 05 C1 01")));
}

TEST(CoolerStream, RejectsBadLengthsHeadsAndChecksums)
{
    CQlc31PacketStream s;
    // Appended to most of the damaged buffers to show whether reading goes on after the damage.
    const QByteArray good = withSum(hex("A5 05 C1 01"));
    struct Row {
        const char* name;
        QByteArray buffer;
        std::string kinds;
    };
    QByteArray badSum = good;
    badSum[4] = static_cast<char>(badSum.at(4) ^ 1);
    // With an impossible length or an unknown head the next packet's start is unknown, so the rest
    // of the buffer goes, good packet included. A wrong sum with a plausible length costs that one
    // packet and the next is still read.
    const Row rows[] = {
        { "short length 3", hex("A5 03 01 A9") + good, "D" },
        { "frame length 5", hex("A4 05 01 80 C8") + good, "D" },
        { "unknown head", hex("5A 05 C1 01 00") + good, "D" },
        { "bad checksum, next kept", badSum + good, "DP" },
        { "empty", QByteArray(), "" },
        { "zeros only", QByteArray(65, '\0'), "" },
    };
    for (const auto& row : rows) {
        // The rows share one stream, so the check for pending bytes also keeps one row from
        // influencing the next.
        EXPECT_EQ(kinds(feed(s, row.buffer)), row.kinds) << row.name;
        EXPECT_EQ(s.PendingBytes(), 0) << row.name;
    }
}

TEST(CoolerStream, ReassemblesOneTransferAndAcknowledgesOnlyTheFramesItTakes)
{
    QByteArray payload;
    for (int i = 0; i < 120; ++i) {
        payload.append(static_cast<char>(i));
    }
    const auto f = Qlc31::BuildLongFrames(0xC8, payload);
    ASSERT_EQ(f.size(), 3u);
    QByteArray broken = f[1];
    // Changes a byte of the chunk without renewing the sum, so the frame has the right length and
    // counter and fails on the sum alone.
    broken[10] = static_cast<char>(broken.at(10) ^ 0x40);
    const QByteArray single = Qlc31::BuildLongFrame(0xC8, payload.left(10), 0, 1);
    const QByteArray reply = withSum(hex("A5 05 C1 01"));
    const QByteArray otherFirst = Qlc31::BuildLongFrames(0xC9, payload)[0];

    // Each step: a buffer at a time (ms), whether the last acknowledgement
    // asked for is still waiting, and the events: Packet, Ack, Long payload, Dropped.
    struct Step {
        QByteArray buffer;
        qint64 ms;
        bool ackWaiting;
        std::string kinds;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        int openAfter;
    };
    // A bad sum or a gap in the sequence closes the transfer, whereas a stray frame of another
    // command leaves the open one alone. In the rows where frames are ignored, the last gap is
    // exactly 100 ms (190 - 90, 120 - 20), which is enough to start afresh: D reports the ignored
    // frames and A accepts the new one.
    const Row rows[] = {
        { "in order",
            { { padded(f[0]), 0, false, "A" }, { padded(f[1]), 1, false, "A" }, { padded(f[2]), 2, false, "AL" } }, 0 },
        { "a single frame is whole at once", { { single, 0, false, "AL" } }, 0 },
        { "following frame with nothing open", { { f[1], 0, false, "D" } }, 0 },
        { "following frame of another command", { { otherFirst, 0, false, "A" }, { f[1], 1, false, "D" } }, 1 },
        { "out of sequence ends the transfer", { { f[0], 0, false, "A" }, { f[2], 1, false, "D" } }, 0 },
        { "wrong sum ends the transfer", { { f[0], 0, false, "A" }, { broken, 1, false, "D" } }, 0 },
        { "a new first frame restarts",
            { { f[0], 0, false, "A" }, { f[0], 1, false, "DA" }, { f[1], 2, false, "A" }, { f[2], 3, false, "AL" } },
            0 },
        { "one transfer at a time", { { f[0], 0, false, "A" }, { otherFirst, 1, false, "DA" } }, 1 },
        // A cooler that does not wait for the acknowledgements: its frames are
        // ignored, unacknowledged and unreported, until it is quiet for 100 ms;
        // short packets still pass.
        { "next frame before the acknowledgement left",
            { { f[0], 0, false, "A" }, { f[1], 1, true, "D" }, { f[2], 2, false, "" }, { reply, 3, false, "P" },
                { f[0], 90, false, "" }, { f[0], 190, false, "DA" } },
            1 },
        { "two frames in one buffer", { { f[0] + f[1], 0, false, "AD" }, { f[0], 50, false, "" } }, 0 },
        { "frames right after an unacknowledged one",
            { { f[1], 0, false, "D" }, { f[0], 10, false, "D" }, { f[1], 20, false, "" }, { f[0], 120, false, "DA" } },
            1 },
        { "unacknowledged long ago", { { f[1], 0, false, "D" }, { f[0], 100, false, "A" } }, 1 },
    };
    for (const auto& row : rows) {
        CQlc31PacketStream::Options o;
        o.floodQuietMs = 100;
        // A new stream for each row, because an open transfer or a period of ignored frames would
        // carry over.
        CQlc31PacketStream s(o);
        std::vector<Ev> last;
        for (size_t i = 0; i < row.steps.size(); ++i) {
            const Step& step = row.steps[i];
            // Cleared before each step, so the letters describe that step alone and the checks
            // after the loop see the events of the final one.
            last.clear();
            s.Feed(step.buffer, step.ms, last, step.ackWaiting);
            EXPECT_EQ(kinds(last), step.kinds) << row.name << ", step " << i;
        }
        EXPECT_EQ(s.OpenTransfers(), row.openAfter) << row.name;
        if (!last.empty() && last.back().kind == Ev::LongPayload) {
            EXPECT_EQ(last.back().command, 0xC8) << row.name;
            // The row with one step that ends in a payload is the single frame of 10 bytes; the
            // longer rows deliver the full 120.
            EXPECT_EQ(last.back().data, row.steps.size() == 1 ? payload.left(10) : payload) << row.name;
        }
    }
}

TEST(CoolerStream, TheFloodNoticesSayWhatHappened)
{
    CQlc31PacketStream::Options o;
    o.floodQuietMs = 100;
    CQlc31PacketStream s(o);
    const auto f = Qlc31::BuildLongFrames(0xC8, QByteArray(120, 'p'));
    feed(s, f[0], 0);
    std::vector<Ev> ev;
    // Three frames arrive while an acknowledgement is still waiting. They give one notice instead
    // of three, and the open transfer gives up the 58 bytes it held.
    s.Feed(f[1] + f[2] + f[1], 1, ev, true);
    ASSERT_EQ(kinds(ev), "D");
    EXPECT_TRUE(ev[0].reason.contains("cmd=c8 before the last acknowledgement left")) << ev[0].reason.toStdString();
    EXPECT_TRUE(s.Flooded());
    EXPECT_EQ(s.HeldBytes(), 0);
    ev = feed(s, f[0], 200);
    ASSERT_EQ(kinds(ev), "DA");
    // The count includes the frame that set off the notice. It is reported when the next long
    // frame arrives after the quiet time, just before that frame is acknowledged.
    EXPECT_TRUE(ev[0].reason.startsWith("3 long frames ignored")) << ev[0].reason.toStdString();
    EXPECT_FALSE(s.Flooded());
}

TEST(CoolerStream, CapsAndExpiresReassembly)
{
    CQlc31PacketStream::Options o;
    o.reassemblyCapBytes = 100;
    o.reassemblyIdleMs = 50;
    CQlc31PacketStream s(o);
    const QByteArray big(200, 'x');
    // 200 bytes make four frames, and four frames carry at least 3 * 58 + 1 = 175 bytes. The first
    // frame's counter is therefore enough to refuse the transfer.
    const auto frames = Qlc31::BuildLongFrames(0xC8, big);
    auto ev = feed(s, frames[0]);
    ASSERT_EQ(kinds(ev), "D"); // announces 4 frames = more than the cap
    EXPECT_EQ(s.OpenTransfers(), 0);

    const auto two = Qlc31::BuildLongFrames(0xC8, QByteArray(90, 'y'));
    // 90 bytes are within the cap and split 58 + 32. The late time keeps the refused frame above
    // from counting as one sent without waiting for its acknowledgement.
    EXPECT_EQ(kinds(feed(s, two[0], 5000)), "A");
    EXPECT_EQ(s.OpenTransfers(), 1);
    EXPECT_EQ(s.HeldBytes(), 58);
    ev = feed(s, two[1], 5100); // idle longer than allowed: gone before this frame
    // One drop for the transfer that was idle for 100 ms with 50 allowed, and one for this frame,
    // which now follows nothing.
    ASSERT_EQ(kinds(ev), "DD");
    EXPECT_EQ(s.OpenTransfers(), 0);
    EXPECT_EQ(s.HeldBytes(), 0);
}
