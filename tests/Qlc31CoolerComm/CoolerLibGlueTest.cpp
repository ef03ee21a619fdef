// The cooler library's USB glue against the simulated cooler: a removed device
// is closed at once, and the open reports what really happened.
#include "../cooler/engine/CoolerSim.h"
#include "CoolerGlue.h"

#include <gtest/gtest.h>

#include <atomic>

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
