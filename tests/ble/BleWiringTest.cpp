// The main window's Bluetooth wiring through the real dialogMain: the BLE link
// to the simulated cooler reaches the window as link-up and link-down on
// changes only, cancel and the active disconnect drop the link here at once,
// and the Bluetooth guide answers by connection type and firmware version.
#include "AgentProcess.h"
#include "DevsimClient.h"
#include "DialogProcessing.h"
#include "GuiTestEnv.h"
#include "IniAccess.h"
#include "Qlc31BleLink.h"
#include "Qlc31BleWiring.h"
#include "Qlc31BluetoothGuide.h"
#include "Qlc31DataSendCenter.h"
#include "dialogMain.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

bool waitFor(const std::function<bool()>& done, int ms = 10000)
{
    for (int waited = 0; waited < ms; waited += 10) {
        if (done())
            return true;
        QTest::qWait(10);
    }
    return done();
}

class BleWiring : public GuiTest {
protected:
    static void SetUpTestSuite()
    {
        // One simulator for the suite: the in-process Gattlink keeps the
        // folder it first saw.
        s_dir = MakeTempDir("kg-ble-wiring");
        setenv("KESTROVANE_DEVSIM", s_dir.c_str(), 1);
        // The agent link of a radio-off run stays off the product's port.
        setenv("KG_AGENT_PORT", std::to_string(FreeLoopbackPort()).c_str(), 1);
        s_sim = new DevsimProcess();
        ASSERT_TRUE(s_sim->Start(s_dir, { "--cooler-ble" }));
    }
    static void TearDownTestSuite()
    {
        CQlc31DataSendCenter::GetInstance()->Stop();
        s_sim->Stop();
        delete s_sim;
        RemoveTree(s_dir);
    }
    void SetUp() override
    {
        GuiTest::SetUp();
        ASSERT_EQ(Control("heartbeat 0"), "ok");
        ASSERT_EQ(Control("link up"), "ok");
        ASSERT_EQ(Control("radio on"), "ok");
    }
    static std::string Control(const std::string& knobs) { return s_sim->Control("cooler-ble " + knobs); }

    static std::string s_dir;
    static DevsimProcess* s_sim;
};

std::string BleWiring::s_dir;
DevsimProcess* BleWiring::s_sim = nullptr;

TEST_F(BleWiring, LinkUpAndDownReachTheWindowOnChangesOnly)
{
    dialogMain window;
    QSignalSpy up(&window, &dialogMain::signalBluetoothConnected);
    QSignalSpy down(&window, &dialogMain::signalBluetoothDisconnect);
    CQlc31BleLink* link = AttachQlc31BleLink(&window, 50);
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(waitFor([&] { return up.count() == 1; }));
    EXPECT_TRUE(CQlc31BleLink::IsUpS());

    ASSERT_EQ(Control("link down"), "ok");
    ASSERT_TRUE(waitFor([&] { return down.count() == 1; }));
    EXPECT_FALSE(CQlc31BleLink::IsUpS());
    ASSERT_EQ(Control("link up"), "ok");
    ASSERT_TRUE(waitFor([&] { return up.count() == 2; }));

    // The cooler leaves USB (type 0) while BLE is up: link-up again, so the
    // window falls back to Bluetooth. After the window went to BLE (type 2)
    // nothing more.
    emit window.signalQlc31ConnTypeChanged(0);
    ASSERT_TRUE(waitFor([&] { return up.count() == 3; }));
    emit window.signalQlc31ConnTypeChanged(2);
    QTest::qWait(50);
    EXPECT_EQ(up.count(), 3);

    // Cancel (the processing dialog's): the link is reported down here at
    // once, and only once although the adapter reports it too. A USB removal
    // then finds no BLE to fall back to.
    auto* processing = window.findChild<DialogProcessing*>();
    ASSERT_NE(processing, nullptr);
    EXPECT_FALSE(processing->isVisible());
    emit processing->signalCancel();
    EXPECT_EQ(down.count(), 2);
    EXPECT_FALSE(link->IsUp());
    emit window.signalQlc31ConnTypeChanged(0);
    QTest::qWait(200);
    EXPECT_EQ(down.count(), 2);
    EXPECT_EQ(up.count(), 3);
}

TEST_F(BleWiring, ActiveDisconnectTellsTheCoolerThenDropsTheLink)
{
    dialogMain window;
    QSignalSpy up(&window, &dialogMain::signalBluetoothConnected);
    QSignalSpy down(&window, &dialogMain::signalBluetoothDisconnect);
    CQlc31BleLink* link = AttachQlc31BleLink(&window, 50);
    ASSERT_TRUE(waitFor([&] { return up.count() == 1; }));
    CQlc31DataSendCenter::SetConnType(Qlc31ConnBluetooth);
    link->ActiveDisconnect();
    ASSERT_TRUE(waitFor([&] { return Control("last 1") == "ok A50404AD"; }));
    ASSERT_TRUE(waitFor([&] { return down.count() == 1; }));
    EXPECT_FALSE(CQlc31BleLink::IsUpS());
    CQlc31DataSendCenter::SetConnType(Qlc31ConnNone);
    delete link;
    EXPECT_EQ(CQlc31BleLink::Instance(), nullptr);
}

TEST_F(BleWiring, BluetoothGuideByConnectionAndFirmware)
{
    std::vector<QString> toasts, boxes;
    CModalSeam::SetToastHandler([&](const structToastRequest& r) { toasts.push_back(r.text); });
    CModalSeam::SetMsgBoxHandler([&](const structMsgBoxRequest& r) {
        boxes.push_back(r.title + "|" + r.content);
        return -100;
    });
    const QString marker = ProgramDir() + "bt-settings-opened";
    ASSERT_TRUE(CIniAccess::SetValue("BluetoothSettingsCommand", ("touch \"" + marker + "\"").toStdString()));
    EXPECT_EQ(Qlc31BluetoothSettingsCommand(), (QStringList { "touch", marker }));

    dialogMain window;
    Control("radio off"); // no link for this test
    AttachQlc31BleLink(&window, 50);
    const QString connectedToast = "设备已连接";
    const QString addToast = "请在电脑蓝牙添加设备KV QLC31 Cooler Pro，连接成功后自动显示设备。";
    const QString wiredBox
        = "提示|由于新框架优化调整，首次连接请先使用有线连接KV QLC31 Cooler Pro检查升级至最新固件，再连接蓝牙。";
    const struct {
        int connType;
        const char* firmware;
        QString toast;
        QString box;
        bool opens;
    } cases[] = {
        { 1, "3.0.2", connectedToast, "", false },
        { 0, "3.0.1", "", wiredBox, false },
        { 0, "", "", wiredBox, false },
        { 0, "3.x", "", wiredBox, false },
        { 0, "3.0.2", addToast, "", true },
        { 0, "3.1.0", addToast, "", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.firmware) + " type " + std::to_string(c.connType));
        toasts.clear();
        boxes.clear();
        QFile::remove(marker);
        CIniAccess::SetValue("Qlc31FirmwareVersion", c.firmware);
        CQlc31DataSendCenter::SetConnType(c.connType);
        window.onAddBluetoothDevice();
        EXPECT_EQ(toasts, c.toast.isEmpty() ? std::vector<QString> {} : std::vector<QString> { c.toast });
        EXPECT_EQ(boxes, c.box.isEmpty() ? std::vector<QString> {} : std::vector<QString> { c.box });
        EXPECT_EQ(waitFor([&] { return QFile::exists(marker); }, c.opens ? 5000 : 200), c.opens);
    }
    CQlc31DataSendCenter::SetConnType(Qlc31ConnNone);
}

} // namespace
