// Test entry with a Qt application object, so queued signals reach receivers.
#include "MissionCenter.h"
#include "WebTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    CMissionCenterBase::StopAll();
    EndWebWorld();
    return result;
}
