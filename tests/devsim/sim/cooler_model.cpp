#include "cooler_model.h"

namespace {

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

void CoolerModel::reset()
{
    followPc = 1;
    startOnPower = 0;
    lightSwitch = 1;
    for (uint8_t m = 1; m <= 8; ++m) {
        effects[m] = { m, 50, 0, 80, 1, 0xFF, 0x00, 0x00 };
    }
    currentLightMode = 1;
    for (uint8_t mode = 1; mode <= 4; ++mode) {
        const uint16_t rpm = static_cast<uint16_t>(1200 + 400 * mode);
        cooling[mode][0] = { 0, 0, mode, static_cast<uint8_t>(rpm & 0xFF), static_cast<uint8_t>(rpm >> 8) };
        Bytes curve { 0, 1, mode };
        for (uint8_t i = 0; i < 4; ++i) {
            const uint16_t r = static_cast<uint16_t>(1200 + 600 * i);
            curve.insert(curve.end(),
                { static_cast<uint8_t>(30 + 15 * i), static_cast<uint8_t>(r & 0xFF), static_cast<uint8_t>(r >> 8) });
        }
        cooling[mode][1] = curve;
    }
    currentCoolingMode = 1;
    currentCoolingForm = 0;
    screenSwitch = 1;
}

uint16_t CoolerModel::Crc16Xmodem(const Bytes& data)
{
    uint16_t crc = 0;
    for (uint8_t byte : data) {
        crc = static_cast<uint16_t>(crc ^ (byte << 8));
        for (int i = 0; i < 8; ++i) {
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
        }
    }
    return crc;
}

CoolerModel::Bytes CoolerModel::Short(uint8_t cmd, const Bytes& payload)
{
    Bytes p { 0xA5, static_cast<uint8_t>(payload.size() + 4), cmd };
    p.insert(p.end(), payload.begin(), payload.end());
    p.push_back(sum(p, p.size()));
    return p;
}

CoolerModel::Bytes CoolerModel::HeartBeat() const
{
    const Bytes& cfg = cooling[currentCoolingMode][currentCoolingForm];
    uint16_t rpm = 1500;
    if (currentCoolingForm == 0 && cfg.size() >= 5) {
        rpm = static_cast<uint16_t>(cfg[3] | (cfg[4] << 8));
    }
    return Short(0x06, { static_cast<uint8_t>(rpm & 0xFF), static_cast<uint8_t>(rpm >> 8), 1 });
}

void CoolerModel::Handle(const Bytes& packet, std::vector<Bytes>& out)
{
    if (packet.size() < 4 || packet[1] != packet.size() || sum(packet, packet.size() - 1) != packet.back()) {
        ++badRequests;
        return;
    }
    if (packet[0] == 0xA4) {
        onFrame(packet, out);
        return;
    }
    if (packet[0] != 0xA5) {
        ++badRequests;
        return;
    }
    const uint8_t cmd = packet[2];
    const Bytes payload(packet.begin() + 3, packet.end() - 1);
    auto result = [&](uint8_t value) { out.push_back(Short(cmd, { value })); };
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
        result(0);
        break;
    case 0x07:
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
            const uint8_t mode = payload[0] & 0x0F;
            if (mode >= 1 && mode <= 8) {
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
            imageId = static_cast<uint32_t>(payload[0] | (payload[1] << 8) | (payload[2] << 16))
                | (static_cast<uint32_t>(payload[3]) << 24);
            imageSize = static_cast<uint32_t>(payload[4] | (payload[5] << 8) | (payload[6] << 16))
                | (static_cast<uint32_t>(payload[7]) << 24);
            imageCrc = static_cast<uint16_t>(payload[8] | (payload[9] << 8));
            m_uploadExpected = 0;
            result(0);
        }
        break;
    case 0xC5: {
        const uint8_t status = image.empty() ? 1 : 0;
        out.push_back(Short(cmd,
            { static_cast<uint8_t>(imageId), static_cast<uint8_t>(imageId >> 8), static_cast<uint8_t>(imageId >> 16),
                static_cast<uint8_t>(imageId >> 24), static_cast<uint8_t>(imageSize),
                static_cast<uint8_t>(imageSize >> 8), static_cast<uint8_t>(imageSize >> 16),
                static_cast<uint8_t>(imageSize >> 24), static_cast<uint8_t>(imageCrc),
                static_cast<uint8_t>(imageCrc >> 8), status }));
        break;
    }
    case 0xC7:
        if (image.empty()) {
            result(1);
            break;
        }
        result(0);
        m_readback = image;
        m_readbackCount = static_cast<int>((image.size() + 57) / 58);
        m_readbackNext = 0;
        m_readbackAwaitAck = false;
        break;
    case 0xC8: // the host's acknowledgement of a readback frame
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

void CoolerModel::onFrame(const Bytes& frame, std::vector<Bytes>& out)
{
    const uint8_t cmd = frame[4];
    const int counter = frame[2] | (frame[3] << 8);
    const bool first = (counter & 0x8000) != 0;
    const int count = counter & 0x7FFF;
    auto ack = [&](uint8_t status) { out.push_back(Short(cmd, { status })); };
    if (cmd != 0xC6 || frame.size() < 7) {
        ack(1);
        return;
    }
    ++uploadFrames;
    if (first) {
        m_upload.clear();
        m_uploadExpected = count;
        m_uploadIndex = 0;
    } else if (m_uploadExpected == 0 || count != m_uploadExpected) {
        m_uploadExpected = 0;
        ack(1);
        return;
    }
    ++m_uploadIndex;
    if (m_errorFrame > 0 && m_uploadIndex == m_errorFrame) {
        m_errorFrame = 0;
        m_uploadExpected = 0;
        ack(m_errorCode);
        return;
    }
    m_upload.insert(m_upload.end(), frame.begin() + 5, frame.end() - 1);
    if (--m_uploadExpected > 0) {
        ack(0);
        return;
    }
    lastUploadRaw = m_upload;
    if (m_upload.size() == imageSize && Crc16Xmodem(m_upload) == imageCrc) {
        image = m_upload;
        ack(0);
    } else {
        ack(3);
    }
}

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

void CoolerModel::AbortReadback()
{
    m_readbackNext = m_readbackCount = 0;
    m_readbackAwaitAck = false;
    m_readback.clear();
}
