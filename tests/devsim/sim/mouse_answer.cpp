// The TYK44's command handling: one output report in, one input report out.

#include "mouse.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Replies are created zero-filled at this size, so a byte that a command does not set goes out as
// 0, and every index written into a reply has to stay below 64.
constexpr size_t kReportLen = 64;

// Reads past the end as 0, so a report shorter than 64 bytes is handled as if it were padded with
// zeros. Code that indexes the request directly has to check the length itself.
uint8_t At(const std::vector<uint8_t>& v, size_t k)
{
    return k < v.size() ? v[k] : 0;
}

// Does no bounds check: k + 1 must lie inside r. 1000 (0x03E8) is stored as 03 E8; the
// low-byte-first fields are written by hand where they occur.
void PutBe16(std::vector<uint8_t>& r, size_t k, unsigned v)
{
    r[k] = static_cast<uint8_t>(v >> 8);
    r[k + 1] = static_cast<uint8_t>(v);
}

void PutBe24(std::vector<uint8_t>& r, size_t k, uint32_t v)
{
    r[k] = static_cast<uint8_t>(v >> 16);
    r[k + 1] = static_cast<uint8_t>(v >> 8);
    r[k + 2] = static_cast<uint8_t>(v);
}

// The usual acknowledgement of a write: the request's bytes with the input report id in place of
// the output one. It repeats what was asked, even where the command clipped or ignored part of it.
// A longer request is cut at 64 bytes and a shorter one is padded with zeros.
std::vector<uint8_t> Echo(const std::vector<uint8_t>& req)
{
    std::vector<uint8_t> r(kReportLen, 0);
    r[0] = 0xA1;
    for (size_t k = 1; k < kReportLen && k < req.size(); ++k) {
        r[k] = req[k];
    }
    return r;
}

void Reset(SimMouse::State& s)
{
    // The serial number has to be copied out before the assignment below, which overwrites the
    // whole state, macros, profile names and time included. Firmware and battery live in Device
    // and are not touched.
    const auto sn = s.sn;
    s = SimMouse::State(); // the factory settings, vendor records and key map included
    s.sn = sn;
}

// Whether a write of tag carries a value the mouse takes: the length of the
// tag's layout and every field within its range.
bool WriteAccepted(int tag, const std::vector<uint8_t>& v)
{
    // Indexes without a bounds check, so each case tests the length first and relies on && or ||
    // to stop before a field that is not there.
    auto within = [&](size_t k, unsigned lo, unsigned hi) { return v[k] >= lo && v[k] <= hi; };
    switch (tag) {
    case 0x40:
        return v.size() == 1 && within(0, 0, 6);
    case 0x44: {
        if (v.size() != 9 || !within(0, 1, 4)) {
            return false;
        }
        for (size_t k = 1; k < 9; k += 2) {
            // Example: the bytes 10 00 give 16 units, that is 800 DPI. The upper limit of 600
            // units is 30000 DPI.
            const unsigned units = v[k] | (v[k + 1] << 8); // DPI / 50, low byte first
            if (units < 1 || units > 600) {
                return false;
            }
        }
        return true;
    }
    case 0x48: {
        // Button index, key type and four codes. The index range matters beyond validation: an
        // accepted write uses index - 1 to address the six-element key array.
        if (v.size() != 6 || !within(0, 1, 6)) {
            return false;
        }
        static const uint8_t kinds[] = { 0x00, 0x02, 0x04, 0x05, 0x10, 0x20, 0xFF };
        return std::find(std::begin(kinds), std::end(kinds), v[1]) != std::end(kinds);
    }
    case 0x4C:
        return v.size() == 1 && within(0, 1, 2);
    case 0x4E:
        return v.size() == 1 && within(0, 0, 15);
    case 0x60:
        // Byte 0 is the place of the temperature mode, which the host cannot set. Its value is
        // therefore not checked, and it is replaced in replies.
        return v.size() == 3 && within(1, 0, 2) && within(2, 0, 3);
    case 0x62:
        // 23 bytes are three leading fields and four blocks of five, the same shape that
        // FactoryRecords builds. Only the leading fields are range-checked.
        return v.size() == 23 && within(0, 0, 4) && within(1, 0, 4) && within(2, 0, 4);
    case 0x64: {
        if (v.size() != 5 || !within(0, 0, 1) || !within(1, 0, 1) || !within(2, 0, 1)) {
            return false;
        }
        const unsigned sleep = (v[3] << 8) | v[4]; // seconds, high byte first
        return sleep >= 60 && sleep <= 1800;
    }
    default:
        // A write of an unknown tag is refused here. Its reply entry then has no value, because
        // SimMouseRecordValue knows no such tag either.
        return false;
    }
}

void AppendTlv(std::vector<uint8_t>& block, uint8_t tag, const std::vector<uint8_t>& value)
{
    block.push_back(tag);
    // The length counts the tag and length bytes too, so a one-byte value gets length 3. The
    // parser in SimMouseVendorDefined relies on the same convention.
    block.push_back(static_cast<uint8_t>(value.size() + 2));
    block.insert(block.end(), value.begin(), value.end());
}

// set_dpi carries no stage count: take the smallest count whose separator is
// zero and after which the report holds only zeros.
size_t DpiStageCount(const std::vector<uint8_t>& req)
{
    // Nine is the limit because the 0x45 reply needs 9 + 6 * n bytes: 63 for nine stages, but 69
    // for ten, which would run past the 64-byte report.
    for (size_t n = 0; n <= 9; ++n) {
        // The layout is id, command and stage index, n two-byte DPI values, a zero separator at 3
        // + 2 * n, n colour indexes and n three-byte colours, hence 4 + 6 * n. For 800 and 1600
        // DPI, bytes 3 to 6 are 03 20 06 40: n = 0 and n = 1 fail on 03 and 06, while n = 2 finds
        // the zero at byte 7 and ends at 16.
        const size_t end = 4 + 6 * n;
        if (end > req.size() || At(req, 3 + 2 * n) != 0) {
            continue;
        }
        // The separator test alone is not enough: a DPI value below 256 has a zero high byte and
        // looks like a separator. The nonzero bytes that follow rule out that smaller count.
        bool rest = true;
        for (size_t k = end; k < req.size(); ++k) {
            rest = rest && req[k] == 0;
        }
        if (rest) {
            return n;
        }
    }
    // No count fits the report. Command 0x44 then leaves the mouse with empty stage tables.
    return 0;
}

} // namespace

// Dispatches on the command byte. Writes change the state and mostly return an Echo; reads fill
// the zeroed reply from the same state, so a later read shows what an earlier write stored.
// Command 0xDF goes through SimMouseVendorDefined, which keeps its own records and key map apart
// from the fields used by the older commands: a DPI set by 0x44 does not show up in vendor record
// 0x44. Takes no lock itself.
std::vector<uint8_t> SimMouseAnswer(
    SimMouse::State& s, SimMouse::Device& d, uint16_t pid, const std::vector<uint8_t>& req)
{
    if (req.size() < 2 || req[0] != 0xA0) {
        return {};
    }
    std::vector<uint8_t> r(kReportLen, 0);
    r[0] = 0xA1;
    r[1] = req[1];
    const uint8_t sub = At(req, 2);
    switch (req[1]) {
    case 0x01:
        std::memcpy(&r[2], "V1.02", 5);
        return r;
    case 0x02: {
        // Starts at 1, not 2: the first record's lead byte 0x02 falls on the command byte, which
        // has the same value. With sub 0 all five records together fill bytes 1 to 25.
        size_t p = 1;
        auto rec = [&](uint8_t type, std::initializer_list<uint8_t> value) {
            r[p++] = 0x02;
            r[p++] = type;
            for (uint8_t b : value) {
                r[p++] = b;
            }
        };
        const uint8_t vlo = 0x9B, vhi = 0x36;
        const uint8_t plo = static_cast<uint8_t>(pid), phi = static_cast<uint8_t>(pid >> 8);
        if (sub == 0 || sub == 0x04) {
            rec(0x04, { d.firmware[0], d.firmware[1], d.firmware[2] });
        }
        if (sub == 0 || sub == 0x11) {
            rec(0x11, { vlo, vhi, plo, phi });
        }
        if (sub == 0 || sub == 0x13) {
            rec(0x13, { s.sn[0], s.sn[1], s.sn[2], s.sn[3], s.sn[4], s.sn[5] });
        }
        if (sub == 0) {
            rec(0x25, { d.battery });
            rec(0x26, { s.workmode });
        }
        if (sub == 0x21) {
            rec(0x21, { s.time[0], s.time[1], s.time[2], s.time[3], s.time[4], s.time[5] });
        }
        return r;
    }
    case 0x03:
        if (sub == 0x13) {
            for (size_t k = 0; k < 6; ++k) {
                s.sn[k] = At(req, 3 + k);
            }
        } else if (sub == 0x21) {
            for (size_t k = 0; k < 6; ++k) {
                s.time[k] = At(req, 3 + k);
            }
        }
        return Echo(req);
    case 0x04: {
        const std::array<int, 3> key { At(req, 2), At(req, 3), At(req, 4) };
        const auto it = s.keycodes.find(key);
        r[2] = At(req, 2);
        r[3] = At(req, 3);
        r[4] = At(req, 4);
        // A key that was never assigned reads as 4 plus its third coordinate, so a third byte of 3
        // gives 0x0007.
        PutBe16(r, 5, it == s.keycodes.end() ? 0x0004u + static_cast<unsigned>(key[2]) : it->second);
        return r;
    }
    case 0x05:
        s.keycodes[{ At(req, 2), At(req, 3), At(req, 4) }] = static_cast<uint16_t>(At(req, 5) << 8 | At(req, 6));
        return Echo(req);
    case 0x06:
        Reset(s);
        return r;
    case 0x07: {
        const uint8_t what = At(req, 3);
        if (what == 1) {
            s.brightness = At(req, 4);
        } else if (what == 2) {
            s.mode = At(req, 4);
        } else if (what == 3) {
            s.speed = At(req, 4);
        } else if (what == 4) {
            s.color1 = uint32_t(At(req, 4)) << 16 | uint32_t(At(req, 5)) << 8 | At(req, 6);
        } else if (what == 8) {
            s.keyColours[{ At(req, 4), At(req, 5) }]
                = uint32_t(At(req, 6)) << 16 | uint32_t(At(req, 7)) << 8 | At(req, 8);
        }
        return Echo(req);
    }
    case 0x08: {
        const uint8_t what = At(req, 3);
        r[2] = 0x03;
        r[3] = what;
        if (what == 1) {
            r[4] = s.brightness;
        } else if (what == 2) {
            r[4] = s.mode;
        } else if (what == 3) {
            r[4] = s.speed;
        } else if (what == 4) {
            PutBe24(r, 4, s.color1);
        } else if (what == 8) {
            r[4] = At(req, 4);
            r[5] = At(req, 5);
            const auto it = s.keyColours.find({ At(req, 4), At(req, 5) });
            PutBe24(r, 6, it == s.keyColours.end() ? 0xFFFFFF : it->second);
        }
        return r;
    }
    case 0x0C:
        r[2] = static_cast<uint8_t>(s.macros.size());
        return r;
    case 0x0D:
    case 0x0E:
        PutBe16(r, 2, static_cast<unsigned>(s.macroBuffer.size()));
        return r;
    case 0x0F: {
        const size_t off = size_t(At(req, 2)) << 8 | At(req, 3);
        const size_t len = At(req, 4);
        // Stops at the end of the report or of the buffer, whichever comes first. Bytes beyond are
        // dropped, though the echo still shows the requested length.
        for (size_t k = 0; k < len && 5 + k < req.size() && off + k < s.macroBuffer.size(); ++k) {
            s.macroBuffer[off + k] = req[5 + k];
        }
        return Echo(req);
    }
    case 0x10:
        s.macros.clear();
        std::fill(s.macroBuffer.begin(), s.macroBuffer.end(), 0);
        return Echo(req);
    case 0x12: {
        const size_t off = size_t(At(req, 2)) << 8 | At(req, 3);
        // Clipped so that the data, which starts at byte 5, stays inside the report. The reply
        // carries the clipped length, so the host can tell how much it got.
        const size_t len = std::min<size_t>(At(req, 4), 58);
        r[2] = At(req, 2);
        r[3] = At(req, 3);
        r[4] = static_cast<uint8_t>(len);
        for (size_t k = 0; k < len; ++k) {
            r[5 + k] = off + k < s.keymapBuffer.size() ? s.keymapBuffer[off + k] : 0;
        }
        return r;
    }
    case 0x31:
        if (sub == 1) {
            s.reportRateCode = At(req, 3);
        } else if (sub == 2) {
            s.sleepTime = At(req, 3);
            s.suspendTime = At(req, 4);
        } else if (sub == 3) {
            const size_t off = At(req, 3);
            // One write covers up to 28 keys; an offset of 64 or more stores nothing.
            for (size_t k = 0; k < 28 && off + k < s.gameKeys.size(); ++k) {
                s.gameKeys[off + k] = At(req, 4 + k);
            }
        }
        return Echo(req);
    case 0x32:
        r[2] = sub;
        if (sub == 1) {
            // Codes 1 to 4 stand for 125, 250, 500 and 1000 Hz, and another code reads as 1000.
            // The rate goes out low byte first (E8 03 for 1000), unlike the two times under sub 2.
            const unsigned hz = s.reportRateCode >= 1 && s.reportRateCode <= 4 ? 125u << (s.reportRateCode - 1) : 1000u;
            r[3] = static_cast<uint8_t>(hz);
            r[4] = static_cast<uint8_t>(hz >> 8);
            r[5] = 4;
        } else if (sub == 2) {
            PutBe16(r, 3, s.sleepTime);
            PutBe16(r, 5, s.suspendTime);
        } else if (sub == 3) {
            const size_t off = At(req, 3);
            // The data starts at byte 6, so 56 bytes end at byte 61. Positions beyond the 64
            // stored keys read as 0.
            const size_t len = std::min<size_t>(At(req, 4), 56);
            r[3] = static_cast<uint8_t>(off);
            r[5] = static_cast<uint8_t>(len);
            for (size_t k = 0; k < len; ++k) {
                r[6 + k] = off + k < s.gameKeys.size() ? s.gameKeys[off + k] : 0;
            }
        }
        return r;
    case 0x40:
        s.usbRateIndex = sub;
        return Echo(req);
    case 0x41:
        // Sub 0xFF makes this command a read of the rate index stored by 0x40; the other values
        // are profile writes.
        if (sub == 0xFF) {
            r[2] = s.usbRateIndex;
            r[3] = 1;
            r[4] = 2;
            r[5] = 3;
            r[6] = 4;
            return r;
        }
        if (sub == 1) {
            s.profile = At(req, 5);
        } else if (sub == 2) {
            // One byte longer than the 20 copied, so the name ends in a zero. Command 0x42 reads
            // 21 bytes from each stored name without checking its size and depends on this length.
            std::vector<uint8_t> name(21, 0);
            for (size_t k = 0; k < 20; ++k) {
                name[k] = At(req, 6 + k);
            }
            s.profileNames[At(req, 5)] = name;
        }
        return Echo(req);
    case 0x42:
        r[2] = sub;
        if (sub == 1) {
            r[5] = s.profile;
        } else if (sub == 2) {
            r[5] = At(req, 5);
            const auto it = s.profileNames.find(At(req, 5));
            for (size_t k = 0; k < 21 && it != s.profileNames.end(); ++k) {
                r[6 + k] = it->second[k];
            }
        }
        return r;
    case 0x44: {
        // The count must be known first, because the positions of the colour indexes and colours
        // depend on it.
        const size_t n = DpiStageCount(req);
        s.dpiIndex = sub;
        s.dpi.assign(n, 0);
        s.dpiColourIndex.assign(n, 0);
        s.dpiColours.assign(n, 0);
        for (size_t i = 0; i < n; ++i) {
            s.dpi[i] = static_cast<uint16_t>(At(req, 3 + 2 * i) << 8 | At(req, 4 + 2 * i));
            s.dpiColourIndex[i] = At(req, 4 + 2 * n + i);
            const size_t c = 4 + 3 * n + 3 * i;
            s.dpiColours[i] = uint32_t(At(req, c)) << 16 | uint32_t(At(req, c + 1)) << 8 | At(req, c + 2);
        }
        return Echo(req);
    }
    case 0x45: {
        // All three stage tables have this length, since 0x44 sizes them together. The reply
        // leaves byte 8 + 2 * n at zero as the separator, so everything after the DPI values
        // starts at 9 + 2 * n.
        const size_t n = s.dpi.size();
        r[2] = s.dpiIndex;
        r[3] = static_cast<uint8_t>(n);
        PutBe16(r, 4, 100);
        PutBe16(r, 6, 26000);
        for (size_t i = 0; i < n; ++i) {
            PutBe16(r, 8 + 2 * i, s.dpi[i]);
            r[9 + 2 * n + i] = s.dpiColourIndex[i];
            PutBe24(r, 9 + 3 * n + 3 * i, s.dpiColours[i]);
        }
        return r;
    }
    case 0x46:
        s.hand = sub;
        return Echo(req);
    case 0x47:
        r[2] = s.hand;
        return r;
    case 0x48:
        s.keymapLead = sub;
        // The min covers a two-byte request, where begin() + 3 would lie past the end; the key map
        // then becomes empty.
        s.keymap.assign(req.begin() + std::min<size_t>(3, req.size()), req.end());
        return Echo(req);
    case 0x49:
        for (size_t k = 0; k < s.keymap.size() && 2 + k < kReportLen; ++k) {
            r[2 + k] = s.keymap[k];
        }
        return r;
    case 0x4A: {
        const size_t total = At(req, 4);
        const size_t off = At(req, 3);
        // Creates the slot if it is new, which is what the macro count of 0x0C reflects, even for
        // a macro of length 0.
        auto& m = s.macros[At(req, 2)];
        if (off == 0) {
            m.clear(); // a new image for the slot: nothing of the old one stays
        }
        // Keeps the chunks already received and fills bytes not yet sent with zero. The chunk at
        // offset 0 has to come first, as it clears the slot. A 70-byte macro takes two full-size
        // reports: 59 bytes at offset 0, then 11 at offset 59.
        m.resize(total);
        for (size_t k = 0; off + k < total && 5 + k < req.size(); ++k) {
            m[off + k] = req[5 + k];
        }
        return Echo(req);
    }
    case 0x4C:
        s.lodIndex = sub;
        return Echo(req);
    case 0x4D:
        r[2] = s.lodIndex;
        r[3] = 2;
        PutBe16(r, 4, 1);
        PutBe16(r, 6, 2);
        PutBe16(r, 8, 1);
        PutBe16(r, 10, 2);
        return r;
    case 0x4E:
        s.debounce = sub;
        return Echo(req);
    case 0x4F:
        r[2] = s.debounce;
        return r;
    case 0x50: {
        r[2] = s.wireless;
        const auto tlv = SimMouseTlvBlock(d);
        // The block starts at byte 3, so at most 61 bytes of it are sent; a longer one set by the
        // tlv knob is cut.
        for (size_t k = 0; k < tlv.size() && 3 + k < kReportLen; ++k) {
            r[3 + k] = tlv[k];
        }
        return r;
    }
    case 0x33:
        if (sub == 0x11) {
            // A sub of 0x11 proves that the request has at least three bytes, so begin() + 3 is
            // valid here. Up to 12 bytes are kept, and the image collected so far is discarded.
            s.gifInfo.assign(req.begin() + 3, req.begin() + std::min<size_t>(15, req.size()));
            s.gif.clear();
            s.gifChunks = 0;
        } else if (sub == 0x12) {
            const size_t off
                = size_t(At(req, 3)) << 24 | size_t(At(req, 4)) << 16 | size_t(At(req, 5)) << 8 | At(req, 6);
            const size_t len = At(req, 7);
            // Limits the image to 1 MiB, since the offset comes from the host and could otherwise
            // ask for up to 4 GiB. A chunk beyond the limit is not stored or counted, but gets the
            // same reply.
            if (off + len <= (1u << 20)) {
                // Grows but does not shrink, so chunks may arrive in any order; gaps hold zeros
                // until they are filled.
                if (s.gif.size() < off + len) {
                    s.gif.resize(off + len);
                }
                for (size_t k = 0; k < len; ++k) {
                    s.gif[off + k] = At(req, 8 + k);
                }
                ++s.gifChunks;
            }
        }
        r[2] = sub;
        return r;
    case 0xDF: {
        // Both results belong to this request alone. SimMouseVendorDefined can only raise them, so
        // without this reset one unanswered or late reply would carry over to the next command.
        d.leaveUnanswered = false;
        d.answerLateMs = 0;
        const auto block = SimMouseVendorDefined(s, d, std::vector<uint8_t>(req.begin() + 2, req.end()));
        // The writes have already taken effect at this point; only the reply is withheld.
        if (d.leaveUnanswered) {
            return {};
        }
        for (size_t k = 0; k < block.size() && 2 + k < kReportLen; ++k) {
            r[2 + k] = block[k];
        }
        return r;
    }
    default:
        return {};
    }
}

std::map<int, std::vector<uint8_t>> SimMouse::FactoryRecords()
{
    std::vector<uint8_t> light { 0x02, 0x02, 0x02 };
    for (int block = 0; block < 4; ++block) {
        light.insert(light.end(), { 0x3C, 0x19, 0x00, 0xFF, 0x00 });
    }
    return {
        { 0x40, { 0x03 } }, // 1000 Hz
        { 0x44, { 0x02, 0x10, 0x00, 0x18, 0x00, 0x40, 0x00, 0x80, 0x00 } }, // stage 2 of 800, 1200, 3200, 6400
        { 0x4C, { 0x01 } }, // 1 mm
        { 0x4E, { 0x08 } }, // 8 ms
        { 0x60, { 0x00, 0x00, 0x02 } }, // low cooling, high warming
        { 0x62, light }, { 0x64, { 0x01, 0x00, 0x00, 0x03, 0x84 } }, // angle snapping on, 900 s
    };
}

std::array<SimMouse::KeyAssignment, 6> SimMouse::FactoryKeys()
{
    std::array<KeyAssignment, 6> keys;
    keys.fill({ { 0xFF, 0x00, 0x00, 0x00, 0x00 } }); // every button does what it does by default
    return keys;
}

std::vector<uint8_t> SimMouseRecordValue(const SimMouse::State& s, const SimMouse::Device& d, int tag)
{
    // The key map is kept in s.keys, not in the records, so it needs its own branch. The value is
    // 30 bytes: five for each of the six buttons, in index order, without the indexes.
    if (tag == 0x48) {
        std::vector<uint8_t> map;
        for (const auto& k : s.keys) {
            map.insert(map.end(), k.begin(), k.end());
        }
        return map;
    }
    const auto it = s.records.find(tag);
    if (it == s.records.end()) {
        return {};
    }
    if (tag == 0x60) {
        // The mode comes from the device, whatever byte 0 of the record holds. Indexing 1 and 2
        // works because the record starts with three bytes and WriteAccepted lets only three-byte
        // values replace it.
        return { d.temperatureMode, it->second[1], it->second[2] };
    }
    return it->second;
}

// Walks the request's TLVs in order, so a read placed after a write in the same report returns the
// new value. Even tags are writes and the next odd tag reads the same record. The caller learns of
// an update switch, a withheld reply or a delay through the fields set in d.
std::vector<uint8_t> SimMouseVendorDefined(SimMouse::State& s, SimMouse::Device& d, const std::vector<uint8_t>& block)
{
    // block: count, unused, then the TLVs
    std::vector<uint8_t> entries;
    uint8_t answered = 0;
    const size_t count = block.empty() ? 0 : block[0];
    size_t pos = 2;
    for (size_t n = 0; n < count; ++n) {
        // The order of the tests matters: the first makes sure that the length byte exists. A
        // length below 2 would end the value before it begins. For the block 01 00 40 03 01, pos
        // is 2, the length 3 and the value the single byte 01.
        if (pos + 2 > block.size() || block[pos + 1] < 2 || pos + block[pos + 1] > block.size()) {
            break; // a TLV that runs past the report ends the request
        }
        const uint8_t tag = block[pos];
        const std::vector<uint8_t> value(
            block.begin() + static_cast<long>(pos + 2), block.begin() + static_cast<long>(pos + block[pos + 1]));
        pos += block[pos + 1];
        std::vector<uint8_t> reply;
        const bool write = tag % 2 == 0;
        if (tag == 0x70) {
            d.enterUpdate = true; // the records stay; the mouse leaves for its update mode after this reply
            reply = { 0x01 };
        } else if (write) {
            // A refused write changes nothing and reports no error: the reply shows the value
            // still held. Writing 07 to tag 0x40 with factory settings is answered with 03.
            const bool accepted = WriteAccepted(tag, value);
            if (accepted) {
                if (tag == 0x48) {
                    if (!d.keepKeyMap) {
                        std::copy(value.begin() + 1, value.end(), s.keys[value[0] - 1].begin());
                    }
                } else {
                    s.records[tag] = value;
                }
            }
            // the write's reply carries the current value in the write's layout
            // (a mouse that keeps its key map echoes what was written)
            if (tag == 0x48) {
                // Index 0 marks a missing or out-of-range button, and the reply then has no value.
                // A valid index with a refused key type still gets that button's current
                // assignment.
                const uint8_t index = !value.empty() && value[0] >= 1 && value[0] <= 6 ? value[0] : 0;
                if (index != 0 && accepted && d.keepKeyMap) {
                    reply = value;
                } else if (index != 0) {
                    reply.push_back(index);
                    reply.insert(reply.end(), s.keys[index - 1].begin(), s.keys[index - 1].end());
                }
            } else if (tag == 0x60) {
                reply = { 0x00, s.records[0x60][1], s.records[0x60][2] };
            } else {
                reply = SimMouseRecordValue(s, d, tag);
            }
        } else {
            // The record is filed under the write tag, one below the read tag: 0x45 looks up 0x44.
            reply = SimMouseRecordValue(s, d, tag - 1);
        }
        // The write's reply in the form the writereply knob chose.
        std::vector<std::pair<uint8_t, std::vector<uint8_t>>> answer { { tag, reply } };
        // Reads skip the lookup and keep the plain reply. A form that matches none of the names
        // below, such as echo, also leaves it unchanged.
        const auto form = write ? d.writeReplyForm.find(tag) : d.writeReplyForm.end();
        if (form != d.writeReplyForm.end()) {
            const std::pair<uint8_t, std::vector<uint8_t>> read { static_cast<uint8_t>(tag + 1),
                SimMouseRecordValue(s, d, tag) };
            if (form->second == "none") {
                // Withholds the whole report, including the answers to other TLVs in the request,
                // but the loop goes on and carries those out.
                d.leaveUnanswered = true;
            } else if (form->second == "bare") {
                answer = { { tag, {} } };
            } else if (form->second == "read") {
                answer = { read };
            } else if (form->second == "both") {
                answer.push_back(read);
            }
        }
        if (write) {
            const auto late = d.writeReplyLateMs.find(tag);
            // One report answers all the writes, so the longest delay among them applies.
            d.answerLateMs = std::max(d.answerLateMs, late == d.writeReplyLateMs.end() ? 0 : late->second);
        }
        size_t size = entries.size();
        for (const auto& e : answer) {
            size += 2 + e.second.size();
        }
        // 64 bytes less report id, command, count and size byte leave 60. The key map read takes
        // 32 and the 0x63 read 25, so a further DPI read of 11 would make 68 and ends the loop.
        // The answers to one TLV are added together or not at all, and a write whose answer does
        // not fit has already been carried out.
        if (size > 60) {
            break; // what fits in one report
        }
        for (const auto& e : answer) {
            AppendTlv(entries, e.first, e.second);
            ++answered;
        }
    }
    // The count is of reply entries, not of request TLVs: a write answered in the form both adds
    // two.
    std::vector<uint8_t> out { answered, static_cast<uint8_t>(entries.size()) };
    out.insert(out.end(), entries.begin(), entries.end());
    if (!d.nextVendorReply.empty()) {
        out = d.nextVendorReply; // the knob's block, once; the command itself took effect
        d.nextVendorReply.clear();
    }
    return out;
}

std::vector<uint8_t> SimMouseTlvBlock(const SimMouse::Device& d)
{
    if (!d.tlvOverride.empty()) {
        return d.tlvOverride;
    }
    std::vector<uint8_t> entries;
    // The first value byte, 0x04 here and 0x25 below, is the same type number that command 0x02
    // uses for firmware and battery. The entries take 7 and 4 bytes, so the size byte is 11.
    AppendTlv(entries, 0x02, { 0x04, d.firmware[0], d.firmware[1], d.firmware[2], d.firmware[3] });
    AppendTlv(entries, 0x02, { 0x25, d.battery });
    std::vector<uint8_t> out { 2, static_cast<uint8_t>(entries.size()) };
    out.insert(out.end(), entries.begin(), entries.end());
    return out;
}
