/*
 * Sends queued packets from one thread. The static calls hand a mission to Append, which queues it
 * and starts or wakes a pass; RunPass gives the packet to the sink and reports each mission by
 * signal. The queue and the sink are read and changed under m_queueMutex.
 */
#include "USBDataSendCenter.h"

#include "ProcessSingleton.h"
#include "TraceLog.h"

CUSBDataSendCenter::CUSBDataSendCenter()
{
    CTraceScope scope("CUSBDataSendCenter::CUSBDataSendCenter", CTraceScope::Lifetime);
    // Lets Qt copy a mission into a queued connection, which the completion signal needs when its
    // receiver lives in another thread.
    qRegisterMetaType<structUSBDataSendCenterMission>("structUSBDataSendCenterMission");
}

CUSBDataSendCenter::~CUSBDataSendCenter()
{
    Shutdown();
}

CUSBDataSendCenter* CUSBDataSendCenter::GetInstance()
{
    return CProcessSingleton<CUSBDataSendCenter>::Instance();
}

CUSBDataSendCenter* CUSBDataSendCenter::Existing()
{
    return CProcessSingleton<CUSBDataSendCenter>::Existing();
}

bool CUSBDataSendCenter::qlc31_send_packet(const char* data, int length)
{
    if (data == nullptr || length <= 0) {
        return false;
    }
    // No mission id: nothing waits for a packet's completion, and the system
    // figures pass here every second.
    structUSBDataSendCenterMission mission;
    mission.iMissionType = ExecuteMission_Qlc31_SendPacket;
    mission.baParameter = QByteArray(data, length);
    mission.llValue = length;
    return StartExecuteAsynchronization(mission);
}

bool CUSBDataSendCenter::StartExecuteAsynchronization(const structUSBDataSendCenterMission& mission)
{
    CUSBDataSendCenter* centre = GetInstance();
    return centre != nullptr && centre->Append(mission);
}

bool CUSBDataSendCenter::Append(const structUSBDataSendCenterMission& mission)
{
    PassRequest pass = PassRequest::None;
    {
        std::unique_lock<std::mutex> lock(m_queueMutex);
        if (IsClosedLocked()) {
            return false;
        }
        m_queue.push_back(mission);
        pass = RequestPassLocked();
    }
    BeginPass(pass);
    return true;
}

void CUSBDataSendCenter::SetSink(Sink sink)
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    m_sink = std::move(sink);
}

void CUSBDataSendCenter::RunPass()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    while (!m_queue.empty()) {
        structUSBDataSendCenterMission mission = m_queue.front();
        m_queue.pop_front();
        // Copied under the lock so that the transfer can run without it. SetSink may replace the
        // sink meanwhile; this mission still uses the old one.
        const Sink sink = m_sink;
        lock.unlock();
        if (mission.iMissionType == ExecuteMission_Qlc31_SendPacket) {
            // Not traced: the system figures pass here every second.
            mission.bResult = sink && sink(mission.baParameter);
            if (!mission.bResult) {
                WriteTraceLog("CUSBDataSendCenter: sending %d bytes failed", mission.baParameter.size());
            }
        }
        // The completion signal doesn't carry the packet's bytes; for missions from
        // qlc31_send_packet, llValue still tells their number.
        mission.baParameter.clear();
        emit signal_NoticeCompleteSingleUSBDataSendCenterMission(mission);
        lock.lock();
    }
    EndPassLocked();
    // Let go before the signal, so a slot called directly may append. New missions can already be
    // queued by the time the signal arrives.
    lock.unlock();
    emit signal_NoticeCompleteAllUSBDataSendCenterMission();
}
