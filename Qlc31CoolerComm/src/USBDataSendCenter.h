// The cooler library's USB send queue: coolerSendDataByUsb queues a copy of an
// encoded packet, and the queue's thread writes the packets to the USB worker
// one at a time in queue order, without waiting for replies. Each mission's
// flag holds the transfer's real result.
#pragma once

#include "QueueThread.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <deque>
#include <functional>

struct structUSBDataSendCenterMission {
    QString strMissionId;
    int iMissionType = 0;
    QByteArray baParameter; // the packet (the 64-bit value of the record is its size)
    qint64 llValue = 0;
    bool bResult = false;
};
Q_DECLARE_METATYPE(structUSBDataSendCenterMission)

class CUSBDataSendCenter : public CQueueThread {
    Q_OBJECT
public:
    enum { ExecuteMission_Qlc31_SendPacket = 2 };
    using Sink = std::function<bool(const QByteArray& packet)>;

    CUSBDataSendCenter();
    ~CUSBDataSendCenter() override;

    static CUSBDataSendCenter* GetInstance();
    static CUSBDataSendCenter* Existing();

    // Copies the bytes and queues them; false for no bytes or a closed queue.
    static bool qlc31_send_packet(const char* data, int length);
    static bool StartExecuteAsynchronization(const structUSBDataSendCenterMission& mission);
    bool Append(const structUSBDataSendCenterMission& mission);

    // Where packets go (the USB network centre); without one every send fails.
    void SetSink(Sink sink);

signals:
    void signal_NoticeCompleteSingleUSBDataSendCenterMission(structUSBDataSendCenterMission mission);
    void signal_NoticeCompleteAllUSBDataSendCenterMission();

protected:
    void RunPass() override;
    void DropQueuedLocked() override { m_queue.clear(); }

private:
    std::deque<structUSBDataSendCenterMission> m_queue; // under m_queueMutex
    Sink m_sink; // under m_queueMutex
};
