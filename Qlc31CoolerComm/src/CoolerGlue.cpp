/*
 * Carries packets between the USB worker and the host's callbacks, and turns USB presence events
 * into state callbacks. A received packet goes on the worker's read thread to the receiver given
 * to InitUSB; CoolerComm queues what its dataReceived gets and RunPass hands it to the host.
 * Outgoing packets reach the worker through SendData, which is also the send centre's sink.
 * InitUSB has to come before ConnectDevice, which fails without a worker. Host callbacks are
 * called with this code's own mutexes released, so they may call back in.
 */
#include "CoolerGlue.h"

#include "ProcessSingleton.h"
#include "TraceLog.h"
#include "USBDataProcessCenter.h"
#include "USBDataSendCenter.h"
#include "UsbMonitor.h"
#include "UsbWorker.h"

#include <QThread>

CUSBNetworkCenter* CUSBNetworkCenter::GetInstance()
{
    return CProcessSingleton<CUSBNetworkCenter>::Instance();
}

bool CUSBNetworkCenter::InitUSB(QObject* receiver, int readTimeoutMs, int sendTimeoutMs)
{
    CTraceScope scope("CUSBNetworkCenter::InitUSB");
    QMutexLocker lock(&m_mutex);
    // A repeated call keeps the first worker: its receiver and timeouts are ignored and it still
    // returns true.
    if (m_pUsbWorker != nullptr) {
        return true;
    }
    auto* worker = new UsbWorkerInterrupt(kCoolerVid, kCoolerPid, nullptr, readTimeoutMs, sendTimeoutMs);
    // Received packets are handed over on the read thread itself: delivery
    // must not depend on a host thread's event loop.
    if (receiver != nullptr) {
        // The string form looks the slot up by name at run time, so the receiver can be any
        // QObject declaring dataReceived(QByteArray). A wrong name would compile and fail only at
        // run time.
        connect(
            worker, SIGNAL(dataReceived(QByteArray)), receiver, SLOT(dataReceived(QByteArray)), Qt::DirectConnection);
    }
    // Direct connections run these slots on the emitting thread. ConnectDevice and
    // DisconnectDevice call the worker with m_mutex held, so a slot that took m_mutex could block
    // on its own caller; the slots below only trace.
    connect(worker, &UsbWorkerBase::errorOccurred, this, &CUSBNetworkCenter::errorOccurred, Qt::DirectConnection);
    connect(worker, &UsbWorkerBase::deviceConnected, this, &CUSBNetworkCenter::deviceConnected, Qt::DirectConnection);
    connect(
        worker, &UsbWorkerBase::deviceDisconnected, this, &CUSBNetworkCenter::deviceDisconnected, Qt::DirectConnection);
    connect(worker, &UsbWorkerBase::deviceLost, this, &CUSBNetworkCenter::deviceLost, Qt::DirectConnection);
    m_pUsbWorker = worker;
    // The sink captures this object, so ReleaseUSB takes it out before it deletes the worker.
    CUSBDataSendCenter::GetInstance()->SetSink([this](const QByteArray& packet) { return SendData(packet); });
    WriteLogFormat("CUSBNetworkCenter::InitUSB: m_pUsbWorker(%p)", static_cast<void*>(worker));
    return true;
}

void CUSBNetworkCenter::ReleaseUSB()
{
    CTraceScope scope("CUSBNetworkCenter::ReleaseUSB");
    if (CUSBDataSendCenter* sender = CUSBDataSendCenter::Existing()) {
        sender->SetSink(nullptr);
    }
    UsbWorkerInterrupt* worker = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        worker = m_pUsbWorker;
        // Cleared under the lock, so later calls find null and return false. The delete comes
        // after the lock is released because it joins the read thread, which must not be left
        // waiting for m_mutex.
        m_pUsbWorker = nullptr;
    }
    delete worker; // stops and joins its read thread
}

bool CUSBNetworkCenter::ConnectDeviceS(int iVid, int iPid)
{
    CTraceScope scope("CUSBNetworkCenter::ConnectDeviceS");
    CUSBNetworkCenter* centre = GetInstance();
    return centre != nullptr && centre->ConnectDevice(iVid, iPid);
}

bool CUSBNetworkCenter::SendDataS(const char* pcharBuffer, int iBufferSize)
{
    CUSBNetworkCenter* centre = GetInstance();
    // The size is tested before the QByteArray is built, because a negative size would make Qt
    // measure the buffer as a zero-terminated string.
    return centre != nullptr && pcharBuffer != nullptr && iBufferSize > 0
        && centre->SendData(QByteArray(pcharBuffer, iBufferSize));
}

bool CUSBNetworkCenter::ConnectDevice(int vid, int pid)
{
    CTraceScope scope("CUSBNetworkCenter::ConnectDevice");
    WriteLogFormat("iVid(%d), iPid(%d)", vid, pid);
    QMutexLocker lock(&m_mutex);
    // The casts keep the low 16 bits, so 0x1369B would open as 0x369B. m_mutex stays held during
    // the open, so ReleaseUSB cannot take the worker away until it returns.
    return m_pUsbWorker != nullptr && m_pUsbWorker->openDevice(static_cast<quint16>(vid), static_cast<quint16>(pid));
}

void CUSBNetworkCenter::DisconnectDevice()
{
    CTraceScope scope("CUSBNetworkCenter::DisconnectDevice");
    QMutexLocker lock(&m_mutex);
    if (m_pUsbWorker != nullptr) {
        // The worker object stays in place, so a later ConnectDevice can use it again.
        m_pUsbWorker->stop();
    }
}

bool CUSBNetworkCenter::SendData(const QByteArray& packet)
{
    // Every packet passes here, the system figures once a second: the sender
    // traces what it sends and the worker traces failures.
    // The worker's own lock serialises sends against opening and closing; the
    // pointer only changes at unload, after the send queue has been cut off.
    UsbWorkerInterrupt* worker = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        worker = m_pUsbWorker;
    }
    return worker != nullptr && worker->sendData(packet);
}

bool CUSBNetworkCenter::IsOpen() const
{
    QMutexLocker lock(&m_mutex);
    return m_pUsbWorker != nullptr && m_pUsbWorker->isOpen();
}

void CUSBNetworkCenter::slot_SendData(QByteArray baDataToSend)
{
    CTraceScope scope("CUSBNetworkCenter::slot_SendData");
    WriteLogFormat("baDataToSend.size(%d)", baDataToSend.size());
    SendData(baDataToSend);
}

void CUSBNetworkCenter::slot_SendData(QString strDataToSend)
{
    CTraceScope scope("CUSBNetworkCenter::slot_SendData");
    // Sent as UTF-8 without a terminator, so the packet can be longer than the text: one "é"
    // becomes the two bytes C3 A9.
    const QByteArray bytes = strDataToSend.toUtf8();
    WriteLogFormat("strDataToSend(%s)", bytes.constData());
    SendData(bytes);
}

// Takes ownership of the buffer, which must come from new char[]. It is freed even when the size
// is refused; the packet holds its own copy of the bytes.
void CUSBNetworkCenter::slot_SendData(char* buffer, int size)
{
    CTraceScope scope("CUSBNetworkCenter::slot_SendData");
    if (buffer != nullptr && size > 0) {
        SendData(QByteArray(buffer, size));
    }
    delete[] buffer;
}

// InitUSB connects this slot only when the centre itself is passed as the receiver.
void CUSBNetworkCenter::dataReceived(QByteArray ba)
{
    // Not traced: the heartbeat arrives every second.
    CUSBDataProcessCenter::AddDataToProcessS(ba);
}

void CUSBNetworkCenter::errorOccurred(QString text)
{
    CTraceScope scope("CUSBNetworkCenter::errorOccurred");
    WriteLogText(text);
}

void CUSBNetworkCenter::deviceConnected()
{
    CTraceScope scope("CUSBNetworkCenter::deviceConnected");
}

void CUSBNetworkCenter::deviceDisconnected()
{
    CTraceScope scope("CUSBNetworkCenter::deviceDisconnected");
}

// Only traced: nothing is reopened here and the worker is kept. The host learns of a removal
// through CoolerMonitor.
void CUSBNetworkCenter::deviceLost()
{
    CTraceScope scope("CUSBNetworkCenter::deviceLost");
}

// ------------------------------------------------------------------------

CoolerComm::~CoolerComm()
{
    // Done in this body because the queue and callback members that RunPass uses are destroyed
    // after it.
    Shutdown();
}

// Takes effect at the next Connect, which copies both ids; a device already open is not touched.
void CoolerComm::SetIds(quint16 vid, quint16 pid)
{
    QMutexLocker lock(&m_mutex);
    m_wVid = vid;
    m_wPid = pid;
}

int CoolerComm::Connect(Qlc31UsbConnCallback connCallback, Qlc31RecvDataCallback recvCallback, void* user)
{
    CTraceScope scope("CoolerComm::Connect");
    quint16 vid = 0;
    quint16 pid = 0;
    {
        QMutexLocker lock(&m_mutex);
        // Stored before the open, since packets can arrive on the read thread before ConnectDevice
        // returns. The new callbacks stay stored even when the open fails.
        m_connCallback = connCallback;
        m_recvCallback = recvCallback;
        m_user = user;
        vid = m_wVid;
        pid = m_wPid;
    }
    {
        std::unique_lock<std::mutex> lock(m_queueMutex);
        // Drops packets still queued from an earlier connection. Clearing after the open could
        // lose the first packets of the new one.
        m_queue.clear();
    }
    const bool opened = CUSBNetworkCenter::GetInstance()->ConnectDevice(vid, pid);
    WriteTraceLog("CoolerComm::Connect: vid(%04X) pid(%04X) opened(%s)", vid, pid, opened ? "true" : "false");
    // Uses the parameters, not the members, so another Connect cannot swap them meanwhile. A
    // failed open is reported too: the callback gets false and the result is -1.
    if (connCallback != nullptr) {
        connCallback(user, opened);
    }
    return opened ? 0 : -1;
}

void CoolerComm::dataReceived(QByteArray packet)
{
    PassRequest pass = PassRequest::None;
    {
        std::unique_lock<std::mutex> lock(m_queueMutex);
        if (IsClosedLocked()) {
            return;
        }
        m_queue.push_back(std::move(packet));
        // Decided under the same lock as the push, so the packet and the request for a pass cannot
        // be separated. BeginPass follows after the unlock because RunPass starts by taking
        // m_queueMutex.
        pass = RequestPassLocked();
    }
    BeginPass(pass);
}

void CoolerComm::RunPass()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    // The lock is dropped around each callback, so dataReceived can append while the host works.
    // If B arrives during A's callback, the test after relocking finds B and the same pass
    // delivers it, in order.
    while (!m_queue.empty()) {
        const QByteArray packet = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        Qlc31RecvDataCallback callback = nullptr;
        void* user = nullptr;
        {
            // Read again for each packet and as a pair, so callbacks replaced by Connect apply
            // from the next packet on.
            QMutexLocker values(&m_mutex);
            callback = m_recvCallback;
            user = m_user;
        }
        if (callback != nullptr) {
            callback(user, packet.constData(), packet.size());
        }
        lock.lock();
    }
    // Still under the lock of the last empty test: a packet is either seen by the loop or pushed
    // after the pass has ended, when it can request a new one.
    EndPassLocked();
}

// ------------------------------------------------------------------------

CoolerMonitor::CoolerMonitor(int pollIntervalMs)
    : m_iPollIntervalMs(pollIntervalMs)
{
}

CoolerMonitor::~CoolerMonitor()
{
    Stop();
    delete m_pMonitor;
}

void CoolerMonitor::Listen(quint16 vid, quint16 pid, Qlc31UsbStateCallback callback, void* user)
{
    CTraceScope scope("CoolerMonitor::Listen");
    USBMonitor* monitor = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        if (m_pMonitor == nullptr) {
            m_pMonitor = new USBMonitor(m_iPollIntervalMs);
            // Connected once: a second Listen must not report each event twice.
            connect(
                m_pMonitor, &USBMonitor::deviceConnected, this, [this](quint16 v, quint16 p) { onPresence(v, p, 1); },
                Qt::DirectConnection);
            connect(
                m_pMonitor, &USBMonitor::deviceDisconnected, this,
                [this](quint16 v, quint16 p) { onPresence(v, p, 0); }, Qt::DirectConnection);
        }
        monitor = m_pMonitor;
        // Only a changed pair is taken off the watch; with the same pair just the callback and
        // user are replaced.
        if (m_bWatching && (m_wVid != vid || m_wPid != pid)) {
            monitor->RemoveDeviceFromWatch(m_wVid, m_wPid);
        }
        // Set before the pair is added and the thread started, because onPresence drops events
        // that do not match these ids or arrive while m_bWatching is false.
        m_wVid = vid;
        m_wPid = pid;
        m_callback = callback;
        m_user = user;
        m_bWatching = true;
    }
    monitor->AddDeviceToWatch(vid, pid);
    // A running monitor simply gains the new pair; start() is for a fresh one or one that has
    // ended.
    if (!monitor->isRunning()) {
        monitor->start();
    }
}

void CoolerMonitor::Stop()
{
    CTraceScope scope("CoolerMonitor::Stop");
    USBMonitor* monitor = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        monitor = m_pMonitor;
        if (monitor != nullptr && m_bWatching) {
            monitor->RemoveDeviceFromWatch(m_wVid, m_wPid);
        }
        // Cleared before the monitor is stopped, so an event that reaches onPresence from now on
        // is dropped.
        m_bWatching = false;
    }
    if (monitor == nullptr) {
        return;
    }
    // Called without m_mutex, which the monitor's thread needs in onPresence to finish an event it
    // is delivering.
    monitor->StopMonitoring();
    // A later Listen starts from a fresh monitor, so a device that is present
    // then is reported again. (From a state callback the monitor's own thread
    // cannot delete it; it is then only stopped.)
    if (QThread::currentThread() != monitor) {
        QMutexLocker lock(&m_mutex);
        // Compared again because the lock was released in between: another Stop may already have
        // cleared the pointer.
        if (m_pMonitor == monitor) {
            m_pMonitor = nullptr;
            delete monitor;
        }
    }
}

void CoolerMonitor::onPresence(quint16 vid, quint16 pid, int state)
{
    Qlc31UsbStateCallback callback = nullptr;
    void* user = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        // Drops late events: after Listen moves from one product id to another, a pending event
        // for the old id ends here.
        if (!m_bWatching || vid != m_wVid || pid != m_wPid) {
            return;
        }
        callback = m_callback;
        user = m_user;
    }
    WriteTraceLog("CoolerMonitor: vid(%04X) pid(%04X) state(%d)", vid, pid, state);
    if (state == 0) {
        // A removed device is closed, so its reads stop failing.
        CUSBNetworkCenter::GetInstance()->DisconnectDevice();
    }
    // Called after the close, so on state 0 the host finds the device already closed. m_mutex is
    // free again, as Listen and Stop both take it.
    if (callback != nullptr) {
        callback(user, state);
    }
}
