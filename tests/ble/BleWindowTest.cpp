// The application's main window with both halves of the cooler wiring (USB and
// Bluetooth) against the simulated cooler on BLE and USB, with Gattlink in
// process and through the real GattlinkAgent: the BLE link-up connects the
// cooler and its pages fetch over BLE, a USB arrival takes over and its
// removal falls back to BLE, the active disconnect drops the cooler; the home
// page tells why Bluetooth is unavailable while another user holds the
// agent's port.
#include "AgentProcess.h"
#include "BluetoothAgentClient.h"
#include "DevsimClient.h"
#include "GuiTestEnv.h"
#include "IniAccess.h"
#include "Qlc31BleLink.h"
#include "Qlc31BleWiring.h"
#include "Qlc31CoolerWiring.h"
#include "Qlc31DataSendCenter.h"
#include "Qlc31Replies.h"
#include "ThreadGetSystemInfo.h"
#include "USBNetworkCenter.h"
#include "UsbMonitor.h"
#include "dialogMain.h"
#include "formHomepageKestrovaneGearhold.h"

#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include <pwd.h>

namespace {

bool poll(const std::function<bool()>& done, int ms = 10000)
{
    return QTest::qWaitFor(done, ms);
}

class ThreadCleanup : public ::testing::Environment {
public:
    void TearDown() override { ThreadGetSystemInfo::DestroyInstance(); }
};
::testing::Environment* const g_cleanup = ::testing::AddGlobalTestEnvironment(new ThreadCleanup);

enum class Mode { InProcess, Agent };

class BleWindow : public GuiTest, public ::testing::WithParamInterface<Mode> {
protected:
    // One simulator for the suite: the in-process Gattlink and the USB
    // monitor keep the folder they first saw.
    static void SetUpTestSuite()
    {
        RegisterQlc31MetaTypes();
        s_dir = MakeTempDir("kg-ble-window");
        setenv("KESTROVANE_DEVSIM", s_dir.c_str(), 1);
        setenv("KG_AGENT_PORT", std::to_string(FreeLoopbackPort()).c_str(), 1);
        CUSBNetworkCenter::InitUSB();
        s_sim = new DevsimProcess();
        ASSERT_TRUE(s_sim->Start(s_dir, { "--cooler-usb", "--cooler-ble" }));
        CBluetoothAgentClient::SetAgentProgram(KG_PROGRAM_DIR "/GattlinkAgent");
    }
    static void TearDownTestSuite()
    {
        s_sim->Stop();
        delete s_sim;
        RemoveTree(s_dir);
    }

    void SetUp() override
    {
        GuiTest::SetUp();
        qputenv("XDG_CONFIG_HOME", (ProgramDir() + "config").toUtf8());
        CIniAccess::SetValue("showedFixedModeGuidance", "1");
        CIniAccess::SetValue("showedInverterModeGuidance", "1");
        CModalSeam::SetToastHandler([this](const structToastRequest& r) { toasts << r.text; });
        CModalSeam::SetMsgBoxHandler([](const structMsgBoxRequest&) { return -100; });
        ASSERT_EQ(s_sim->Control("cooler-usb unplug"), "ok");
        ASSERT_EQ(s_sim->Control("cooler-usb heartbeat 0"), "ok");
        ASSERT_EQ(Ble("heartbeat 0"), "ok");
        ASSERT_EQ(Ble("link up"), "ok");
        ASSERT_EQ(Ble(GetParam() == Mode::Agent ? "radio 64only" : "radio on"), "ok");
    }
    void TearDown() override
    {
        window.reset();
        s_sim->Control("cooler-usb unplug");
        USBMonitor::GetInstance()->ScanOnce();
        CUSBNetworkCenter::DisconnectDeviceS();
        CQlc31DataSendCenter::SetConnType(0);
        poll([] { return CQlc31DataSendCenter::GetInstance()->PendingCount() == 0; }, 20000);
        GuiTest::TearDown();
    }

    void OpenWindow()
    {
        structCoolerPagesOptions options;
        options.wiring.initConfigDelayMs = 10;
        RegisterCoolerPages(options);
        window = std::make_unique<dialogMain>(nullptr);
        wiring = AttachQlc31Wiring(window.get());
        ble = AttachQlc31BleLink(window.get(), 50);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void ExpectHeldPortToldUntilFree(const char* how);
    static std::string Ble(const std::string& knobs) { return s_sim->Control("cooler-ble " + knobs); }
    static bool BleLogHas(const std::string& packet)
    {
        return (" " + Ble("last 64") + " ").find(" " + packet + " ") != std::string::npos;
    }
    QRadioButton* coolerButton() const { return window->NavButton(enumStackedWidgetPage_QLC31); }
    // The toast that tells the cooler is gone.
    static QString CoolerGone() { return QString::fromUtf8("散热器已断开连接"); }

    static std::string s_dir;
    static DevsimProcess* s_sim;
    std::unique_ptr<dialogMain> window;
    CQlc31CoolerWiring* wiring = nullptr;
    CQlc31BleLink* ble = nullptr;
    QStringList toasts;
};

std::string BleWindow::s_dir;
DevsimProcess* BleWindow::s_sim = nullptr;

TEST_P(BleWindow, BleLinksTheCoolerUsbTakesOverAndItsRemovalFallsBackToBle)
{
    OpenWindow();
    QSignalSpy types(window.get(), &dialogMain::signalQlc31ConnTypeChanged);
    ASSERT_TRUE(poll([&] { return wiring->ConnType() == 2; }));
    EXPECT_TRUE(coolerButton()->isVisible());
    EXPECT_EQ(CQlc31DataSendCenter::ConnType(), 2);
    // The pages' first requests went over BLE: screen switch and firmware.
    EXPECT_TRUE(poll([] { return BleLogHas("A504C16A") && BleLogHas("A50401AA"); }));

    // The cooler arrives on USB: USB carries it; BLE stays up.
    ASSERT_EQ(s_sim->Control("cooler-usb plug"), "ok");
    ASSERT_TRUE(poll([&] { return wiring->ConnType() == 1; }, 15000));
    EXPECT_TRUE(ble->IsUp());
    // It leaves USB: back to BLE, not dropped.
    types.clear();
    ASSERT_EQ(s_sim->Control("cooler-usb unplug"), "ok");
    ASSERT_TRUE(poll([&] { return !types.isEmpty() && types.last().at(0).toInt() == 2; }, 15000));
    EXPECT_EQ(wiring->ConnType(), 2);
    EXPECT_TRUE(coolerButton()->isVisible());
    EXPECT_EQ(toasts.count(CoolerGone()), 0); // nothing was lost

    // The BLE link goes: the cooler is dropped, and the user is told.
    ASSERT_EQ(Ble("link down"), "ok");
    ASSERT_TRUE(poll([&] { return wiring->ConnType() == 0; }));
    EXPECT_FALSE(coolerButton()->isVisible());
    EXPECT_EQ(toasts.count(CoolerGone()), 1);
    ASSERT_EQ(Ble("link up"), "ok");
    ASSERT_TRUE(poll([&] { return wiring->ConnType() == 2; }));
}

TEST_P(BleWindow, ActiveDisconnectTellsTheCoolerAndDropsItHere)
{
    OpenWindow();
    ASSERT_TRUE(poll([&] { return wiring->ConnType() == 2; }));
    wiring->onBluetoothActivelyDisconn();
    ASSERT_TRUE(poll([] { return BleLogHas("A50404AD"); }));
    ASSERT_TRUE(poll([&] { return wiring->ConnType() == 0; }));
    EXPECT_FALSE(coolerButton()->isVisible());
    EXPECT_EQ(CIniAccess::GetValue("isBluetoothLast"), "0");
    EXPECT_FALSE(ble->IsUp());
    EXPECT_EQ(toasts.count(CoolerGone()), 0); // the user asked for it
}

// Another user holds the agent's port before the window opens (how: the
// foreign peer's mode). Through the agent the home page says so, in the chosen
// language, and the cooler is linked by itself once the port is free; in
// process it is no matter.
void BleWindow::ExpectHeldPortToldUntilFree(const char* how)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const int port = LocalMessagePeer::ConfiguredPort();
    AgentProcess foreign;
    ASSERT_TRUE(StartForeignPeer(foreign, { how, std::to_string(port) }));
    dialogMain::RegisterPageFactory(enumStackedWidgetPage_Homepage,
        [](QWidget* parent) { return static_cast<QWidget*>(new formHomepageKestrovaneGearhold(parent)); });
    OpenWindow();
    auto* home = qobject_cast<formHomepageKestrovaneGearhold*>(window->Page(enumStackedWidgetPage_Homepage));
    dialogMain::RegisterPageFactory(enumStackedWidgetPage_Homepage, nullptr);
    ASSERT_NE(home, nullptr);
    QLabel* state = home->BluetoothStateLabel();

    if (GetParam() == Mode::InProcess) {
        ASSERT_TRUE(poll([&] { return wiring->ConnType() == 2; }));
        EXPECT_TRUE(state->isHidden());
        return;
    }
    const passwd* nobody = getpwuid(65534);
    const QString owner = nobody ? QString::fromLocal8Bit(nobody->pw_name) : QString("65534");
    ASSERT_TRUE(poll([&] { return !state->isHidden(); })) << state->text().toStdString();
    EXPECT_EQ(state->text(),
        QString("蓝牙不可用：另一个用户（%1）的程序占用了本机端口 %2，端口空出后将自动重试。").arg(owner).arg(port));
    EXPECT_EQ(wiring->ConnType(), 0);
    QTranslator english;
    ASSERT_TRUE(english.load(KG_PROGRAM_DIR "/Language-EN-US.qm"));
    QCoreApplication::installTranslator(&english);
    EXPECT_TRUE(poll([&] {
        return state->text()
            == QString("Bluetooth is unavailable: a program of another user (%1) holds local port %2. It is tried "
                       "again once the port is free.")
                   .arg(owner)
                   .arg(port);
    })) << state->text().toStdString();
    QCoreApplication::removeTranslator(&english);

    foreign.CloseInput();
    ASSERT_GE(foreign.Wait(5000), 0);
    EXPECT_TRUE(poll([&] { return wiring->ConnType() == 2; }, 90000))
        << "agent starts " << CBluetoothAgentClient::Instance().AgentStarts() << ", agent "
        << CBluetoothAgentClient::Instance().AgentPid() << ", BLE link " << ble->IsUp()
        << ", home page: " << state->text().toStdString();
    EXPECT_TRUE(state->isHidden());
}

TEST_P(BleWindow, AnAgentPortHeldByAnotherUserIsShownOnTheHomePageUntilItIsFree)
{
    ExpectHeldPortToldUntilFree("listen");
}

// A port that another user has bound without listening refuses the link and
// keeps the agent from listening: told on the home page as a held one.
TEST_P(BleWindow, AnAgentPortBoundButNotListenedOnIsShownOnTheHomePageUntilItIsFree)
{
    ExpectHeldPortToldUntilFree("bind");
}

INSTANTIATE_TEST_SUITE_P(Modes, BleWindow, ::testing::Values(Mode::InProcess, Mode::Agent),
    [](const ::testing::TestParamInfo<Mode>& info) { return info.param == Mode::Agent ? "Agent" : "InProcess"; });

} // namespace
