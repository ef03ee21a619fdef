/*
 * Plays the cooler's side of a packet protocol without any transport: Handle takes one packet and
 * appends the replies to a vector, and sending them is up to the caller. Short packets starting
 * with 0xA5 read or change settings, long ones starting with 0xA4 go to onFrame, which assembles
 * an image upload. Command 0xC4 announces an image's id, size and CRC, and the frames that follow
 * replace the stored image only if they match. 0xC7 starts the opposite direction, where the
 * caller fetches frames with NextReadbackFrame and each 0xC8 releases the next. Nothing here
 * locks, so calls on one model must not overlap.
 */
#include "cooler_model.h"

#include "DevsimDevice.h"

namespace {

// Low 8 bits of the sum of the first n bytes; n must not exceed the size. A5 04 03 gives AC.
uint8_t sum(const CoolerModel::Bytes& b, size_t n)
{
    unsigned s = 0;
    for (size_t i = 0; i < n; ++i) {
        s += b[i];
    }
    return static_cast<uint8_t>(s);
}

} // namespace

CoolerModel::CoolerModel()
{
    reset();
}

namespace {

// Light effects by mode number (bytes 3..10 of the 0x12 layout): mode and
// preset, speed (little-endian), brightness, colour kind, red, green, blue.
std::array<uint8_t, 8> DefaultEffect(uint8_t mode)
{
    struct Row {
        uint16_t speed;
        uint8_t kind;
        uint8_t r, g, b;
    };
    // Row 0 is a filler so that the mode number, which must be 1 to 8, indexes directly. Speeds
    // are split low byte first: 2750 is 0x0ABE and becomes BE 0A.
    static const Row rows[9] = {
        {}, { 2750, 10, 0x00, 0x00, 0x00 }, // ColorFlow
        { 10000, 10, 0x00, 0x00, 0x00 }, // ColorCycle
        { 3000, 1, 0x00, 0xFF, 0x49 }, // Breathing
        { 0, 1, 0x00, 0xFF, 0x49 }, // Static
        { 750, 1, 0x00, 0xFF, 0x49 }, // Blinking
        { 650, 1, 0x00, 0xFF, 0x49 }, // Reactive
        { 0, 1, 0x00, 0xFF, 0x49 }, // AudioSync
        { 500, 10, 0x00, 0x00, 0x00 }, // Refresh
    };
    const Row& row = rows[mode];
    return { mode, static_cast<uint8_t>(row.speed & 0xFF), static_cast<uint8_t>(row.speed >> 8), 80, row.kind, row.r,
        row.g, row.b };
}

} // namespace

// Reads five bytes without checking the size; Handle calls it only after need(8).
bool CoolerModel::EffectAccepted(const Bytes& p)
{
    // speed range per mode number; {0, 0}: locked, sent as 0
    static const uint16_t ranges[9][2] = { { 0, 0 }, { 1500, 4000 }, { 5000, 15000 }, { 1000, 5000 }, { 0, 0 },
        { 450, 1050 }, { 300, 1000 }, { 0, 0 }, { 250, 750 } };
    // Only the low four bits select the mode; the upper ones do not affect acceptance.
    const uint8_t mode = p[0] & 0x0F;
    if (mode < 1 || mode > 8) {
        return false;
    }
    const unsigned speed = p[1] | (p[2] << 8);
    // An upper bound of 0 marks a locked mode, where only speed 0 passes. For mode 3, bytes B8 0B
    // are 3000, inside 1000 to 5000.
    const bool speedOk = ranges[mode][1] == 0 ? speed == 0 : speed >= ranges[mode][0] && speed <= ranges[mode][1];
    return speedOk && p[3] <= 100 && (p[4] == 1 || p[4] == 10);
}

// Serves both the constructor and command 0xF0. The stored image and any transfer in progress are
// left alone.
void CoolerModel::reset()
{
    followPc = 1;
    startOnPower = 0;
    lightSwitch = 1;
    for (uint8_t m = 1; m <= 8; ++m) {
        effects[m] = DefaultEffect(m);
    }
    currentLightMode = 1;
    // the fan presets: fixed speed and four-point curve per mode, CPU reference
    static const uint16_t fixedRpm[5] = { 0, 1200, 2134, 2912, 3534 };
    static const uint16_t curveRpm[5][4] = { {}, { 1200, 1512, 2134, 2756 }, { 1512, 2134, 2756, 3378 },
        { 1823, 2445, 3378, 4000 }, { 2134, 3067, 4000, 4000 } };
    for (uint8_t mode = 1; mode <= 4; ++mode) {
        const uint16_t rpm = fixedRpm[mode];
        // Index 0 holds the fixed form in 5 bytes, index 1 the curve in 3 + 4 * 3 = 15 bytes with
        // points at 20, 40, 60 and 80. Both have the layout of a 0x24 payload, so 0x25 and 0x26
        // can send them back unchanged. Mode 2 has fixed speed 2134, stored as 56 08.
        cooling[mode][0] = { 0, 0, mode, static_cast<uint8_t>(rpm & 0xFF), static_cast<uint8_t>(rpm >> 8) };
        Bytes curve { 0, 1, mode };
        for (uint8_t i = 0; i < 4; ++i) {
            const uint16_t r = curveRpm[mode][i];
            curve.insert(curve.end(),
                { static_cast<uint8_t>(20 + 20 * i), static_cast<uint8_t>(r & 0xFF), static_cast<uint8_t>(r >> 8) });
        }
        cooling[mode][1] = curve;
    }
    currentCoolingMode = 2;
    currentCoolingForm = 0;
    screenSwitch = 1;
    // The third byte counts the four-byte entries: 3 + 4 * 3 = 15 bytes, the rule 0xC2 also
    // enforces.
    showPos = { 0x00, 0x00, 0x03, 0, 10, 0, 100, 1, 143, 0, 100, 7, 20, 1, 100 };
    // not settings, so not restored: the scene flag and the feeds (the PC's
    // state of the moment) and the library-only switches
}

// 0 is a good image, 1 a damaged one, 2 none stored. Recomputed from the stored bytes on each
// call, so damage done after the upload is noticed.
uint8_t CoolerModel::ImageCheck() const
{
    if (image.empty()) {
        return 2;
    }
    return image.size() == imageSize && Crc16Xmodem(image) == imageCrc ? 0 : 1;
}

uint16_t CoolerModel::Crc16Xmodem(const Bytes& data)
{
    return DevsimCrc16Xmodem(data);
}

// The length byte covers the whole packet, payload plus 4, so a payload may have at most 251
// bytes. Result 0 for command 0x10 becomes A5 05 10 00 BA.
CoolerModel::Bytes CoolerModel::Short(uint8_t cmd, const Bytes& payload)
{
    Bytes p { 0xA5, static_cast<uint8_t>(payload.size() + 4), cmd };
    p.insert(p.end(), payload.begin(), payload.end());
    p.push_back(sum(p, p.size()));
    return p;
}

// In fixed form the reported speed is the configured one, 2134 after a reset; in curve form it is
// a constant 1500.
CoolerModel::Bytes CoolerModel::HeartBeat() const
{
    const Bytes& cfg = cooling[currentCoolingMode][currentCoolingForm];
    uint16_t rpm = 1500;
    if (currentCoolingForm == 0 && cfg.size() >= 5) {
        rpm = static_cast<uint16_t>(cfg[3] | (cfg[4] << 8));
    }
    return Short(0x06, { static_cast<uint8_t>(rpm & 0xFF), static_cast<uint8_t>(rpm >> 8), powerFlag });
}

void CoolerModel::Handle(const Bytes& packet, std::vector<Bytes>& out)
{
    // Lengths are checked before any byte past them is read.
    if (!packet.empty() && packet[0] == 0xA4) {
        onFrame(packet, out); // every long frame is acknowledged, a refused one with its reason
        return;
    }
    // Four bytes is a packet with an empty payload. The size test comes first, so the length byte
    // and the sum are read only when they exist.
    if (packet.size() < 4 || packet[0] != 0xA5 || packet[1] != packet.size()
        || sum(packet, packet.size() - 1) != packet.back()) {
        ++badRequests; // a short packet that fails its check is dropped unanswered
        return;
    }
    const uint8_t cmd = packet[2];
    const Bytes payload(packet.begin() + 3, packet.end() - 1);
    auto result = [&](uint8_t value) { out.push_back(Short(cmd, { value })); };
    // A payload of the wrong length is counted and left unanswered, unlike a well-formed request
    // with unacceptable values, which gets result 1.
    auto need = [&](size_t n) {
        if (payload.size() != n) {
            ++badRequests;
            return false;
        }
        return true;
    };
    switch (cmd) {
    case 0x01:
        out.push_back(Short(cmd, Bytes(firmware.begin(), firmware.end())));
        break;
    case 0x02:
        if (need(2)) {
            followPc = payload[0];
            startOnPower = payload[1];
            result(0);
        }
        break;
    case 0x03:
        out.push_back(Short(cmd, { followPc, startOnPower }));
        break;
    case 0x04:
        break;
    case 0x05:
        if (refuseBootMode) {
            result(1);
        } else {
            result(0);
            bootRequested = true;
        }
        break;
    case 0x07:
        // A count byte followed by 3 bytes per entry, so a count of 2 needs 7 bytes. Neither
        // outcome is answered.
        if (!payload.empty() && payload.size() == 1 + 3u * payload[0]) {
            systemInfo = payload;
        } else {
            ++badRequests;
        }
        break;
    case 0x08:
        if (need(1)) {
            sceneMode = payload[0];
        }
        break;
    case 0x10:
        if (need(1)) {
            lightSwitch = payload[0];
            result(0);
        }
        break;
    case 0x11:
        result(lightSwitch);
        break;
    case 0x12:
        if (need(8)) {
            // Each mode keeps its own effect; accepting one also selects it, while a refused one
            // changes nothing.
            if (EffectAccepted(payload)) {
                const uint8_t mode = payload[0] & 0x0F;
                std::copy(payload.begin(), payload.end(), effects[mode].begin());
                currentLightMode = mode;
                result(0);
            } else {
                result(1);
            }
        }
        break;
    case 0x13:
        out.push_back(Short(cmd, Bytes(effects[currentLightMode].begin(), effects[currentLightMode].end())));
        break;
    case 0x14:
        if (need(1)) {
            const uint8_t mode = payload[0] & 0x0F;
            // A mode outside 1 to 8 asks for the current one; 0x26 falls back in the same way.
            const auto& e = effects[(mode >= 1 && mode <= 8) ? mode : currentLightMode];
            out.push_back(Short(cmd, Bytes(e.begin(), e.end())));
        }
        break;
    case 0x15:
        if (need(1)) {
            audioLevel = payload[0];
        }
        break;
    case 0x16:
        ++keyPresses;
        break;
    case 0x20:
        if (need(1)) {
            fanSwitch = payload[0];
            result(0);
        }
        break;
    case 0x22:
        if (need(1)) {
            coolingSource = payload[0];
            result(0);
        }
        break;
    case 0x23:
        break;
    case 0x24: {
        // The form flag sits inside the payload and decides the required length, so its presence
        // is checked before need() runs. Either length then guarantees that payload[2] exists.
        const bool curve = payload.size() >= 2 && payload[1] != 0;
        if (!need(curve ? 15 : 5)) {
            break;
        }
        const uint8_t mode = payload[2];
        if (mode < 1 || mode > 4) {
            result(1);
            break;
        }
        cooling[mode][curve ? 1 : 0] = payload;
        currentCoolingMode = mode;
        currentCoolingForm = curve ? 1 : 0;
        result(0);
        break;
    }
    case 0x25:
        out.push_back(Short(cmd, cooling[currentCoolingMode][currentCoolingForm]));
        break;
    case 0x26:
        if (need(2)) {
            const uint8_t form = payload[0] ? 1 : 0;
            const uint8_t mode = (payload[1] >= 1 && payload[1] <= 4) ? payload[1] : currentCoolingMode;
            out.push_back(Short(cmd, cooling[mode][form]));
        }
        break;
    case 0x27:
        if (need(1)) {
            deviceSwitch = payload[0];
        }
        break;
    case 0xC0:
        if (need(1)) {
            screenSwitch = payload[0];
            result(0);
        }
        break;
    case 0xC1:
        result(screenSwitch);
        break;
    case 0xC2:
        if (payload.size() >= 3 && payload.size() == 3 + 4u * payload[2]) {
            showPos = payload;
        } else {
            ++badRequests;
        }
        break;
    case 0xC4:
        if (need(11)) {
            if (refuseImageInfo || payload[10] != 0) {
                result(1);
                break;
            }
            // Low byte first. The top byte is made unsigned before the shift, because shifting an
            // int of 0x80 or more by 24 would overflow it.
            uploadId = static_cast<uint32_t>(payload[0] | (payload[1] << 8) | (payload[2] << 16))
                | (static_cast<uint32_t>(payload[3]) << 24);
            uploadSize = static_cast<uint32_t>(payload[4] | (payload[5] << 8) | (payload[6] << 16))
                | (static_cast<uint32_t>(payload[7]) << 24);
            uploadCrc = static_cast<uint16_t>(payload[8] | (payload[9] << 8));
            uploadAnnounced = true;
            // A new announcement abandons frames collected so far; the next frame has to carry the
            // first-frame flag.
            m_uploadExpected = 0;
            result(0);
        }
        break;
    case 0xC5: {
        // the image actually stored, and the cooler's own check of it
        const uint16_t crc = reportedCrc >= 0 ? static_cast<uint16_t>(reportedCrc) : imageCrc;
        out.push_back(Short(cmd,
            { static_cast<uint8_t>(imageId), static_cast<uint8_t>(imageId >> 8), static_cast<uint8_t>(imageId >> 16),
                static_cast<uint8_t>(imageId >> 24), static_cast<uint8_t>(imageSize),
                static_cast<uint8_t>(imageSize >> 8), static_cast<uint8_t>(imageSize >> 16),
                static_cast<uint8_t>(imageSize >> 24), static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8),
                ImageCheck() }));
        break;
    }
    case 0xC7:
        if (image.empty()) {
            result(1);
            break;
        }
        result(0);
        // Works on a copy, so an upload finishing meanwhile does not change what is read back. The
        // frame count rounds up: 100 bytes give 157 / 58 = 2 frames.
        m_readback = image;
        m_readbackCount = static_cast<int>((image.size() + 57) / 58);
        m_readbackNext = 0;
        m_readbackAwaitAck = false;
        break;
    case 0xC8: // the host's acknowledgement of a readback frame
        // An acknowledgement nobody is waiting for is ignored; a non-zero status ends the
        // readback.
        if (need(1) && m_readbackAwaitAck) {
            m_readbackAwaitAck = false;
            if (payload[0] != 0) {
                AbortReadback();
            }
        }
        break;
    case 0xF0:
        reset();
        result(0);
        break;
    // Known commands without effect: no reply, but not counted as bad requests either.
    case 0xF1:
    case 0xF2:
    case 0xFC:
        break;
    case 0xF4:
    case 0xF5:
        result(0);
        break;
    default:
        ++badRequests;
        break;
    }
}

// Frames carry a count of those still to come, including themselves, and the first one sets bit
// 15. An upload of 120 bytes arrives as 0x8003, 0x0002 and 0x0001 with 58, 58 and 4 bytes;
// m_uploadExpected follows as 3, 2, 1 and reaches 0 on the last. Any refusal resets it, so the
// host must begin again with a first frame.
void CoolerModel::onFrame(const Bytes& frame, std::vector<Bytes>& out)
{
    // the command byte, when the frame is long enough to hold one
    const uint8_t cmd = frame.size() >= 5 ? frame[4] : 0xC6;
    auto refuse = [&](uint8_t status) {
        m_uploadExpected = 0; // the upload in progress is abandoned
        out.push_back(Short(cmd, { status }));
    };
    // Six bytes of framing plus at least one data byte make 7; the limit of 64 leaves 58 for data.
    if (frame.size() < 7 || frame[1] != frame.size() || frame[1] > 64) {
        ++badRequests;
        refuse(kFrameBadLength);
        return;
    }
    if (sum(frame, frame.size() - 1) != frame.back()) {
        ++badRequests;
        refuse(kFrameBadSum);
        return;
    }
    const int counter = frame[2] | (frame[3] << 8);
    const bool first = (counter & 0x8000) != 0;
    const int count = counter & 0x7FFF;
    if (cmd != 0xC6) {
        refuse(kFrameOutOfSequence);
        return;
    }
    ++uploadFrames;
    // A first frame is accepted at any time and discards what an unfinished upload had collected.
    if (first) {
        if (count == 0) {
            refuse(kFrameOutOfSequence);
            return;
        }
        m_upload.clear();
        m_uploadExpected = count;
        m_uploadIndex = 0;
    } else if (m_uploadExpected == 0 || count != m_uploadExpected) {
        refuse(kFrameOutOfSequence);
        return;
    }
    ++m_uploadIndex;
    // A fault set to frame 3 refuses the third frame of an upload once; it clears itself, so a
    // retry gets through.
    if (m_errorFrame > 0 && m_uploadIndex == m_errorFrame) {
        m_errorFrame = 0;
        refuse(m_errorCode);
        return;
    }
    m_upload.insert(m_upload.end(), frame.begin() + 5, frame.end() - 1);
    if (uploadAnnounced && m_upload.size() > uploadSize) {
        lastUploadRaw = m_upload;
        refuse(kFrameImageCheck); // more bytes than announced
        return;
    }
    if (--m_uploadExpected > 0) {
        out.push_back(Short(cmd, { 0 }));
        return;
    }
    lastUploadRaw = m_upload;
    if (!uploadAnnounced || m_upload.size() != uploadSize || Crc16Xmodem(m_upload) != uploadCrc) {
        refuse(kFrameImageCheck); // unannounced or failing its check: the previous image stays
        return;
    }
    image = m_upload;
    imageId = uploadId;
    imageSize = uploadSize;
    imageCrc = uploadCrc;
    // An announcement is good for one stored image. After a failed check it stays valid, so the
    // frames can be sent again without a new 0xC4.
    uploadAnnounced = false;
    // Flips one byte after the CRC has passed: the upload is still answered with success, and only
    // ImageCheck() reveals the damage. The index is valid because each frame brings at least one
    // byte.
    if (flashFault) {
        image[image.size() / 2] ^= 0xFF;
    }
    out.push_back(Short(cmd, { 0 }));
}

// Empty when nothing is due. For 100 bytes the first frame has counter 0x8002 and 58 bytes, the
// second counter 1 and the remaining 42, with length byte 48. After each frame the next call
// returns empty until 0xC8 arrives.
CoolerModel::Bytes CoolerModel::NextReadbackFrame()
{
    if (!ReadbackActive() || m_readbackAwaitAck) {
        return {};
    }
    const int i = m_readbackNext++;
    const size_t offset = static_cast<size_t>(i) * 58;
    const size_t chunk = std::min<size_t>(58, m_readback.size() - offset);
    const int counter = (m_readbackCount - i) | (i == 0 ? 0x8000 : 0);
    Bytes f { 0xA4, static_cast<uint8_t>(chunk + 6), static_cast<uint8_t>(counter & 0xFF),
        static_cast<uint8_t>(counter >> 8), 0xC8 };
    f.insert(f.end(), m_readback.begin() + static_cast<std::ptrdiff_t>(offset),
        m_readback.begin() + static_cast<std::ptrdiff_t>(offset + chunk));
    f.push_back(sum(f, f.size()));
    m_readbackAwaitAck = true;
    return f;
}

// Depends on n alone and touches no readback state. Halving n makes each frame come up twice in a
// row: 0 and 1 give frame 0, 2 and 3 give frame 1, starting over after kFloodFrames.
CoolerModel::Bytes CoolerModel::FloodPiece(uint64_t n)
{
    const int i = static_cast<int>((n / 2) % kFloodFrames);
    const int counter = (kFloodFrames - i) | (i == 0 ? 0x8000 : 0);
    Bytes f { 0xA4, 58 + 6, static_cast<uint8_t>(counter & 0xFF), static_cast<uint8_t>(counter >> 8), 0xC8 };
    for (int b = 0; b < 58; ++b) {
        f.push_back(static_cast<uint8_t>(i + b));
    }
    f.push_back(sum(f, f.size()));
    return f;
}

// Harmless when no readback is running, so a dropped connection can call it unconditionally.
void CoolerModel::AbortReadback()
{
    m_readbackNext = m_readbackCount = 0;
    m_readbackAwaitAck = false;
    m_readback.clear();
}
