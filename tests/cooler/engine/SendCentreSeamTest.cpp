// The send centre on its own: created and used with a transport of its own, it
// has not brought the USB network centre into being (the cooler wiring joins
// the two).
#include "CoolerLoopback.h"
#include "CoolerTestSupport.h"
#include "ProcessSingleton.h"
#include "Qlc31DataSendCenter.h"
#include "USBNetworkCenter.h"

#include <gtest/gtest.h>

TEST(CoolerSendCentreSeam, TheSendCentreKnowsOnlyItsTransport)
{
    EnsureApp();
    auto cooler = std::make_shared<CoolerLoopback>();
    CQlc31DataSendCenter::SetTransport(Qlc31ConnUsb, cooler);
    CQlc31DataSendCenter::SetConnType(Qlc31ConnUsb);
    ASSERT_TRUE(CQlc31DataSendCenter::qlc31_get_firmware_version());
    EXPECT_TRUE(WaitUntil([&] { return !cooler->Sent().isEmpty(); }));
    EXPECT_EQ(CProcessSingleton<CUSBNetworkCenter>::Existing(), nullptr);
    EXPECT_TRUE(WaitUntil([] { return CQlc31DataSendCenter::GetInstance()->IsIdle(); }));
    CQlc31DataSendCenter::SetTransport(Qlc31ConnUsb, nullptr);
    CMissionCenterBase::StopAll();
    cooler->JoinLate();
}
