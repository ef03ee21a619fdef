/*
 * Connects the cooler's one USB worker to the rest of the program in both directions. Outgoing
 * packets come in through the transport object, the static calls or the slots and end in the
 * worker's sendData on the caller's thread, while incoming reads go from the worker's signal to
 * the data-process centre. InitUSB has to run first, since without a worker nothing can be opened
 * or sent, and ReleaseUSB undoes it. The worker pointer is the state these paths share.
 */
#include "USBNetworkCenter.h"

#include "ProcessSingleton.h"
#include "Qlc31DataProcessCenter.h"
#include "Qlc31DataSendCenter.h"
#include "TraceLog.h"
#include "UsbWorker.h"

#include <QMutex>

namespace {

// Guards the worker pointer.
QMutex& workerMutex()
{
    // Created on first use and not deleted, so the mutex still exists if ReleaseUSB runs late,
    // during static destruction.
    static auto* mutex = new QMutex();
    return *mutex;
}

} // namespace

CUSBNetworkCenter::CUSBNetworkCenter()
{
    CTraceScope scope("CUSBNetworkCenter::CUSBNetworkCenter", CTraceScope::Lifetime);
}

CUSBNetworkCenter* CUSBNetworkCenter::GetInstance()
{
    return CProcessSingleton<CUSBNetworkCenter>::Instance();
}

bool CUSBNetworkCenter::InitUSB(int readTimeoutMs, int sendTimeoutMs)
{
    CTraceScope scope("CUSBNetworkCenter::InitUSB");
    CUSBNetworkCenter* centre = GetInstance();
    if (centre == nullptr) {
        return false;
    }
    // Held until return, so two callers cannot both find no worker and create two. The later
    // caller gets true, but its timeouts are ignored.
    QMutexLocker lock(&workerMutex());
    if (centre->m_pUsbWorker != nullptr) {
        return true;
    }
    auto* worker = new UsbWorkerInterrupt(kCoolerVid, kCoolerPid, nullptr, readTimeoutMs, sendTimeoutMs);
    // Received packets are handled on the worker's own read thread: a busy GUI
    // thread must not hold up replies and frame acknowledgements.
    connect(worker, &UsbWorkerBase::dataReceived, centre, &CUSBNetworkCenter::dataReceived, Qt::DirectConnection);
    // These use the default connection type: a signal emitted on the worker's thread is queued, so
    // the slot runs only while the centre's thread has a running event loop.
    connect(worker, &UsbWorkerBase::errorOccurred, centre, &CUSBNetworkCenter::errorOccurred);
    connect(worker, &UsbWorkerBase::deviceConnected, centre, &CUSBNetworkCenter::deviceConnected);
    connect(worker, &UsbWorkerBase::deviceDisconnected, centre, &CUSBNetworkCenter::deviceDisconnected);
    connect(worker, &UsbWorkerBase::deviceLost, centre, &CUSBNetworkCenter::deviceLost);
    centre->m_pUsbWorker = worker;
    // Plugged in after the worker is stored, so the first packet sent through the transport
    // already finds it.
    CQlc31DataSendCenter::SetTransport(Qlc31ConnUsb, std::make_shared<CQlc31UsbTransport>());
    WriteLogFormat("CUSBNetworkCenter::InitUSB: m_pUsbWorker(%p)", static_cast<void*>(worker));
    return true;
}

// Takes the pointer out under the lock but deletes the worker after releasing it, because the
// delete waits for the read thread. A second call finds a null pointer, and deleting null does
// nothing.
void CUSBNetworkCenter::ReleaseUSB()
{
    CTraceScope scope("CUSBNetworkCenter::ReleaseUSB");
    UsbWorkerInterrupt* worker = nullptr;
    if (CUSBNetworkCenter* centre = CProcessSingleton<CUSBNetworkCenter>::Existing()) {
        QMutexLocker lock(&workerMutex());
        worker = centre->m_pUsbWorker;
        centre->m_pUsbWorker = nullptr;
    }
    // Unplugged before the delete, so that new sends on this connection type fail in the send
    // centre.
    CQlc31DataSendCenter::SetTransport(Qlc31ConnUsb, nullptr);
    delete worker; // stops and joins
}

bool CUSBNetworkCenter::ConnectDeviceS(int iVid, int iPid)
{
    CTraceScope scope("CUSBNetworkCenter::ConnectDeviceS");
    CUSBNetworkCenter* centre = GetInstance();
    return centre != nullptr && centre->ConnectDevice(iVid, iPid);
}

bool CUSBNetworkCenter::DisconnectDeviceS()
{
    CTraceScope scope("CUSBNetworkCenter::DisconnectDeviceS");
    CUSBNetworkCenter* centre = GetInstance();
    if (centre == nullptr || centre->m_pUsbWorker == nullptr) {
        return false;
    }
    // Called whether or not a device is open: the result tells that a worker exists, not that
    // something was closed.
    centre->m_pUsbWorker->stop();
    return true;
}

bool CUSBNetworkCenter::SendDataS(const char* pcharBuffer, int iBufferSize)
{
    CUSBNetworkCenter* centre = GetInstance();
    return centre != nullptr && centre->SendData(pcharBuffer, iBufferSize);
}

bool CUSBNetworkCenter::ConnectDevice(int iVid, int iPid)
{
    CTraceScope scope("CUSBNetworkCenter::ConnectDevice");
    WriteLogFormat("iVid(%d), iPid(%d)", iVid, iPid);
    if (m_pUsbWorker == nullptr) {
        return false;
    }
    // USB ids are 16 bits wide and the cast keeps only the low 16 bits, so 0x1E2B7 would be opened
    // as 0xE2B7.
    return m_pUsbWorker->openDevice(static_cast<quint16>(iVid), static_cast<quint16>(iPid));
}

bool CUSBNetworkCenter::SendData(const char* pcharBuffer, int iBufferSize)
{
    // The sender traces what it sends (the once-a-second feeds not at all).
    if (pcharBuffer == nullptr || iBufferSize <= 0 || m_pUsbWorker == nullptr) {
        // An empty packet counts as a failure, just like a missing worker.
        return false;
    }
    // This QByteArray constructor copies the bytes, so the caller's buffer is not needed after the
    // call.
    return m_pUsbWorker->sendData(QByteArray(pcharBuffer, iBufferSize));
}

bool CQlc31UsbTransport::SendData(const QByteArray& packet)
{
    return CUSBNetworkCenter::SendDataS(packet.constData(), packet.size());
}

void CUSBNetworkCenter::slot_SendData(QByteArray baDataToSend)
{
    CTraceScope scope("CUSBNetworkCenter::slot_SendData");
    WriteLogFormat("baDataToSend.size(%d)", baDataToSend.size());
    // The result of sendData is dropped here, unlike in SendData, so the emitter does not learn of
    // a failed write.
    if (m_pUsbWorker != nullptr) {
        m_pUsbWorker->sendData(baDataToSend);
    }
}

void CUSBNetworkCenter::slot_SendData(QString strDataToSend)
{
    CTraceScope scope("CUSBNetworkCenter::slot_SendData");
    const QByteArray bytes = strDataToSend.toUtf8();
    WriteLogFormat("strDataToSend(%s)", bytes.constData());
    if (m_pUsbWorker != nullptr) {
        m_pUsbWorker->sendData(bytes);
    }
}

void CUSBNetworkCenter::slot_SendData(char* buffer, int size)
{
    CTraceScope scope("CUSBNetworkCenter::slot_SendData");
    SendData(buffer, size);
    // Released whether or not the send worked; ownership passed to the slot with the call, so the
    // caller must not touch the buffer again.
    delete[] buffer;
}

void CUSBNetworkCenter::dataReceived(QByteArray ba)
{
    // Called for every read, the heartbeat once a second: handled right here
    // on the read thread unless the centre is busy; the data-process centre
    // traces the packets by command.
    CQlc31DataProcessCenter::ProcessDataHereS(ba);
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

void CUSBNetworkCenter::deviceLost()
{
    CTraceScope scope("CUSBNetworkCenter::deviceLost");
    // Of the worker's state reports only this one is passed on; the others are just traced.
    emit signalUsbDeviceLost();
}
