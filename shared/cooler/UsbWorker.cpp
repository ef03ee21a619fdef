/*
 * Runs one USB device connection. openDevice() picks and claims the interrupt endpoints, then
 * starts the thread whose run() loop calls readData() until m_bRunning drops; callers write
 * through sendData() on their own threads. Both directions share m_backend: senders hold m_useLock
 * for reading, while opening and closing take it for writing. stop() must cancel transfers and
 * wait for the read thread before it closes the backend, and openDevice() begins with a full
 * stop(), so an object can be reopened with other ids.
 */
#include "UsbWorker.h"

#include "TraceLog.h"

#include <QDebug>

#include <algorithm>

#include <libusb.h>

namespace {

// The codes are the transfer types of USB endpoint descriptors; 3, interrupt, is the one
// ChooseEndpoints() accepts. The text goes only to the debug log.
const char* transferTypeName(int type)
{
    switch (type) {
    case 0:
        return "控制传输";
    case 1:
        return "等时传输";
    case 2:
        return "批量传输";
    case 3:
        return "中断传输";
    default:
        return "未知";
    }
}

} // namespace

UsbWorkerBase::UsbWorkerBase(QObject* parent, int readTimeoutMs, int sendTimeoutMs)
    : QThread(parent)
    , m_iReadTimeoutMs(readTimeoutMs)
    , m_iSendTimeoutMs(sendTimeoutMs)
{
}

UsbWorkerBase::~UsbWorkerBase() = default;

bool UsbWorkerBase::ChooseEndpoints(
    const std::vector<UsbEndpointInfo>& endpoints, UsbEndpointInfo& bestIn, UsbEndpointInfo& bestOut)
{
    bestIn = UsbEndpointInfo();
    bestOut = UsbEndpointInfo();
    bool haveIn = false;
    bool haveOut = false;
    for (const auto& ep : endpoints) {
        if (ep.transferType != 3) {
            continue;
        }
        // With >= a later endpoint of equal size replaces the earlier one: for OUT sizes 8, 64, 64
        // the third wins. Direction is compared with the USB direction bit, 0 for OUT and 0x80 for
        // IN.
        if (ep.direction == 0 && ep.maxPacketSize >= bestOut.maxPacketSize) {
            bestOut = ep;
            haveOut = true;
        } else if (ep.direction == 0x80 && ep.maxPacketSize >= bestIn.maxPacketSize) {
            bestIn = ep;
            haveIn = true;
        }
    }
    // An OUT size of 0 is refused because sendData() sizes each transfer by it and could then send
    // nothing.
    return haveIn && haveOut && bestOut.maxPacketSize > 0;
}

void UsbWorkerBase::SetBackendFactory(BackendFactory factory)
{
    QMutexLocker lock(&m_mutex);
    m_backendFactory = std::move(factory);
}

bool UsbWorkerBase::openDevice(quint16 vid, quint16 pid)
{
    QMutexLocker lock(&m_mutex);
    // Taking m_mutex again inside stop() works because the mutex is recursive. The old read thread
    // has ended after this call, which is what lets the next lines reset its receive buffer and
    // back-off without a lock. It also emits deviceDisconnected(), even on a first open.
    stop();
    m_wVid = vid;
    m_wPid = pid;
    resetReadState();
    resetReadBackoff();

    auto backend = m_backendFactory ? m_backendFactory() : CreateUsbBackend();
    if (!backend) {
        emit errorOccurred(QStringLiteral("Failed to open USB device"));
        return false;
    }
    QString error;
    if (!backend->Open(vid, pid, error)) {
        emit errorOccurred(error);
        return false;
    }
    std::vector<UsbEndpointInfo> endpoints;
    if (!backend->Endpoints(endpoints, error)) {
        // A failed listing is only logged here; the open then fails below if the list holds no
        // usable endpoint pair.
        qDebug().noquote() << error;
    }
    for (const auto& ep : endpoints) {
        qDebug().noquote() << QStringLiteral("端点地址:%1 方向:%2 最大传输字节:%3 传输类型:%4 接口索引:%5")
                                  .arg(ep.address, 0, 16)
                                  .arg(ep.direction ? QStringLiteral("IN") : QStringLiteral("OUT"))
                                  .arg(ep.maxPacketSize)
                                  .arg(ep.transferType)
                                  .arg(ep.interfaceIndex);
        qDebug().noquote() << QString::fromUtf8(transferTypeName(ep.transferType));
    }
    UsbEndpointInfo bestIn;
    UsbEndpointInfo bestOut;
    if (!ChooseEndpoints(endpoints, bestIn, bestOut)) {
        backend->Close();
        emit errorOccurred(QStringLiteral("No interrupt endpoints on USB device"));
        return false;
    }
    if (!backend->Claim(bestOut.interfaceNumber, error)) {
        backend->Close();
        emit errorOccurred(error);
        return false;
    }
    // IN and OUT may sit on different interfaces, and then both are claimed. When they share one,
    // the claim above already covers it.
    if (bestIn.interfaceNumber != bestOut.interfaceNumber && !backend->Claim(bestIn.interfaceNumber, error)) {
        backend->Close();
        emit errorOccurred(error);
        return false;
    }
    {
        // The backend and its endpoint data are published together under the write lock, so a
        // sender sees either no backend or one with matching addresses and packet size.
        QWriteLocker use(&m_useLock);
        m_backend = std::move(backend);
        m_iEndpoint_Out = bestOut.address;
        m_iOutMaxPacketSize = bestOut.maxPacketSize;
        m_iEndpoint_In = bestIn.address;
        m_iInterface = bestOut.interfaceNumber;
    }
    // stop() set this event; it is cleared before the thread starts so that the new loop's pauses
    // really wait. m_bRunning must also be true before start(), or run() could return without a
    // single read.
    m_stopEvent.Reset();
    m_bRunning = true;
    start(QThread::InheritPriority);
    emit deviceConnected();
    return true;
}

void UsbWorkerBase::stop()
{
    CTraceScope scope("UsbWorkerBase::stop");
    QMutexLocker lock(&m_mutex);
    m_bRunning = false;
    // The flag is cleared first, then the event ends a pause and the cancel ends a transfer.
    // Cancelling comes before the write lock below, since a sender keeps its read lock for the
    // whole transfer and would otherwise hold up the close until its timeout.
    m_stopEvent.Set();
    if (m_backend) {
        m_backend->CancelTransfers();
    }
    // A thread cannot wait for itself, so a stop() reached from the read thread skips the wait;
    // the cleared flag then ends the loop after the current pass.
    if (QThread::currentThread() != this) {
        wait();
    }
    {
        QWriteLocker use(&m_useLock);
        if (m_backend) {
            m_backend->Close();
            m_backend.reset();
        }
    }
    emit deviceDisconnected();
}

bool UsbWorkerBase::isOpen() const
{
    // Stays true after the device is lost, because readData() ends only the loop; the backend is
    // kept until stop() releases it.
    QReadLocker use(const_cast<QReadWriteLock*>(&m_useLock));
    return m_backend != nullptr;
}

void UsbWorkerBase::backOffAfterReadError()
{
    const int previous = m_iReadBackoffMs;
    // Successive failures pause 1, 2, 4, 8, 16, 32, 64, 128 and then 200 ms, the doubled 256 being
    // cut to the maximum. The trace is written only on the step that reaches 200, so a long
    // failure does not fill the log.
    m_iReadBackoffMs = previous == 0 ? 1 : std::min(previous * 2, kReadErrorBackoffMaxMs);
    if (m_iReadBackoffMs == kReadErrorBackoffMaxMs && previous != kReadErrorBackoffMaxMs) {
        WriteTraceLog("UsbWorkerBase: reads keep failing, retrying every %d ms", m_iReadBackoffMs);
    }
    pauseUnlessStopped(m_iReadBackoffMs);
}

void UsbWorkerBase::run()
{
    while (m_bRunning) {
        readData();
    }
}

UsbWorkerInterrupt::UsbWorkerInterrupt(quint16 vid, quint16 pid, QObject* parent, int readTimeoutMs, int sendTimeoutMs)
    : UsbWorkerBase(parent, readTimeoutMs, sendTimeoutMs)
{
    Q_UNUSED(vid);
    Q_UNUSED(pid);
}

UsbWorkerInterrupt::~UsbWorkerInterrupt()
{
    // Stopping belongs in this destructor: run() calls the virtual readData() and uses
    // m_baReceive, and both are gone once the base destructor runs.
    stop();
}

std::vector<QByteArray> UsbWorkerInterrupt::SlicePackets(QByteArray& pending, const QByteArray& read)
{
    // Bytes short of a whole packet stay in pending for the next read: 40 pending plus 100 read
    // give two packets and leave 10. The front is removed once, after the loop, instead of once
    // per packet.
    pending.append(read);
    std::vector<QByteArray> packets;
    int offset = 0;
    while (pending.size() - offset >= kPacketSize) {
        packets.push_back(pending.mid(offset, kPacketSize));
        offset += kPacketSize;
    }
    pending.remove(0, offset);
    return packets;
}

void UsbWorkerInterrupt::resetReadState()
{
    m_baReceive.clear();
}

void UsbWorkerInterrupt::readData()
{
    // Runs for every read, the heartbeat once a second: only failures are traced.
    if (!m_backend) {
        m_bRunning = false;
        return;
    }
    QByteArray buffer(kReadBufferSize, '\0');
    int transferred = 0;
    const int result
        = m_backend->Transfer(static_cast<uint8_t>(m_iEndpoint_In), reinterpret_cast<uint8_t*>(buffer.data()),
            buffer.size(), &transferred, static_cast<unsigned>(m_iReadTimeoutMs));
    if (result != 0 && result != LIBUSB_ERROR_TIMEOUT && result != LIBUSB_ERROR_INTERRUPTED) {
        WriteTraceLog("UsbWorkerInterrupt::readData: libusb_interrupt_transfer result(%d), m_iEndpoint_In(%d)", result,
            m_iEndpoint_In);
    }
    if (result == LIBUSB_ERROR_NO_DEVICE) {
        // The device went away: reading again would only fail again.
        m_bRunning = false;
        emit errorOccurred(QStringLiteral("USB device disconnected"));
        emit deviceLost();
        return;
    }
    // No pause and no change to the back-off: run() tests m_bRunning next and either reads again
    // or ends.
    if (result == LIBUSB_ERROR_INTERRUPTED) {
        return;
    }
    if (result == LIBUSB_ERROR_TIMEOUT) {
        // Nothing to read: the transfer already waited its time; the device
        // is not failing, so the next error starts the pauses afresh.
        resetReadBackoff();
        pauseUnlessStopped(1);
        return;
    }
    // A transfer that succeeds with no bytes counts as a failure too, so a device that keeps
    // answering empty cannot spin this loop.
    if (result != 0 || transferred < 1) {
        backOffAfterReadError();
        return;
    }
    resetReadBackoff();
    buffer.truncate(transferred);
    for (const QByteArray& packet : SlicePackets(m_baReceive, buffer)) {
        emit dataReceived(packet);
    }
}

bool UsbWorkerInterrupt::sendData(const QByteArray& data)
{
    // Runs for every send, the system figures once a second: only failures are traced.
    QReadLocker use(&m_useLock);
    if (!m_backend) {
        emit errorOccurred(QStringLiteral("USB device not connected"));
        return false;
    }
    if (data.size() > m_iOutMaxPacketSize) {
        emit errorOccurred(QStringLiteral("Packet larger than the endpoint's maximum packet size"));
        return false;
    }
    // Each transfer has the endpoint's full packet size: 4 bytes sent to a 64-byte endpoint go out
    // followed by 60 zeros. The check below therefore expects 64 transferred, not 4.
    QByteArray buffer(m_iOutMaxPacketSize, '\0');
    std::copy(data.constBegin(), data.constEnd(), buffer.begin());
    int transferred = 0;
    const int result
        = m_backend->Transfer(static_cast<uint8_t>(m_iEndpoint_Out), reinterpret_cast<uint8_t*>(buffer.data()),
            buffer.size(), &transferred, static_cast<unsigned>(m_iSendTimeoutMs));
    if (result != 0 || transferred != buffer.size()) {
        WriteTraceLog("UsbWorkerInterrupt::sendData: libusb_interrupt_transfer result(%d), transferred(%d) of %d, "
                      "m_iEndpoint_Out(%d)",
            result, transferred, buffer.size(), m_iEndpoint_Out);
        emit errorOccurred(QStringLiteral("Failed to send data"));
        return false;
    }
    return true;
}
