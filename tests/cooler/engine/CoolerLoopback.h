// A cooler inside the test process: a send-centre transport that answers each
// packet as the cooler does and hands the answers, cut into 65-byte USB pieces,
// to the process centre, whose packet stream takes them apart again. Knobs
// play the link's faults (lost, late, split, merged and corrupted answers) and
// the cooler's (a refused upload frame).
#pragma once

#include "CoolerBytes.h"
#include "Qlc31DataProcessCenter.h"
#include "Qlc31Transport.h"

#include <QMutex>
#include <QStringList>
#include <QVector>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

// Answers host packets in place of a cooler. SendData logs a packet, lets handle or onFrame change
// the simulated state and collect answers, applies the fault knobs to those answers, then passes
// them to Deliver, on the caller's thread or, when delay is set, on a thread of its own. Deliver
// cuts them up and feeds the process centre's static entry point. State, knobs and the log share
// m_mutex, which is not recursive and is released before delivery, so Deliver can take it again.
// Delayed threads use the object, so the destructor joins them first.
class CoolerLoopback : public IQlc31Transport {
public:
    CoolerLoopback() { reset(); }
    ~CoolerLoopback() override { JoinLate(); }

    bool SendData(const QByteArray& packet) override
    {
        std::vector<QByteArray> answers;
        int delayMs = 0;
        {
            QMutexLocker lock(&m_mutex);
            m_sent << hexOf(packet);
            // Lets a test tell whether the host sent this packet before or after earlier delayed
            // answers had left.
            lateLeftAtSend << lateLeft;
            handle(packet, answers);
            for (QByteArray& a : answers) {
                // Corruption comes before loss, so an answer can use up both knobs: with badsum 1
                // and drop 1, the first answer is spoilt and then discarded, and the second
                // arrives intact.
                if (badsum > 0) {
                    --badsum;
                    a[a.size() - 1] = static_cast<char>(a.at(a.size() - 1) + 1);
                }
            }
            if (drop > 0) {
                // Losses count answers, not requests. With drop 1, a readback request (0xC7) loses
                // its acknowledgement while the first image frame still gets through.
                const int n = std::min<int>(drop, static_cast<int>(answers.size()));
                drop -= n;
                answers.erase(answers.begin(), answers.begin() + n);
            }
            delayMs = delay;
        }
        if (delayMs > 0) {
            QMutexLocker lock(&m_lateMutex);
            m_late.emplace_back([this, answers, delayMs] {
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                {
                    // The count rises before delivery, so a packet the host sends in reaction to
                    // these answers already sees it raised.
                    QMutexLocker lock(&m_mutex);
                    ++lateLeft;
                }
                Deliver(answers);
            });
        } else {
            Deliver(answers);
        }
        return true;
    }

    // Hands packets the cooler sends of its own accord (heartbeats, late
    // replies) to the process centre.
    void Deliver(const std::vector<QByteArray>& packets)
    {
        bool splitting = false;
        bool merging = false;
        {
            QMutexLocker lock(&m_mutex);
            splitting = split;
            merging = merge;
        }
        // Merging wins over splitting when both are set. Three 30-byte answers make a run of 90
        // bytes: one piece of 65 and one of 25 that piece() pads with 40 zeros.
        if (merging) {
            // One run of bytes, packets crossing the piece boundaries.
            QByteArray run;
            for (const QByteArray& p : packets) {
                run += p;
            }
            for (int i = 0; i < run.size(); i += 65) {
                piece(run.mid(i, 65));
            }
            return;
        }
        for (const QByteArray& p : packets) {
            if (splitting && p.size() > 3) {
                // Unpadded halves, as BLE notifications may come.
                CQlc31DataProcessCenter::AddDataToProcessS(p.left(3));
                CQlc31DataProcessCenter::AddDataToProcessS(p.mid(3));
            } else {
                piece(p);
            }
        }
    }
    void Inject(const QByteArray& packet) { Deliver({ packet }); }

    // Takes the threads out under the lock but joins them outside it, so a SendData running
    // meanwhile can still add a delayed answer. Threads added after the swap are left for the next
    // call.
    void JoinLate()
    {
        std::vector<std::thread> late;
        {
            QMutexLocker lock(&m_lateMutex);
            late.swap(m_late);
        }
        for (auto& t : late) {
            t.join();
        }
    }

    // What the host sent, as hex texts.
    QStringList Sent()
    {
        QMutexLocker lock(&m_mutex);
        return m_sent;
    }
    int SentCount() { return Sent().size(); }
    QStringList Last(int n)
    {
        const QStringList all = Sent();
        return all.mid(std::max(0, static_cast<int>(all.size()) - n));
    }
    // Runs f under the state lock and returns its result by value. f must touch the fields
    // directly: calling Sent, Deliver or Read from inside it would lock the same mutex twice and
    // hang.
    template <class F> auto Read(F f)
    {
        QMutexLocker lock(&m_mutex);
        return f();
    }
    template <class F> void Set(F f)
    {
        QMutexLocker lock(&m_mutex);
        f();
    }

    // Cooler state and knobs (under the lock: use Read and Set).
    int drop = 0; // answers lost
    int badsum = 0; // answers whose sum byte is wrong
    int delay = 0; // ms before the answers of a packet arrive
    int lateLeft = 0; // packets whose delayed answers have left
    QVector<int> lateLeftAtSend; // lateLeft when each packet of Sent() came in
    bool split = false; // each answer in two unpadded halves
    bool merge = false; // answers packed back to back across pieces
    int errorFrame = 0; // upload frame (1-based) refused with errorCode
    uint8_t errorCode = 0;
    int uploadFrames = 0;
    int keyPresses = 0;
    int audioLevel = -1;
    int sceneMode = -1;
    int badRequests = 0;
    QByteArray image; // the last complete and checked upload

private:
    void piece(const QByteArray& bytes)
    {
        CQlc31DataProcessCenter::AddDataToProcessS(bytes + QByteArray(65 - bytes.size(), '\0'));
    }

    static QByteArray shortPacket(uint8_t cmd, const QByteArray& payload) { return Qlc31::BuildShort(cmd, payload); }
    static QByteArray one(uint8_t value) { return QByteArray(1, static_cast<char>(value)); }

    // Puts the settings back to their defaults, at construction and on command 0xF0. The stored
    // image, the announcement, the knobs and the counters are left as they are.
    void reset()
    {
        followPc = 1;
        startOnPower = 0;
        lightSwitch = 1;
        for (int m = 1; m <= 8; ++m) {
            effects[m] = QByteArray::fromHex("0032005001FF0000");
            // The first byte of an effect record is its mode number, so mode 3 starts as 03 32 00
            // 50 01 FF 00 00.
            effects[m][0] = static_cast<char>(m);
        }
        lightMode = 1;
        for (int mode = 1; mode <= 4; ++mode) {
            const int rpm = 1200 + 400 * mode;
            // Speeds go low byte first. Mode 2 gives 1200 + 800 = 2000 = 0x07D0, hence the record
            // 00 00 02 D0 07.
            cooling[mode][0] = hex("00 00") + one(static_cast<uint8_t>(mode)) + one(rpm & 0xFF) + one(rpm >> 8);
            QByteArray curve = hex("00 01") + one(static_cast<uint8_t>(mode));
            // Four curve points of three bytes: 30, 45, 60 and 75, paired with 1200, 1800, 2400
            // and 3000 rpm.
            for (int i = 0; i < 4; ++i) {
                const int r = 1200 + 600 * i;
                curve += one(static_cast<uint8_t>(30 + 15 * i)) + one(r & 0xFF) + one(r >> 8);
            }
            cooling[mode][1] = curve;
        }
        coolingMode = 2; // as the simulated cooler: mode 2, fixed speed
        coolingForm = 0;
        screenSwitch = 1;
    }

    // Runs with m_mutex held, and only appends to out; SendData does the delivering. A packet
    // whose length byte differs from its real size, or whose checksum fails, is counted and gets
    // no answer, so the host sees a timeout rather than a refusal.
    void handle(const QByteArray& packet, std::vector<QByteArray>& out)
    {
        if (packet.size() < 4 || static_cast<uint8_t>(packet.at(1)) != packet.size() || !Qlc31::ChecksumOk(packet)) {
            ++badRequests;
            return;
        }
        if (static_cast<uint8_t>(packet.at(0)) == Qlc31::kLongHead) {
            onFrame(packet, out);
            return;
        }
        const uint8_t cmd = static_cast<uint8_t>(packet.at(2));
        // Head, length, command and the closing sum are the four bytes around the payload; A5 04
        // 01 AA therefore has an empty one.
        const QByteArray payload = packet.mid(3, packet.size() - 4);
        auto result = [&](uint8_t v) { out.push_back(shortPacket(cmd, one(v))); };
        // A payload byte that was not sent reads as 0, so short requests need no size check of
        // their own.
        auto at = [&](int i) { return i < payload.size() ? static_cast<uint8_t>(payload.at(i)) : uint8_t { 0 }; };
        auto mode4 = [&](int m) { return m >= 1 && m <= 4 ? m : coolingMode; };
        switch (cmd) {
        case 0x01:
            out.push_back(shortPacket(cmd, "1.0.3"));
            break;
        case 0x02:
            followPc = at(0);
            startOnPower = at(1);
            result(0);
            break;
        case 0x03:
            out.push_back(shortPacket(cmd, one(followPc) + one(startOnPower)));
            break;
        case 0x05:
            result(0);
            break;
        case 0x08:
            sceneMode = at(0);
            break;
        case 0x10:
            lightSwitch = at(0);
            result(0);
            break;
        case 0x11:
            result(lightSwitch);
            break;
        case 0x12:
            // The mode sits in the low four bits: 0x23 selects mode 3. The record is stored whole,
            // high bits included, and 0x13 later returns it unchanged.
            if ((at(0) & 0x0F) < 1 || (at(0) & 0x0F) > 8 || payload.size() != 8) {
                result(1);
                break;
            }
            lightMode = at(0) & 0x0F;
            effects[lightMode] = payload;
            result(0);
            break;
        case 0x13:
            out.push_back(shortPacket(cmd, effects[lightMode]));
            break;
        case 0x14: {
            // Looks up another mode's record without switching to it; a number outside 1 to 8
            // falls back to the current mode.
            const int mode = at(0) & 0x0F;
            out.push_back(shortPacket(cmd, effects[mode >= 1 && mode <= 8 ? mode : lightMode]));
            break;
        }
        case 0x15:
            audioLevel = at(0);
            break;
        case 0x16:
            ++keyPresses;
            break;
        case 0x24: {
            const int form = at(1) != 0 ? 1 : 0;
            // Here the form is byte 1 and the mode byte 2, while the query 0x26 has them at bytes
            // 0 and 1. The range check also guards the index into cooling.
            if (at(2) < 1 || at(2) > 4) {
                result(1);
                break;
            }
            coolingMode = at(2);
            coolingForm = form;
            cooling[coolingMode][form] = payload;
            result(0);
            break;
        }
        case 0x25:
            out.push_back(shortPacket(cmd, cooling[coolingMode][coolingForm]));
            break;
        case 0x26:
            out.push_back(shortPacket(cmd, cooling[mode4(at(1))][at(0) != 0 ? 1 : 0]));
            break;
        case 0xC0:
            screenSwitch = at(0);
            result(0);
            break;
        case 0xC1:
            result(screenSwitch);
            break;
        case 0xC4:
            if (payload.size() != 11) {
                ++badRequests;
                break;
            }
            // The first ten bytes are kept apart from storedInfo until an upload matches them, so
            // an announcement alone does not change what 0xC5 reports.
            info = payload.left(10);
            result(0);
            break;
        case 0xC5: // the image actually stored, not the last announcement; 2 = no image
            out.push_back(
                shortPacket(cmd, (image.isEmpty() ? QByteArray(10, '\0') : storedInfo) + one(image.isEmpty() ? 2 : 0)));
            break;
        case 0xC7:
            if (image.isEmpty()) {
                result(1);
                break;
            }
            // The acknowledgement and the first frame leave together; each 0xC8 then releases one
            // more. An image of three frames needs two of them, and a further 0xC8 gets no answer.
            result(0);
            readback = Qlc31::BuildLongFrames(Qlc31::CmdRecvScreensaverImageData, image);
            readbackNext = 0;
            nextReadbackFrame(out);
            break;
        case 0xC8: // the host's acknowledgement of a readback frame
            nextReadbackFrame(out);
            break;
        case 0xF0:
            reset();
            result(0);
            break;
        case 0x04:
        case 0x07:
        case 0xC2:
            break;
        default:
            ++badRequests;
            break;
        }
    }

    void nextReadbackFrame(std::vector<QByteArray>& out)
    {
        if (readbackNext < static_cast<int>(readback.size())) {
            out.push_back(readback[static_cast<size_t>(readbackNext++)]);
        }
    }

    // Takes one upload frame and acknowledges it with a status. A frame's count is the number of
    // frames still to come, itself included, so three frames carry 3, 2, 1 and must match
    // uploadExpected as it runs down. A first frame restarts the upload at any point.
    void onFrame(const QByteArray& frame, std::vector<QByteArray>& out)
    {
        const Qlc31::LongFrameView view = Qlc31::ReadLongFrame(frame);
        auto ack = [&](uint8_t status) { out.push_back(shortPacket(view.command, one(status))); };
        ++uploadFrames;
        if (view.first) {
            upload.clear();
            uploadExpected = view.count;
            uploadIndex = 0;
        } else if (uploadExpected == 0 || view.count != uploadExpected) {
            uploadExpected = 0;
            ack(1);
            return;
        }
        ++uploadIndex;
        if (errorFrame > 0 && uploadIndex == errorFrame) {
            // The refusal fires once. With uploadExpected at 0, later frames are answered with 1
            // until the host starts again from a first frame, which can then succeed.
            errorFrame = 0;
            uploadExpected = 0;
            ack(errorCode);
            return;
        }
        upload += view.chunk;
        if (--uploadExpected > 0) {
            ack(0);
            return;
        }
        // The announced size is in bytes 4 to 7, low byte first: 00 90 01 00 is 0x00019000, or
        // 102400 bytes. The casts to uint8_t keep bytes above 0x7F from being sign-extended.
        const uint32_t size = static_cast<uint32_t>(static_cast<uint8_t>(info.at(4)))
            | (static_cast<uint32_t>(static_cast<uint8_t>(info.at(5))) << 8)
            | (static_cast<uint32_t>(static_cast<uint8_t>(info.at(6))) << 16)
            | (static_cast<uint32_t>(static_cast<uint8_t>(info.at(7))) << 24);
        const uint16_t crc
            = static_cast<uint16_t>(static_cast<uint8_t>(info.at(8)) | (static_cast<uint8_t>(info.at(9)) << 8));
        // The earlier image is replaced only when both size and CRC agree; otherwise the answer is
        // 3 and the old image stays readable.
        if (static_cast<uint32_t>(upload.size()) == size && CalcCrc16Xmodem(upload) == crc) {
            image = upload;
            storedInfo = info;
            ack(0);
        } else {
            ack(3);
        }
    }

    QMutex m_mutex;
    QStringList m_sent;
    // Guards m_late alone, so joining or adding threads does not hold up the packet state.
    QMutex m_lateMutex;
    std::vector<std::thread> m_late;

    uint8_t followPc = 1, startOnPower = 0, lightSwitch = 1, screenSwitch = 1;
    // Indexed by mode number 1 to 8; slot 0 stays empty.
    std::array<QByteArray, 9> effects;
    int lightMode = 1;
    // Indexed by mode 1 to 4, then by form: 0 holds the fixed speed record, 1 the curve.
    std::array<std::array<QByteArray, 2>, 5> cooling;
    int coolingMode = 1, coolingForm = 0;
    QByteArray info = QByteArray(10, '\0'); // the last announcement (0xC4)
    QByteArray storedInfo = QByteArray(10, '\0'); // what the stored image was announced as
    QByteArray upload;
    int uploadExpected = 0, uploadIndex = 0;
    std::vector<QByteArray> readback;
    int readbackNext = 0;
};
