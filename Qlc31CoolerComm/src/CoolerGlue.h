// USB glue of the cooler library: the library's USB network centre (owner of
// the USB worker), CoolerComm (the host's USB connection and receive
// callbacks) and CoolerMonitor (the host's USB state callback on the polling
// presence monitor).
#pragma once

#include "Qlc31CoolerComm.h"
#include "QueueThread.h"

#include <QByteArray>
#include <QMetaObject>
#include <QMutex>
#include <QObject>

#include <deque>

class UsbWorkerInterrupt;
class USBMonitor;

// Owner of the library's USB worker. Received packets go straight from the
// worker's read thread to CoolerComm's receive queue; sends come from the send
// queue's thread.
class CUSBNetworkCenter : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kCoolerVid = 0xE2B7;
    static constexpr quint16 kCoolerPid = 0x7001;

    static CUSBNetworkCenter* GetInstance();
    // Creates the (closed) worker once and plugs it into the send queue; the
    // receiver's dataReceived(QByteArray) slot is called on the read thread.
    bool InitUSB(QObject* receiver, int readTimeoutMs = 10000, int sendTimeoutMs = 5000);
    // Stops and deletes the worker (library unload).
    void ReleaseUSB();

    // The instance's entries: false without an instance (or its worker).
    // Opens the device anew; true only when it really opened.
    static bool ConnectDeviceS(int iVid, int iPid);
    // One packet on the calling thread; true only when the OUT transfer completed.
    static bool SendDataS(const char* pcharBuffer, int iBufferSize);

    // Opens the device anew; true only when it really opened.
    bool ConnectDevice(int vid, int pid);
    // Closes the device.
    void DisconnectDevice();
    // One packet on the calling thread; true only when the OUT transfer completed.
    bool SendData(const QByteArray& packet);
    bool IsOpen() const;

public slots:
    // Thin entries to the worker on the calling thread: the bytes, a text's
    // UTF-8 bytes, or a buffer allocated with new[] that the slot releases.
    void slot_SendData(QByteArray baDataToSend);
    void slot_SendData(QString strDataToSend);
    void slot_SendData(char* buffer, int size);
    // A packet read from the device, handed to the library's parser (a host
    // that wants its packets decoded in the library connects it).
    void dataReceived(QByteArray ba);
    void errorOccurred(QString text);
    void deviceConnected();
    void deviceDisconnected();
    void deviceLost();

private:
    mutable QMutex m_mutex; // guards the worker pointer
    UsbWorkerInterrupt* m_pUsbWorker = nullptr;
};

// The host's USB connection and receive callbacks. Packets read from the device
// are queued and handed to the receive callback on this object's own thread, in
// the order read, whatever thread created the library's objects and whether or
// not any thread runs an event loop.
class CoolerComm : public CQueueThread {
    Q_OBJECT
public:
    ~CoolerComm() override;

    void SetIds(quint16 vid, quint16 pid);
    // Stores the callbacks, opens the device and reports the real result.
    // Packets read before the open never reach the new callbacks.
    int Connect(Qlc31UsbConnCallback connCallback, Qlc31RecvDataCallback recvCallback, void* user);

public slots:
    // Any thread (the worker's read thread): queues the packet.
    void dataReceived(QByteArray packet);

protected:
    void RunPass() override;
    void DropQueuedLocked() override { m_queue.clear(); }

private:
    std::deque<QByteArray> m_queue; // under m_queueMutex
    QMutex m_mutex; // guards the values below
    Qlc31UsbConnCallback m_connCallback = nullptr;
    Qlc31RecvDataCallback m_recvCallback = nullptr;
    void* m_user = nullptr;
    quint16 m_wVid = 0;
    quint16 m_wPid = 0;
};

class CoolerMonitor : public QObject {
    Q_OBJECT
public:
    explicit CoolerMonitor(int pollIntervalMs = 1000);
    ~CoolerMonitor() override;

    // Watches the pair; the monitor's signals are connected once, so a second
    // call only replaces the pair, callback and user.
    void Listen(quint16 vid, quint16 pid, Qlc31UsbStateCallback callback, void* user);
    // Unwatches the pair and stops the monitor thread.
    void Stop();

private:
    void onPresence(quint16 vid, quint16 pid, int state);

    USBMonitor* m_pMonitor = nullptr; // created on the first Listen, owned
    QMutex m_mutex; // guards the values below
    Qlc31UsbStateCallback m_callback = nullptr;
    void* m_user = nullptr;
    quint16 m_wVid = 0;
    quint16 m_wPid = 0;
    bool m_bWatching = false;
    const int m_iPollIntervalMs;
};
