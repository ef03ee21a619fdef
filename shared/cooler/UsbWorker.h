// USB interrupt worker: opens the cooler by vendor and product id, reads its
// interrupt IN endpoint on a thread of its own and hands out 65-byte packets,
// and writes zero-padded packets to the interrupt OUT endpoint. It knows
// nothing of the cooler protocol.
#pragma once

#include "SignalEvent.h"
#include "UsbBackend.h"

#include <QByteArray>
#include <QReadWriteLock>
#include <QRecursiveMutex>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class IUsbWorker {
public:
    virtual ~IUsbWorker() = default;
    // One packet; true when the OUT transfer completed.
    virtual bool sendData(const QByteArray& data) = 0;
    // Opens the device and starts reading; true only when it really opened.
    virtual bool openDevice(quint16 vid, quint16 pid) = 0;
    // One read pass (the worker's own thread only).
    virtual void readData() = 0;
};

class UsbWorkerBase : public QThread, public IUsbWorker {
    Q_OBJECT
public:
    static constexpr int kReadBufferSize = 2048;
    static constexpr int kPacketSize = 65;
    // A read that keeps failing is retried after 1 ms, then after twice the
    // previous pause, up to this; a read that succeeds or times out resets it.
    static constexpr int kReadErrorBackoffMaxMs = 200;

    using BackendFactory = std::function<std::unique_ptr<IUsbBackend>()>;

    // readTimeoutMs bounds one IN transfer, sendTimeoutMs one OUT transfer.
    UsbWorkerBase(QObject* parent, int readTimeoutMs, int sendTimeoutMs);
    ~UsbWorkerBase() override;

    // The device access the next openDevice uses (default: CreateUsbBackend).
    void SetBackendFactory(BackendFactory factory);

    bool openDevice(quint16 vid, quint16 pid) override;
    // Ends the read loop, closes the device, emits deviceDisconnected(). Cancels
    // transfers in flight instead of waiting for their timeouts.
    void stop();

    bool isOpen() const;
    int outEndpoint() const { return m_iEndpoint_Out; }
    int inEndpoint() const { return m_iEndpoint_In; }
    int outPacketSize() const { return m_iOutMaxPacketSize; }
    int claimedInterface() const { return m_iInterface; }

    // Endpoint choice: the interrupt endpoints of largest maximum packet size
    // (the later one on a tie); false when there is no interrupt IN or OUT.
    static bool ChooseEndpoints(
        const std::vector<UsbEndpointInfo>& endpoints, UsbEndpointInfo& bestIn, UsbEndpointInfo& bestOut);

signals:
    void dataReceived(QByteArray packet);
    void errorOccurred(QString text);
    void deviceConnected();
    void deviceDisconnected();
    // The read loop ended because the device went away.
    void deviceLost();

protected:
    void run() override;
    // Called by openDevice with the read thread stopped, before it starts again:
    // nothing read before the open may reach the new connection.
    virtual void resetReadState() { }
    // Pauses the read thread after a failed read (ends early on stop).
    void backOffAfterReadError();
    void resetReadBackoff() { m_iReadBackoffMs = 0; }
    // Sleeps the read thread; a stop ends the sleep at once.
    void pauseUnlessStopped(int ms) { m_stopEvent.WaitFor(ms); }

    std::unique_ptr<IUsbBackend> m_backend; // open/stop under m_mutex and the write lock
    QReadWriteLock m_useLock; // senders read-lock, closing write-locks
    QRecursiveMutex m_mutex;
    quint16 m_wVid = 0;
    quint16 m_wPid = 0;
    std::atomic<bool> m_bRunning { false };
    int m_iEndpoint_Out = 0;
    int m_iEndpoint_In = 0x82;
    int m_iInterface = 0;
    int m_iOutMaxPacketSize = 0;
    const int m_iReadTimeoutMs;
    const int m_iSendTimeoutMs;

private:
    BackendFactory m_backendFactory; // under m_mutex
    SignalEvent m_stopEvent { true };
    int m_iReadBackoffMs = 0; // read thread only
};

class UsbWorkerInterrupt : public UsbWorkerBase {
    Q_OBJECT
public:
    // The ids are not used: the ids given to openDevice count.
    UsbWorkerInterrupt(
        quint16 vid, quint16 pid, QObject* parent = nullptr, int readTimeoutMs = 10000, int sendTimeoutMs = 5000);
    ~UsbWorkerInterrupt() override;

    bool sendData(const QByteArray& data) override;
    void readData() override;

    // Appends read bytes and takes every whole 65-byte packet off the front.
    static std::vector<QByteArray> SlicePackets(QByteArray& pending, const QByteArray& read);

protected:
    void resetReadState() override;

private:
    QByteArray m_baReceive; // read thread only (and openDevice while it is stopped)
};
