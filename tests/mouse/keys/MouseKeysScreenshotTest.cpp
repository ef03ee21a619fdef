// The key and macro pages and their dialogs in the four skin folders (saved for
// a look after the run), with every image and style sheet they name.
#include "CSkinSwitcher.h"
#include "Globals.h"
#include "MouseKeysTestEnv.h"
#include "TYK44MacroSQLite.h"
#include "dialogKeySelect.h"
#include "dialogTimeModify.h"
#include "dialogTriggerModeSelect.h"
#include "formKeySelectPages.h"
#include "formTYK44Functions_Key.h"
#include "formTYK44Functions_Macro.h"
#include "formTYK44Functions_Macro_Edit.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QTranslator>

namespace {

// The test below that checks files looks in each of these folders; the rendering test takes its
// folder from CSkinSwitcher::GetSkinDirName instead, so a new skin has to be added here and to the
// loops there.
const QStringList kFolders = { "skin_black_zh_cn", "skin_black_en_us", "skin_white_zh_cn", "skin_white_en_us" };

// Names are relative to a skin folder. The ending matters: ".png" entries are also decoded as
// images, and ".qss" entries are searched for the images they name.
const QStringList kNamedFiles = { "formTYK44Functions_Key.qss", "formTYK44Functions_Macro.qss",
    "formTYK44Functions_Macro_List.qss", "formTYK44Functions_Macro_Edit.qss", "formListItemMacro.qss",
    "formListItemMacroMini.qss", "formListItemMacroStep.qss", "dialogKeySelect.qss", "formKeySelect_BasicKey.qss",
    "formKeySelect_FunctionKey.qss", "formKeySelect_MacroKey.qss", "PageNavigator.qss", "dialogTriggerModeSelect.qss",
    "dialogTimeModify.qss", "menuMacro.qss", "bg.btn100.png", "bg.btn099.png", "bg.dialog999.png", "bg.888.png",
    "bg.18954.png", "bg.18998.png", "Refresh.png", "Refresh_hover.png", "Refresh_click.png", "btnMenu.Normal.png",
    "btnMenu.Hover.png", "btnMenu.Click.png" };

QString ShotDir()
{
    // The directory comes from a build definition. mkpath creates missing parents and also
    // succeeds when the path already exists, so calling this for each shot is harmless.
    const QString dir = KG_SCREEN_DIR;
    QDir().mkpath(dir);
    return dir;
}

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class MouseKeysScreenshot : public MouseKeysTest { };

// A key map as the mouse would report it.
struct_set_vendor_defined_JsonInfo KeyMapReply()
{
    struct_set_vendor_defined_JsonInfo info;
    struct_tlv_JsonInfo tlv;
    // Six groups of five bytes, one per button. Group 2 (counting from 0) is 4, 4, 0, 0, 0 and
    // must read as the middle button; group 4 is 0, 0x04, 0x05, 0, 0 and must read as "a + b". The
    // rendering test checks both texts, so change them together.
    const uint8_t value[30] = { 0xFF, 0, 0, 0, 0, 5, 1, 0x04, 0, 0, 4, 4, 0, 0, 0, 2, 0xE9, 0, 0, 0, 0, 0x04, 0x05, 0,
        0, 0xFF, 0, 0, 0, 0 };
    tlv.arrayData[0] = 0x49;
    // The length counts the two leading bytes too: 2 + 30 = 32. The values are therefore copied in
    // from index 2.
    tlv.arrayData[1] = 32;
    std::copy(std::begin(value), std::end(value), tlv.arrayData.begin() + 2);
    info.vector_tlv.push_back(tlv);
    return info;
}

} // namespace

// Uses EXPECT throughout, so one run lists all missing files rather than stopping at the first.
TEST_F(MouseKeysScreenshot, EveryNamedFileIsInEveryFolder)
{
    // Nine stems in three states give 27 names, such as "Volume.Mute.Checked.png".
    QStringList media;
    for (const char* stem : { "Volume.Addition", "Volume.Subtraction", "Volume.Mute", "Video.Play", "Video.Pause",
             "Video.Record", "Song.Previous", "Song.Speed", "Song.Next" }) {
        for (const char* state : { "Unchecked", "Checked", "Disabled" }) {
            media << QString("%1.%2.png").arg(stem, state);
        }
    }
    for (const QString& folder : kFolders) {
        for (const QString& name : kNamedFiles + media) {
            const QString path = QString(":/Pictures/%1/%2").arg(folder, name);
            EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
            if (name.endsWith(".png")) {
                // A file can exist and still not decode; a null QImage catches that.
                EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
            }
        }
        // Every image a style sheet of these pages names is there.
        for (const QString& qss : kNamedFiles.filter(".qss")) {
            const QString text = CSkinSwitcher::ReadResourceText(QString(":/Pictures/%1/%2").arg(folder, qss));
            // Matches only unquoted resource paths: url(:/Pictures/a.png) yields
            // ":/Pictures/a.png", while a quoted path or one without ":/" is passed over.
            QRegularExpressionMatchIterator it = QRegularExpression("url\\((:/[^)]+)\\)").globalMatch(text);
            while (it.hasNext()) {
                const QString path = it.next().captured(1);
                EXPECT_TRUE(QFile::exists(path)) << qss.toStdString() << " " << path.toStdString();
            }
        }
    }
}

// Each of the four skin and language pairs gives eight shots, saved as folder.name.png, so 32
// images in a full run.
TEST_F(MouseKeysScreenshot, PagesAndDialogsRenderInAllFourSkins)
{
    AddMacros(12, 3, "宏");
    // The steps added below go to this macro, which is also the one opened in the edit page later.
    const int macroId = Macros()[0].iFID;
    // Beside its three steps of one letter: named keys, a modifier and a step without keys.
    for (const std::vector<int32_t>& keys :
        std::vector<std::vector<int32_t>> { { 0x1B, 0x14 }, { 0x21 }, { 0x11, 0x31 }, {} }) {
        structTYK44MacroStepInfo step;
        step.vectorKeyCodes = keys;
        step.iFDurationTime = 200;
        step.iFIntervalTime = 100;
        std::string error;
        ASSERT_TRUE(CTYK44MacroSQLiteVelmarshTryShell::AddTYK44MacroStepAppend(macroId, step, error, 5000)) << error;
    }
    for (int skin : { 1, 0 }) {
        for (int language : { 0, 1 }) {
            UseSkin(skin, language);
            const QString folder = CSkinSwitcher::GetSkinDirName(skin, language);
            // Declared before the widgets, so it outlives them, and installed before they are
            // built, so texts translated in their constructors are in the right language.
            QTranslator translator;
            ASSERT_TRUE(translator.load(
                QString(KG_PROGRAM_DIR) + (language == 1 ? "/Language-EN-US.qm" : "/Language-ZH-CN.qm")));
            QCoreApplication::installTranslator(&translator);
            // Shows the widget, applies the current skin unless told not to, and lets events run
            // for 30 ms so that pending layout and painting finish before the grab. The failures
            // here are EXPECTs, so the remaining shots are still taken.
            const auto shot = [&](QWidget* w, const char* name, bool restyle = true) {
                w->show();
                if (restyle) {
                    CSkinSwitcher::SwitchSkinS(g_enumSkin, g_enumLanguage);
                }
                QTest::qWait(30);
                const QImage image = w->grab().toImage();
                EXPECT_FALSE(image.isNull());
                image.save(QString("%1/%2.%3.png").arg(ShotDir(), folder, name));
                std::string why;
                EXPECT_TRUE(DrawsAsWithOwnSheets(w, folder, QString("%1/%2.%3").arg(ShotDir(), folder, name), &why))
                    << why;
            };

            formTYK44Functions_Key keys(nullptr, 50);
            keys.resize(750, 600);
            // The reply goes straight into the slot, so the page fills without a mouse attached.
            keys.slot_NoticeComplete_set_vendor_defined(QString(), KeyMapReply(), true);
            EXPECT_EQ(keys.ModifyButton(2)->text(), language == 0 ? "鼠标中键" : "Middle button");
            EXPECT_EQ(keys.ModifyButton(4)->text(), "a + b");
            shot(&keys, "keys");

            formTYK44Functions_Macro macros;
            macros.resize(750, 600);
            // Twelve macros exist but the list is expected to hold eight rows, so this waits for
            // one full page.
            ASSERT_TRUE(WaitFor([&] { return macros.ListPage()->List()->count() == 8; }));
            shot(&macros, "macrolist");
            macros.ListPage()->signal_EditMacro(macroId);
            // Three steps from AddMacros plus the four appended above make seven.
            ASSERT_TRUE(WaitFor([&] { return macros.EditPage()->List()->count() == 7; }));
            macros.resize(888, 600);
            shot(&macros, "macroedit");

            dialogKeySelect dialog(nullptr);
            dialog.Prepare(0, { 17, 65 }, 0);
            shot(&dialog, "keyselect.basic");
            // The same dialog is prepared again, so this also covers reuse after an earlier
            // binding of other keys.
            dialog.Prepare(1, { 175 }, 0); // a media key bound: the dialog opens on the media keys
            shot(&dialog, "keyselect.media");
            ClickCentre(dialog.MacroTab());
            // The restyle reloads the list: choose a row after it.
            CSkinSwitcher::SwitchSkinS(g_enumSkin, g_enumLanguage);
            ASSERT_TRUE(WaitFor([&] {
                // The row count alone could be met by rows from before the reload, so the refresh
                // button must be enabled as well.
                return dialog.MacroPage()->List()->count() == 9 && dialog.MacroPage()->RefreshButton()->isEnabled();
            }));
            dialog.MacroPage()->List()->setCurrentRow(1);
            // Passes false because another restyle would reload the list and lose the row just
            // chosen.
            shot(&dialog, "keyselect.macro", false);

            dialogTriggerModeSelect trigger(nullptr);
            trigger.SetTriggerType(2);
            shot(&trigger, "trigger");
            dialogTimeModify time(nullptr);
            time.Load(350, true, 0);
            shot(&time, "time");
            // Taken out before the next pass, so that a text missing from the next language cannot
            // fall back to this one.
            QCoreApplication::removeTranslator(&translator);
        }
    }
}
