// Message box, toast and input box, answered with real QTest input.
#include "CSkinSwitcher.h"
#include "Globals.h"
#include "GuiTestEnv.h"
#include "StartupSteps.h"
#include "dialogInputBox.h"
#include "dialogMain.h"
#include "dialogMsgBox.h"
#include "dialogToast.h"
#include "formDeviceConnectTip.h"
#include "formOverlay.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>
#include <QTextLayout>
#include <QTranslator>
#include <QTreeView>
#include <QWindow>

namespace {
QPushButton* Button(QWidget* w, const char* name)
{
    return w->findChild<QPushButton*>(name);
}
} // namespace

class DialogsTest : public GuiTest { };

TEST_F(DialogsTest, RememberedAnswerSkipsTheBox)
{
    QWidget parent;
    parent.resize(1220, 820);
    parent.show();
    WhenModalShown([](QWidget* box) {
        auto* check = box->findChild<QCheckBox*>("checkBoxNoPrompt");
        ASSERT_TRUE(check && check->isVisible());
        QTest::mouseClick(check, Qt::LeftButton);
        QTest::mouseClick(Button(box, "btnYes"), Qt::LeftButton);
    });
    EXPECT_EQ(dialogMsgBox::MsgBox(&parent, "更新？", "提示", 1, 4, "AreYouWantToUpdateNewVersion", 2), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(parent.findChildren<formOverlay*>().isEmpty()); // the dimming went with the box

    QSettings ini(g_qstrConfigPath + "MsgBox.ini", QSettings::IniFormat);
    EXPECT_EQ(ini.value("NoPrompt/AreYouWantToUpdateNewVersion").toInt(), 1);
    EXPECT_EQ(ini.value("NoPromptUserLastSelectButton/AreYouWantToUpdateNewVersion").toInt(), 1);

    // Answered without a window: the last button, or the caller's default.
    CModalSeam::SetMsgBoxHandler([](const structMsgBoxRequest&) -> int {
        ADD_FAILURE() << "the box was shown";
        return -1;
    });
    EXPECT_EQ(dialogMsgBox::MsgBox(&parent, "更新？", "提示", 1, 4, "AreYouWantToUpdateNewVersion", -100), 1);
    EXPECT_EQ(dialogMsgBox::MsgBox(&parent, "更新？", "提示", 1, 4, "AreYouWantToUpdateNewVersion", 2), 2);
}

TEST_F(DialogsTest, BoxWithoutKeyWritesNothingAndEscapeGivesDefinedResults)
{
    struct Case {
        int buttonMode;
        int expected;
    } cases[] = { { 0, enumMsgBoxButton_OK }, { 1, enumMsgBoxButton_No } };
    for (const Case& c : cases) {
        WhenModalShown([](QWidget* box) {
            EXPECT_FALSE(box->findChild<QCheckBox*>("checkBoxNoPrompt")->isVisible());
            EXPECT_FALSE(box->findChild<QLabel*>("labelImage")->isVisible()); // icon kind 4
            EXPECT_EQ(box->findChild<QLabel*>("labelContent")->alignment(), Qt::AlignCenter);
            QTest::keyClick(box, Qt::Key_Escape);
        });
        EXPECT_EQ(dialogMsgBox::MsgBox(nullptr, "内容", "", c.buttonMode, 4, "", -100), c.expected);
    }
    EXPECT_FALSE(QFile::exists(g_qstrConfigPath + "MsgBox.ini"));

    // Icon kinds 0..3 show their icon; any other kind hides it.
    for (int kind : { 0, 3, 5, -1 }) {
        WhenModalShown([kind](QWidget* box) {
            auto* image = box->findChild<QLabel*>("labelImage");
            EXPECT_EQ(image->isVisible(), kind >= 0 && kind <= 3) << kind;
            QTest::mouseClick(Button(box, "btnOK"), Qt::LeftButton);
        });
        EXPECT_EQ(dialogMsgBox::MsgBox(nullptr, "内容", "", 0, kind, "", -100), 0);
    }
}

TEST_F(DialogsTest, ToastClosesItself)
{
    QWidget parent;
    parent.resize(600, 400);
    parent.show();
    bool seen = false;
    WhenModalShown([&seen](QWidget* toast) {
        seen = toast->objectName() == "dialogToast" && toast->findChild<QLabel*>("labelContent")->text() == "好";
    });
    dialogToast::ShowToast(&parent, "好", 4, 30); // returns without any input
    EXPECT_TRUE(seen);
    EXPECT_TRUE(parent.findChildren<formOverlay*>().isEmpty()); // a toast dims nothing
}

// A blocking step (a skin switch) under a toast: the toast is on screen, drawn
// and modal while the step runs, and goes once the step is done and its
// shortest time has passed.
TEST_F(DialogsTest, ToastStaysUpForTheWholeOfABlockingStep)
{
    QWidget parent;
    parent.resize(600, 400);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    const auto toast = [&parent] { return parent.findChild<dialogToast*>(); };
    for (int minimumMs : { 0, 200 }) {
        bool ran = false;
        dialogToast::ShowDuring(&parent, "正在切换，请稍候...", 4, minimumMs, [&] {
            ran = true;
            ASSERT_NE(toast(), nullptr);
            EXPECT_TRUE(toast()->isVisible());
            EXPECT_TRUE(toast()->windowHandle()->isExposed());
            EXPECT_EQ(QApplication::activeModalWidget(), toast());
            EXPECT_EQ(toast()->findChild<QLabel*>("labelContent")->text(), "正在切换，请稍候...");
        });
        EXPECT_TRUE(ran);
        EXPECT_TRUE(WaitGui([&] { return toast() == nullptr; }, 5000)) << minimumMs;
    }
}

TEST_F(DialogsTest, InputBoxRefusesEditsBeyondTwentyCharacters)
{
    const QString twenty = "abcdefghijklmnopqrst";
    WhenModalShown([&](QWidget* box) {
        auto* edit = box->findChild<QLineEdit*>("lineEditInput");
        edit->clear();
        QTest::keyClicks(edit, twenty + "uvw");
        EXPECT_EQ(edit->text(), twenty);
        edit->clear();
        QGuiApplication::clipboard()->setText(twenty + "X");
        edit->paste(); // too long as a whole: refused
        EXPECT_EQ(edit->text(), QString());
        edit->insert("宏1");
        QTest::mouseClick(Button(box, "btnOK"), Qt::LeftButton);
    });
    EXPECT_EQ(dialogInputBox::InputBox(nullptr, "请输入宏的名字", "添加宏", "宏", 4, 0), "宏1");

    // A longer default is shown in full; Cancel gives an empty text.
    const QString longDefault = twenty + twenty;
    WhenModalShown([&](QWidget* box) {
        EXPECT_EQ(box->findChild<QLineEdit*>("lineEditInput")->text(), longDefault);
        EXPECT_FALSE(box->findChild<QCheckBox*>("checkBoxShowPassword")->isVisible());
        QTest::mouseClick(Button(box, "btnCancel"), Qt::LeftButton);
    });
    EXPECT_EQ(dialogInputBox::InputBox(nullptr, "p", "t", longDefault, 4, 0), QString());
}

TEST_F(DialogsTest, InputBoxPasswordToggle)
{
    WhenModalShown([](QWidget* box) {
        auto* edit = box->findChild<QLineEdit*>("lineEditInput");
        auto* show = box->findChild<QCheckBox*>("checkBoxShowPassword");
        ASSERT_TRUE(show->isVisible());
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        QTest::mouseClick(show, Qt::LeftButton);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
        QTest::mouseClick(show, Qt::LeftButton);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        QTest::mouseClick(box->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    });
    EXPECT_EQ(dialogInputBox::InputBox(nullptr, "p", "t", "secret", 0, QLineEdit::Password), "secret");
}

TEST_F(DialogsTest, SeamAnswersWithoutBlocking)
{
    QString asked;
    CModalSeam::SetMsgBoxHandler([&](const structMsgBoxRequest& r) {
        asked = r.content;
        return int(enumMsgBoxButton_Yes);
    });
    CModalSeam::SetInputBoxHandler([](const structInputBoxRequest& r) { return r.defaultText + "!"; });
    int toasts = 0;
    CModalSeam::SetToastHandler([&](const structToastRequest&) { ++toasts; });
    EXPECT_EQ(dialogMsgBox::MsgBox(nullptr, "是否保存修改？", "", 1, 4, "", -100), 1);
    EXPECT_EQ(asked, "是否保存修改？");
    EXPECT_EQ(dialogInputBox::InputBox(nullptr, "p", "t", "x", 4, 0), "x!");
    dialogToast::ShowToast(nullptr, "t", 4, 60000);
    EXPECT_EQ(toasts, 1);
}

TEST_F(DialogsTest, DeviceTipFollowsSkinAndLanguage)
{
    formDeviceConnectTip tip;
    tip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tip));
    EXPECT_EQ(tip.TipLabel()->text(), "请连接设备");
    EXPECT_TRUE(tip.BackgroundPixmap().isNull());
    EXPECT_FALSE(tip.testAttribute(Qt::WA_TranslucentBackground)); // a plain page is opaque

    CSkinSwitcher::SwitchSkinS(enumSkin_White, enumLanguage_EN_US);
    EXPECT_TRUE(tip.styleSheet().isEmpty()); // its rules come with the application's sheet
    EXPECT_EQ(qApp->styleSheet(), CSkinSwitcher::ReadResourceText(":/Pictures/skin_white_en_us/Global.qss"));
    QTranslator english;
    ASSERT_TRUE(english.load(KG_PROGRAM_DIR "/Language-EN-US.qm"));
    QCoreApplication::installTranslator(&english);
    QCoreApplication::processEvents(); // the language change reaches every window
    EXPECT_EQ(tip.TipLabel()->text(), "Please connect the device");
    QCoreApplication::removeTranslator(&english);
    QCoreApplication::processEvents();
    EXPECT_EQ(tip.TipLabel()->text(), "请连接设备");
}

TEST_F(DialogsTest, ParentGoingAwayEndsTheModalEntries)
{
    // A window closed (and destroyed) while a modal entry runs over it takes
    // the dialog with it; the entry returns its defined default.
    auto parentGoesAway = [](QWidget* parent) { WhenModalShown([parent](QWidget*) { delete parent; }); };

    auto* parent = new QWidget;
    parent->show();
    parentGoesAway(parent);
    dialogToast::ShowToast(parent, "好", 4, 60000);

    parent = new QWidget;
    parent->show();
    parentGoesAway(parent);
    EXPECT_EQ(dialogInputBox::InputBox(parent, "p", "t", "x", 4, 0), QString());

    parent = new QWidget;
    parent->show();
    parentGoesAway(parent);
    EXPECT_EQ(dialogMsgBox::MsgBox(parent, "内容", "", 1, 4, "", -100), enumMsgBoxButton_No);
}

// Keys pressed at a box as a person presses them: delivered to its window,
// which hands them to the widget with the focus.
void PressKeys(QWidget* box, const QList<Qt::Key>& keys)
{
    for (Qt::Key key : keys) {
        QTest::keyClick(box->windowHandle(), key);
    }
}

// Enter answers a box with its default: OK, or No for a question (the safer
// answer); a button the user moved to with Tab is the one Enter presses.
// Escape leaves as before (BoxWithoutKeyWritesNothingAndEscapeGivesDefinedResults).
TEST_F(DialogsTest, EnterAnswersTheDefaultOrTheFocusedButton)
{
    QWidget parent;
    parent.resize(800, 600);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    const struct {
        int buttonMode;
        QList<Qt::Key> keys;
        int expected;
    } cases[] = {
        { 0, { Qt::Key_Return }, enumMsgBoxButton_OK },
        { 0, { Qt::Key_Enter }, enumMsgBoxButton_OK },
        { 1, { Qt::Key_Return }, enumMsgBoxButton_No },
        { 1, { Qt::Key_Backtab, Qt::Key_Return }, enumMsgBoxButton_Yes },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.size() > 1 ? "tab first" : "enter only");
        bool answered = false;
        WhenModalShown([&](QWidget* box) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
            PressKeys(box, c.keys);
            answered = WaitGui([box] { return !box->isVisible(); }, 3000);
            if (!answered) {
                QTest::keyClick(box->windowHandle(), Qt::Key_Escape); // let the test go on
            }
        });
        const int result = dialogMsgBox::MsgBox(&parent, "内容", "", c.buttonMode, 4, "", -100);
        EXPECT_TRUE(answered) << "mode " << c.buttonMode << ": the keys did nothing";
        EXPECT_EQ(result, c.expected) << "mode " << c.buttonMode;
    }
}

// A size in a message ("428 x 142") and a file name in the notice of a
// damaged translation file ("Language-EN-US.qm") each stay on one line at
// every width the box may have, in both languages.
TEST_F(DialogsTest, ASizeOrAFileNameInAMessageIsNeverPartedAcrossLines)
{
    QTranslator english;
    ASSERT_TRUE(english.load(KG_PROGRAM_DIR "/Language-EN-US.qm"));
    // The notice the start-up step gives for a damaged file of the language
    // (the step then runs again without it, leaving nothing installed).
    const auto damagedNotice = [this](int language, const QString& name) {
        QFile file(ProgramDir() + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4000, 'x'));
        file.close();
        const QString notice = InstallTranslators(language);
        QFile::remove(ProgramDir() + name);
        InstallTranslators(language);
        QCoreApplication::removeTranslator(&g_QTranslatorApp);
        QCoreApplication::removeTranslator(&g_QTranslatorQt);
        return notice;
    };
    const char* size = "图片尺寸必须大于 428 x 142";
    const struct {
        const char* what;
        int language;
        const char* source; // translated in the language; else the notice
        QString notice;
        QRegularExpression whole;
    } cases[] = {
        { "size", 0, size, QString(), QRegularExpression("428\\W{0,3}x\\W{0,3}142") },
        { "size", 1, size, QString(), QRegularExpression("428\\W{0,3}x\\W{0,3}142") },
        { "file name", 0, nullptr, damagedNotice(0, "Language-ZH-CN.qm"),
            QRegularExpression("Language\\WZH\\WCN\\.qm") },
        { "file name", 1, nullptr, damagedNotice(1, "Language-EN-US.qm"),
            QRegularExpression("Language\\WEN\\WUS\\.qm") },
    };
    for (const auto& c : cases) {
        if (c.language == 1) {
            QCoreApplication::installTranslator(&english);
        }
        const QString text
            = c.source != nullptr ? QCoreApplication::translate("formQLC31Functions_Screen", c.source) : c.notice;
        ASSERT_TRUE(text.contains(c.whole)) << text.toStdString();
        for (int width : { 0, 200, 240, 260, 280, 320 }) {
            SCOPED_TRACE(QString("%1, language %2, width %3").arg(c.what).arg(c.language).arg(width).toStdString());
            QStringList lines;
            WhenModalShown([&](QWidget* box) {
                auto* label = box->findChild<QLabel*>("labelContent");
                ASSERT_NE(label, nullptr);
                // The lines as the label breaks them at its width.
                QTextLayout layout(label->text(), label->font());
                QTextOption option(label->alignment());
                option.setWrapMode(QTextOption::WordWrap);
                layout.setTextOption(option);
                layout.beginLayout();
                for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                    line.setLineWidth(label->contentsRect().width());
                    lines << label->text().mid(line.textStart(), line.textLength());
                }
                layout.endLayout();
                QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
            });
            dialogMsgBox::MsgBox(nullptr, text, "", 0, 4, "", -100, width, 0);
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_EQ(lines.filter(c.whole).size(), 1) << lines.join(" | ").toStdString();
        }
        QCoreApplication::removeTranslator(&english);
    }
}

// The program's own file dialog opens centred on the window it opens over,
// each time, also when it widens for long names once the folder is read.
TEST_F(DialogsTest, FileDialogIsCentredOnTheWindowEachTime)
{
    const QString folder = ProgramDir() + "pictures";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile(folder + "/a-very-long-screensaver-picture-name-of-the-mountains-by-the-sea.png").open(QIODevice::WriteOnly);
    dialogMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.move(40, 30);
    const QPoint centre = w.frameGeometry().center();
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        QRect where;
        WhenModalShown([&](QWidget* modal) {
            // Once every name of the folder shows (the dialog widened for them).
            auto* list = modal->findChild<QTreeView*>();
            const auto whole = [&] {
                return list != nullptr && list->model()->rowCount(list->rootIndex()) > 0
                    && list->header()->length() <= list->viewport()->width();
            };
            const auto centred = [&] { return (modal->frameGeometry().center() - centre).manhattanLength() <= 2; };
            WaitGui([&] { return whole() && centred(); }, 10000);
            where = modal->frameGeometry();
            modal->close();
        });
        CModalSeam::GetOpenFileName(w.findChild<QStackedWidget*>(), "pick", folder, "Pictures (*.png)");
        EXPECT_LE((where.center() - centre).manhattanLength(), 2)
            << where.x() << "," << where.y() << " " << where.width() << "x" << where.height();
    }
}

// The program's own file dialog over the main window reads in both skins: the
// skin's style sheet, made for dark panels, does not turn its names white on
// its white list. It starts where it is told.
TEST_F(DialogsTest, FileDialogIsReadableInBothSkins)
{
    const QString folder = ProgramDir() + "pictures";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile(folder + "/holiday.png").open(QIODevice::WriteOnly);
    for (int skin : { enumSkin_Black, enumSkin_White }) {
        UseSkin(skin, 0);
        dialogMain w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QStringList problems;
        QString shownFolder;
        WhenModalShown([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog == nullptr) {
                problems << "not a file dialog";
                modal->close();
                return;
            }
            shownFolder = dialog->directory().absolutePath();
            QTest::qWait(200); // the folder is read in the background
            const auto lightness = [](const QColor& c) { return c.toHsl().lightness(); };
            for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>()) {
                if (!view->isVisible()) {
                    continue;
                }
                const QPalette p = view->palette();
                if (std::abs(lightness(p.color(QPalette::Text)) - lightness(p.color(QPalette::Base))) < 100) {
                    problems << view->objectName() + " text " + p.color(QPalette::Text).name() + " on "
                            + p.color(QPalette::Base).name();
                }
            }
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                const QPalette p = label->palette();
                if (label->isVisible()
                    && std::abs(lightness(p.color(QPalette::WindowText)) - lightness(p.color(QPalette::Window)))
                        < 100) {
                    problems << label->objectName() + " " + label->text();
                }
            }
            dialog->reject();
        });
        EXPECT_EQ(CModalSeam::GetOpenFileName(&w, "pick", folder, "Pictures (*.png)"), QString());
        EXPECT_TRUE(problems.isEmpty()) << "skin " << skin << ": " << problems.join("; ").toStdString();
        EXPECT_EQ(shownFolder, folder);
    }
}

// A long message (the Bluetooth pairing guide's) shows whole in both skins and
// both languages: every line of it above the buttons, none cut.
TEST_F(DialogsTest, LongMessageShowsWholeInEverySkinAndLanguage)
{
    QTranslator english;
    ASSERT_TRUE(english.load(KG_PROGRAM_DIR "/Language-EN-US.qm"));
    const char* source
        = "由于新框架优化调整，首次连接请先使用有线连接KV QLC31 Cooler Pro检查升级至最新固件，再连接蓝牙。";
    for (int skin : { 0, 1 }) {
        for (int language : { 0, 1 }) {
            SCOPED_TRACE(QString("skin %1 language %2").arg(skin).arg(language).toStdString());
            UseSkin(skin, language);
            if (language == 1) {
                QCoreApplication::installTranslator(&english);
            }
            CSkinSwitcher::SwitchSkinS(g_enumSkin, g_enumLanguage);
            QWidget parent;
            parent.resize(1220, 820);
            parent.show();
            const QString text = QCoreApplication::translate("Qlc31BluetoothGuide", source);
            bool seen = false;
            WhenModalShown([&](QWidget* box) {
                seen = true;
                auto* label = box->findChild<QLabel*>("labelContent");
                QPushButton* ok = Button(box, "btnOK");
                ASSERT_TRUE(label && ok);
                EXPECT_EQ(label->text(), text);
                // The label is as high as its text needs at its width, inside
                // the box, and clear of the button.
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
                EXPECT_TRUE(box->rect().contains(label->geometry()));
                EXPECT_FALSE(label->geometry().intersects(ok->geometry()));
                const QRect lines = label->fontMetrics().boundingRect(
                    label->contentsRect(), Qt::TextWordWrap | int(label->alignment()), label->text());
                EXPECT_GE(label->contentsRect().height(), lines.height());
                ClickCentre(ok);
            });
            dialogMsgBox::MsgBox(&parent, text, "提示", 0, 4, QString(), -100, 0, 0);
            EXPECT_TRUE(seen);
            QCoreApplication::removeTranslator(&english);
        }
    }
    qApp->setStyleSheet(QString());
}
