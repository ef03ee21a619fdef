#include "CoolerPagesEnv.h"

#include "Globals.h"
#include "MissionCenter.h"
#include "Qlc31CoolerSQLite.h"
#include "Qlc31CoolerWiring.h"
#include "Qlc31DataProcessCenter.h"
#include "Qlc31DataSendCenter.h"
#include "Qlc31FunctionPages.h"
#include "Qlc31Replies.h"
#include "USBNetworkCenter.h"
#include "dialogMain.h"
#include "formQLC31.h"
#include "formQLC31Functions.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QThread>

void CoolerPagesTest::SetUpTestSuite()
{
    // The USB layer is set up once per process, as the program does.
    ASSERT_TRUE(CUSBNetworkCenter::InitUSB());
}

void CoolerPagesTest::TearDownTestSuite()
{
    CUSBNetworkCenter::ReleaseUSB();
}

void CoolerPagesTest::SetUp()
{
    GuiTest::SetUp();
    qputenv("PROGRAMDATA", (m_dir->path() + "/programdata").toLocal8Bit());
    // The data folder the program holds, as at its start (the screen images live there).
    ASSERT_TRUE(QDir().mkpath(m_dir->path() + "/programdata"));
    InitGlobalDatabasePaths(m_dir->path() + "/programdata");
    g_strQlc31CoolerDBFullPathName = (m_dir->path() + "/Qlc31Cooler.db").toStdString();
    std::string dbError;
    ASSERT_TRUE(CQlc31CoolerSQLiteShell::CreateTable(dbError)) << dbError;
    ASSERT_TRUE(CQlc31CoolerSQLiteShell::CreateIndex(dbError)) << dbError;
    RegisterQlc31MetaTypes();
    ASSERT_TRUE(m_sim.Start());
    ASSERT_EQ(m_sim.Control("heartbeat 0"), "ok");
    CQlc31DataSendCenter::GetInstance()->SetReplyWaitMs(1000);
    // Generous: a loaded machine may stall one of thousands of frames.
    CQlc31DataSendCenter::GetInstance()->SetAckWaitMs(5000);
    structCoolerPagesOptions options;
    options.feedPeriodMs = 3600 * 1000;
    options.wiring.initConfigDelayMs = 0;
    options.wiring.serviceProgram.clear();
    RegisterCoolerPages(options);
    structQlc31FunctionPageOptions pages;
    pages.screenReplyLimitMs = 3000;
    pages.sceneScanPeriodMs = 200;
    pages.setting.startupCheck = false;
    pages.setting.upgradeLibrary = KG_PROGRAM_DIR "/libjl_firmware_upgrade_x86.so";
    pages.setting.letterWaitMs = 10;
    RegisterQlc31FunctionPages(pages);
    m_missionCount = QObject::connect(
        CQlc31DataSendCenter::GetInstance(),
        &CQlc31DataSendCenter::signal_NoticeCompleteSingleQlc31DataSendCenterMission,
        CQlc31DataSendCenter::GetInstance(), [this](structQlc31DataSendCenterMission) { ++m_missions; },
        Qt::DirectConnection);
}

void CoolerPagesTest::TearDown()
{
    if (m_main) {
        EXPECT_TRUE(WaitIdle());
    }
    CUSBNetworkCenter::DisconnectDeviceS();
    m_main.reset();
    QObject::disconnect(m_missionCount);
    CQlc31DataSendCenter::SetConnType(0);
    qunsetenv("PROGRAMDATA");
    InitGlobalDatabasePaths(QString());
    GuiTest::TearDown();
}

void CoolerPagesTest::MakeWindow()
{
    m_main = std::make_unique<dialogMain>(nullptr);
    m_wiring = AttachQlc31Wiring(m_main.get());
    ASSERT_NE(Functions(), nullptr);
    m_main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main.get()));
}

bool CoolerPagesTest::Link()
{
    if (!m_main) {
        MakeWindow();
    }
    // The presence monitors, restarted with each window, may still report the
    // previous test's cooler leaving: link until the link stays up.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_wiring->OnDeviceConnected(CQlc31CoolerWiring::kVid, CQlc31CoolerWiring::kPid);
        if (!WaitUntil([this] { return m_wiring->ConnType() == 1; }) || !WaitIdle()) {
            return false;
        }
        QElapsedTimer settle;
        settle.start();
        WaitUntil([&] { return m_wiring->ConnType() != 1 || settle.elapsed() > 300; });
        if (m_wiring->ConnType() == 1 && WaitIdle()) {
            // On to the cooler's pages, as the user would go.
            ClickCentre(m_main->NavButton(enumStackedWidgetPage_QLC31));
            return m_main->PageStack()->currentIndex() == enumStackedWidgetPage_QLC31 && WaitIdle();
        }
    }
    return false;
}

bool CoolerPagesTest::WaitIdle(int timeoutMs)
{
    // Both centres idle (nothing queued, nothing in hand) and no request
    // carried out for 200 ms: the last reply has been handled and queued
    // nothing further.
    QElapsedTimer quiet;
    quiet.start();
    int seen = m_missions.load();
    return WaitUntil(
        [&] {
            const int now = m_missions.load();
            if (now != seen || !CQlc31DataSendCenter::GetInstance()->IsIdle()
                || !CQlc31DataProcessCenter::GetInstance()->IsIdle()) {
                seen = now;
                quiet.restart();
                return false;
            }
            return quiet.elapsed() >= 200;
        },
        timeoutMs);
}

formQLC31Functions* CoolerPagesTest::Functions() const
{
    auto* cooler = qobject_cast<formQLC31*>(m_main->Page(enumStackedWidgetPage_QLC31));
    return cooler != nullptr ? cooler->Functions() : nullptr;
}

QWidget* CoolerPagesTest::Page(int index) const
{
    return Functions() != nullptr ? Functions()->Page(index) : nullptr;
}
