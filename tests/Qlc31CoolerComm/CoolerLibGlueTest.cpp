// The cooler library's USB glue against the simulated cooler: a removed device
// is closed at once, the open reports what really happened, and so does every
// USB send.
#include "../cooler/engine/CoolerSim.h"
#include "CoolerGlue.h"
#include "Qlc31Packet.h"
#include "USBDataSendCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

std::atomic<int> g_lastState { -1 };
std::atomic<int> g_stateReports { 0 };

void onState(void*, int state)
{
    g_lastState = state;
    ++g_stateReports;
}

} // namespace

TEST(CoolerLibGlue, ARemovedDeviceIsClosed)
{
    CoolerSim sim;
    ASSERT_TRUE(sim.Start());
    EnsureApp();
    CoolerComm comm;
    CUSBNetworkCenter* centre = CUSBNetworkCenter::GetInstance();
    ASSERT_TRUE(centre->InitUSB(&comm));
    {
        CoolerMonitor monitor(50);
        comm.SetIds(0xE2B7, 0x7001);
        monitor.Listen(0xE2B7, 0x7001, &onState, nullptr);
        ASSERT_TRUE(WaitUntil([] { return g_lastState == 1; }));
        EXPECT_EQ(comm.Connect(nullptr, nullptr, nullptr), 0);
        EXPECT_TRUE(centre->IsOpen());

        ASSERT_EQ(sim.Control("unplug"), "ok");
        ASSERT_TRUE(WaitUntil([] { return g_lastState == 0; }));
        EXPECT_FALSE(centre->IsOpen()) << "the removal closed the device";
        EXPECT_EQ(comm.Connect(nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(g_stateReports, 2);
    }
    centre->ReleaseUSB();
}

TEST(CoolerLibGlue, UsbSendsReportWhetherTheWriteWentOut)
{
    CoolerSim sim;
    ASSERT_TRUE(sim.Start());
    EnsureApp();
    CoolerComm comm;
    CUSBNetworkCenter* centre = CUSBNetworkCenter::GetInstance();
    ASSERT_TRUE(centre->InitUSB(&comm, 10000, 1000));
    std::mutex mutex;
    std::vector<bool> results;
    QObject context;
    QObject::connect(
        CUSBDataSendCenter::GetInstance(), &CUSBDataSendCenter::signal_NoticeCompleteSingleUSBDataSendCenterMission,
        &context,
        [&](structUSBDataSendCenterMission mission) {
            std::lock_guard<std::mutex> lock(mutex);
            results.push_back(mission.bResult);
        },
        Qt::DirectConnection);
    auto sendAndWait = [&](size_t n) {
        const QByteArray packet = Qlc31::BuildGetFirmwareVersion();
        EXPECT_TRUE(CUSBDataSendCenter::qlc31_send_packet(packet.constData(), packet.size()));
        EXPECT_TRUE(WaitUntil([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return results.size() == n;
        }));
        std::lock_guard<std::mutex> lock(mutex);
        return results.size() == n && results.back();
    };

    comm.SetIds(0xE2B7, 0x7001);
    ASSERT_EQ(comm.Connect(nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(sendAndWait(1)) << "the cooler took it";
    ASSERT_EQ(sim.Control("unplug"), "ok");
    EXPECT_FALSE(sendAndWait(2)) << "the cooler is gone, the device still open: the write fails";
    centre->DisconnectDevice();
    EXPECT_FALSE(sendAndWait(3)) << "closed";
    centre->ReleaseUSB();
}
