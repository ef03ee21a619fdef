// Turns the byte buffers received from the cooler into events: whole short
// packets, acknowledgements owed for long frames, and reassembled long payloads.
// Takes every complete packet of a buffer, keeps a packet that continues in the
// next buffer (unless every buffer stands alone), treats zero bytes after a
// packet as padding, drops packets whose checksum does not match, and bounds
// and expires what it keeps. Pure: no I/O, the caller passes the time.
//
// Long frames come one at a time: the cooler sends the next frame once the
// acknowledgement of the one before has reached it. So one long transfer is
// reassembled at a time, and only a frame taken into it is acknowledged: a
// frame of no transfer, out of sequence or with a wrong sum is dropped without
// an acknowledgement (the cooler then stops sending). A frame that arrives while
// the acknowledgement of the previous one has not left yet, or soon after a
// frame that was not acknowledged, comes from a cooler that does not wait: the
// transfer is dropped and every long frame is ignored, unacknowledged and
// unreported one by one, until none came for a quiet while.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace Qlc31 {
struct LongFrameView;
}

class CQlc31PacketStream {
public:
    struct Options {
        int partialExpireMs = 2000; // a started packet older than this is dropped
        int reassemblyIdleMs = 10000; // an open long transfer idle this long is dropped
        int reassemblyCapBytes = 1 << 20; // largest long payload accepted
        int floodQuietMs = 1000; // long frames ignored until none came for this long
        // False: every buffer stands alone, and a packet it does not hold whole
        // is dropped instead of waiting for the next buffer.
        bool joinBuffers = true;
    };

    struct Event {
        enum Kind { Packet, FrameAck, LongPayload, Dropped };
        Kind kind = Packet;
        uint8_t command = 0;
        QByteArray data; // Packet: exactly one packet; LongPayload: the payload
        QString reason; // Dropped: why
    };

    CQlc31PacketStream();
    explicit CQlc31PacketStream(const Options& options);

    // ackWaiting: the acknowledgement asked for last has not left yet (within
    // the buffer every acknowledgement asked for counts as not left).
    void Feed(const QByteArray& buffer, qint64 nowMs, std::vector<Event>& events, bool ackWaiting = false);

    int PendingBytes() const { return m_pending.size(); }
    int OpenTransfers() const { return m_open ? 1 : 0; }
    // Bytes held between buffers: the started packet and the open transfer.
    int HeldBytes() const { return m_pending.size() + m_transfer.payload.size(); }
    // True while long frames are ignored; until when, unless another comes.
    bool Flooded() const { return m_flooded; }
    qint64 FloodQuietAtMs() const { return m_flooded ? m_lastFrameMs + m_options.floodQuietMs : 0; }

private:
    struct Transfer {
        uint8_t command = 0;
        int expected = 0;
        QByteArray payload;
        qint64 lastMs = 0;
    };

    void expire(qint64 nowMs, std::vector<Event>& events);
    void keepPartial(const QByteArray& rest, qint64 nowMs, std::vector<Event>& events);
    void onFrame(const QByteArray& frame, qint64 nowMs, std::vector<Event>& events);
    // False when the frame is ignored as part of a flood.
    bool admitFrame(uint8_t command, qint64 nowMs, std::vector<Event>& events);
    void onFirstFrame(const Qlc31::LongFrameView& view, qint64 nowMs, std::vector<Event>& events);
    void onNextFrame(const Qlc31::LongFrameView& view, qint64 nowMs, std::vector<Event>& events);
    void acknowledge(uint8_t command, std::vector<Event>& events);
    // Drops the frame unacknowledged, and the open transfer when asked.
    void discardFrame(const QString& reason, bool closeTransfer, qint64 nowMs, std::vector<Event>& events);
    void closeTransfer();
    static void dropped(std::vector<Event>& events, const QString& reason);

    Options m_options;
    QByteArray m_pending;
    qint64 m_pendingMs = 0;
    bool m_open = false;
    Transfer m_transfer; // the one long transfer being reassembled
    bool m_ackWaiting = false;
    bool m_flooded = false;
    int m_floodIgnored = 0; // frames ignored since the flood began
    qint64 m_unackedMs = -1; // when the last frame without an acknowledgement came, -1: none since
    qint64 m_lastFrameMs = 0;
};
