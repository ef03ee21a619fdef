// Main window: size, pages, close modes, tray and menus, skin and language switches.
#include "CMyMenu.h"
#include "CSkinSwitcher.h"
#include "ConfigDictionaryCenter.h"
#include "DialogProcessing.h"
#include "FormQlc31FunctionsBase.h"
#include "FormTyk44Product.h"
#include "GuiTestEnv.h"
#include "IniAccess.h"
#include "dialogMain.h"
#include "dialogMsgBox.h"
#include "formDeviceConnectTip.h"
#include "formOverlay.h"
#include "formSetting.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <qpa/qplatformscreen.h>
#include <qpa/qwindowsysteminterface.h>

namespace {
// A second offscreen monitor, added and removed as the window system would.
class TestScreen : public QPlatformScreen {
public:
    explicit TestScreen(qreal dpi)
        : m_dpi(dpi)
    {
    }
    QRect geometry() const override { return QRect(1920, 0, 1280, 1024); }
    int depth() const override { return 32; }
    QImage::Format format() const override { return QImage::Format_RGB32; }
    QDpi logicalDpi() const override { return QDpi(m_dpi, m_dpi); }

private:
    qreal m_dpi;
};
} // namespace

class MainWindowTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        CModalSeam::SetToastHandler([this](const structToastRequest& r) { toasts << r.text; });
    }
    QStringList toasts;
};

TEST_F(MainWindowTest, OpensAt1220x820WithTheStartPage)
{
    struct Case {
        const char* ini;
        int page;
    } cases[] = { { nullptr, 1 }, { "3", 3 }, { "0", 0 }, { "abc", 0 }, { "9", 1 } };
    for (const Case& c : cases) {
        if (c.ini) {
            CIniAccess::SetValue("enumStackedWidgetPage_Homepage", c.ini);
        }
        dialogMain w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_EQ(w.size(), QSize(1220, 820));
        EXPECT_EQ(w.PageStack()->count(), 5);
        EXPECT_EQ(w.PageStack()->currentIndex(), c.page) << (c.ini ? c.ini : "(empty)");
        EXPECT_EQ(qApp->property("pQWidget_MainWindow").toLongLong(), qlonglong(reinterpret_cast<quintptr>(&w)));
        EXPECT_TRUE(w.NavButton(1)->isChecked());
    }
}

TEST_F(MainWindowTest, NavigationAndChangePage)
{
    dialogMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QSignalSpy pages(&w, &dialogMain::signal_CurrentPageChanged);
    QTest::mouseClick(w.NavButton(4), Qt::LeftButton);
    EXPECT_EQ(w.PageStack()->currentIndex(), 4);
    w.slot_ChangePage(2); // the mouse button is checked even while hidden
    EXPECT_EQ(w.PageStack()->currentIndex(), 2);
    EXPECT_TRUE(w.NavButton(2)->isChecked());
    emit w.signal_ChangePage(0);
    EXPECT_TRUE(w.NavButton(1)->isChecked());
    QTest::mouseClick(w.NavButton(1), Qt::LeftButton);
    EXPECT_EQ(w.PageStack()->currentIndex(), 1);
    ASSERT_EQ(pages.count(), 4);
    EXPECT_EQ(pages.last().at(0).value<enumStackedWidgetPage>(), enumStackedWidgetPage_Homepage);
}

// Pages are built when first shown or asked for, each once, in its own place
// of the stack; the page-change signal comes with the page already there.
TEST_F(MainWindowTest, PagesAreBuiltWhenFirstShown)
{
    QWidget* built[5] = {};
    for (int i : { 2, 4 }) {
        dialogMain::RegisterPageFactory(i, [&built, i](QWidget* parent) {
            built[i] = new QLabel(QString::number(i), parent);
            return built[i];
        });
    }
    struct Unregister {
        ~Unregister()
        {
            for (int i : { 2, 4 }) {
                dialogMain::RegisterPageFactory(i, nullptr);
            }
        }
    } unregister;
    dialogMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.BuiltPage(2), nullptr);
    EXPECT_EQ(w.BuiltPage(4), nullptr);
    EXPECT_EQ(built[2], nullptr);
    EXPECT_EQ(w.PageStack()->count(), 5);

    QSignalSpy made(&w, &dialogMain::signal_PageBuilt);
    QWidget* seen = nullptr;
    QObject::connect(&w, &dialogMain::signal_CurrentPageChanged, &w,
        [&](enumStackedWidgetPage page) { seen = w.PageStack()->widget(page); });
    QTest::mouseClick(w.NavButton(4), Qt::LeftButton);
    ASSERT_NE(built[4], nullptr);
    EXPECT_EQ(w.BuiltPage(4), built[4]);
    EXPECT_EQ(w.PageStack()->currentWidget(), built[4]);
    EXPECT_EQ(w.PageStack()->indexOf(built[4]), 4);
    EXPECT_EQ(seen, built[4]);
    EXPECT_TRUE(built[4]->isVisible());

    // Asked for while another page shows: built in place, the shown page stays.
    EXPECT_EQ(w.Page(2), built[2]);
    EXPECT_EQ(w.PageStack()->indexOf(built[2]), 2);
    EXPECT_EQ(w.PageStack()->currentWidget(), built[4]);
    w.slot_ChangePage(2);
    EXPECT_EQ(w.PageStack()->currentWidget(), built[2]);
    EXPECT_EQ(w.PageStack()->count(), 5);
    ASSERT_EQ(made.count(), 2);
    EXPECT_EQ(made.at(0).at(0).toInt(), 4);
    EXPECT_EQ(made.at(1).at(0).toInt(), 2);
}

TEST_F(MainWindowTest, CloseModes)
{
    dialogMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QSignalSpy finished(&w, &QDialog::finished);

    CIniAccess::SetCloseWindowMode(2);
    QTest::mouseClick(w.CloseButton(), Qt::LeftButton);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isMinimized());

    // Mode 0: to the tray; here there is no tray, so the window is minimised
    // and stays reachable.
    CIniAccess::SetCloseWindowMode(0);
    QTest::mouseClick(w.CloseButton(), Qt::LeftButton);
    EXPECT_EQ(finished.count(), 0);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        EXPECT_FALSE(w.isVisible());
    } else {
        EXPECT_TRUE(w.isMinimized());
    }
    w.OnMenuShowWindow();
    EXPECT_TRUE(w.isVisible());

    QTest::keyClick(&w, Qt::Key_Escape); // never hides the main window
    EXPECT_TRUE(w.isVisible());

    CIniAccess::SetCloseWindowMode(1);
    QTest::mouseClick(w.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(MainWindowTest, MenusAndTrayFlashing)
{
    dialogMain w;
    std::unique_ptr<CMyMenu> tray(w.CreateTrayMenu());
    std::unique_ptr<CMyMenu> main(w.CreateMainMenu());
    auto texts = [](QMenu* m) {
        QStringList t;
        for (QAction* a : m->actions())
            t << a->text();
        return t;
    };
    EXPECT_EQ(texts(tray.get()), QStringList({ "显示窗口", "退出" }));
    EXPECT_EQ(texts(main.get()), QStringList({ "在线升级", "关于" }));
    EXPECT_EQ(tray->objectName(), "menuSystemTray");
    EXPECT_EQ(w.SkinAction()->text(), "切换到：明亮模式");
    tray->ensurePolished();
    EXPECT_TRUE(qApp->styleSheet().contains("QMenu#menuSystemTray")); // the menu's rules

    ASSERT_FALSE(w.TrayIcon()->icon().isNull());
    w.StartSystemTrayIconFlash();
    EXPECT_TRUE(w.FlashTimer()->isActive());
    bool blank[4];
    for (bool& b : blank) {
        w.ChangeSystemTrayIcon();
        b = w.TrayIcon()->icon().isNull();
    }
    EXPECT_EQ(std::vector<bool>(blank, blank + 4), std::vector<bool>({ false, true, false, true }));
    w.on_activatedSysTrayIcon(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(w.FlashTimer()->isActive());
    EXPECT_FALSE(w.TrayIcon()->icon().isNull());
}

TEST_F(MainWindowTest, UpdateQuestionIsRememberedAsNo)
{
    dialogMain w;
    int updates = 0, asked = 0;
    dialogMain::SetHooks({ [&](QWidget*) { ++updates; }, nullptr, nullptr });
    CModalSeam::SetMsgBoxHandler([&](const structMsgBoxRequest& r) {
        ++asked;
        EXPECT_EQ(r.key, "AreYouWantToUpdateNewVersion");
        return int(enumMsgBoxButton_Yes);
    });
    w.slot_NoticeGetUpdateInfoComplete(true, 1);
    w.slot_NoticeGetUpdateInfoComplete(true, 2);
    w.slot_NoticeGetUpdateInfoComplete(false, 2);
    w.slot_NoticeGetUpdateInfoComplete(true, 0);
    dialogMain::SetHooks({});
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(updates, 2);
}

TEST_F(MainWindowTest, SkinSwitchRedrawsEveryWindowAndSurvivesARestart)
{
    // The real settings page, on the stack but not on screen.
    dialogMain::RegisterPageFactory(
        enumStackedWidgetPage_Setting, [](QWidget* parent) { return new formSetting(parent); });
    struct Unregister {
        ~Unregister() { dialogMain::RegisterPageFactory(enumStackedWidgetPage_Setting, nullptr); }
    } unregister;
    dialogMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    formDeviceConnectTip tip; // a page in another window
    tip.show();
    DialogProcessing processing(&w);
    processing.ensurePolished();
    const QImage before = w.BackgroundPixmap().toImage();
    auto* hiddenPage = w.Page(4);
    hiddenPage->ensurePolished();

    // Pressed by code: the button is hidden in the title strip and the settings
    // page that a person would use must stay off screen here.
    w.SkinButton()->click();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(CConfigDictionaryCenter::GetSkin(), 0);
    const QString white = "skin_white_zh_cn";
    EXPECT_EQ(qApp->styleSheet(), CSkinSwitcher::ReadResourceText(":/Pictures/" + white + "/Global.qss"));
    // Every window, the hidden page too, draws as its own file of the new skin would draw it.
    for (QWidget* window : std::initializer_list<QWidget*> { &w, &tip, &processing, hiddenPage }) {
        EXPECT_TRUE(window->styleSheet().isEmpty()) << window->objectName().toStdString();
        std::string why;
        EXPECT_TRUE(DrawsAsWithOwnSheets(window, white, m_dir->path() + "/" + window->objectName(), &why)) << why;
    }
    EXPECT_NE(w.BackgroundPixmap().toImage(), before);

    // The choice is in the database: a fresh load (as at the next start) reads it.
    ASSERT_TRUE(CConfigDictionaryCenter::WaitForPendingWrites(5000));
    CConfigDictionaryCenter::SetCachedConfigDictionaryValue({ "Skin", "1" });
    CConfigDictionaryCenter::LoadAllConfigDictionaryInfo();
    EXPECT_EQ(CConfigDictionaryCenter::GetSkin(), 0);
}

TEST_F(MainWindowTest, LanguageSwitchTranslatesOpenWindowsAndIsKept)
{
    // The program folder of this test gets the real translation files.
    QDir().mkpath(ProgramDir() + "translations");
    for (const char* f : { "Language-EN-US.qm", "Language-ZH-CN.qm", "translations/qt_en.qm",
             "translations/qt_zh_CN.qm", "translations/qtbase_zh_CN.qm" }) {
        QFile::copy(QString(KG_PROGRAM_DIR "/") + f, ProgramDir() + f);
    }
    QDir().mkpath(ProgramDir() + "Cr_lang_files");
    QFile en(ProgramDir() + "Cr_lang_files/crashrpt_lang_EN.ini");
    ASSERT_TRUE(en.open(QIODevice::WriteOnly));
    en.write("[Lang]\n");
    en.close();

    dialogMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    FormTyk44Product card;
    card.show();
    w.LanguageButton()->click(); // hidden in the title strip: pressed by code
    EXPECT_EQ(CIniAccess::GetLanguage(), 1);
    EXPECT_EQ(g_enumLanguage, enumLanguage_EN_US);
    EXPECT_TRUE(QFile::exists(ProgramDir() + "crashrpt_lang.ini"));
    QCoreApplication::processEvents(); // language-change events
    EXPECT_EQ(card.GoConfigButton()->text(), "Settings ↗");
    EXPECT_EQ(qApp->styleSheet(), CSkinSwitcher::ReadResourceText(":/Pictures/skin_black_en_us/Global.qss"));
    std::unique_ptr<CMyMenu> tray(w.CreateTrayMenu());
    EXPECT_EQ(tray->actions().at(0)->text(), "Show window");
    EXPECT_EQ(w.LanguageAction()->text(), "Switch to: Chinese");

    // Back to Chinese.
    w.LanguageButton()->click(); // hidden in the title strip: pressed by code
    QCoreApplication::processEvents();
    EXPECT_EQ(CIniAccess::GetLanguage(), 0);
    EXPECT_EQ(card.GoConfigButton()->text(), "前往设置↗");
    QCoreApplication::removeTranslator(&g_QTranslatorApp);
    QCoreApplication::removeTranslator(&g_QTranslatorQt);
}

TEST_F(MainWindowTest, ProductCardIconsAndProcessingOverlay)
{
    dialogMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    FormTyk44Product card;
    auto icon = [&card] {
        return card.ConnTypeLabel()->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    EXPECT_TRUE(icon().isNull()); // nothing before the first signal
    QSignalSpy go(&card, &FormTyk44Product::signalGoConfig);
    const QStringList files = { "ConnectMode.Bluetooth.png", "ConnectMode.Wireless.png", "ConnectMode.Wired.png" };
    for (int value : { 0, 1, 2 }) {
        emit w.signalTyk44ConnTypeChanged(value);
        const QImage expected
            = QPixmap(":/Pictures/skin_black_zh_cn/" + files[value]).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(icon(), expected) << value;
    }
    const QImage wired = icon();
    emit w.signalTyk44ConnTypeChanged(3);
    EXPECT_EQ(icon(), wired);
    card.show();
    QTest::mouseClick(card.GoConfigButton(), Qt::LeftButton);
    EXPECT_EQ(go.count(), 1);

    DialogProcessing processing(&w);
    QSignalSpy cancel(&processing, &DialogProcessing::signalCancel);
    processing.show();
    ASSERT_TRUE(processing.Overlay()->isVisible());
    EXPECT_EQ(processing.Overlay()->geometry(), w.rect());
    QTest::mouseClick(processing.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancel.count(), 1);
    EXPECT_FALSE(processing.isVisible());
    EXPECT_FALSE(processing.Overlay()->isVisible());
}

TEST_F(MainWindowTest, SavePromptOfCoolerPages)
{
    struct Page : FormQlc31FunctionsBase {
        bool modified = false;
        int saved = 0, discarded = 0;
        bool IsModified() override { return modified; }
        void SaveModification() override { ++saved; }
        void DiscardModification() override { ++discarded; }
    } page;
    int asked = 0, answer = enumMsgBoxButton_Yes;
    CModalSeam::SetMsgBoxHandler([&](const structMsgBoxRequest& r) {
        ++asked;
        EXPECT_EQ(r.buttonMode, 1);
        EXPECT_EQ(r.title, QStringLiteral("Page")); // the page left
        return answer;
    });
    PromptSaveModification(&page, nullptr, QStringLiteral("Page")); // no changes: no prompt
    EXPECT_EQ(asked, 0);
    page.modified = true;
    PromptSaveModification(&page, nullptr, QStringLiteral("Page"));
    answer = enumMsgBoxButton_No;
    PromptSaveModification(&page, nullptr, QStringLiteral("Page"));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(page.saved, 1);
    EXPECT_EQ(page.discarded, 1);
}

TEST_F(MainWindowTest, OnlyAScaleChangeOfTheWindowsScreenAsksForARestartAndCloses)
{
    struct structShown {
        QString title;
        QString text;
        QStringList buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool windowVisible = true;
    };
    QVector<structShown> shown;
    std::function<void()> whileShown;
    CModalSeam::SetExecHandler([&](QDialog* dialog, QWidget* parent) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        EXPECT_NE(box, nullptr);
        EXPECT_EQ(parent, nullptr);
        structShown s;
        if (box != nullptr) {
            s.title = box->windowTitle();
            s.text = box->text();
            s.icon = box->icon();
            for (QAbstractButton* b : box->buttons()) {
                s.buttons << b->text();
            }
        }
        s.windowVisible = qApp->property("pQWidget_MainWindow").isValid()
            && reinterpret_cast<QWidget*>(qApp->property("pQWidget_MainWindow").toLongLong())->isVisible();
        shown << s;
        if (whileShown) {
            whileShown();
        }
        return int(QMessageBox::Ok);
    });
    const auto expectExit = [&](dialogMain& w) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 5000));
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].title, "Kestrovane Gearhold");
        EXPECT_EQ(shown[0].text, "检测到屏幕发生变化，请重新打开Kestrovane Gearhold。");
        EXPECT_EQ(shown[0].buttons, QStringList { "确定" });
        EXPECT_EQ(shown[0].icon, QMessageBox::Information);
        EXPECT_FALSE(shown[0].windowVisible); // hidden before the question
        EXPECT_TRUE(w.DpiExitStarted());
        EXPECT_FALSE(w.isVisible());
    };

    const qreal dpi = qApp->primaryScreen()->logicalDotsPerInch();
    const qreal otherDpi = dpi * 1.5;
    {
        // A monitor of the same scale plugged in and out, a monitor of another
        // scale plugged in, new resolutions and another monitor's new scale:
        // the window's scale stays, so the program goes on.
        dialogMain w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QScreen* primary = qApp->primaryScreen();
        const QRect geometry = primary->geometry();
        auto* same = new TestScreen(dpi);
        QWindowSystemInterface::handleScreenAdded(same);
        QWindowSystemInterface::handleScreenRemoved(same);
        auto* other = new TestScreen(otherDpi);
        QWindowSystemInterface::handleScreenAdded(other);
        QWindowSystemInterface::handleScreenGeometryChange(primary, QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 740));
        QWindowSystemInterface::handleScreenGeometryChange(primary, geometry, geometry);
        QWindowSystemInterface::handleScreenLogicalDotsPerInchChange(QGuiApplication::screens().last(), 192, 192);
        QWindowSystemInterface::handleScreenLogicalDotsPerInchChange(primary, dpi, dpi); // the same scale again
        QTest::qWait(100);
        EXPECT_TRUE(shown.isEmpty());
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.DpiExitStarted());
        QWindowSystemInterface::handleScreenRemoved(other);
        QTest::qWait(50);
        EXPECT_TRUE(shown.isEmpty());
        EXPECT_TRUE(w.isVisible());
    }
    {
        // The window moved to a monitor of another scale; a second change while
        // the message is open shows nothing more.
        dialogMain w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        auto* other = new TestScreen(otherDpi);
        QWindowSystemInterface::handleScreenAdded(other);
        whileShown = [&] { QWindowSystemInterface::handleScreenLogicalDotsPerInchChange(other->screen(), 120, 120); };
        QWindowSystemInterface::handleWindowScreenChanged(w.windowHandle(), other->screen());
        expectExit(w);
        QTest::qWait(50);
        EXPECT_EQ(shown.size(), 1);
        whileShown = nullptr;
        QWindowSystemInterface::handleScreenRemoved(other);
    }
    shown.clear();
    {
        // The scale of the window's monitor changed, while the left button is
        // held (a window dragged between monitors): ignored; released: the exit.
        dialogMain w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        WindowPress(&w, QPoint(600, 30));
        QWindowSystemInterface::handleScreenLogicalDotsPerInchChange(qApp->primaryScreen(), otherDpi, otherDpi);
        QTest::qWait(50);
        EXPECT_TRUE(shown.isEmpty());
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.DpiExitStarted());
        WindowRelease(&w, QPoint(600, 30));
        QWindowSystemInterface::handleScreenLogicalDotsPerInchChange(qApp->primaryScreen(), dpi, dpi);
        expectExit(w);
    }
}

// With no window manager to do it, a window left on a monitor that goes, or
// out of a screen made smaller, is brought wholly onto a remaining screen and
// shrunk where it is larger; a window on a remaining screen stays where it is.
TEST_F(MainWindowTest, AWindowOffEveryScreenComesBackOntoOne)
{
    QScreen* primary = qApp->primaryScreen();
    // A scale change re-reads the offscreen platform's own 800 x 600.
    const QRect geometry(0, 0, 1920, 1080);
    QWindowSystemInterface::handleScreenGeometryChange(primary, geometry, geometry);
    dialogMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const auto onPrimary = [&] { return primary->availableGeometry().contains(w.frameGeometry()); };

    // Its monitor unplugged.
    auto* other = new TestScreen(primary->logicalDotsPerInch());
    QWindowSystemInterface::handleScreenAdded(other);
    w.move(other->geometry().topLeft() + QPoint(40, 40));
    QWindowSystemInterface::handleWindowScreenChanged(w.windowHandle(), other->screen());
    ASSERT_TRUE(WaitGui([&] { return w.frameGeometry().left() >= other->geometry().left(); }));
    QWindowSystemInterface::handleScreenRemoved(other);
    EXPECT_TRUE(WaitGui(onPrimary));
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.DpiExitStarted());

    // Another monitor unplugged: the window on the primary one stays.
    const QPoint kept(30, 20);
    w.move(kept);
    ASSERT_TRUE(WaitGui([&] { return w.frameGeometry().topLeft() == kept; }));
    auto* spare = new TestScreen(primary->logicalDotsPerInch());
    QWindowSystemInterface::handleScreenAdded(spare);
    QWindowSystemInterface::handleScreenRemoved(spare);
    QTest::qWait(50); // nothing to wait for: the window must not move
    EXPECT_EQ(w.frameGeometry().topLeft(), kept);

    // The screen made smaller than the window itself.
    w.move(geometry.right() - 150, geometry.bottom() - 150);
    ASSERT_TRUE(WaitGui([&] { return w.frameGeometry().left() == geometry.right() - 150; }));
    const QRect smaller(0, 0, 1280, 720);
    QWindowSystemInterface::handleScreenGeometryChange(primary, smaller, smaller);
    EXPECT_TRUE(WaitGui(onPrimary)) << w.frameGeometry().x() << "," << w.frameGeometry().y() << " "
                                    << w.frameGeometry().width() << "x" << w.frameGeometry().height();
    // Its least size: the design's where the screen has the room, the screen's where it has not.
    EXPECT_EQ(w.minimumSize(), QSize(1220, 720));
    QWindowSystemInterface::handleScreenGeometryChange(primary, geometry, geometry);
    EXPECT_TRUE(WaitGui([&] { return w.minimumSize() == QSize(1220, 820); }))
        << w.minimumWidth() << "x" << w.minimumHeight();
    w.resize(600, 400);
    EXPECT_EQ(w.size(), QSize(1220, 820));
    EXPECT_FALSE(w.DpiExitStarted());
}
