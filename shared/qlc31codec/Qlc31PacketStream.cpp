/*
 * Cuts received buffers into packets by their length byte and appends the outcome to the caller's
 * event list in stream order. Feed first expires old state, then walks the bytes: a short packet
 * is checked and reported on the spot, while a long frame must pass admitFrame and the checksum
 * before onFirstFrame or onNextFrame sees it. The partial packet, the open transfer and the flood
 * state persist between calls, so buffers must be fed in the order received. No timer runs here;
 * expiry happens only inside Feed.
 */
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

// Both limits are exclusive: with the default 2000 ms, a partial packet exactly 2000 ms old is
// still joined and one of 2001 ms is dropped. The two checks are independent, so one call can
// report both.
void CQlc31PacketStream::expire(qint64 nowMs, std::vector<Event>& events)
{
    if (!m_pending.isEmpty() && nowMs - m_pendingMs > m_options.partialExpireMs) {
        dropped(events, QStringLiteral("incomplete packet expired, %1 bytes").arg(m_pending.size()));
        m_pending.clear();
    }
    if (m_open && nowMs - m_transfer.lastMs > m_options.reassemblyIdleMs) {
        dropped(
            events, QStringLiteral("long transfer expired, cmd=%1").arg(m_transfer.command, 2, 16, QLatin1Char('0')));
        closeTransfer();
    }
}

void CQlc31PacketStream::Feed(const QByteArray& buffer, qint64 nowMs, std::vector<Event>& events, bool ackWaiting)
{
    // Replaces what acknowledge() set during the previous call; between buffers only the caller
    // knows whether that acknowledgement has left.
    m_ackWaiting = ackWaiting;
    // Must come before the join below, or new bytes would be glued to a stale start and cut at the
    // wrong length.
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
        // The length sits in the second byte, so a lone head cannot be judged yet.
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
        // The length counts the whole packet, head and length byte included: with length 21 and 15
        // bytes left, the 15 are kept until the other 6 arrive.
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
        // p already stands behind this packet, so a wrong sum costs only this packet and parsing
        // goes on with the next.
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
    // Admission comes before the checksum, so a damaged frame also counts for the flood timing.
    if (!admitFrame(view.command, nowMs, events)) {
        return;
    }
    if (!Qlc31::ChecksumOk(frame)) {
        // Whatever its bytes say, the transfer it belonged to cannot complete.
        discardFrame(QStringLiteral("frame checksum mismatch, cmd=%1").arg(view.command, 2, 16, QLatin1Char('0')), true,
            nowMs, events);
        return;
    }
    if (view.first) {
        onFirstFrame(view, nowMs, events);
        return;
    }
    onNextFrame(view, nowMs, events);
}

// Decides from timing alone whether a long frame may be processed. Outside a flood, a frame is
// refused, and a flood begins, if an acknowledgement is still waiting or an unacknowledged frame
// came less than floodQuietMs ago.
bool CQlc31PacketStream::admitFrame(uint8_t command, qint64 nowMs, std::vector<Event>& events)
{
    const qint64 sinceLast = nowMs - m_lastFrameMs;
    // Updated for ignored frames too, so each one prolongs the flood. With 1000 ms, a flood begun
    // at 0 ignores frames at 600 and 1200, and a frame at 2200 ends it.
    m_lastFrameMs = nowMs;
    if (m_flooded) {
        if (sinceLast < m_options.floodQuietMs) {
            ++m_floodIgnored;
            return false;
        }
        // The frame that ends the flood is not lost: it falls through to the checks below and is
        // admitted if no acknowledgement is waiting.
        m_flooded = false;
        m_unackedMs = -1;
        dropped(events,
            QStringLiteral("%1 long frames ignored while the cooler did not wait for acknowledgements")
                .arg(m_floodIgnored));
    }
    const bool soonAfterUnacknowledged = m_unackedMs >= 0 && nowMs - m_unackedMs < m_options.floodQuietMs;
    if (!m_ackWaiting && !soonAfterUnacknowledged) {
        return true;
    }
    closeTransfer();
    m_flooded = true;
    // Starts at 1 because the frame that sets off the flood is itself ignored.
    m_floodIgnored = 1;
    dropped(events,
        QStringLiteral("long frame of cmd=%1 %2: the cooler does not wait for acknowledgements, long frames are "
                       "ignored until it is quiet")
            .arg(command, 2, 16, QLatin1Char('0'))
            .arg(m_ackWaiting ? QStringLiteral("before the last acknowledgement left")
                              : QStringLiteral("right after an unacknowledged one")));
    return false;
}

void CQlc31PacketStream::acknowledge(uint8_t command, std::vector<Event>& events)
{
    Event ack;
    ack.kind = Event::FrameAck;
    ack.command = command;
    events.push_back(std::move(ack));
    // A second long frame in the same buffer therefore meets a waiting acknowledgement in
    // admitFrame and starts a flood.
    m_ackWaiting = true;
}

void CQlc31PacketStream::discardFrame(
    const QString& reason, bool closeOpenTransfer, qint64 nowMs, std::vector<Event>& events)
{
    if (closeOpenTransfer) {
        closeTransfer();
    }
    // Opens the window in which admitFrame takes the next long frame as proof that the sender does
    // not wait.
    m_unackedMs = nowMs;
    dropped(events, reason);
}

// Resetting the whole record also lets go of the collected payload, so HeldBytes() no longer
// counts it.
void CQlc31PacketStream::closeTransfer()
{
    m_open = false;
    m_transfer = Transfer();
}

// The first frame of a long transfer: a payload of one frame is whole at once.
void CQlc31PacketStream::onFirstFrame(const Qlc31::LongFrameView& view, qint64 nowMs, std::vector<Event>& events)
{
    // Refuses a transfer by its announced size before anything is stored. Adding one chunk less
    // one byte rounds the limit up to whole frames: with a cap of 1000 and chunks of 300, 4 frames
    // pass (1200 <= 1299) and 5 do not (1500). The 64-bit product keeps a large count from
    // overflowing.
    if (view.count < 1
        || static_cast<qint64>(view.count) * Qlc31::kLongChunkMax
            > m_options.reassemblyCapBytes + Qlc31::kLongChunkMax - 1) {
        discardFrame(QStringLiteral("first frame announces %1 frames, cmd=%2")
                         .arg(view.count)
                         .arg(view.command, 2, 16, QLatin1Char('0')),
            true, nowMs, events);
        return;
    }
    if (m_open) {
        dropped(events,
            QStringLiteral("unfinished long transfer of cmd=%1 dropped for a new one")
                .arg(m_transfer.command, 2, 16, QLatin1Char('0')));
        closeTransfer();
    }
    // Only after every reason to refuse the frame has been ruled out; the FrameAck event also
    // precedes any LongPayload event of the same frame.
    acknowledge(view.command, events);
    if (view.count == 1) {
        Event done;
        done.kind = Event::LongPayload;
        done.command = view.command;
        done.data = view.chunk;
        events.push_back(std::move(done));
        return;
    }
    m_open = true;
    m_transfer.command = view.command;
    // The count runs down to 1 on the last frame. A transfer of three carries 3, 2, 1, so after
    // the first frame 2 is expected.
    m_transfer.expected = view.count - 1;
    m_transfer.payload = view.chunk;
    m_transfer.lastMs = nowMs;
}

// A following frame: appended to the open transfer, in order.
void CQlc31PacketStream::onNextFrame(const Qlc31::LongFrameView& view, qint64 nowMs, std::vector<Event>& events)
{
    // A stray frame leaves an open transfer in place, but it still starts the unacknowledged
    // window: another long frame within floodQuietMs closes that transfer through admitFrame.
    if (!m_open || m_transfer.command != view.command) {
        discardFrame(
            QStringLiteral("收到非起始包但缓存不存在, cmd=%1").arg(view.command, 2, 16, QLatin1Char('0')).toUpper(),
            false, nowMs, events);
        return;
    }
    if (m_transfer.expected != view.count) {
        discardFrame(QStringLiteral("包序号不匹配, cmd=%1, expect=%2, recv=%3")
                         .arg(view.command, 2, 16, QLatin1Char('0'))
                         .arg(m_transfer.expected)
                         .arg(view.count),
            true, nowMs, events);
        return;
    }
    // The check on the first frame rounds up to whole chunks, so the exact byte limit is enforced
    // here, before the append.
    if (m_transfer.payload.size() + view.chunk.size() > m_options.reassemblyCapBytes) {
        discardFrame(QStringLiteral("long transfer over %1 bytes, cmd=%2")
                         .arg(m_options.reassemblyCapBytes)
                         .arg(view.command, 2, 16, QLatin1Char('0')),
            true, nowMs, events);
        return;
    }
    acknowledge(view.command, events);
    m_transfer.payload.append(view.chunk);
    m_transfer.lastMs = nowMs;
    if (view.count == 1) {
        Event done;
        done.kind = Event::LongPayload;
        done.command = view.command;
        done.data = m_transfer.payload;
        // The event keeps the payload, since QByteArray shares its data by reference count and the
        // reset drops only the transfer's own reference.
        closeTransfer();
        events.push_back(std::move(done));
        return;
    }
    m_transfer.expected -= 1;
}
