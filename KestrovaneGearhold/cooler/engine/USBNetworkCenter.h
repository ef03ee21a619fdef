// Process-wide owner of the cooler's USB worker: opens the device for the main
// window, writes packets for the send centre and hands every packet the worker
// reads to the process centre. Lives on the thread that called InitUSB (the GUI
// thread); the worker's packets are handled by the process centre on the
// worker's read thread, its other reports arrive queued.
#pragma once

#include "Qlc31Transport.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class IUsbWorker;
template <class T> class CProcessSingleton;
class UsbWorkerInterrupt;

class CUSBNetworkCenter : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kCoolerVid = 0xE2B7;
    static constexpr quint16 kCoolerPid = 0x7001;

    static CUSBNetworkCenter* GetInstance();
    // Creates the worker (closed) and wires it, and plugs the USB link into the
    // send centre; once at start-up. Later calls keep the existing worker.
    static bool InitUSB(int readTimeoutMs = 10000, int sendTimeoutMs = 5000);
    // Stops and deletes the worker (shut-down; before the event loop is gone).
    static void ReleaseUSB();

    // Opens the device; true only when it really opened.
    static bool ConnectDeviceS(int iVid, int iPid);
    // Closes the device (the USB link was lost or is given up).
    static bool DisconnectDeviceS();
    // One packet on the calling thread; true when the OUT transfer completed.
    static bool SendDataS(const char* pcharBuffer, int iBufferSize);

    bool ConnectDevice(int iVid, int iPid);
    bool SendData(const char* pcharBuffer, int iBufferSize);
    UsbWorkerInterrupt* Worker() const { return m_pUsbWorker; }

signals:
    // The worker's read loop ended because the device went away.
    void signalUsbDeviceLost();

public slots:
    // Thin entries to the worker on the calling thread: the bytes, a text's
    // UTF-8 bytes, or a buffer allocated with new[] that the slot releases.
    void slot_SendData(QByteArray baDataToSend);
    void slot_SendData(QString strDataToSend);
    void slot_SendData(char* buffer, int size);
    void dataReceived(QByteArray ba); // the worker's read thread
    void errorOccurred(QString text);
    void deviceConnected();
    void deviceDisconnected();
    void deviceLost();

private:
    friend class CProcessSingleton<CUSBNetworkCenter>;
    CUSBNetworkCenter();
    UsbWorkerInterrupt* m_pUsbWorker = nullptr;
};

// The send centre's USB link: one packet through SendDataS.
class CQlc31UsbTransport : public IQlc31Transport {
public:
    bool SendData(const QByteArray& packet) override;
};
