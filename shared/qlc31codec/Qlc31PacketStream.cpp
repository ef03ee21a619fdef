#include "Qlc31PacketStream.h"

#include "Qlc31Packet.h"

CQlc31PacketStream::CQlc31PacketStream()
    : CQlc31PacketStream(Options())
{
}

CQlc31PacketStream::CQlc31PacketStream(const Options& options)
    : m_options(options)
{
}

void CQlc31PacketStream::dropped(std::vector<Event>& events, const QString& reason)
{
    Event e;
    e.kind = Event::Dropped;
    e.reason = reason;
    events.push_back(std::move(e));
}

void CQlc31PacketStream::expire(qint64 nowMs, std::vector<Event>& events)
{
    if (!m_pending.isEmpty() && nowMs - m_pendingMs > m_options.partialExpireMs) {
        dropped(events, QStringLiteral("incomplete packet expired, %1 bytes").arg(m_pending.size()));
        m_pending.clear();
    }
    for (auto it = m_transfers.begin(); it != m_transfers.end();) {
        if (nowMs - it->lastMs > m_options.reassemblyIdleMs) {
            dropped(events, QStringLiteral("long transfer expired, cmd=%1").arg(it.key(), 2, 16, QLatin1Char('0')));
            it = m_transfers.erase(it);
        } else {
            ++it;
        }
    }
}

void CQlc31PacketStream::Feed(const QByteArray& buffer, qint64 nowMs, std::vector<Event>& events)
{
    expire(nowMs, events);
    QByteArray data;
    if (m_pending.isEmpty()) {
        data = buffer;
    } else {
        data = m_pending + buffer;
        m_pending.clear();
    }
    int p = 0;
    const int size = data.size();
    while (p < size) {
        const uint8_t head = static_cast<uint8_t>(data.at(p));
        if (head != Qlc31::kShortHead && head != Qlc31::kLongHead) {
            if (head != 0) {
                dropped(events, QStringLiteral("未知包头: 0x%1").arg(head, 2, 16, QLatin1Char('0')).toUpper());
            }
            // Zero bytes are the transport's padding; anything else cannot be
            // resynchronised safely, so the rest of the buffer goes with it.
            return;
        }
        if (size - p < 2) {
            keepPartial(data.mid(p), nowMs, events);
            return;
        }
        const int length = static_cast<uint8_t>(data.at(p + 1));
        const int minimum = head == Qlc31::kShortHead ? Qlc31::kShortMinLength : Qlc31::kLongMinLength;
        if (length < minimum) {
            dropped(events, QStringLiteral("length %1 below %2").arg(length).arg(minimum));
            return;
        }
        if (size - p < length) {
            keepPartial(data.mid(p), nowMs, events);
            return;
        }
        const QByteArray packet = data.mid(p, length);
        p += length;
        if (head == Qlc31::kLongHead) {
            onFrame(packet, nowMs, events);
            continue;
        }
        if (!Qlc31::ChecksumOk(packet)) {
            dropped(events,
                QStringLiteral("checksum mismatch, cmd=%1")
                    .arg(static_cast<uint8_t>(packet.at(2)), 2, 16, QLatin1Char('0')));
            continue;
        }
        Event e;
        e.kind = Event::Packet;
        e.command = static_cast<uint8_t>(packet.at(2));
        e.data = packet;
        events.push_back(std::move(e));
    }
}

void CQlc31PacketStream::keepPartial(const QByteArray& rest, qint64 nowMs, std::vector<Event>& events)
{
    if (!m_options.joinBuffers) {
        dropped(events, QStringLiteral("incomplete packet, %1 bytes").arg(rest.size()));
        return;
    }
    m_pending = rest;
    m_pendingMs = nowMs;
}

void CQlc31PacketStream::onFrame(const QByteArray& frame, qint64 nowMs, std::vector<Event>& events)
{
    const Qlc31::LongFrameView view = Qlc31::ReadLongFrame(frame);
    Event ack;
    ack.kind = Event::FrameAck;
    ack.command = view.command;
    ack.status = kAckDiscarded;

    if (!Qlc31::ChecksumOk(frame)) {
        discardFrame(ack, QStringLiteral("frame checksum mismatch, cmd=%1").arg(view.command, 2, 16, QLatin1Char('0')),
            true, events);
        return;
    }
    if (view.first) {
        onFirstFrame(view, ack, nowMs, events);
        return;
    }
    onNextFrame(view, ack, nowMs, events);
}

// Answers a frame that cannot be taken, and drops its transfer when asked.
void CQlc31PacketStream::discardFrame(
    const Event& ack, const QString& reason, bool closeTransfer, std::vector<Event>& events)
{
    if (closeTransfer) {
        m_transfers.remove(ack.command);
    }
    events.push_back(ack);
    dropped(events, reason);
}

// The first frame of a long transfer: a payload of one frame is whole at once.
void CQlc31PacketStream::onFirstFrame(
    const Qlc31::LongFrameView& view, Event ack, qint64 nowMs, std::vector<Event>& events)
{
    auto discard = [&](const QString& reason, bool closeTransfer) { discardFrame(ack, reason, closeTransfer, events); };
    if (view.count < 1
        || static_cast<qint64>(view.count) * Qlc31::kLongChunkMax
            > m_options.reassemblyCapBytes + Qlc31::kLongChunkMax - 1) {
        discard(QStringLiteral("first frame announces %1 frames, cmd=%2")
                    .arg(view.count)
                    .arg(view.command, 2, 16, QLatin1Char('0')),
            true);
        return;
    }
    ack.status = 0;
    events.push_back(ack);
    if (view.count == 1) {
        m_transfers.remove(view.command);
        Event done;
        done.kind = Event::LongPayload;
        done.command = view.command;
        done.data = view.chunk;
        events.push_back(std::move(done));
        return;
    }
    Transfer t;
    t.expected = view.count - 1;
    t.payload = view.chunk;
    t.lastMs = nowMs;
    m_transfers.insert(view.command, t);
}

// A following frame: appended to its open transfer, in order.
void CQlc31PacketStream::onNextFrame(
    const Qlc31::LongFrameView& view, Event ack, qint64 nowMs, std::vector<Event>& events)
{
    auto discard = [&](const QString& reason, bool closeTransfer) { discardFrame(ack, reason, closeTransfer, events); };
    auto it = m_transfers.find(view.command);
    if (it == m_transfers.end()) {
        discard(QStringLiteral("收到非起始包但缓存不存在, cmd=%1").arg(view.command, 2, 16, QLatin1Char('0')).toUpper(),
            false);
        return;
    }
    if (it->expected != view.count) {
        discard(QStringLiteral("包序号不匹配, cmd=%1, expect=%2, recv=%3")
                    .arg(view.command, 2, 16, QLatin1Char('0'))
                    .arg(it->expected)
                    .arg(view.count),
            true);
        return;
    }
    if (it->payload.size() + view.chunk.size() > m_options.reassemblyCapBytes) {
        discard(QStringLiteral("long transfer over %1 bytes, cmd=%2")
                    .arg(m_options.reassemblyCapBytes)
                    .arg(view.command, 2, 16, QLatin1Char('0')),
            true);
        return;
    }
    ack.status = 0;
    events.push_back(ack);
    it->payload.append(view.chunk);
    it->lastMs = nowMs;
    if (view.count == 1) {
        Event done;
        done.kind = Event::LongPayload;
        done.command = view.command;
        done.data = it->payload;
        m_transfers.erase(it);
        events.push_back(std::move(done));
        return;
    }
    it->expected -= 1;
}
