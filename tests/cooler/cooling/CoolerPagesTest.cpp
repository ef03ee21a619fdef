// The cooler pages through the real main window against the simulated cooler
// on USB: link-up and removal, the cooling modes read, edited on the chart by
// mouse drags, saved byte for byte and reset to the presets, the heart beat on
// the device card and the cooling page, the system-information feed, and
// screenshots in both skins and languages.
#include "CoolerSim.h"
#include "GuiTestEnv.h"

#include "ArrowToolTip.h"
#include "CSkinSwitcher.h"
#include "DialogProgressBar.h"
#include "FanSpeedRule.h"
#include "FanTempRpmChart.h"
#include "FormQlc31Product.h"
#include "IniAccess.h"
#include "Qlc31CoolerDataCenter.h"
#include "Qlc31CoolerWiring.h"
#include "Qlc31DataProcessCenter.h"
#include "Qlc31DataSendCenter.h"
#include "Qlc31Replies.h"
#include "StaticPubFunc.h"
#include "ThreadGetSystemInfo.h"
#include "USBNetworkCenter.h"
#include "UsbMonitor.h"
#include "UsbWorker.h"
#include "dialogMain.h"
#include "dialogMsgBox.h"
#include "formHomepageKestrovaneGearhold.h"
#include "formQLC31.h"
#include "formQLC31Functions.h"
#include "formQLC31Functions_Cooling.h"
#include "formQLC31Functions_Cooling_Config.h"
#include "formQLC31Functions_Cooling_Config_Chart.h"
#include "formQLC31Functions_Cooling_Config_Option.h"
#include "formQLC31_DeviceShow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <QXmlStreamReader>

#include <memory>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Polls with the event loop running (no nested loop: an open pop-up, such as
// the guidance bubble, must not end the wait early).
bool Poll(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

constexpr int kFeedPeriodMs = 100;

// Packet bytes as the cooler expects them, written out here rather than taken
// from the product's encoder: "A5 09 24 ..." with the sum appended.
QString packetHex(QByteArray bytes)
{
    uint8_t sum = 0;
    for (char c : bytes) {
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    }
    bytes.append(static_cast<char>(sum));
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString fixedPacket(int ref, int mode, int rpm)
{
    QByteArray b;
    b.append('\xA5').append('\x09').append('\x24').append(static_cast<char>(ref)).append('\0');
    b.append(static_cast<char>(mode)).append(static_cast<char>(rpm & 0xFF)).append(static_cast<char>(rpm >> 8));
    return packetHex(b);
}

QString curvePacket(int ref, int mode, const std::array<std::pair<int, int>, 4>& points)
{
    QByteArray b;
    b.append('\xA5').append('\x13').append('\x24').append(static_cast<char>(ref)).append('\x01');
    b.append(static_cast<char>(mode));
    for (const auto& [t, rpm] : points) {
        b.append(static_cast<char>(t)).append(static_cast<char>(rpm & 0xFF)).append(static_cast<char>(rpm >> 8));
    }
    return packetHex(b);
}

class ThreadCleanup : public ::testing::Environment {
public:
    void TearDown() override { ThreadGetSystemInfo::DestroyInstance(); }
};
::testing::Environment* const g_cleanup = ::testing::AddGlobalTestEnvironment(new ThreadCleanup);

} // namespace

class CoolerPages : public GuiTest {
protected:
    // One simulator for the suite: the polling monitor keeps the simulator
    // folder it was made with.
    static void SetUpTestSuite()
    {
        RegisterQlc31MetaTypes();
        CUSBNetworkCenter::InitUSB();
        s_sim = new CoolerSim;
        ASSERT_TRUE(s_sim->Start());
    }
    static void TearDownTestSuite()
    {
        delete s_sim;
        s_sim = nullptr;
    }

    void SetUp() override
    {
        GuiTest::SetUp();
        // Autostart entries and the like go to this test's own folder.
        qputenv("XDG_CONFIG_HOME", (ProgramDir() + "config").toUtf8());
        CIniAccess::SetValue("showedFixedModeGuidance", "1");
        CIniAccess::SetValue("showedInverterModeGuidance", "1");
        CModalSeam::SetToastHandler([this](const structToastRequest& r) { toasts << r.text; });
        CModalSeam::SetMsgBoxHandler([this](const structMsgBoxRequest& r) {
            questions << r.content;
            titles << r.title;
            return answer;
        });
        ASSERT_NE(s_sim, nullptr);
        ASSERT_EQ(sim.Control("factory"), "ok");
        ASSERT_EQ(sim.Control("power 1"), "ok");
        ASSERT_EQ(sim.Control("heartbeat 100"), "ok");
        ASSERT_EQ(sim.Control("plug"), "ok");
        sender()->SetReplyWaitMs(1000);
    }

    void TearDown() override
    {
        window.reset();
        // The polling monitor forgets the cooler of this test.
        sim.Control("unplug");
        sim.Control("hold 24 off");
        sim.Control("hold 26 off");
        USBMonitor::GetInstance()->ScanOnce();
        CUSBNetworkCenter::DisconnectDeviceS();
        CQlc31DataSendCenter::SetConnType(0);
        Poll([] { return sender()->PendingCount() == 0; }, 20000);
        GuiTest::TearDown();
    }

    static CQlc31DataSendCenter* sender() { return CQlc31DataSendCenter::GetInstance(); }
    // Counts into `count` the missions of `type` the send centre carried out, while `owner` lives.
    static void CountExecuted(QObject* owner, int type, int& count)
    {
        QObject::connect(sender(), &CQlc31DataSendCenter::signal_NoticeCompleteSingleQlc31DataSendCenterMission, owner,
            [type, &count](structQlc31DataSendCenterMission m) {
                if (m.nMissionType == type && m.bMissionExecuted) {
                    ++count;
                }
            });
    }

    // The application's window with the cooler page, linked to the simulator.
    // feedPeriodMs: the program's own period unless a test needs a fast feed
    // (the simulator's log of received packets holds the last 64).
    void OpenWindow(bool waitForRecords = true, int feedPeriodMs = 1000, QString serviceProgram = QString())
    {
        structCoolerPagesOptions options;
        options.feedPeriodMs = feedPeriodMs;
        options.wiring.serviceProgram = serviceProgram;
        options.wiring.serviceCloseDelayMs = 10;
        options.wiring.serviceCloseWaitMs = 100;
        options.wiring.serviceKillWaitMs = 100;
        options.wiring.initConfigDelayMs = 10;
        RegisterCoolerPages(options);
        window = std::make_unique<dialogMain>(nullptr);
        wiring = AttachQlc31Wiring(window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(Poll([this] { return wiring->ConnType() == 1; }));
        if (waitForRecords) {
            ASSERT_TRUE(Poll([this] {
                for (int i = 0; i < 4; ++i) {
                    if (!cooling()->ConfigPage(i)->HasStoredRecords()) {
                        return false;
                    }
                }
                return formQLC31Functions_Cooling_Config::Resent();
            }));
            ASSERT_TRUE(WaitIdle());
        }
    }

    // Nothing queued and nothing in hand at the cooler's centres and at the
    // scene database's: a request still waiting for its reply keeps the send
    // centre busy with an empty queue.
    bool WaitIdle()
    {
        return Poll(
                   [] {
                       return sender()->IsIdle() && CQlc31DataProcessCenter::GetInstance()->IsIdle()
                           && CQlc31CoolerDataCenter::GetInstance()->IsIdle();
                   },
                   20000)
            && settle();
    }
    bool settle()
    {
        QTest::qWait(50);
        return true;
    }

    formQLC31* page() const { return qobject_cast<formQLC31*>(window->Page(enumStackedWidgetPage_QLC31)); }
    formQLC31Functions_Cooling* cooling() const { return page()->Functions()->CoolingPage(); }
    formQLC31_DeviceShow* card() const
    {
        QWidget* settings = page()->Functions()->Page(enumPageIndex_Setting);
        return settings ? settings->findChild<formQLC31_DeviceShow*>() : nullptr;
    }

    void OpenCoolingTab()
    {
        ClickCentre(window->NavButton(enumStackedWidgetPage_QLC31));
        ClickCentre(page()->Functions()->TabButton(enumPageIndex_Cooling));
        ASSERT_TRUE(WaitIdle());
    }

    // Last n packets the cooler received, as hex texts.
    QStringList Last(int n)
    {
        QStringList words = QString::fromStdString(sim.Control("last " + std::to_string(n))).split(' ');
        words.removeFirst();
        return words;
    }
    // Packets the cooler has taken since it started.
    int Received() { return std::stoi(sim.Control("received").substr(3)); }
    QStringList CoolingPacketsSent(int n = 64)
    {
        QStringList out;
        for (const QString& p : Last(n)) {
            if (p.startsWith("A50924") || p.startsWith("A51324")) {
                out << p;
            }
        }
        return out;
    }

    void Drag(QWidget* w, QPoint from, QPoint to)
    {
        WindowPress(w, from);
        const int steps = 6;
        for (int i = 1; i <= steps; ++i) {
            WindowMove(w, from + (to - from) * i / steps);
        }
        WindowRelease(w, to);
    }

    static inline CoolerSim* s_sim = nullptr;
    CoolerSim& sim = *s_sim;
    std::unique_ptr<dialogMain> window;
    CQlc31CoolerWiring* wiring = nullptr;
    QStringList toasts;
    QStringList titles;
    QStringList questions;
    int answer = enumMsgBoxButton_Yes;
};

TEST_F(CoolerPages, LinkUpShowsTheCoolerAndFetchesEveryModeOnceWithoutSavingOnReplies)
{
    OpenWindow();
    EXPECT_TRUE(window->NavButton(enumStackedWidgetPage_QLC31)->isVisible());
    EXPECT_EQ(CQlc31DataSendCenter::ConnType(), 1);
    // The cooler runs mode 2 fixed: the page shows it, and its stored records.
    EXPECT_EQ(cooling()->DeviceModeIndex(), 1);
    for (int i = 0; i < 4; ++i) {
        auto* config = cooling()->ConfigPage(i);
        EXPECT_EQ(config->SavedFixed().wFixedFanRpm, FixedSpeedPresets[i]);
        EXPECT_EQ(config->SavedCurve().arrCurve[3].wFanRpm, CurvePresets[i][3].wFanRpm);
        EXPECT_EQ(config->ChartPage()->Chart()->GetFixedValue(), static_cast<int>(RpmToPercent(FixedSpeedPresets[i])));
    }
    // Once both stored records of the current mode arrived, that mode is sent
    // back once in the user's form; no other configuration went out.
    EXPECT_EQ(CoolingPacketsSent(), QStringList { fixedPacket(0, 2, 2134) });

    // Opening the tab asks for the current configuration; the reply selects the
    // mode and sends nothing.
    OpenCoolingTab();
    EXPECT_EQ(cooling()->ConfigStack()->currentIndex(), 1);
    EXPECT_TRUE(cooling()->ModeButton(1)->isChecked());
    EXPECT_EQ(CoolingPacketsSent().size(), 1);

    // A stored record naming GPU checks the GPU button and sends nothing back.
    structQlc31GetAnyCoolingConfigResponse gpu;
    static_cast<structQlc31CoolingConfig&>(gpu) = FixedPresetRecord(3);
    gpu.byTemperatureRef = 1;
    cooling()->ConfigPage(2)->slots_get_any_cooling_config(gpu);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(cooling()->ConfigPage(2)->OptionRow()->GpuButton()->isChecked());
    EXPECT_EQ(CoolingPacketsSent().size(), 1);

    // A second arrival report of the open cooler keeps its connection.
    const std::string clients = sim.Control("get clients");
    wiring->OnDeviceConnected(0xE2B7, 0x7001);
    wiring->slot_deviceConnected(0xE2B7, 0x7001);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(sim.Control("get clients"), clients);
    EXPECT_TRUE(CUSBNetworkCenter::GetInstance()->Worker()->isOpen());
}

TEST_F(CoolerPages, EachModeIsEditedByDragsSavedByteExactAndResetToThePresets)
{
    OpenWindow();
    OpenCoolingTab();
    for (int id = 0; id < 4; ++id) {
        SCOPED_TRACE(id);
        ClickCentre(cooling()->ModeButton(id));
        ASSERT_TRUE(WaitIdle());
        auto* config = cooling()->ConfigPage(id);
        ASSERT_EQ(cooling()->ConfigStack()->currentWidget(), config);
        FanTempRpmChart* chart = config->ChartPage()->Chart();
        QComboBox* combo = config->OptionRow()->ModeCombo();

        // Fixed speed: drag the handle to 70 %.
        combo->setCurrentIndex(0);
        ASSERT_EQ(chart->Mode(), 0);
        const QPoint handle = chart->GetFixedHandlePos();
        const QPoint target(handle.x(), FanChart::ValueToPixel(chart->Plot(), 0, 70).y());
        Drag(chart, handle, target);
        EXPECT_EQ(chart->GetFixedValue(), 70);
        EXPECT_TRUE(cooling()->IsModified());
        toasts.clear();
        ClickCentre(cooling()->SaveButton());
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(
            CoolingPacketsSent().value(CoolingPacketsSent().size() - 1), fixedPacket(0, id + 1, PercentToRpm(70)));
        EXPECT_EQ(QString::fromStdString(sim.Control("get cooling")),
            QString("ok mode=%1 form=0 cfg=0000%2%3")
                .arg(id + 1)
                .arg(QString::number(id + 1).rightJustified(2, '0'))
                .arg(QString::fromLatin1(QByteArray::fromHex(fixedPacket(0, id + 1, PercentToRpm(70)).toLatin1())
                                             .mid(6, 2)
                                             .toHex()
                                             .toUpper())));
        EXPECT_TRUE(Poll([this] { return toasts.contains("保存成功"); }));
        EXPECT_FALSE(cooling()->IsModified());

        // Curve: drag the first inner point up and right, past its neighbour's
        // percent, which stops it there.
        combo->setCurrentIndex(1);
        ASSERT_EQ(chart->Mode(), 1);
        const QVector<QPoint> before = chart->GetInnerPoints();
        const QPoint from = chart->PointPos(1);
        const QPoint to = FanChart::ValueToPixel(chart->Plot(), before[0].x() + 5, 99);
        Drag(chart, from, to);
        const QVector<QPoint> after = chart->GetInnerPoints();
        EXPECT_EQ(after[0].y(), before[1].y()); // held at the next point's percent
        EXPECT_GT(after[0].x(), before[0].x());
        EXPECT_LE(after[0].x(), before[1].x());
        ClickCentre(cooling()->SaveButton());
        ASSERT_TRUE(WaitIdle());
        std::array<std::pair<int, int>, 4> points;
        for (int i = 0; i < 4; ++i) {
            points[i] = { after[i].x(), PercentToRpm(static_cast<float>(after[i].y())) };
        }
        EXPECT_EQ(CoolingPacketsSent().value(CoolingPacketsSent().size() - 1), curvePacket(0, id + 1, points));
        EXPECT_EQ(CIniAccess::GetValue("coolingMode" + std::to_string(id)), "1");
        // The saved fixed record is left as it was.
        EXPECT_EQ(config->SavedFixed().wFixedFanRpm, PercentToRpm(70));
    }

    // Reset: every mode back to its presets, mode 2 fixed current.
    questions.clear();
    ClickCentre(cooling()->ResetButton());
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(questions.value(0), "确定重置所有散热设置？");
    QStringList expected;
    for (int mode = 1; mode <= 4; ++mode) {
        expected << fixedPacket(0, mode, FixedSpeedPresets[mode - 1]);
        std::array<std::pair<int, int>, 4> points;
        for (int i = 0; i < 4; ++i) {
            points[i] = { CurvePresets[mode - 1][i].byTemperature, CurvePresets[mode - 1][i].wFanRpm };
        }
        expected << curvePacket(0, mode, points);
    }
    expected << fixedPacket(0, 2, 2134);
    const QStringList sent = CoolingPacketsSent();
    EXPECT_EQ(sent.mid(sent.size() - 9), expected);
    EXPECT_EQ(sim.Control("get cooling"), "ok mode=2 form=0 cfg=0000025608");
    EXPECT_EQ(cooling()->ConfigStack()->currentIndex(), 1);
    for (int i = 0; i < 4; ++i) {
        auto* config = cooling()->ConfigPage(i);
        EXPECT_EQ(config->OptionRow()->CoolingForm(), 0);
        EXPECT_EQ(config->ChartPage()->Chart()->GetFixedValue(), static_cast<int>(RpmToPercent(FixedSpeedPresets[i])));
        EXPECT_FALSE(config->IsConfigModified());
    }
}

TEST_F(CoolerPages, NothingIsSavedBeforeTheCoolersOwnRecordsArrived)
{
    // The cooler keeps its stored records back: the page shows only its start values.
    ASSERT_EQ(sim.Control("hold 26 on"), "ok");
    OpenWindow(false);
    QTest::mouseClick(window->NavButton(enumStackedWidgetPage_QLC31), Qt::LeftButton);
    QTest::mouseClick(page()->Functions()->TabButton(enumPageIndex_Cooling), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    ASSERT_FALSE(cooling()->ConfigPage(1)->HasStoredRecords());
    ASSERT_EQ(sim.Control("last clear"), "ok");
    toasts.clear(); // pages that read other records held back may have failed already
    QTest::mouseClick(cooling()->SaveButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    // Other pages whose records are held back may still be failing in the
    // same words, so only the refusal's presence is certain.
    EXPECT_TRUE(toasts.contains("保存失败")) << toasts.join('|').toStdString();
    EXPECT_TRUE(CoolingPacketsSent().isEmpty()) << CoolingPacketsSent().join(' ').toStdString();

    // Once they came, the same press saves.
    ASSERT_EQ(sim.Control("hold 26 off"), "ok");
    QTest::mouseClick(page()->Functions()->TabButton(enumPageIndex_Light), Qt::LeftButton);
    QTest::mouseClick(page()->Functions()->TabButton(enumPageIndex_Cooling), Qt::LeftButton);
    ASSERT_TRUE(Poll([this] { return cooling()->ConfigPage(1)->HasStoredRecords(); }));
    ASSERT_TRUE(WaitIdle());
    QTest::mouseClick(cooling()->SaveButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(CoolingPacketsSent().contains(fixedPacket(0, 2, 2134))) << CoolingPacketsSent().join(' ').toStdString();
}

TEST_F(CoolerPages, LeavingAnEditedPageAsksAndNoDiscards)
{
    OpenWindow();
    OpenCoolingTab();
    FanTempRpmChart* chart = cooling()->ConfigPage(1)->ChartPage()->Chart();
    const int saved = chart->GetFixedValue();
    const QPoint handle = chart->GetFixedHandlePos();
    Drag(chart, handle, QPoint(handle.x(), FanChart::ValueToPixel(chart->Plot(), 0, 90).y()));
    ASSERT_EQ(chart->GetFixedValue(), 90);
    answer = enumMsgBoxButton_No;
    const int before = Received();
    ClickCentre(page()->Functions()->TabButton(enumPageIndex_Light));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(questions, QStringList { "是否保存修改？" });
    // Titled with the page left.
    EXPECT_EQ(titles, QStringList { QString::fromUtf8("散热") });
    EXPECT_EQ(chart->GetFixedValue(), saved);
    const int since = Received() - before;
    ASSERT_LE(since, 64);
    EXPECT_EQ(CoolingPacketsSent(since), QStringList {});
}

TEST_F(CoolerPages, SceneTakesTheModeOverAndGivesItBack)
{
    OpenWindow();
    OpenCoolingTab();
    cooling()->slotSceneRotateSpeedGear(3);
    cooling()->slotSceneRotateSpeedGear(0); // a second scene keeps the first remembered mode
    ASSERT_TRUE(WaitIdle());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cooling()->ModeButton(i)->isEnabled(), i == 0) << i;
    }
    EXPECT_FALSE(cooling()->ResetButton()->isEnabled());
    cooling()->slotSceneRotateSpeedGear(-1);
    ASSERT_TRUE(WaitIdle());
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(cooling()->ModeButton(i)->isEnabled()) << i;
    }
    const QStringList sent = CoolingPacketsSent();
    ASSERT_GE(sent.size(), 3);
    EXPECT_EQ(sent.mid(sent.size() - 3),
        (QStringList { fixedPacket(0, 4, 3534), fixedPacket(0, 1, 1200), fixedPacket(0, 2, 2134) }));
    EXPECT_EQ(cooling()->DeviceModeIndex(), 1);
    EXPECT_EQ(sim.Control("get cooling"), "ok mode=2 form=0 cfg=0000025608");
}

TEST_F(CoolerPages, HeartBeatShowsFanSpeedAndTheLowPowerNotice)
{
    OpenWindow();
    ASSERT_NE(card(), nullptr);
    EXPECT_TRUE(Poll([this] { return card()->FanSpeedValue()->text() == "2134rpm"; }));
    OpenCoolingTab();
    EXPECT_TRUE(Poll([this] { return !cooling()->LowPowerHint()->isVisible(); }));
    EXPECT_EQ(cooling()->ConfigPage(1)->OptionRow()->CurrentRpmLabel()->text(), "当前转速 2134 RPM");
    ASSERT_EQ(sim.Control("power 0"), "ok");
    EXPECT_TRUE(
        Poll([this] { return cooling()->LowPowerHint()->isVisible() && cooling()->LowPowerIcon()->isVisible(); }));
    ASSERT_EQ(sim.Control("power 1"), "ok");
    EXPECT_TRUE(Poll([this] { return !cooling()->LowPowerHint()->isVisible(); }));
}

// A machine without temperature sensors: the card reads "--" and the fan
// chart draws no operating point, whichever temperature the user asks for.
TEST_F(CoolerPages, MissingSensorsReadAsUnavailableWithoutOperatingPoint)
{
    QTemporaryDir noSensors;
    qputenv("KESTROVANE_SYS_ROOT", noSensors.path().toLocal8Bit());
    ThreadGetSystemInfo::DestroyInstance();
    OpenWindow();
    OpenCoolingTab();
    QTest::qWait(2500); // two passes of the system-information thread
    qunsetenv("KESTROVANE_SYS_ROOT");
    EXPECT_EQ(card()->CpuTempValue()->text(), "--");
    EXPECT_EQ(card()->GpuTempValue()->text(), "--");
    auto* config = cooling()->ConfigPage(1);
    for (QRadioButton* source : { config->OptionRow()->GpuButton(), config->OptionRow()->CpuButton() }) {
        ClickCentre(source); // without a reading the choice is refused with a notice
        EXPECT_TRUE(config->OptionRow()->TemperatureLabel()->text().endsWith(" --"))
            << config->OptionRow()->TemperatureLabel()->text().toStdString();
        EXPECT_FALSE(config->ChartPage()->Chart()->HasOperatingPoint());
    }
    // A reading brings the point back.
    emit ThreadGetSystemInfo::GetOrCreate()->signal_SetCPUTemperature(61);
    emit ThreadGetSystemInfo::GetOrCreate()->signal_SetGPUTemperature(52);
    EXPECT_TRUE(Poll([&] { return config->ChartPage()->Chart()->HasOperatingPoint(); }));
    EXPECT_EQ(card()->CpuTempValue()->text(), QString::fromUtf8("61℃"));
}

TEST_F(CoolerPages, FeedSendsOneFullPacketPerPeriodWhileLinkedAndStopsOnRemoval)
{
    // Until a value is reported the temperatures go out as 15 °C, the other
    // figures as unavailable (0), next to the time of day.
    formQLC31 bare(nullptr, kFeedPeriodMs);
    const auto unmeasured = bare.BuildItems(1439);
    ASSERT_EQ(unmeasured.size(), 7u);
    for (size_t i = 0; i + 1 < unmeasured.size(); ++i) {
        EXPECT_EQ(unmeasured[i].wValue, i < 2 ? 15 : 0) << i;
    }
    EXPECT_EQ(unmeasured[6].byId, 7);
    EXPECT_EQ(unmeasured[6].wValue, 1439);

    OpenWindow(true, kFeedPeriodMs);
    ASSERT_TRUE(page()->IsFeeding());
    ThreadGetSystemInfo* info = ThreadGetSystemInfo::GetOrCreate();
    emit info->signal_SetCPUTemperature(61);
    emit info->signal_SetGPUTemperature(52);
    emit info->signal_SetCPUValue(33);
    emit info->signal_SetGPUValue(44);
    emit info->signal_SetStorageValue(55);
    emit info->signal_SetMemoryValue(66);
    const auto items = page()->BuildItems(0);
    ASSERT_EQ(items.size(), 7u);
    const int ids[] = { 0, 1, 2, 3, 5, 6, 7 };
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].byId, ids[i]);
    }

    int sent = 0;
    QObject counter;
    CountExecuted(&counter, Qlc31Mission_IssueSystemInfo, sent);
    QTest::qWait(kFeedPeriodMs * 3);
    sent = 0;
    QTest::qWait(kFeedPeriodMs * 20);
    EXPECT_GE(sent, 14);
    EXPECT_LE(sent, 22);
    int packets = 0;
    for (const QString& p : Last(64)) {
        if (p.startsWith("A51A07")) {
            ++packets;
            EXPECT_EQ(p.size(), 52) << p.toStdString(); // 26 bytes
            EXPECT_TRUE(p.startsWith("A51A0707")) << p.toStdString(); // seven items
        }
    }
    EXPECT_GT(packets, 10);

    // Removal: the cooler is dropped, its worker closed and the feed stopped.
    ASSERT_EQ(sim.Control("unplug"), "ok");
    ASSERT_TRUE(Poll([this] { return wiring->ConnType() == 0; }, 15000));
    EXPECT_FALSE(page()->IsFeeding());
    EXPECT_FALSE(CUSBNetworkCenter::GetInstance()->Worker()->isOpen());
    EXPECT_FALSE(window->NavButton(enumStackedWidgetPage_QLC31)->isVisible());
    EXPECT_EQ(CQlc31DataSendCenter::ConnType(), 0);

    // Plugged again (after the presence monitor's polling interval under the
    // simulator has seen it gone): linked and fed again.
    QTest::qWait(1500);
    ASSERT_EQ(sim.Control("plug"), "ok");
    const bool relinked = Poll([this] { return wiring->ConnType() == 1; }, 15000);
    ASSERT_TRUE(relinked) << UsbHotplugMonitor::GetInstance()->isRunning() << " "
                          << UsbHotplugMonitor::GetInstance()->IsWatching();
    EXPECT_TRUE(page()->IsFeeding());
}

TEST_F(CoolerPages, TheWiringJoinsTheSendCentresRawBytesToTheUsbLink)
{
    // Two raw packets on the send centre's signal reach the cooler, each once,
    // also after a second window has been wired.
    const auto sendTwo = [this] {
        ASSERT_TRUE(WaitIdle());
        const int before = Received();
        emit sender()->signal_SendData(QByteArray::fromHex("A50411BA"));
        emit sender()->signal_SendData(QByteArray::fromHex("A50413BC"));
        ASSERT_TRUE(Poll([&] { return Received() >= before + 2; }));
        const QStringList taken = Last(std::min(64, Received() - before));
        EXPECT_EQ(taken.count("A50411BA"), 1) << taken.join(' ').toStdString();
        EXPECT_EQ(taken.count("A50413BC"), 1) << taken.join(' ').toStdString();
    };
    OpenWindow();
    sendTwo();
    // The cooler goes and comes back to a new window, wired anew.
    wiring = nullptr;
    window.reset();
    ASSERT_EQ(sim.Control("unplug"), "ok");
    USBMonitor::GetInstance()->ScanOnce();
    CUSBNetworkCenter::DisconnectDeviceS();
    CQlc31DataSendCenter::SetConnType(0);
    ASSERT_EQ(sim.Control("plug"), "ok");
    OpenWindow();
    sendTwo();
}

TEST_F(CoolerPages, FeedSendsFifteenDegreesUntilTheFirstTemperatureReading)
{
    // No sensor answers: the cooler's first feed packets carry 15 °C for the
    // CPU (id 0) and the GPU (id 1); a reading then replaces the CPU's.
    QTemporaryDir noSensors;
    qputenv("KESTROVANE_SYS_ROOT", noSensors.path().toLocal8Bit());
    std::shared_ptr<void> unset(nullptr, [](void*) { qunsetenv("KESTROVANE_SYS_ROOT"); });
    ThreadGetSystemInfo::DestroyInstance();
    const int before = Received();
    // The feed packets the cooler took in this test, oldest first.
    const auto feeds = [&] {
        QStringList out;
        for (const QString& p : Last(std::min(64, Received() - before))) {
            if (p.startsWith("A51A0707")) {
                out << p;
            }
        }
        return out;
    };
    OpenWindow(false, kFeedPeriodMs);
    ASSERT_TRUE(Poll([&] { return !feeds().isEmpty(); }, 10000));
    const QString first = feeds().first();
    EXPECT_TRUE(first.startsWith("A51A0707000F00010F00")) << first.toStdString();

    emit ThreadGetSystemInfo::GetOrCreate()->signal_SetCPUTemperature(61);
    EXPECT_TRUE(Poll([&] { return feeds().last().startsWith("A51A0707003D00010F00"); }, 10000))
        << feeds().last().toStdString();
}

// At the program's own period the feed goes out after each system-information
// pass (no timer of its own), only while feeding; should the thread go first,
// a timer takes over.
TEST_F(CoolerPages, FeedRidesOnTheSystemInformationPassesAtTheSamePeriod)
{
    OpenWindow();
    ASSERT_TRUE(page()->IsFeeding());
    ThreadGetSystemInfo* info = ThreadGetSystemInfo::GetOrCreate();
    ASSERT_EQ(info->PeriodMs(), 1000);
    info->Stop(); // its passes are made by hand below
    ASSERT_TRUE(WaitIdle());
    int sent = 0;
    QObject counter;
    CountExecuted(&counter, Qlc31Mission_IssueSystemInfo, sent);
    for (int pass = 1; pass <= 3; ++pass) {
        emit info->signal_PassComplete(static_cast<quint64>(pass));
        ASSERT_TRUE(Poll([&] { return sent == pass; })) << pass;
    }
    page()->StopSystemInfoIssue();
    emit info->signal_PassComplete(4);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(sent, 3);

    page()->StartSystemInfoIssue();
    ThreadGetSystemInfo::DestroyInstance();
    EXPECT_TRUE(page()->IsFeeding());
    EXPECT_TRUE(Poll([&] { return sent >= 5; }, 5000)) << sent;
}

TEST_F(CoolerPages, CoolerButtonAsksTheOnOffStatusAndRestartsTheFeed)
{
    int onOffAsked = 0;
    QObject counter;
    CountExecuted(&counter, Qlc31Mission_GetOnOffStatus, onOffAsked);
    OpenWindow();
    // The link's own set-up asks once.
    ASSERT_TRUE(Poll([&onOffAsked] { return onOffAsked >= 1; }));
    EXPECT_EQ(onOffAsked, 1);
    EXPECT_TRUE(page()->IsFeeding());

    page()->StopSystemInfoIssue();
    QTest::mouseClick(window->NavButton(enumStackedWidgetPage_QLC31), Qt::LeftButton);
    EXPECT_EQ(window->PageStack()->currentIndex(), enumStackedWidgetPage_QLC31);
    EXPECT_TRUE(window->NavButton(enumStackedWidgetPage_QLC31)->isChecked());
    EXPECT_TRUE(page()->IsFeeding());
    ASSERT_TRUE(Poll([&onOffAsked] { return onOffAsked >= 2; }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(onOffAsked, 2);
    EXPECT_TRUE(Last(8).filter(QRegularExpression("^A50403")).size() >= 1) << Last(8).join(' ').toStdString();

    // Every choice of the tab asks again.
    QTest::mouseClick(window->NavButton(enumStackedWidgetPage_Homepage), Qt::LeftButton);
    QTest::mouseClick(window->NavButton(enumStackedWidgetPage_QLC31), Qt::LeftButton);
    ASSERT_TRUE(Poll([&onOffAsked] { return onOffAsked >= 3; }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(onOffAsked, 3);
}

TEST_F(CoolerPages, DisconnectButtonOnlyForBluetoothAndConnectionPictures)
{
    OpenWindow(false);
    ClickCentre(window->NavButton(enumStackedWidgetPage_QLC31));
    ClickCentre(page()->Functions()->TabButton(enumPageIndex_Setting));
    formQLC31_DeviceShow* c = card();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->isVisible());
    EXPECT_FALSE(c->DisconnectButton()->isVisible());
    FormQlc31Product product;
    emit window->signalQlc31ConnTypeChanged(2);
    EXPECT_FALSE(c->DisconnectButton()->isHidden());
    const QImage bluetooth = c->ConnectModeLabel()->pixmap(Qt::ReturnByValue).toImage();
    EXPECT_FALSE(bluetooth.isNull());
    EXPECT_FALSE(product.ConnTypeLabel()->pixmap(Qt::ReturnByValue).isNull());

    // Confirming the prompt asks the wiring to drop the Bluetooth link.
    answer = enumMsgBoxButton_No;
    ClickCentre(c->DisconnectButton());
    EXPECT_EQ(questions, QStringList { "确定断开连接？" });
    EXPECT_NE(CIniAccess::GetValue("isBluetoothLast"), "0");
    answer = enumMsgBoxButton_Yes;
    ClickCentre(c->DisconnectButton());
    EXPECT_EQ(CIniAccess::GetValue("isBluetoothLast"), "0");

    emit window->signalQlc31ConnTypeChanged(3);
    EXPECT_TRUE(c->DisconnectButton()->isHidden());
    EXPECT_EQ(c->ConnectModeLabel()->pixmap(Qt::ReturnByValue).toImage(), bluetooth);
    emit window->signalQlc31ConnTypeChanged(1);
    EXPECT_NE(c->ConnectModeLabel()->pixmap(Qt::ReturnByValue).toImage(), bluetooth);
    EXPECT_TRUE(c->DisconnectButton()->isHidden());

    // Received BLE data without bytes is refused.
    char data[4] = { '\xA5', 4, 1, '\xAA' };
    EXPECT_FALSE(CQlc31CoolerWiring::callbackBluetoothRecv(window.get(), nullptr, 4));
    EXPECT_FALSE(CQlc31CoolerWiring::callbackBluetoothRecv(window.get(), data, 0));
    EXPECT_FALSE(CQlc31CoolerWiring::callbackBluetoothRecv(window.get(), data, -4));
    EXPECT_TRUE(CQlc31CoolerWiring::callbackBluetoothRecv(window.get(), data, 4));
}

TEST_F(CoolerPages, HomePageShowsTheCoolerCardWhileLinked)
{
    dialogMain::RegisterPageFactory(enumStackedWidgetPage_Homepage,
        [](QWidget* parent) { return static_cast<QWidget*>(new formHomepageKestrovaneGearhold(parent)); });
    formHomepageKestrovaneGearhold::SetQlc31ProductFactory(CreateQlc31ProductCard);
    QWidget* toastParent = nullptr;
    CModalSeam::SetToastHandler([&](const structToastRequest& r) {
        toasts << r.text;
        toastParent = r.parent;
    });
    OpenWindow(false);
    QWidget* home = window->Page(enumStackedWidgetPage_Homepage);
    ASSERT_TRUE(Poll([home] { return home->findChild<FormQlc31Product*>() != nullptr; }));
    FormQlc31Product* card = home->findChild<FormQlc31Product*>();
    EXPECT_FALSE(card->ConnTypeLabel()->pixmap(Qt::ReturnByValue).isNull());
    // Its button leads to the cooler page.
    ClickCentre(card->GoConfigButton());
    EXPECT_EQ(window->PageStack()->currentIndex(), enumStackedWidgetPage_QLC31);

    // Removal: the card goes, the window leaves the cooler page and says why,
    // as it does for the mouse; that is all the user is told, from the start
    // (the pages' opening requests, the scene database's included, say nothing).
    ASSERT_EQ(sim.Control("unplug"), "ok");
    ASSERT_TRUE(Poll([this] { return wiring->ConnType() == 0; }, 15000));
    // What the opening requests of the pages still had in hand has ended.
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(home->findChild<FormQlc31Product*>(), nullptr);
    EXPECT_EQ(window->PageStack()->currentIndex(), dialogMain::ReadStartPage());
    EXPECT_TRUE(window->NavButton(enumStackedWidgetPage_Homepage)->isChecked());
    EXPECT_FALSE(window->NavButton(enumStackedWidgetPage_QLC31)->isVisible());
    EXPECT_EQ(toasts, QStringList { QString::fromUtf8("散热器已断开连接") });
    EXPECT_EQ(toastParent, window.get());
}

// A removal while a save of the user's and the reads of a mode wait for the
// cooler's answers: told once, with the save not made.
TEST_F(CoolerPages, RemovalCuttingASaveAndReadsIsToldOnce)
{
    OpenWindow();
    OpenCoolingTab();
    ASSERT_EQ(sim.Control("hold 24 on"), "ok");
    ASSERT_EQ(sim.Control("hold 26 on"), "ok");
    toasts.clear();
    const int before = Received();
    ClickCentre(cooling()->SaveButton());
    ClickCentre(cooling()->ModeButton(2));
    // The save, then a read reached the cooler, which keeps their answers
    // (the feed's packets may come between).
    ASSERT_TRUE(Poll([&] {
        const int n = std::min(Received() - before, 16);
        const QStringList last = n > 0 ? Last(n) : QStringList();
        const int save = last.indexOf(QRegularExpression("^A50924.*"));
        return save >= 0 && last.indexOf(QRegularExpression("^A50626.*"), save) > save;
    })) << Last(8).join(' ').toStdString();

    ASSERT_EQ(sim.Control("unplug"), "ok");
    ASSERT_TRUE(Poll([this] { return wiring->ConnType() == 0; }, 15000));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(toasts, QStringList { QString::fromUtf8("散热器已断开连接，更改未保存") });
}

TEST_F(CoolerPages, Qlc31ServiceIsRegisteredAndStartedWhenTheWindowGoes)
{
    // A stand-in service program that leaves a mark when it is started.
    const QString program = ProgramDir() + "Qlc31Service";
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ntouch \"$0.started\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    OpenWindow(false, 1000, program);
    EXPECT_TRUE(wiring->ServiceCloseArmed());
    const QString entry = CStaticPubFunc::AutoRunEntryPath("Qlc31Service");
    ASSERT_TRUE(QFile::exists(entry)) << entry.toStdString();
    QFile desktop(entry);
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    EXPECT_TRUE(desktop.readAll().contains(program.toUtf8()));
    QTest::qWait(300); // the delayed close has run (nothing to close)
    EXPECT_FALSE(QFile::exists(program + ".started"));
    window.reset();
    EXPECT_TRUE(Poll([&program] { return QFile::exists(program + ".started"); }, 5000));
}

TEST_F(CoolerPages, GuidanceBubbleOnceAndProgressDialog)
{
    CIniAccess::SetValue("showedFixedModeGuidance", "");
    OpenWindow();
    OpenCoolingTab();
    auto* chartPage = cooling()->ConfigPage(1)->ChartPage();
    ASSERT_TRUE(chartPage->isVisible());
    ASSERT_NE(chartPage->Bubble(), nullptr);
    EXPECT_EQ(chartPage->Bubble()->Text(), "拖动滑块设置当前模式转速");
    EXPECT_EQ(CIniAccess::GetValue("showedFixedModeGuidance"), "1");
    chartPage->Bubble()->hide();
    ClickCentre(cooling()->ModeButton(2));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(cooling()->ConfigPage(2)->ChartPage()->Bubble(), nullptr);

    DialogProgressBar progress(window.get());
    progress.SetValue(100);
    EXPECT_EQ(progress.Bar()->value(), 100);
    EXPECT_EQ(progress.PercentLabel()->text(), "100%");
    progress.SetValue(0);
    EXPECT_EQ(progress.PercentLabel()->text(), "0%");
}

// A person's click through the window, as the window system hands it over:
// whatever lies over the control (a bubble) sees it first.
void WindowClick(QWidget* w, QPoint pos)
{
    WindowPress(w, pos);
    WindowRelease(w, pos);
}

// The temperature axis with its numbers: from the plot's bottom line to the
// chart's bottom edge, in global coordinates.
QRect AxisBand(const FanTempRpmChart* chart)
{
    const int bottom = chart->Plot().bottom();
    return QRect(chart->mapToGlobal(QPoint(0, bottom)), QSize(chart->width(), chart->height() - bottom));
}

TEST_F(CoolerPages, GuidanceBubbleClosesOnAnyClickThatStillReachesItsControl)
{
    CIniAccess::SetValue("showedFixedModeGuidance", "");
    OpenWindow();
    OpenCoolingTab();
    auto* chartPage = cooling()->ConfigPage(1)->ChartPage();
    FanTempRpmChart* chart = chartPage->Chart();
    ASSERT_TRUE(Poll([&] { return chartPage->Bubble() != nullptr && chartPage->Bubble()->isVisible(); }));
    ArrowToolTip* bubble = chartPage->Bubble();
    EXPECT_EQ(bubble->Text(), "拖动滑块设置当前模式转速");
    EXPECT_FALSE(QRect(bubble->mapToGlobal(QPoint(0, 0)), bubble->size()).intersects(AxisBand(chart)));

    // The first click, on another tab: the bubble goes and the tab opens.
    QRadioButton* lightTab = page()->Functions()->TabButton(enumPageIndex_Light);
    WindowClick(lightTab, lightTab->rect().center());
    EXPECT_TRUE(Poll([&] { return !bubble->isVisible(); }));
    EXPECT_TRUE(Poll([&] { return lightTab->isChecked() && !chartPage->isVisible(); }));
    ASSERT_TRUE(WaitIdle());

    // The (i) explains, in a tool tip and, clicked, in the bubble at the handle.
    QRadioButton* coolingTab = page()->Functions()->TabButton(enumPageIndex_Cooling);
    WindowClick(coolingTab, coolingTab->rect().center());
    ASSERT_TRUE(Poll([&] { return chartPage->isVisible(); }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(chartPage->TipButton()->toolTip(), "拖动滑块设置当前模式转速");
    WindowClick(chartPage->TipButton(), chartPage->TipButton()->rect().center());
    ASSERT_TRUE(Poll([&] { return bubble->isVisible(); }));
    EXPECT_EQ(bubble->Text(), "拖动滑块设置当前模式转速");

    // The side menu: the home page opens on the first click.
    QRadioButton* home = window->NavButton(enumStackedWidgetPage_Homepage);
    WindowClick(home, home->rect().center());
    EXPECT_TRUE(Poll([&] { return !bubble->isVisible() && home->isChecked() && !chartPage->isVisible(); }));

    // A drag of the slider handle under the bubble moves the handle at once.
    OpenCoolingTab();
    ASSERT_TRUE(chartPage->isVisible());
    WindowClick(chartPage->TipButton(), chartPage->TipButton()->rect().center());
    ASSERT_TRUE(Poll([&] { return bubble->isVisible(); }));
    const int before = chart->GetFixedValue();
    const int wanted = before > 60 ? 30 : 80;
    const QPoint handle = chart->GetFixedHandlePos();
    Drag(chart, handle, QPoint(handle.x(), FanChart::ValueToPixel(chart->Plot(), 0, wanted).y()));
    EXPECT_FALSE(bubble->isVisible());
    EXPECT_EQ(chart->GetFixedValue(), wanted);
}

// The bubble never hides the temperature axis: in the curve form, and in the
// fixed form with the handle low; it stands above its point then.
TEST_F(CoolerPages, GuidanceBubbleKeepsOffTheTemperatureAxis)
{
    CIniAccess::SetValue("showedInverterModeGuidance", "");
    OpenWindow();
    OpenCoolingTab();
    auto* config = cooling()->ConfigPage(1);
    auto* chartPage = config->ChartPage();
    FanTempRpmChart* chart = chartPage->Chart();
    QComboBox* combo = config->OptionRow()->ModeCombo();
    const int curve = combo->findText("智能变频");
    ASSERT_GE(curve, 0);
    // The curve form chosen in the list as a person does.
    ClickCentre(combo);
    ASSERT_TRUE(Poll([&] { return combo->view()->isVisible(); }));
    QTest::qWait(QApplication::doubleClickInterval() + 100); // a second click, not a double click
    ClickAt(combo->view()->viewport(), combo->view()->visualRect(combo->model()->index(curve, 0)).center());
    ASSERT_TRUE(Poll([&] { return chart->Mode() == 1; }));
    ASSERT_TRUE(Poll([&] { return chartPage->Bubble() != nullptr && chartPage->Bubble()->isVisible(); }));
    ArrowToolTip* bubble = chartPage->Bubble();
    EXPECT_EQ(bubble->Text(), "拖动锚点自定义不同温度下的转速");
    EXPECT_EQ(chartPage->TipButton()->toolTip(), "拖动锚点自定义不同温度下的转速");
    const QRect shown = QRect(bubble->mapToGlobal(QPoint(0, 0)), bubble->size());
    EXPECT_FALSE(shown.intersects(AxisBand(chart)));
    // Its arrow still points at the first inner point.
    const QPoint point = chart->mapToGlobal(chart->GetFirstInnerPointPos());
    EXPECT_LE(std::abs(shown.left() + 37 - point.x()), 1);
    EXPECT_TRUE(std::abs(shown.top() - point.y()) <= 10 || std::abs(shown.bottom() + 1 - point.y()) <= 10);

    // The fixed form with its handle at the bottom: the (i)'s bubble stands above it.
    ClickCentre(combo);
    ASSERT_TRUE(Poll([&] { return combo->view()->isVisible(); }));
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    ClickAt(
        combo->view()->viewport(), combo->view()->visualRect(combo->model()->index(curve == 0 ? 1 : 0, 0)).center());
    ASSERT_TRUE(Poll([&] { return chart->Mode() == 0; }));
    const QPoint handle = chart->GetFixedHandlePos();
    Drag(chart, handle, QPoint(handle.x(), chart->Plot().bottom() + 30));
    ASSERT_EQ(chart->GetFixedValue(), FanChart::kFixedMin);
    WindowClick(chartPage->TipButton(), chartPage->TipButton()->rect().center());
    ASSERT_TRUE(Poll([&] { return bubble->isVisible(); }));
    EXPECT_EQ(bubble->Text(), "拖动滑块设置当前模式转速");
    EXPECT_FALSE(QRect(bubble->mapToGlobal(QPoint(0, 0)), bubble->size()).intersects(AxisBand(chart)));
    EXPECT_EQ(bubble->Edge(), ArrowToolTip::ArrowEdge::Bottom);
}

TEST_F(CoolerPages, Screenshots)
{
    OpenWindow();
    OpenCoolingTab();
    QDir().mkpath(KG_SCREEN_DIR);
    const struct {
        int skin, language;
    } looks[] = { { 1, 0 }, { 1, 1 }, { 0, 0 }, { 0, 1 } };
    for (const auto& look : looks) {
        UseSkin(look.skin, look.language);
        // The program's translation of the language, as it loads it.
        QTranslator translator;
        ASSERT_TRUE(translator.load(
            look.language == 1 ? KG_PROGRAM_DIR "/Language-EN-US.qm" : KG_PROGRAM_DIR "/Language-ZH-CN.qm"));
        qApp->installTranslator(&translator);
        CSkinSwitcher::SwitchSkinS(static_cast<enumSkin>(look.skin), static_cast<enumLanguage>(look.language));
        const QString folder = CSkinSwitcher::GetSkinDirName(look.skin, look.language);
        for (int tab : { enumPageIndex_Cooling, enumPageIndex_Setting }) {
            ClickCentre(page()->Functions()->TabButton(tab));
            ASSERT_TRUE(WaitIdle());
            QTest::qWait(150);
            const QImage shot = window->grab().toImage();
            EXPECT_FALSE(shot.isNull());
            shot.save(QString("%1/%2.%3.png").arg(KG_SCREEN_DIR, folder, tab == 0 ? "cooling" : "device"));
        }
        ClickCentre(page()->Functions()->TabButton(enumPageIndex_Cooling));
        ASSERT_TRUE(WaitIdle());
        // The fan speed reads in the interface's language.
        for (QLabel* rpm : cooling()->findChildren<QLabel*>("labelCurrentRpm")) {
            EXPECT_EQ(HasCjk(rpm->text()), look.language == 0) << rpm->text().toStdString();
        }
        auto* curve = cooling()->ConfigPage(1);
        curve->SetCoolingForm(1);
        QTest::qWait(150);
        window->grab().toImage().save(QString("%1/%2.curve.png").arg(KG_SCREEN_DIR, folder));
        curve->SetCoolingForm(0);
        FormQlc31Product product;
        product.show();
        product.UpdateConnTypeIcon(1);
        QTest::qWait(50);
        product.grab().toImage().save(QString("%1/%2.product.png").arg(KG_SCREEN_DIR, folder));
        qApp->removeTranslator(&translator);
    }
}

TEST(CoolerPagesTranslation, EveryTextHasAnEnglishTranslation)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ts = dir.path() + "/cooler.ts";
    QProcess lupdate;
    lupdate.start(KG_LUPDATE,
        { "-silent", "-no-obsolete", QString(KG_SOURCE_DIR "/KestrovaneGearhold/cooler/common"),
            QString(KG_SOURCE_DIR "/KestrovaneGearhold/cooler/cooling"),
            QString(KG_SOURCE_DIR "/KestrovaneGearhold/cooler/wiring"), "-ts", ts });
    ASSERT_TRUE(lupdate.waitForFinished(120000));
    ASSERT_EQ(lupdate.exitCode(), 0);
    QFile file(ts);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QTranslator en, zh;
    ASSERT_TRUE(en.load(KG_PROGRAM_DIR "/Language-EN-US.qm"));
    ASSERT_TRUE(zh.load(KG_PROGRAM_DIR "/Language-ZH-CN.qm"));
    QXmlStreamReader xml(&file);
    QString context;
    int count = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("source")) {
            const QString source = xml.readElementText();
            const QByteArray ctx = context.toUtf8(), src = source.toUtf8();
            const QString english = en.translate(ctx.constData(), src.constData());
            EXPECT_FALSE(english.isEmpty()) << ctx.constData() << ": " << src.constData();
            EXPECT_FALSE(HasCjk(english)) << ctx.constData() << ": " << src.constData();
            const QString chinese = zh.translate(ctx.constData(), src.constData());
            // The Chinese file keeps a Chinese text and puts a text written in English into Chinese.
            EXPECT_TRUE(chinese.isEmpty() || chinese == source || (!HasCjk(source) && HasCjk(chinese)))
                << ctx.constData() << ": " << src.constData();
            ++count;
        }
    }
    EXPECT_GT(count, 40);
}

// An open drop-down list of the dark skin is drawn as the skin intends to its
// edges: no light line along its top or bottom.
TEST_F(CoolerPages, DarkDropDownListHasNoLightEdges)
{
    UseSkin(1, 0);
    CSkinSwitcher::SwitchSkinS(g_enumSkin, g_enumLanguage);
    const auto clearSheet = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    formQLC31Functions_Cooling_Config_Option option;
    option.resize(430, 420);
    ASSERT_TRUE(Shown(&option));
    ClickCentre(option.ModeCombo());
    QWidget* popup = nullptr;
    ASSERT_TRUE(WaitGui([&] { return (popup = QApplication::activePopupWidget()) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    const QImage shot = popup->grab().toImage();
    int light = 0;
    for (int y : { 0, 1, 2, shot.height() - 3, shot.height() - 2, shot.height() - 1 }) {
        for (int x = 0; x < shot.width(); ++x) {
            light += QColor(shot.pixel(x, y)).lightness() > 160 ? 1 : 0;
        }
    }
    EXPECT_EQ(light, 0);
    popup->close();
}
