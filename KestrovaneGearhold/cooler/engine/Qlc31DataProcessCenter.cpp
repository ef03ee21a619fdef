/*
 * Accepts received buffers from any thread, parks them in m_parked and lets one drain at a time
 * feed them to the packet stream. Whoever finds no drain active sets m_draining and starts one, as
 * a queued mission or on the calling thread; others just leave their buffer behind. Each packet
 * becomes a closure in m_signals, which EmitCollected brings to the object's thread, and is then
 * reported through the process-wide hooks. The stream, the drop report and m_signals have no lock
 * and depend on that single drain; the parked buffers and the waiting signals each have a mutex.
 */
#include "Qlc31DataProcessCenter.h"

#include "Qlc31CommandTable.h"
#include "Qlc31Packet.h"
#include "TraceLog.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDebug>
#include <QMutex>

#include <memory>

namespace {

CQlc31PacketStream::Options streamOptions(int partialExpireMs, int reassemblyIdleMs, int reassemblyCapBytes)
{
    CQlc31PacketStream::Options o;
    o.partialExpireMs = partialExpireMs;
    o.reassemblyIdleMs = reassemblyIdleMs;
    o.reassemblyCapBytes = reassemblyCapBytes;
    return o;
}

// Allocated once and never deleted, so a thread that still handles a buffer during process exit
// does not meet a destroyed mutex. currentHooks() is kept the same way.
QMutex& hooksMutex()
{
    static auto* mutex = new QMutex();
    return *mutex;
}

std::shared_ptr<const Qlc31ReplyHooks>& currentHooks()
{
    static auto* hooks = new std::shared_ptr<const Qlc31ReplyHooks>();
    return *hooks;
}

// Hands out a counted reference taken under the lock. The caller runs the hooks without the lock,
// and a set replaced meanwhile lives until its last user lets go.
std::shared_ptr<const Qlc31ReplyHooks> hooks()
{
    QMutexLocker lock(&hooksMutex());
    return currentHooks();
}

} // namespace

void CQlc31DataProcessCenter::SetReplyHooks(Qlc31ReplyHooks hooks)
{
    // Built before the lock is taken; the set is then replaced as a whole, so a reader gets the
    // old hooks or the new ones, never a mixture.
    auto shared = std::make_shared<const Qlc31ReplyHooks>(std::move(hooks));
    QMutexLocker lock(&hooksMutex());
    currentHooks() = std::move(shared);
}

Qlc31ReplyHooks CQlc31DataProcessCenter::ReplyHooks()
{
    const auto current = hooks();
    // The pointer is null until the first SetReplyHooks; the caller then gets a set of empty
    // functions.
    return current ? *current : Qlc31ReplyHooks();
}

CQlc31DataProcessCenter::CQlc31DataProcessCenter(
    int idleWaitMs, int partialExpireMs, int reassemblyIdleMs, int reassemblyCapBytes, int waitingCapBytes)
    : CMissionCenterBase("CQlc31DataProcessCenter", "CQlc31DataProcessCenter Thread", idleWaitMs)
    , m_stream(streamOptions(partialExpireMs, reassemblyIdleMs, reassemblyCapBytes))
    , m_waitingCapBytes(waitingCapBytes)
{
    CTraceScope scope("CQlc31DataProcessCenter::CQlc31DataProcessCenter", CTraceScope::Lifetime);
    // The times given to the stream and to ReportDropped are milliseconds since this start.
    m_clock.start();
    // The signals are emitted where the object lives: the application's
    // thread, even when a reader thread is the first to ask for the centre.
    if (const QCoreApplication* app = QCoreApplication::instance()) {
        moveToThread(app->thread());
        if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(app->thread())) {
            // Direct, so EmitWaiting runs inside the emission, before the loop sleeps; a queued
            // call would itself be an event that keeps the loop awake.
            connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, &CQlc31DataProcessCenter::EmitWaiting,
                Qt::DirectConnection);
            m_canWait = true;
        }
    }
}

namespace {

// The mission that handles the waiting buffers.
structCenterMission DrainMission()
{
    structCenterMission mission;
    // The one type ExecuteMission accepts. The mission carries no buffer: Drain takes whatever is
    // parked when it runs.
    mission.nMissionType = 0;
    return mission;
}

// Emits collected signals in the order they were collected.
void EmitAll(const std::vector<std::function<void()>>& collected)
{
    for (const auto& emitOne : collected) {
        emitOne();
    }
}

bool IsLongFramePiece(const QByteArray& buffer)
{
    return !buffer.isEmpty() && static_cast<uint8_t>(buffer.at(0)) == Qlc31::kLongHead;
}

} // namespace

bool CQlc31DataProcessCenter::AddDataToProcessS(QByteArray data)
{
    CQlc31DataProcessCenter* centre = GetInstance();
    return centre != nullptr && centre->AddDataToProcess(data);
}

bool CQlc31DataProcessCenter::AddDataToProcess(const QByteArray& data)
{
    // When Park returns false a drain is already running or queued and will reach this buffer, so
    // the result is true without another mission.
    return !Park(data) || Enqueue(DrainMission());
}

bool CQlc31DataProcessCenter::ProcessDataHereS(QByteArray data)
{
    CQlc31DataProcessCenter* centre = GetInstance();
    return centre != nullptr && (!centre->Park(std::move(data)) || centre->ExecuteHereOrEnqueue(DrainMission()));
}

bool CQlc31DataProcessCenter::Park(QByteArray data)
{
    std::lock_guard<std::mutex> lock(m_parkMutex);
    // The new buffer is counted before the cap is checked, so it can be among those dropped; one
    // larger than the whole cap is dropped at once.
    m_parkedBytes += data.size();
    m_parked.push_back(std::move(data));
    if (m_parkedBytes > m_waitingCapBytes) {
        DropOldest();
    }
    if (m_draining) {
        return false;
    }
    m_draining = true;
    return true;
}

// Called with m_parkMutex held. With the default cap of 65536 the target is 32768: if 1000-byte
// buffers pile up, the 66th brings the sum to 66000, the 34 oldest go and 32 remain, provided all
// are of one kind.
void CQlc31DataProcessCenter::DropOldest()
{
    // Down to half the cap, so a flood pays for one pass now and then rather
    // than for one on every buffer.
    const int target = m_waitingCapBytes / 2;
    const int before = static_cast<int>(m_parked.size());
    // The first pass takes only long-frame pieces, oldest first, and stops dropping at the target.
    // The second takes any buffer, but only if the first left too much; otherwise it just moves
    // everything across in the same order.
    for (bool piecesOnly : { true, false }) {
        std::deque<QByteArray> kept;
        for (QByteArray& buffer : m_parked) {
            const bool drop = m_parkedBytes > target && (!piecesOnly || IsLongFramePiece(buffer));
            if (drop) {
                m_parkedBytes -= buffer.size();
            } else {
                kept.push_back(std::move(buffer));
            }
        }
        m_parked.swap(kept);
    }
    const int dropped = before - static_cast<int>(m_parked.size());
    // Two counts: this one is taken and zeroed by Drain for its log line, the other is the running
    // total behind DroppedBuffers().
    m_droppedSinceReport += dropped;
    m_droppedBuffers += dropped;
}

int CQlc31DataProcessCenter::HeldBytes() const
{
    std::lock_guard<std::mutex> lock(m_parkMutex);
    // The stream's share is a copy made after each Feed, because m_stream itself may only be
    // touched by the drain.
    return m_parkedBytes + m_streamHeldBytes.load();
}

bool CQlc31DataProcessCenter::NothingWaiting() const
{
    {
        std::lock_guard<std::mutex> lock(m_parkMutex);
        // The flag stays set until Drain finds the queue empty, so it also covers a buffer already
        // taken out and still being handled.
        if (m_draining) {
            return false;
        }
    }
    return IsIdle();
}

bool CQlc31DataProcessCenter::ExecuteMission(structCenterMission& mission, bool& known)
{
    if (mission.nMissionType != 0) {
        known = false;
        return false;
    }
    Drain();
    return true;
}

void CQlc31DataProcessCenter::Drain()
{
    // One buffer per turn, handled outside the lock, so readers can go on parking while signals
    // and hooks run.
    for (;;) {
        QByteArray buffer;
        int dropped = 0;
        {
            std::lock_guard<std::mutex> lock(m_parkMutex);
            if (m_parked.empty()) {
                // Cleared under the same lock that saw the queue empty. A buffer parked before is
                // seen here, one parked after makes Park return true; cleared outside the lock, a
                // buffer could be left with no drain.
                m_draining = false;
                return;
            }
            buffer = std::move(m_parked.front());
            m_parked.pop_front();
            m_parkedBytes -= buffer.size();
            std::swap(dropped, m_droppedSinceReport);
        }
        if (dropped > 0) {
            WriteTraceLog("CQlc31DataProcessCenter: %d received buffers dropped, more than %d bytes were waiting",
                dropped, m_waitingCapBytes);
        }
        HandleBuffer(buffer);
    }
}

void CQlc31DataProcessCenter::HandleBuffer(const QByteArray& buffer)
{
    // Every read passes here, the heartbeat once a second: the packets are
    // traced by command in DispatchPackage, the heartbeat not at all.
    if (buffer.isEmpty()) {
        return;
    }
    const auto h = hooks();
    std::vector<CQlc31PacketStream::Event> events;
    const qint64 now = m_clock.elapsed();
    // Without hooks, or without an ackWaiting hook, the stream is told that no acknowledgement is
    // waiting.
    m_stream.Feed(buffer, now, events, h && h->ackWaiting && h->ackWaiting());
    m_streamHeldBytes = m_stream.HeldBytes();
    m_floodQuietAtMs = m_stream.FloodQuietAtMs();
    for (const auto& e : events) {
        switch (e.kind) {
        case CQlc31PacketStream::Event::Packet:
            DispatchPackage(e.command, e.data);
            break;
        case CQlc31PacketStream::Event::FrameAck:
            if (h && h->onFrame) {
                h->onFrame(e.command);
            }
            break;
        case CQlc31PacketStream::Event::LongPayload:
            DispatchLongPayload(e.command, e.data);
            break;
        case CQlc31PacketStream::Event::Dropped:
            ReportDropped(&e.reason, now);
            break;
        }
    }
    // Looked at after every non-empty buffer, so a finished second is summed up even if no further
    // drop occurs.
    ReportDropped(nullptr, now);
    // Sends out what DispatchLongPayload collected; a packet's signals have already left in
    // DispatchPackage.
    EmitCollected(false);
}

// Drops at 5000, 5200 and 5700 ms: the first is told in full, the other two are counted. The first
// buffer from 6000 ms on brings the line with 2 more and the last reason. If that buffer itself
// holds a drop, it opens the new count instead of being told separately.
void CQlc31DataProcessCenter::ReportDropped(const QString* reason, qint64 nowMs)
{
    const bool secondOver = m_dropWindowStartMs < 0 || nowMs - m_dropWindowStartMs >= kDropReportMs;
    if (m_dropsUntold > 0 && secondOver) {
        const QString text = QStringLiteral("%1 more packets from the cooler dropped within a second, the last: %2")
                                 .arg(m_dropsUntold)
                                 .arg(m_lastUntoldDrop);
        qWarning().noquote() << text;
        WriteLogText(QStringLiteral("CQlc31DataProcessCenter: ") + text);
        m_dropsUntold = 0;
        m_lastUntoldDrop.clear();
        m_dropWindowStartMs = nowMs;
        if (reason != nullptr) {
            ++m_dropsUntold;
            m_lastUntoldDrop = *reason;
        }
        return;
    }
    if (reason == nullptr) {
        return;
    }
    if (secondOver) {
        qWarning().noquote() << *reason;
        WriteLogText(QStringLiteral("CQlc31DataProcessCenter: ") + *reason);
        m_dropWindowStartMs = nowMs;
        return;
    }
    ++m_dropsUntold;
    m_lastUntoldDrop = *reason;
}

void CQlc31DataProcessCenter::EmitCollected(bool mayWait)
{
    if (m_signals.empty()) {
        return;
    }
    auto batch = std::make_shared<std::vector<std::function<void()>>>();
    if (QThread::currentThread() == thread()) {
        batch->swap(m_signals);
        // Waiting signals are older than this batch, so they are put in front of it.
        TakeWaiting(*batch);
        EmitAll(*batch);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_waitingMutex);
        // The heartbeat's figures may wait for the GUI thread's next wake (any
        // event: the system-information pass, a timer, input) instead of waking
        // it on their own; one still waiting when the next packet comes goes
        // out with that packet, so none waits much longer than a heartbeat.
        if (mayWait && m_canWait && m_waiting.empty()) {
            m_waiting.swap(m_signals);
            m_hasWaiting = true;
            return;
        }
        // Whatever still waits leaves with this batch and ahead of it, which keeps the order of
        // arrival.
        batch->swap(m_waiting);
        m_hasWaiting = false;
    }
    batch->insert(batch->end(), m_signals.begin(), m_signals.end());
    m_signals.clear();
    // Dropped with the object should it go first.
    QMetaObject::invokeMethod(
        this, [batch] { EmitAll(*batch); }, Qt::QueuedConnection);
}

void CQlc31DataProcessCenter::TakeWaiting(std::vector<std::function<void()>>& into)
{
    // Runs each time the object's thread is about to sleep, so the atomic flag spares the lock
    // when nothing waits.
    if (!m_hasWaiting.load()) {
        return;
    }
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard<std::mutex> lock(m_waitingMutex);
        waiting.swap(m_waiting);
        m_hasWaiting = false;
    }
    into.insert(into.begin(), waiting.begin(), waiting.end());
}

void CQlc31DataProcessCenter::EmitWaiting()
{
    std::vector<std::function<void()>> waiting;
    TakeWaiting(waiting);
    // Emitted from a local list after the lock is released, so a slot may safely lead back into
    // this class.
    EmitAll(waiting);
}

void CQlc31DataProcessCenter::DispatchLongPayload(uint8_t command, const QByteArray& payload)
{
    WriteTraceLog("CQlc31DataProcessCenter: on long cmd: %d, %d bytes", command, payload.size());
    if (command == Qlc31::CmdRecvScreensaverImageData) {
        // Only collected here. The closure holds its own QByteArray, as the stream's event is gone
        // by the time a queued emission runs.
        m_signals.push_back([this, payload] { emit signal_recv_screensaver_image_data(payload); });
    }
}

void CQlc31DataProcessCenter::DispatchPackage(uint8_t command, const QByteArray& p)
{
    if (command != Qlc31::CmdHeartBeat) {
        WriteTraceLog("CQlc31DataProcessCenter: on cmd: %d", command);
    }
    // Commands outside this range yield no signal, but they still reach onReply below.
    if (command != 0 && command <= Qlc31::CmdRestoreFactorySettings) {
        if (const Qlc31::CommandEntry* entry = Qlc31::ReplyEntry(command)) {
            m_signals.push_back([this, entry, p] { entry->emitReply(*this, p); });
        }
    }
    // The record is on its way before the sender learns of the reply, so a
    // request is never seen done ahead of its record.
    EmitCollected(command == Qlc31::CmdHeartBeat);
    if (const auto h = hooks(); h && h->onReply) {
        // Byte 3 counts as a status only in a packet of five bytes or more; a shorter one reports
        // 0.
        h->onReply(command, p.size() > 4 ? static_cast<uint8_t>(p.at(3)) : 0);
    }
}
