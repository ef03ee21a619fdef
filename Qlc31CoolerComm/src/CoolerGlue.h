// USB glue of the cooler library: the library's USB network centre (owner of
// the USB worker), CoolerComm (the host's USB connection and receive
// callbacks) and CoolerMonitor (the host's USB state callback on the polling
// presence monitor).
#pragma once

#include "Qlc31CoolerComm.h"

#include <QByteArray>
#include <QMetaObject>
#include <QMutex>
#include <QObject>

class UsbWorkerInterrupt;
class USBMonitor;

// Owner of the library's USB worker. Received packets go to CoolerComm, which
// lives on the thread that initialised the library; sends come from the send
// queue's thread.
class CUSBNetworkCenter : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kCoolerVid = 0xE2B7;
    static constexpr quint16 kCoolerPid = 0x7001;

    static CUSBNetworkCenter* GetInstance();
    // Creates the (closed) worker once and plugs it into the send queue.
    bool InitUSB(QObject* receiver, int readTimeoutMs = 10000, int sendTimeoutMs = 5000);
    // Stops and deletes the worker (library unload).
    void ReleaseUSB();

    // Opens the device anew; true only when it really opened.
    bool ConnectDevice(int vid, int pid);
    // Closes the device.
    void DisconnectDevice();
    bool SendData(const QByteArray& packet);
    bool IsOpen() const;

public slots:
    void errorOccurred(QString text);
    void deviceConnected();
    void deviceDisconnected();
    void deviceLost();

private:
    mutable QMutex m_mutex; // guards the worker pointer
    UsbWorkerInterrupt* m_pUsbWorker = nullptr;
};

class CoolerComm : public QObject {
    Q_OBJECT
public:
    void SetIds(quint16 vid, quint16 pid);
    // Stores the callbacks, opens the device and reports the real result.
    int Connect(Qlc31UsbConnCallback connCallback, Qlc31RecvDataCallback recvCallback, void* user);

public slots:
    void dataReceived(QByteArray packet);

private:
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
