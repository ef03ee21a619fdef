// Turns the byte buffers received from the cooler into events: whole short
// packets, acknowledgements owed for long frames, and reassembled long payloads.
// Takes every complete packet of a buffer, keeps a packet that continues in the
// next buffer (unless every buffer stands alone), treats zero bytes after a
// packet as padding, drops packets whose checksum does not match, and bounds
// and expires what it keeps. Pure: no I/O, the caller passes the time.
#pragma once

#include <QByteArray>
#include <QMap>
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
        // False: every buffer stands alone, and a packet it does not hold whole
        // is dropped instead of waiting for the next buffer.
        bool joinBuffers = true;
    };

    struct Event {
        enum Kind { Packet, FrameAck, LongPayload, Dropped };
        Kind kind = Packet;
        uint8_t command = 0;
        uint8_t status = 0; // FrameAck: 0 accepted, non-zero discarded
        QByteArray data; // Packet: exactly one packet; LongPayload: the payload
        QString reason; // Dropped: why
    };

    static constexpr uint8_t kAckDiscarded = 0x01;

    CQlc31PacketStream();
    explicit CQlc31PacketStream(const Options& options);

    void Feed(const QByteArray& buffer, qint64 nowMs, std::vector<Event>& events);

    int PendingBytes() const { return m_pending.size(); }
    int OpenTransfers() const { return m_transfers.size(); }

private:
    struct Transfer {
        int expected = 0;
        QByteArray payload;
        qint64 lastMs = 0;
    };

    void expire(qint64 nowMs, std::vector<Event>& events);
    void keepPartial(const QByteArray& rest, qint64 nowMs, std::vector<Event>& events);
    void onFrame(const QByteArray& frame, qint64 nowMs, std::vector<Event>& events);
    void onFirstFrame(const Qlc31::LongFrameView& view, Event ack, qint64 nowMs, std::vector<Event>& events);
    void onNextFrame(const Qlc31::LongFrameView& view, Event ack, qint64 nowMs, std::vector<Event>& events);
    void discardFrame(const Event& ack, const QString& reason, bool closeTransfer, std::vector<Event>& events);
    static void dropped(std::vector<Event>& events, const QString& reason);

    Options m_options;
    QByteArray m_pending;
    qint64 m_pendingMs = 0;
    QMap<uint8_t, Transfer> m_transfers;
};
