// The mouse pages through the real main window, the real libPointerwire.so and
// the simulated mouse: every control reads its value from the mouse and writes
// it back byte for byte, replies are judged by their own request, and the
// firmware update runs through the local HTTPS server, the MD5-checked download
// and the Flashsmith burn tool into the simulated update mode.
#include "CSkinSwitcher.h"
#include "DevsimClient.h"
#include "DllPointerwireQT.h"
#include "DllQuillbookQT.h"
#include "Globals.h"
#include "GuiTestEnv.h"
#include "IniAccess.h"
#include "SimulatedMouseSuite.h"
#include "TYK44AccessCenter.h"
#include "TraceLog.h"
#include "TraceLogFiles.h"
#include "Tyk44MouseWiring.h"
#include "WebService.h"
#include "WebTestSupport.h"
#include "dialogMain.h"
#include "dialogMsgBox.h"
#include "formTYK44.h"
#include "formTYK44Functions_Light.h"
#include "formTYK44Functions_Performance.h"
#include "formTYK44Functions_Setting.h"
#include "formTYK44Functions_Temperature.h"
#include "formTYK44_DeviceShow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <unistd.h>

namespace {

class MousePages : public GuiTest {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(s_mouse.Start("mousepages"));
        RegisterTyk44Pages();
        RegisterTyk44Wiring();
    }
    static void TearDownTestSuite()
    {
        EndWebWorld();
        s_mouse.Stop();
    }
    void SetUp() override
    {
        GuiTest::SetUp();
        CModalSeam::SetToastHandler([this](const structToastRequest& r) { m_toasts << r.text; });
        CModalSeam::SetMsgBoxHandler([this](const structMsgBoxRequest& r) {
            m_boxes << r.content;
            return m_answer;
        });
    }
    // A main window whose mouse page has the simulated mouse's settings: the
    // page built with the window, or built when first shown (the mouse button
    // pressed once the mouse is shown).
    void Open(int pollMs = 600000, bool builtOnFirstShowing = false)
    {
        m_window = std::make_unique<dialogMain>(nullptr, pollMs);
        m_window->show();
        if (!builtOnFirstShowing) {
            m_mouse = qobject_cast<formTYK44*>(m_window->Page(enumStackedWidgetPage_TYK44));
            ASSERT_NE(m_mouse, nullptr);
        }
        ASSERT_TRUE(WaitGui([&] { return CTyk44MouseWiring::Of(m_window.get())->Shown(); }));
        // The eighth read (key assignments) is the last of the window's reads.
        ASSERT_TRUE(WaitGui([&] { return Control("outputs").size() > 3 && LastCommand() == "a0df0103490301"; }));
        if (builtOnFirstShowing) {
            ASSERT_EQ(m_window->BuiltPage(enumStackedWidgetPage_TYK44), nullptr);
            Settle();
            const std::string before = Control("outputs");
            QTest::mouseClick(m_window->NavButton(enumStackedWidgetPage_TYK44), Qt::LeftButton);
            m_mouse = qobject_cast<formTYK44*>(m_window->BuiltPage(enumStackedWidgetPage_TYK44));
            ASSERT_NE(m_mouse, nullptr);
            EXPECT_EQ(m_window->PageStack()->currentWidget(), m_mouse);
            // At once the pages, not the tip; their settings are read afresh.
            EXPECT_EQ(m_mouse->MainStack()->currentIndex(), 1);
            ASSERT_TRUE(WaitGui([&] { return Control("outputs") != before && LastCommand() == "a0df0103490301"; }));
        }
        if (pollMs >= 10000) {
            Settle(); // a window that polls often never goes quiet
        } else {
            QTest::qWait(300);
        }
    }
    // Waits until the mouse got no request for a while (reads of a language
    // change, say, answered).
    static void Settle()
    {
        std::string before = Control("outputs");
        for (int i = 0; i < 50; ++i) {
            QTest::qWait(250);
            const std::string now = Control("outputs");
            if (now == before) {
                return;
            }
            before = now;
        }
    }
    void TearDown() override
    {
        formTYK44Functions_Setting::SetUpdateModeWaitMs(15000);
        m_window.reset();
        GuiTest::TearDown();
    }
    template <class T> T* Page(int index) { return qobject_cast<T*>(m_mouse->Functions()->Pages()->widget(index)); }
    // The page on screen, reached as the user reaches it: the mouse button, then the page's tab.
    template <class T> T* ShowPage(int index)
    {
        if (m_window->PageStack()->currentIndex() != enumStackedWidgetPage_TYK44) {
            ClickCentre(m_window->NavButton(enumStackedWidgetPage_TYK44));
        }
        ClickCentre(m_mouse->Functions()->Button(index));
        EXPECT_EQ(m_mouse->Functions()->Pages()->currentIndex(), index);
        return Page<T>(index);
    }
    static std::string Control(const std::string& line) { return s_mouse.sim->Control("mouse " + line); }
    static std::string Record(int tag)
    {
        char line[32];
        std::snprintf(line, sizeof line, "record %x", tag);
        const std::string r = Control(line);
        return r.rfind("ok ", 0) == 0 ? r.substr(3) : r;
    }
    // The last output report up to the end of its frame.
    static std::string LastCommand()
    {
        std::string r = Control("last");
        if (r.rfind("ok ", 0) != 0) {
            return r;
        }
        r = r.substr(3);
        if (r.size() < 8) {
            return r;
        }
        const size_t frameBytes = std::strtoul(r.substr(6, 2).c_str(), nullptr, 16) + 2;
        return r.substr(0, 4 + 2 * frameBytes);
    }
    int Toasts(const QString& text) const { return m_toasts.count(text); }

    // The update host with a firmware image of version 1.0.0.9 and the burn
    // tool in the program folder; the mouse runs 1.0.0.6. The image's address
    // names a library of the program folder: the image must still land in the
    // cache folder under its own name, and the library stay as it is.
    void PrepareFirmware()
    {
        WebWorld& web = World();
        ASSERT_TRUE(web.ok) << web.error.toStdString();
        CWebService::SetUpdateHost(web.server.Base());
        CWebService::SetExtraCaBundle(web.certs.caPem);
        QByteArray image("TYK44FW", 8);
        image.append(char(1)).append(char(0)).append(char(0)).append(char(9));
        const int payload = 300;
        for (int i = 0; i < 4; ++i) {
            image.append(char((payload >> (8 * i)) & 0xFF));
        }
        for (int i = 0; i < payload; ++i) {
            image.append(char(i * 13));
        }
        m_image = image;
        m_md5 = QCryptographicHash::hash(image, QCryptographicHash::Md5).toHex();
        ASSERT_TRUE(WriteFile(web.root + "/fw/libQuillbook.so", image));
        ASSERT_TRUE(WriteFile(ProgramDir() + "libQuillbook.so", "the program's own library"));
        QDir().mkpath(ProgramDir() + "Flashsmith");
        ASSERT_TRUE(
            QFile::link(QString(KG_PROGRAM_DIR) + "/Flashsmith/Flashsmith", ProgramDir() + "Flashsmith/Flashsmith"));
        ASSERT_EQ(Control("firmware 1.0.0.6"), "ok");
    }
    bool VersionFile(const QString& version, const QString& path = "/fw/libQuillbook.so", QString md5 = QString())
    {
        WebWorld& web = World();
        return WriteFile(web.root + "/Support/PC_APP/TYK44/Firmware.TYK44.Mouse_LastVersionNo.zip",
            QString("[VersionInfo]\nLastVersion=%1\nLastVersionURL=%2%3\nLastVersionMD5=%4\n")
                .arg(version, web.server.Base(), path, md5.isEmpty() ? m_md5 : md5)
                .toUtf8());
    }
    // The settings page on screen, as the user reaches it.
    formTYK44Functions_Setting* ShowSettings()
    {
        QTest::mouseClick(m_window->NavButton(enumStackedWidgetPage_TYK44), Qt::LeftButton);
        auto* s = Page<formTYK44Functions_Setting>(eiTYK44FunctionsPage_Setting);
        EXPECT_TRUE(s->btnCheckUpdates->isVisible());
        return s;
    }
    // The page learns the mouse's version again (the window asks once a minute).
    // The status is asked until one request of ours is answered: after an
    // update the window may still be opening the mouse again, and a page that
    // already shows the version proves nothing about the mouse being back.
    static bool ReadStatus(formTYK44Functions_Setting* s, const QString& version)
    {
        QString mission;
        bool answered = false;
        const QMetaObject::Connection c
            = QObject::connect(CTYK44AccessCenter::Init(), &CTYK44AccessCenter::signal_NoticeComplete_get_tlv, s,
                [&](QString m, bool ok, struct_get_tlv_JsonInfo) { answered = answered || (ok && m == mission); });
        QElapsedTimer clock;
        clock.start();
        while (!answered && clock.elapsed() < 30000) {
            CTYK44AccessCenter::get_tlv(mission, 0);
            const QString asked = mission;
            WaitGui([&] { return answered || mission != asked; }, 3000);
        }
        QObject::disconnect(c);
        return answered && WaitGui([&] { return s->FirmwareVersion() == version; });
    }

    static inline SimulatedMouseSuite s_mouse;
    std::unique_ptr<dialogMain> m_window;
    formTYK44* m_mouse = nullptr;
    QStringList m_toasts;
    QStringList m_boxes;
    int m_answer = 1;
    QByteArray m_image;
    QString m_md5;
};

} // namespace

TEST_F(MousePages, RootShowsTheTipUntilTheMouseAnswersAndStartsOnTheSettings)
{
    m_window = std::make_unique<dialogMain>(nullptr, 600000);
    m_mouse = qobject_cast<formTYK44*>(m_window->Page(enumStackedWidgetPage_TYK44));
    ASSERT_NE(m_mouse, nullptr);
    EXPECT_EQ(m_mouse->MainStack()->currentIndex(), 0);
    m_window->show();
    ASSERT_TRUE(WaitGui([&] { return m_mouse->MainStack()->currentIndex() == 1; }));
    ClickCentre(m_window->NavButton(enumStackedWidgetPage_TYK44));
    formTYK44Functions* f = m_mouse->Functions();
    EXPECT_EQ(f->Pages()->currentIndex(), eiTYK44FunctionsPage_Setting);
    EXPECT_TRUE(f->Button(eiTYK44FunctionsPage_Setting)->isChecked());
    for (int i : { 0, 1, 2, 5 }) {
        ClickCentre(f->Button(i));
        EXPECT_EQ(f->Pages()->currentIndex(), i);
    }
    f->slot_SwitchToTYK44FunctionPage(eiTYK44FunctionsPage_Temperature);
    EXPECT_EQ(f->Pages()->currentIndex(), eiTYK44FunctionsPage_Macro);
    EXPECT_TRUE(f->Button(eiTYK44FunctionsPage_Macro)->isChecked());

    // Unplugged: the tip; plugged again: the pages.
    ASSERT_EQ(Control("unplug"), "ok");
    ASSERT_TRUE(WaitGui([&] { return m_mouse->MainStack()->currentIndex() == 0; }));
    ASSERT_EQ(Control("plug"), "ok");
    ASSERT_TRUE(WaitGui([&] { return m_mouse->MainStack()->currentIndex() == 1; }));
}

TEST_F(MousePages, TestActionReadsTheReportRate)
{
    Open();
    QAction* test = nullptr;
    for (QAction* action : m_window->findChildren<QAction*>()) {
        if (action->text() == "测试") {
            test = action;
        }
    }
    ASSERT_NE(test, nullptr);
    const std::string before = Control("outputs");
    test->trigger(); // the action sits in no menu of the window
    ASSERT_TRUE(WaitGui([&] { return Control("outputs") != before; }));
    EXPECT_EQ(LastCommand(), "a0df0103410301");
    EXPECT_EQ(Control("outputs"), "ok " + std::to_string(std::stoi(before.substr(3)) + 1));
}

TEST_F(MousePages, DeviceViewFollowsOnlySuccessfulReplies)
{
    formTYK44_DeviceShow view(nullptr);
    view.SetShowMode(eiTYK44_DeviceShowMode_Temperature);
    EXPECT_FALSE(view.btnReset->isVisibleTo(&view));
    auto status = [](int battery, int kind) {
        struct_get_tlv_JsonInfo info;
        info.i_wireless_status = kind;
        struct_tlv_JsonInfo e;
        e.arrayData[0] = 2;
        e.arrayData[1] = 4;
        e.arrayData[2] = 37;
        e.arrayData[3] = static_cast<uint8_t>(battery);
        info.vector_tlv.push_back(e);
        return info;
    };
    const struct {
        int battery;
        int kind;
        const char* batteryPicture;
        const char* connectPicture;
    } cases[] = {
        { 29, 2, "Battery1.png", "ConnectMode.Wired.png" },
        { 30, 1, "Battery2.png", "ConnectMode.Wireless.png" },
        { 60, 0, "Battery2.png", "ConnectMode.Bluetooth.png" },
        { 61, 5, "Battery3.png", nullptr },
    };
    for (const auto& c : cases) {
        view.slot_NoticeComplete_get_tlv("poll", true, status(c.battery, c.kind));
        EXPECT_EQ(view.labelBatteryLevel->text(), QString("%1%").arg(c.battery));
        EXPECT_TRUE(view.labelBatteryImage->styleSheet().contains(c.batteryPicture)) << c.battery;
        if (c.connectPicture != nullptr) {
            EXPECT_TRUE(view.labelConnectMode->styleSheet().contains(c.connectPicture)) << c.kind;
        } else {
            EXPECT_TRUE(view.labelConnectMode->styleSheet().isEmpty());
        }
    }
    // A status request without a reply says nothing.
    view.slot_NoticeComplete_get_tlv("poll", false, status(10, 2));
    EXPECT_EQ(view.BatteryLevel(), 61);

    // Temperature state 1 draws the cold mouse; a failed reply changes nothing.
    struct_set_vendor_defined_JsonInfo cold;
    struct_tlv_JsonInfo e;
    const uint8_t bytes[] = { 0x61, 0x05, 0x01, 0x00, 0x02 };
    std::copy(std::begin(bytes), std::end(bytes), e.arrayData.begin());
    cold.vector_tlv.push_back(e);
    view.slot_NoticeComplete_set_vendor_defined("x", cold, false);
    EXPECT_EQ(view.TemperatureState(), 0);
    view.slot_NoticeComplete_set_vendor_defined("x", cold, true);
    EXPECT_EQ(view.TemperatureState(), 1);
    EXPECT_EQ(view.GetBackgroudImageFileName(g_enumSkin, g_enumLanguage), "bgDeviceShowTYK44.Cold.png");

    // Key assignments colour the labels: the middle button holds a macro.
    view.SetShowMode(eiTYK44_DeviceShowMode_Key);
    EXPECT_TRUE(view.btnReset->isVisibleTo(&view));
    struct_set_vendor_defined_JsonInfo keys;
    struct_tlv_JsonInfo k;
    k.arrayData[0] = 0x49;
    k.arrayData[1] = 32;
    for (int i = 0; i < 6; ++i) {
        k.arrayData[static_cast<size_t>(2 + 5 * i)] = i == 2 ? 16 : 255;
    }
    keys.vector_tlv.push_back(k);
    view.slot_NoticeComplete_set_vendor_defined("x", keys, true);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(view.ButtonLabel(i)->styleSheet().contains("#00DDAA"), i == 2) << i;
    }
    QVector<int> resets;
    QObject::connect(&view, &formTYK44_DeviceShow::signal_btnReset_clicked, [&](int mode) { resets << mode; });
    ASSERT_TRUE(Shown(&view));
    ClickCentre(view.btnReset);
    EXPECT_EQ(resets, QVector<int> { 3 });
}

TEST_F(MousePages, PerformanceReadsTheMouseAndWritesEveryControlBack)
{
    ASSERT_EQ(Control("wireless 2"), "ok");
    Open();
    auto* p = ShowPage<formTYK44Functions_Performance>(eiTYK44FunctionsPage_Performance);
    ASSERT_NE(p, nullptr);
    ClickCentre(p->btnRefresh);
    Settle();
    ASSERT_EQ(Record(0x44), "021000180040008000");
    EXPECT_TRUE(p->radioButtonDPI[1]->isChecked());
    EXPECT_EQ(p->hSliderDPI->value(), 24);
    EXPECT_EQ(p->radioButtonDPI[2]->property("quint16DpiValue").toInt(), 3200);
    EXPECT_EQ(p->comboBoxRateOfReturn->currentIndex(), std::stoi(Record(0x40), nullptr, 16));
    EXPECT_EQ(p->comboBoxLODResponseHeight->currentIndex() + 1, std::stoi(Record(0x4C), nullptr, 16));
    EXPECT_EQ(p->comboBoxButtonStabilizationDelay->currentIndex(), std::stoi(Record(0x4E), nullptr, 16));

    // Change every control, confirm the advanced options after they were read.
    p->comboBoxRateOfReturn->setCurrentIndex(5);
    ClickCentre(p->radioButtonDPI[2]);
    p->hSliderDPI->setValue(66); // 3300 DPI on stage 3
    ClickCentre(p->btnDPIAdd); // 3350
    p->comboBoxButtonStabilizationDelay->setCurrentIndex(4);
    p->comboBoxLODResponseHeight->setCurrentIndex(1);
    CModalSeam::SetExecHandler([](QDialog* d, QWidget*) {
        auto* dialog = static_cast<dialogTYK44Functions_Performance_AdvanceOption*>(d);
        EXPECT_FALSE(dialog->btnOK->isEnabled());
        if (!WaitGui([&] { return dialog->OptionsRead(); })) {
            return int(QDialog::Rejected);
        }
        ClickCentre(dialog->checkBoxMoveSynchronization);
        EXPECT_TRUE(dialog->checkBoxMoveSynchronization->isChecked());
        dialog->comboBoxSleep->setCurrentIndex(29);
        ClickCentre(dialog->btnOK);
        return dialog->result();
    });
    ClickCentre(p->btnAdvanceOption);
    ASSERT_TRUE(p->AdvanceOption().bPending);
    m_toasts.clear();
    ClickCentre(p->btnSave);
    ASSERT_TRUE(WaitGui([&] { return Toasts("保存成功") == 1; }));
    EXPECT_EQ(Record(0x40), "05");
    EXPECT_EQ(Record(0x44), "031000180043008000");
    EXPECT_EQ(Record(0x4C), "02");
    EXPECT_EQ(Record(0x4E), "04");
    EXPECT_EQ(Record(0x64), "0101000708");
    EXPECT_EQ(LastCommand(), "a0df010b440b031000180043008000");

    // A cancelled dialog keeps the options confirmed before; a refresh's
    // replies (not the page's own save) say nothing.
    CModalSeam::SetExecHandler([](QDialog* d, QWidget*) {
        auto* dialog = static_cast<dialogTYK44Functions_Performance_AdvanceOption*>(d);
        WaitGui([&] { return dialog->OptionsRead(); });
        ClickCentre(dialog->checkBoxJitterControl);
        EXPECT_TRUE(dialog->checkBoxJitterControl->isChecked());
        ClickCentre(dialog->btnCancel);
        return dialog->result();
    });
    ClickCentre(p->btnAdvanceOption);
    EXPECT_EQ(p->AdvanceOption().byteJitterControl, 0);
    ClickCentre(p->btnRefresh);
    QTest::qWait(300);
    EXPECT_EQ(Toasts("保存成功"), 1);
}

TEST_F(MousePages, PerformanceRepliesKeepTheChosenRateAndIgnoreFailures)
{
    Open();
    auto* p = Page<formTYK44Functions_Performance>(eiTYK44FunctionsPage_Performance);
    p->comboBoxRateOfReturn->setCurrentIndex(6);
    struct_get_tlv_JsonInfo wired;
    wired.i_wireless_status = ei_wireless_status_Wired;
    p->slot_NoticeComplete_get_tlv("other", true, wired);
    EXPECT_EQ(p->comboBoxRateOfReturn->currentIndex(), 6);
    struct_get_tlv_JsonInfo bluetooth;
    bluetooth.i_wireless_status = ei_wireless_status_Bluetooth;
    p->slot_NoticeComplete_get_tlv("other", false, bluetooth);
    EXPECT_EQ(p->comboBoxRateOfReturn->count(), 7);
    p->slot_NoticeComplete_get_tlv("other", true, bluetooth);
    EXPECT_EQ(p->comboBoxRateOfReturn->count(), 1);

    struct_set_vendor_defined_JsonInfo info;
    struct_tlv_JsonInfo dpi;
    const uint8_t bytes[] = { 0x45, 0x0B, 0x01, 0xFF, 0xFF, 0x18, 0x00, 0x40, 0x00, 0x80, 0x00 };
    std::copy(std::begin(bytes), std::end(bytes), dpi.arrayData.begin());
    info.vector_tlv.push_back(dpi);
    p->slot_NoticeComplete_set_vendor_defined("other", info, false);
    EXPECT_NE(p->radioButtonDPI[0]->text(), "3276750");
    p->slot_NoticeComplete_set_vendor_defined("other", info, true);
    EXPECT_EQ(p->radioButtonDPI[0]->text(), "3276750");
    EXPECT_EQ(p->hSliderDPI->value(), 600);
    EXPECT_EQ(p->radioButtonDPI[0]->property("quint16DpiValue").toInt(), 30000);
    EXPECT_EQ(Toasts("保存成功"), 0);
}

TEST_F(MousePages, TemperatureFollowsTheMouseAndWritesTheLevels)
{
    ASSERT_EQ(Control("temperature 1"), "ok");
    Open(200);
    auto* t = ShowPage<formTYK44Functions_Temperature>(eiTYK44FunctionsPage_Temperature);
    ASSERT_TRUE(WaitGui([&] { return t->radioButtonTemperatureMode_Cold->isChecked(); }));
    EXPECT_TRUE(t->cold[2]->isEnabled());
    EXPECT_FALSE(t->warm[2]->isEnabled());
    EXPECT_EQ(t->DeviceShow()->TemperatureState(), 1);
    // The periodic read keeps a selection that is not saved yet; another read
    // of the mode brings the mouse's levels.
    ClickCentre(t->cold[2]);
    struct_set_vendor_defined_JsonInfo poll;
    struct_tlv_JsonInfo entry;
    const uint8_t bytes[] = { 0x61, 0x05, 0x01, 0x00, 0x00 };
    std::copy(std::begin(bytes), std::end(bytes), entry.arrayData.begin());
    poll.vector_tlv.push_back(entry);
    // The periodic read writes no trace line while the mode stays; any other
    // read does.
    QTemporaryDir logs;
    QString error;
    ASSERT_TRUE(CDllQuillbookQT::Instance().InitData(error, KG_PROGRAM_DIR)) << error.toStdString();
    SetTraceLogFilePath((logs.path() + "/KestrovaneGearhold.log").toLocal8Bit());
    const auto modeLines = [&logs] { return FlushedTraceLogText(logs.path()).count("temperature mode"); };
    for (int i = 0; i < 3; ++i) {
        t->slot_NoticeComplete_set_vendor_defined(g_qstrTemperaturePollMissionGUID, poll, true);
    }
    EXPECT_TRUE(t->cold[2]->isChecked());
    EXPECT_EQ(modeLines(), 0);
    t->slot_NoticeComplete_set_vendor_defined("another read", poll, true);
    EXPECT_TRUE(t->cold[0]->isChecked());
    EXPECT_EQ(modeLines(), 1);
    SetTraceLogFilePath(QByteArray());
    ClickCentre(t->cold[2]);
    ClickCentre(t->btnSave);
    ASSERT_TRUE(WaitGui([&] { return Toasts("保存成功") == 1; }));
    EXPECT_EQ(Record(0x60).substr(2), "0200");
    // The save's message stands for the mouse's acknowledgement, a 0x60 entry
    // with or without a value; its value is never read (tests/devsim/PROTOCOL.md).
    QTest::mouseClick(m_window->NavButton(enumStackedWidgetPage_TYK44), Qt::LeftButton);
    QTest::mouseClick(m_mouse->Functions()->Button(eiTYK44FunctionsPage_Temperature), Qt::LeftButton);
    ASSERT_TRUE(t->btnSave->isVisible());
    const struct {
        const char* form;
        int messages;
    } answers[] = { { "bare", 1 }, { "both", 1 }, { "read", 0 }, { "none", 0 } };
    int level = 0;
    for (const auto& a : answers) {
        SCOPED_TRACE(a.form);
        ASSERT_EQ(Control(std::string("writereply 60 ") + a.form), "ok");
        level = (level + 1) % 3;
        QTest::mouseClick(t->cold[level], Qt::LeftButton);
        const int before = Toasts("保存成功");
        QTest::mouseClick(t->btnSave, Qt::LeftButton);
        ASSERT_TRUE(WaitGui([&] { return Record(0x60).substr(2, 2) == "0" + std::to_string(level); }));
        QTest::qWait(a.messages == 0 ? 2000 : 0); // a missing reply ends after the access centre's wait
        ASSERT_TRUE(WaitGui([&] { return Toasts("保存成功") == before + a.messages; }));
        EXPECT_TRUE(t->cold[level]->isChecked());
    }
    ASSERT_EQ(Control("writereply 60 echo"), "ok");
    ASSERT_EQ(Control("temperature 0"), "ok");
    ASSERT_TRUE(WaitGui([&] { return t->radioButtonTemperatureMode_Normal->isChecked(); }));
    EXPECT_FALSE(t->cold[2]->isEnabled());
    QTest::qWait(300);
    EXPECT_EQ(Toasts("保存成功"), 3); // the polls' replies are not the save's
}

TEST_F(MousePages, LightingReadsTheMouseAndWritesTheWholeConfiguration)
{
    Open();
    auto* l = ShowPage<formTYK44Functions_Light>(eiTYK44FunctionsPage_Light);
    formTYK44Functions_Light_StandardMode* s = l->Standard();
    ASSERT_TRUE(WaitGui([&] { return s->Editor(4)->Brightness() != 0; }));
    EXPECT_TRUE(l->checkBoxLightingSettings->isChecked());

    // Standard mode, breathing, fast, red.
    ClickCentre(s->radioButtonLightingMode[2]);
    EXPECT_EQ(s->Effect(), 4);
    formTYK44Functions_Light_LightingMode_Edit* breathe = s->Editor(4);
    EXPECT_FALSE(breathe->hSliderBrightness->isEnabled());
    breathe->hSliderSpeed->setValue(2);
    ClickCentre(breathe->radioButtonColor[4]);
    const std::string before = Record(0x62);
    ClickCentre(l->btnSave);
    ASSERT_TRUE(WaitGui([&] { return Toasts("保存成功") == 1; }));
    EXPECT_EQ(Record(0x62), "040404" + before.substr(6, 30) + before.substr(36, 2) + "0fff0000");
    EXPECT_EQ(LastCommand(),
        "a0df011962190404" + std::string("04") + before.substr(6, 30) + before.substr(36, 2) + "0fff0000");

    // Temperature mode: normal steady, cold breathing, warm colour cycle.
    l->comboBoxLightingMode->setCurrentIndex(1);
    EXPECT_TRUE(l->labelTips->isVisibleTo(l));
    formTYK44Functions_Light_TemperatureMode* tm = l->TemperatureMode();
    ClickCentre(tm->radio[0][3]);
    ClickCentre(tm->radio[1][2]);
    ClickCentre(tm->radio[2][1]);
    ClickCentre(l->btnSave);
    ASSERT_TRUE(WaitGui([&] { return Toasts("保存成功") == 2; }));
    EXPECT_EQ(Record(0x62).substr(0, 6), "030402");

    // Off by the box: zero effects and no message.
    ClickCentre(l->checkBoxLightingSettings);
    ASSERT_TRUE(WaitGui([&] { return Record(0x62).substr(0, 6) == "000000"; }));
    ASSERT_TRUE(WaitGui([&] { return !l->btnSave->isEnabled(); }));
    EXPECT_FALSE(tm->radio[0][0]->isEnabled());
    QTest::qWait(200);
    EXPECT_EQ(Toasts("保存成功"), 2);

    // A new temperature state makes the standard mode read the lighting again
    // and show that state's effect; the same state asks nothing.
    ClickCentre(l->checkBoxLightingSettings);
    ASSERT_TRUE(WaitGui([&] { return l->btnSave->isEnabled(); }));
    Settle();
    struct_set_vendor_defined_JsonInfo warm;
    struct_tlv_JsonInfo state;
    const uint8_t bytes[] = { 0x61, 0x05, 0x02, 0x00, 0x02 };
    std::copy(std::begin(bytes), std::end(bytes), state.arrayData.begin());
    warm.vector_tlv.push_back(state);
    const std::string outputs = Control("outputs");
    s->slot_NoticeComplete_set_vendor_defined("poll", warm, true);
    ASSERT_TRUE(WaitGui([&] { return LastCommand() == "a0df0103630301"; }));
    Settle();
    const std::string afterRead = Control("outputs");
    EXPECT_NE(afterRead, outputs);
    s->slot_NoticeComplete_set_vendor_defined("poll", warm, true);
    QTest::qWait(200);
    EXPECT_EQ(Control("outputs"), afterRead);
    EXPECT_EQ(s->Effect(), std::stoi(Record(0x62).substr(4, 2), nullptr, 16));

    // Reset: No sends nothing, Yes the factory lighting.
    m_answer = 0;
    const std::string beforeReset = Record(0x62);
    ClickCentre(l->DeviceShow()->btnReset);
    QTest::qWait(200);
    EXPECT_EQ(Record(0x62), beforeReset);
    m_answer = 1;
    ClickCentre(l->DeviceShow()->btnReset);
    ASSERT_TRUE(WaitGui([&] { return Toasts("保存成功") == 3; }));
    EXPECT_EQ(Toasts("保存成功"), 3); // the box's saves said nothing
    EXPECT_EQ(Record(0x62), "0202023c1900ff003c1900ff003c1900ff003c1900ff00");
    EXPECT_TRUE(l->checkBoxLightingSettings->isChecked());
    EXPECT_EQ(m_boxes.size(), 2);
}

// The mouse page is built when first shown; built after the mouse was shown,
// it shows what a page built with the window shows.
TEST_F(MousePages, PageBuiltOnFirstShowingShowsWhatOneBuiltAtStartShows)
{
    ASSERT_EQ(Control("battery 55"), "ok");
    ASSERT_EQ(Control("wireless 2"), "ok");
    struct Shown {
        QString firmware, batteryText;
        int kind = -1, rate = -1, dpiStage = -1, dpiSlider = -1;
        bool operator==(const Shown& o) const
        {
            return firmware == o.firmware && batteryText == o.batteryText && kind == o.kind && rate == o.rate
                && dpiStage == o.dpiStage && dpiSlider == o.dpiSlider;
        }
    } shown[2];
    for (int later : { 0, 1 }) {
        Open(600000, later != 0);
        auto* s = Page<formTYK44Functions_Setting>(eiTYK44FunctionsPage_Setting);
        auto* p = Page<formTYK44Functions_Performance>(eiTYK44FunctionsPage_Performance);
        ASSERT_TRUE(s && p);
        ASSERT_TRUE(WaitGui([&] { return !s->FirmwareVersion().isEmpty(); })) << later;
        Settle();
        int stage = -1;
        for (int i = 0; i < 4 && stage < 0; ++i) {
            stage = p->radioButtonDPI[i] && p->radioButtonDPI[i]->isChecked() ? i : -1;
        }
        shown[later] = { s->labelDeviceFirmwareVersion->text(), s->DeviceShow()->labelBatteryLevel->text(),
            s->ConnectionKind(), p->comboBoxRateOfReturn->currentIndex(), stage, p->hSliderDPI->value() };
        EXPECT_EQ(shown[later].batteryText, "55%") << later;
        EXPECT_EQ(shown[later].rate, std::stoi(Record(0x40), nullptr, 16)) << later;
        m_window.reset();
        Settle();
    }
    EXPECT_TRUE(shown[0] == shown[1]) << shown[1].firmware.toStdString() << " " << shown[1].kind << " "
                                      << shown[1].dpiStage << " " << shown[1].dpiSlider;
}

TEST_F(MousePages, SettingsShowTheMouseAndTheShellColour)
{
    ASSERT_EQ(Control("battery 55"), "ok");
    Open();
    auto* s = Page<formTYK44Functions_Setting>(eiTYK44FunctionsPage_Setting);
    ASSERT_TRUE(WaitGui([&] { return !s->FirmwareVersion().isEmpty(); }));
    EXPECT_EQ(s->labelDeviceFirmwareVersion->text(), "(" + s->FirmwareVersion() + ")");
    EXPECT_EQ(s->Battery(), 55);
    EXPECT_EQ(s->ConnectionKind(), ei_wireless_status_Wired);
    EXPECT_EQ(s->DeviceShow()->labelBatteryLevel->text(), "55%");
    EXPECT_TRUE(s->DeviceShow()->labelBatteryImage->styleSheet().contains("Battery2.png"));

    // A status request without a reply changes neither kind nor battery.
    struct_get_tlv_JsonInfo none;
    none.i_wireless_status = ei_wireless_status_Bluetooth;
    s->slot_NoticeComplete_get_tlv("timed-out", false, none);
    EXPECT_EQ(s->ConnectionKind(), ei_wireless_status_Wired);

    s->comboBoxTYK44SkinSetting->setCurrentIndex(1);
    EXPECT_EQ(CIniAccess::GetValue("enumItemIndex_comboBoxTYK44SkinSetting"), "1");
    EXPECT_EQ(
        s->DeviceShow()->GetBackgroudImageFileName(g_enumSkin, g_enumLanguage), "bgDeviceShowTYK44.Normal.white.png");
    EXPECT_EQ(Toasts("正在切换，请稍候..."), 1);
    s->comboBoxTYK44SkinSetting->setCurrentIndex(0);

    EXPECT_EQ(formTYK44Functions_Setting::NormalisedVersion("1.0.7"), "1.0.7.0");
    EXPECT_EQ(formTYK44Functions_Setting::NormalisedVersion("1.0.0.9"), "1.0.0.9");
}

// "Check for updates" never ends in silence: no update server configured, or a
// version file that cannot be fetched, is told.
TEST_F(MousePages, CheckForUpdatesSaysWhyNoVersionCame)
{
    WebWorld& web = World();
    ASSERT_TRUE(web.ok) << web.error.toStdString();
    CWebService::SetExtraCaBundle(web.certs.caPem);
    QFile::remove(web.root + "/Support/PC_APP/TYK44/Firmware.TYK44.Mouse_LastVersionNo.zip");
    Open();
    QTest::mouseClick(m_window->NavButton(enumStackedWidgetPage_TYK44), Qt::LeftButton, Qt::NoModifier,
        m_window->NavButton(enumStackedWidgetPage_TYK44)->rect().center());
    auto* s = Page<formTYK44Functions_Setting>(eiTYK44FunctionsPage_Setting);
    ASSERT_TRUE(WaitGui([&] { return s->btnCheckUpdates->isVisible(); }));
    // No server: the one notice that names the setting, in a message box as on
    // the cooler's page; a version file that cannot be fetched: a toast.
    const struct {
        QString host;
        QString box;
        const char* toast;
    } cases[] = {
        { QString(), dialogMsgBox::NoUpdateServerText(), nullptr },
        { "http://127.0.0.1:1", dialogMsgBox::NoUpdateServerText(), nullptr },
        { web.server.Base(), QString(), "获取固件版本信息失败" },
    };
    for (const auto& c : cases) {
        CWebService::SetUpdateHost(c.host);
        m_toasts.clear();
        m_boxes.clear();
        QTest::mouseClick(s->btnCheckUpdates, Qt::LeftButton, Qt::NoModifier, s->btnCheckUpdates->rect().center());
        if (c.toast != nullptr) {
            EXPECT_TRUE(WaitGui([&] { return Toasts(QString::fromUtf8(c.toast)) == 1; }))
                << c.host.toStdString() << ": " << m_toasts.join("|").toStdString();
            EXPECT_TRUE(m_boxes.isEmpty());
        } else {
            EXPECT_TRUE(WaitGui([&] { return m_boxes == QStringList { c.box }; }))
                << c.host.toStdString() << ": " << m_boxes.join("|").toStdString();
            EXPECT_TRUE(m_toasts.isEmpty());
        }
    }
    CWebService::SetUpdateHost(QString());
}

TEST_F(MousePages, FirmwareUpdateRunsFromTheVersionFileToTheBurntMouse)
{
    PrepareFirmware();
    WebWorld& web = World();
    ASSERT_EQ(Control("battery 29"), "ok");
    Open();
    auto* s = ShowSettings();
    // The first status may reach the window before the pages are built; the
    // page then learns the version with the next one.
    ASSERT_TRUE(ReadStatus(s, "1.0.0.6"));

    // Nothing newer: no question.
    ASSERT_TRUE(VersionFile("1.0.0.6"));
    QTest::mouseClick(s->btnCheckUpdates, Qt::LeftButton);
    ASSERT_TRUE(WaitGui([&] { return Toasts("没有固件可用") == 1; }));
    EXPECT_TRUE(m_boxes.isEmpty());

    // Newer (three parts, read as 1.0.7.0) but the battery is low: the status is
    // read again and the update stops before any download.
    ASSERT_TRUE(VersionFile("1.0.7"));
    QTest::mouseClick(s->btnCheckUpdates, Qt::LeftButton);
    ASSERT_TRUE(WaitGui([&] { return Toasts("OTA升级仅支持有线状态且电量大于30%") == 1; }));
    ASSERT_EQ(m_boxes.size(), 1);
    EXPECT_TRUE(m_boxes[0].contains("1.0.7"));
    EXPECT_FALSE(web.server.Requests().join(" ").contains("/fw/"));

    // Charged and wired: download, reset into update mode, burn, back with 1.0.0.9.
    ASSERT_EQ(Control("battery 30"), "ok");
    ASSERT_TRUE(VersionFile("1.0.0.9"));
    QTest::mouseClick(s->btnCheckUpdates, Qt::LeftButton);
    ASSERT_TRUE(WaitGui([&] { return Toasts("固件升级完成") == 1; }, 60000)) << m_boxes.join("|").toStdString();
    EXPECT_EQ(Toasts("升级中，请不要关闭软件"), 1);
    EXPECT_EQ(ReadFile(CacheDir() + "Firmware.TYK44.Mouse.zip"), m_image);
    EXPECT_EQ(ReadFile(ProgramDir() + "libQuillbook.so"), "the program's own library");
    EXPECT_FALSE(QFile::exists(ProgramDir() + "Firmware.TYK44.Mouse.zip"));
    EXPECT_FALSE(QFile::exists(ProgramDir() + "FirmwareTYK44Mouse_LastVersionNo.ini"));
    ASSERT_TRUE(WaitGui([&] { return Control("state") == "ok normal firmware=1.0.0.9 burns=1"; }));
    ASSERT_TRUE(WaitGui([&] { return s->FirmwareVersion() == "1.0.0.9"; }, 30000));
    EXPECT_EQ(s->labelDeviceFirmwareVersion->text(), "(1.0.0.9)");

    // A burn the mouse refuses ends with the failure message.
    ASSERT_EQ(Control("firmware 1.0.0.6"), "ok");
    ASSERT_TRUE(ReadStatus(s, "1.0.0.6"));
    ASSERT_EQ(Control("updatefail 7"), "ok");
    m_boxes.clear();
    QTest::mouseClick(s->btnCheckUpdates, Qt::LeftButton);
    ASSERT_TRUE(WaitGui([&] { return m_boxes.contains("固件升级失败"); }, 60000));
    EXPECT_EQ(Control("leave-update"), "ok");

    // An image over the firmware cap is stopped and told before the mouse is
    // reset into its update mode.
    const std::string burnt = "firmware=1.0.0.6 burns=1";
    ASSERT_TRUE(WaitGui([&] { return Control("state") == "ok normal " + burnt; }));
    ASSERT_TRUE(ReadStatus(s, "1.0.0.6"));
    ASSERT_TRUE(VersionFile("1.0.0.9", "/sized/67108865/x.zip", QString(32, 'a')));
    m_boxes.clear();
    QTest::mouseClick(s->btnCheckUpdates, Qt::LeftButton);
    ASSERT_TRUE(WaitGui([&] { return m_boxes.contains("固件文件超过64 MB的上限，已停止下载"); }, 60000))
        << m_boxes.join("|").toStdString() << " / " << m_toasts.join("|").toStdString();
    EXPECT_EQ(Control("state"), "ok normal " + burnt);

    // An image of the header alone, served with its right MD5: the burn tool
    // refuses it and the mouse burns nothing.
    const QByteArray bare = m_image.left(12) + QByteArray(4, '\0');
    ASSERT_TRUE(WriteFile(web.root + "/fw/bare.zip", bare));
    ASSERT_TRUE(
        VersionFile("1.0.0.9", "/fw/bare.zip", QCryptographicHash::hash(bare, QCryptographicHash::Md5).toHex()));
    m_boxes.clear();
    QTest::mouseClick(s->btnCheckUpdates, Qt::LeftButton);
    ASSERT_TRUE(WaitGui([&] { return m_boxes.contains("固件升级失败"); }, 60000)) << m_boxes.join("|").toStdString();
    EXPECT_EQ(ReadFile(CacheDir() + "Firmware.TYK44.Mouse.zip"), bare);
    EXPECT_EQ(Control("leave-update"), "ok");
    ASSERT_TRUE(WaitGui([&] { return Control("state").rfind("ok normal", 0) == 0; }));
    EXPECT_EQ(Control("state"), "ok normal " + burnt);
}

// No byte table says how the mouse answers the reset into its update mode
// (tests/devsim/PROTOCOL.md): the burn tool starts when the update interface
// arrives, whatever the answer was, and a mouse that never gets there ends
// with a message of its own instead of a burn tool searching in vain.
TEST_F(MousePages, FirmwareBurnToolStartsOnTheUpdateInterfaceWhateverTheResetAnswer)
{
    PrepareFirmware();
    ASSERT_EQ(Control("battery 80"), "ok");
    ASSERT_TRUE(VersionFile("1.0.0.9"));
    Open();
    auto* s = ShowSettings();
    ASSERT_TRUE(ReadStatus(s, "1.0.0.6"));
    const struct {
        const char* knob;
        const char* answer;
    } answers[] = {
        { "writereply 70 echo", "70 03 01" },
        { "writereply 70 none", "no reply: the mouse restarts at once" },
        { "writereply 70 bare", "70 02" },
        { "writereply 70 read", "71 02" },
        { "latereply 70 3000", "the reply would come after the restart" },
    };
    // The window opens the mouse again on its removal and on its return.
    int opens = 0;
    QObject::connect(CTYK44AccessCenter::Init(), &CTYK44AccessCenter::signal_NoticeComplete_devices_open, s,
        [&opens](QString, struct_devices_open_JsonInfo) { ++opens; });
    const std::string state = Control("state");
    int burns = std::stoi(state.substr(state.find("burns=") + 6));
    for (const auto& a : answers) {
        SCOPED_TRACE(a.answer);
        ASSERT_EQ(Control(a.knob), "ok");
        m_toasts.clear();
        m_boxes.clear();
        opens = 0;
        QTest::mouseClick(s->btnCheckUpdates, Qt::LeftButton);
        ASSERT_TRUE(WaitGui([&] { return Toasts("固件升级完成") == 1; }, 60000))
            << m_boxes.join("|").toStdString() << m_toasts.join("|").toStdString();
        EXPECT_EQ(m_boxes, QStringList { "有新固件(1.0.0.9)可用，是否更新?" });
        ++burns;
        ASSERT_TRUE(
            WaitGui([&] { return Control("state") == "ok normal firmware=1.0.0.9 burns=" + std::to_string(burns); }));
        ASSERT_EQ(Control("writereply 70 echo"), "ok");
        ASSERT_EQ(Control("latereply 70 0"), "ok");
        ASSERT_EQ(Control("firmware 1.0.0.6"), "ok");
        ASSERT_TRUE(WaitGui([&] { return opens >= 2 && CTyk44MouseWiring::Of(m_window.get())->Shown(); }));
        Settle();
        ASSERT_TRUE(ReadStatus(s, "1.0.0.6"));
    }

    // A mouse that ignores the reset never shows its update interface: the
    // wait ends with its own message and no burn tool runs.
    formTYK44Functions_Setting::SetUpdateModeWaitMs(1500);
    ASSERT_EQ(Control("ignore DF 1"), "ok");
    m_toasts.clear();
    m_boxes.clear();
    QTest::mouseClick(s->btnCheckUpdates, Qt::LeftButton);
    ASSERT_TRUE(WaitGui([&] { return s->AwaitingUpdateMode(); }, 30000));
    ASSERT_TRUE(WaitGui([&] { return m_boxes.size() == 2; }, 10000));
    EXPECT_EQ(m_boxes[1], "固件升级失败：鼠标未进入升级模式");
    EXPECT_EQ(Toasts("升级中，请不要关闭软件"), 0);
    EXPECT_EQ(Control("state"), "ok normal firmware=1.0.0.6 burns=" + std::to_string(burns));
    EXPECT_FALSE(s->AwaitingUpdateMode());
}

// The burn tool is given the update interface 1111:0253: an update-mode device
// of the same vendor with another product id (here the second unit, 0304) is
// not what it would burn, so the wait goes on and ends with its own message.
TEST_F(MousePages, FirmwareBurnToolWaitsForTheUpdateInterfaceItIsGiven)
{
    PrepareFirmware();
    ASSERT_EQ(Control("battery 80"), "ok");
    ASSERT_TRUE(VersionFile("1.0.0.9"));
    Open();
    auto* s = ShowSettings();
    ASSERT_TRUE(ReadStatus(s, "1.0.0.6"));
    formTYK44Functions_Setting::SetUpdateModeWaitMs(3000);
    // The opened mouse takes the reset but stays on the bus for the test's length.
    ASSERT_EQ(Control("updatedelay 600000"), "ok");
    const std::string state = Control("state");
    m_toasts.clear();
    m_boxes.clear();
    QTest::mouseClick(s->btnCheckUpdates, Qt::LeftButton);
    ASSERT_TRUE(WaitGui([&] { return s->AwaitingUpdateMode(); }, 30000));
    ASSERT_EQ(Control("plug 0304"), "ok");
    ASSERT_EQ(Control("update 0304"), "ok");
    ASSERT_TRUE(WaitGui([&] { return m_boxes.size() == 2; }, 15000))
        << m_boxes.join("|").toStdString() << " / " << m_toasts.join("|").toStdString() << " / " << Control("state")
        << " / " << Control("history 8");
    EXPECT_EQ(m_boxes[1], "固件升级失败：鼠标未进入升级模式");
    EXPECT_EQ(Toasts("升级中，请不要关闭软件"), 0);
    EXPECT_EQ(Control("state 0304"), "ok update firmware=1.0.0.6 burns=0");
    EXPECT_EQ(Control("state"), state);
    EXPECT_EQ(Control("leave-update 0304"), "ok");
    EXPECT_EQ(Control("unplug 0304"), "ok");
    // Its update mode is called off: the unit leaves the bus and comes back.
    EXPECT_EQ(Control("updatedelay 100"), "ok");
    EXPECT_EQ(Control("replug"), "ok");
}

namespace {
const QStringList kFolders = { "skin_black_zh_cn", "skin_black_en_us", "skin_white_zh_cn", "skin_white_en_us" };

// Texts that do not fit the widget showing them ("object: text").
QStringList ClippedTexts(QWidget* root)
{
    QStringList clipped;
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(root) || l->wordWrap() || l->text().isEmpty()) {
            continue;
        }
        if (l->fontMetrics().horizontalAdvance(l->text()) > l->contentsRect().width()) {
            clipped << l->objectName() + ": " + l->text();
        }
    }
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(root) || b->text().isEmpty()) {
            continue;
        }
        if (b->fontMetrics().horizontalAdvance(b->text()) + 8 > b->width()) {
            clipped << b->objectName() + ": " + b->text();
        }
    }
    for (QComboBox* c : root->findChildren<QComboBox*>()) {
        if (!c->isVisibleTo(root)) {
            continue;
        }
        for (int i = 0; i < c->count(); ++i) {
            if (c->fontMetrics().horizontalAdvance(c->itemText(i)) + 36 > c->width()) {
                clipped << c->objectName() + ": " + c->itemText(i);
            }
        }
    }
    return clipped;
}
} // namespace

TEST_F(MousePages, EveryPageRendersInTheFourSkinFoldersWithItsPicturesAndTexts)
{
    for (const char* qm : { "Language-ZH-CN.qm", "Language-EN-US.qm" }) {
        ASSERT_TRUE(QFile::copy(QString(KG_PROGRAM_DIR) + "/" + qm, ProgramDir() + qm));
    }
    Open();
    const QString shots = QString(KG_SCREEN_DIR);
    QDir().mkpath(shots);
    const QStringList pages = { "temperature", "performance", "light", "key", "macro", "setting" };
    for (int folder = 0; folder < kFolders.size(); ++folder) {
        const int skin = folder < 2 ? 1 : 0;
        const int language = folder % 2;
        UseSkin(skin, language);
        m_window->on_btnChangeLanguage_clicked();
        m_window->on_btnChangeLanguage_clicked();
        ASSERT_EQ(CSkinSwitcher::GetSkinDirName(g_enumSkin, g_enumLanguage), kFolders[folder]);
        ClickCentre(m_window->NavButton(enumStackedWidgetPage_TYK44));
        for (int i : { 0, 1, 2, 5 }) {
            ClickCentre(m_mouse->Functions()->Button(i));
            QTest::qWait(50);
            QWidget* page = m_mouse->Functions()->Pages()->widget(i);
            const QImage shot = m_window->grab().toImage();
            shot.save(shots + QString("/mouse.%1.%2.png").arg(pages[i], kFolders[folder]));
            EXPECT_TRUE(ClippedTexts(page).isEmpty())
                << kFolders[folder].toStdString() << " " << ClippedTexts(page).join(" | ").toStdString();
            if (language == 0) {
                bool chinese = false;
                for (QLabel* l : page->findChildren<QLabel*>()) {
                    chinese = chinese || HasCjk(l->text());
                }
                EXPECT_TRUE(chinese) << pages[i].toStdString();
            } else {
                for (QLabel* l : page->findChildren<QLabel*>()) {
                    EXPECT_FALSE(HasCjk(l->text())) << l->objectName().toStdString();
                }
            }
        }
        // The lighting page in its temperature mode.
        ClickCentre(m_mouse->Functions()->Button(eiTYK44FunctionsPage_Light));
        auto* light = Page<formTYK44Functions_Light>(eiTYK44FunctionsPage_Light);
        light->comboBoxLightingMode->setCurrentIndex(1);
        QTest::qWait(50);
        m_window->grab().save(shots + QString("/mouse.light-temperature.%1.png").arg(kFolders[folder]));
        std::string why;
        EXPECT_TRUE(DrawsAsWithOwnSheets(m_window.get(), kFolders[folder],
            shots + QString("/mouse.light-temperature.%1").arg(kFolders[folder]), &why))
            << why;
        EXPECT_TRUE(ClippedTexts(light).isEmpty()) << ClippedTexts(light).join(" | ").toStdString();
        light->comboBoxLightingMode->setCurrentIndex(0);

        // Every picture and style sheet the pages name is in this folder.
        QStringList missing;
        const QRegularExpression url("url\\(:/Pictures/([^/]+)/([^)]+)\\)");
        const auto checkUrls = [&](const QString& sheet) {
            for (auto it = url.globalMatch(sheet); it.hasNext();) {
                const auto m = it.next();
                if (!QFile::exists(":/Pictures/" + m.captured(1) + "/" + m.captured(2))) {
                    missing << m.captured(0);
                }
            }
        };
        checkUrls(qApp->styleSheet()); // the windows' rules come with the application's sheet
        for (QWidget* w : m_mouse->findChildren<QWidget*>()) {
            checkUrls(w->styleSheet());
            if (auto* my = qobject_cast<CMyWidget*>(w)) {
                const QString bg = my->GetBackgroudImageFileName(g_enumSkin, g_enumLanguage);
                if (bg != "NoImage.png" && !QFile::exists(":/Pictures/" + kFolders[folder] + "/" + bg)) {
                    missing << bg;
                }
                if (!my->objectName().isEmpty() && my->objectName().startsWith("form")
                    && !my->objectName().startsWith("formTYK44Functions_Key")
                    && !my->objectName().startsWith("formTYK44Functions_Macro")
                    && !QFile::exists(":/Pictures/" + kFolders[folder] + "/" + my->objectName() + ".qss")) {
                    missing << my->objectName() + ".qss";
                }
            }
        }
        for (const QString& name : { QString("Battery1.png"), QString("Battery2.png"), QString("Battery3.png"),
                 QString("bgDeviceShowTYK44.Cold.white.png"), QString("bgDeviceShowTYK44.Warm.png"),
                 QString("bgDeviceShowTYK44.Normal.WithLineNoText.white.png"),
                 QString("dialogTYK44Functions_Performance_AdvanceOption.qss"),
                 QString("bg.dialogTYK44Functions_Performance_AdvanceOption.Clean.png") }) {
            if (!QFile::exists(":/Pictures/" + kFolders[folder] + "/" + name)) {
                missing << name;
            }
        }
        missing.removeDuplicates();
        EXPECT_TRUE(missing.isEmpty()) << kFolders[folder].toStdString() << " " << missing.join(" ").toStdString();

        // The advanced options dialog, shown for the picture.
        CModalSeam::SetExecHandler([&](QDialog* d, QWidget*) {
            auto* dialog = static_cast<dialogTYK44Functions_Performance_AdvanceOption*>(d);
            dialog->show();
            WaitGui([&] { return dialog->OptionsRead(); });
            QTest::qWait(30);
            dialog->grab().save(shots + QString("/mouse.advance.%1.png").arg(kFolders[folder]));
            EXPECT_TRUE(ClippedTexts(dialog).isEmpty()) << ClippedTexts(dialog).join(" | ").toStdString();
            return int(QDialog::Rejected);
        });
        ClickCentre(ShowPage<formTYK44Functions_Performance>(eiTYK44FunctionsPage_Performance)->btnAdvanceOption);
    }
}
