// The simulator frame: start, control socket, unknown devices, clean stop.
#include "DevsimClient.h"

#include <gtest/gtest.h>
#include <unistd.h>

TEST(DevsimFrame, StartsAnswersControlAndStopsCleanly)
{
    const std::string dir = MakeTempDir("devsim-frame");
    ASSERT_FALSE(dir.empty());
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start(dir, {}));
    EXPECT_EQ(sim.Control("ping"), "ok pong");
    EXPECT_EQ(sim.Control("list"), "ok");
    EXPECT_EQ(sim.Control("nosuch knob 1"), "error no device nosuch");
    EXPECT_EQ(sim.Control(""), "error empty request");
    EXPECT_TRUE(sim.Stop());
    EXPECT_NE(access((dir + "/control.sock").c_str(), F_OK), 0);
    RemoveTree(dir);
}

TEST(DevsimFrame, RefusesUnknownDeviceSwitch)
{
    const std::string dir = MakeTempDir("devsim-frame");
    DevsimProcess sim;
    EXPECT_FALSE(sim.Start(dir, { "--no-such-device" }, 3000));
    RemoveTree(dir);
}
