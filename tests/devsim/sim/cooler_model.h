// The simulated QLC31 cooler's protocol side, independent of the link: holds
// the cooler's state and answers the host's packets. The USB flavour
// (cooler_usb.cpp) drives it; a BLE flavour can drive the same model.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class CoolerModel {
public:
    using Bytes = std::vector<uint8_t>;

    CoolerModel();

    // Handles one packet or frame from the host (exactly its length bytes) and
    // appends what the cooler sends back. Long readback frames are not
    // produced here: NextReadbackFrame hands them out one by one.
    void Handle(const Bytes& packet, std::vector<Bytes>& out);

    // Readback (0xC7): true while frames remain; the caller sends one, waits
    // for the host's acknowledgement (OnReadbackAck) and asks for the next.
    bool ReadbackActive() const { return m_readbackNext < m_readbackCount; }
    bool ReadbackAwaitingAck() const { return m_readbackAwaitAck; }
    Bytes NextReadbackFrame();
    void AbortReadback();

    Bytes HeartBeat() const;

    // Piece n (0, 1, ...) of a flood of long frames sent without waiting for
    // acknowledgements: the frames of an endless 0xC8 transfer (a first frame
    // announcing kFloodFrames, then the following ones, then again), each
    // frame twice in a row.
    static constexpr int kFloodFrames = 2096;
    static Bytes FloodPiece(uint64_t n);

    // Faults: answer frame k (1-based) of the next image upload with code.
    void SetErrorAtFrame(int k, uint8_t code)
    {
        m_errorFrame = k;
        m_errorCode = code;
    }

    std::string firmware = "1.0.3"; // three dotted parts, as the update host's version files give them
    uint8_t followPc = 1, startOnPower = 0;
    uint8_t lightSwitch = 1;
    std::array<std::array<uint8_t, 8>, 9> effects {}; // bytes 3..10 of the 0x12 layout, per mode 1..8
    uint8_t currentLightMode = 1;
    std::array<std::array<Bytes, 2>, 5> cooling; // [mode 1..4][form] payload of the 0x24 packet
    uint8_t currentCoolingMode = 1, currentCoolingForm = 0;
    uint8_t screenSwitch = 1;
    Bytes showPos;
    uint8_t sceneMode = 0;
    uint8_t coolingSource = 0, fanSwitch = 1, deviceSwitch = 1;
    Bytes systemInfo;
    int audioLevel = -1;
    int keyPresses = 0;
    // The stored screensaver image and the info it was announced with.
    uint32_t imageId = 0, imageSize = 0;
    uint16_t imageCrc = 0;
    Bytes image; // stored after a complete, checked upload
    // The info of the upload in progress (last accepted 0xC4).
    uint32_t uploadId = 0, uploadSize = 0;
    uint16_t uploadCrc = 0;
    bool uploadAnnounced = false;
    // Knobs.
    uint8_t powerFlag = 1; // heartbeat byte 5: 0 = the supply is insufficient
    bool refuseImageInfo = false; // answer 0xC4 with status 1
    bool refuseBootMode = false; // answer 0x05 with status 1
    bool flashFault = false; // store accepted uploads corrupted (the cooler's own check then fails)
    int reportedCrc = -1; // 0..0xFFFF: the CRC that 0xC5 reports for the stored image
    bool bootRequested = false; // set when 0x05 was accepted; the link leaves for the upgrade mode
    Bytes lastUploadRaw; // last upload as received, checked or not
    int uploadFrames = 0; // frames of the image upload received in total
    int badRequests = 0; // packets with a wrong checksum or layout

    static uint16_t Crc16Xmodem(const Bytes& data);
    static Bytes Short(uint8_t cmd, const Bytes& payload);
    // The cooler's own check of the stored image (0xC5 byte 13): 0 passed,
    // 1 the stored bytes do not match their size or CRC, 2 no image.
    uint8_t ImageCheck() const;
    // Factory settings (0xF0 and the state at start).
    void FactoryReset() { reset(); }

    // Statuses of the long-frame acknowledgement (0 accepted).
    static constexpr uint8_t kFrameOutOfSequence = 1; // no upload announced, wrong counter or command
    static constexpr uint8_t kFrameImageCheck = 3; // the whole image fails its size or CRC check
    static constexpr uint8_t kFrameBadSum = 4;
    static constexpr uint8_t kFrameBadLength = 5;

    // Whether a 0x12 payload (8 bytes) holds an effect the cooler takes.
    static bool EffectAccepted(const Bytes& payload);

private:
    void reset();
    void onFrame(const Bytes& frame, std::vector<Bytes>& out);

    // image upload
    Bytes m_upload;
    int m_uploadExpected = 0; // frames still to come, 0 = none open
    int m_uploadIndex = 0;
    int m_errorFrame = 0;
    uint8_t m_errorCode = 0;
    // readback
    Bytes m_readback;
    int m_readbackCount = 0;
    int m_readbackNext = 0;
    bool m_readbackAwaitAck = false;
};
