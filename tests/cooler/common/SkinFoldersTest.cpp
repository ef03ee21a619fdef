// The light and screen pages and the screen dialogs in the four skin folders
// (saved for a look after the run), and every image and style sheet they name.
#include "CoolerPagesEnv.h"

#include "CSkinSwitcher.h"
#include "Globals.h"
#include "USBNetworkCenter.h"
#include "dialogQLC31Functions_Screen_Official_Img.h"
#include "dialogQLC31Functions_Screen_Param_Option.h"
#include "dialogQLC31Functions_Screen_Param_Preview.h"
#include "formQLC31Functions.h"
#include "formQLC31Functions_Light.h"
#include "formQLC31Functions_Screen.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {
// The folder names carry meaning below: those starting with skin_black must also hold the picture
// of the switched-off screen, and the others must not.
const QStringList kFolders = { "skin_black_zh_cn", "skin_black_en_us", "skin_white_zh_cn", "skin_white_en_us" };
// Names ending in .png are also decoded as images, while for the style sheets only their presence
// is checked.
const QStringList kNamedFiles = { "formQLC31Functions_Light.qss", "formQLC31Functions_Light_Config.qss",
    "formQLC31Functions_Screen.qss", "formQLC31Functions_Setting.qss", "formQLC31Functions_Scene.qss",
    "check.round.on.png", "check.round.off.png", "btn.process.add.png", "btn.process.close.png", "icon.lowpower.png",
    "icon_info.png", "dialogQLC31Functions_Screen_Param_Option.qss", "dialogQLC31Functions_Screen_Param_Preview.qss",
    "dialogQLC31Functions_Screen_Official_Img.qss", "btn.save.png", "btn.save.disable.png", "switch.on.png",
    "switch.off.png", "redDot.png", "btn.qlc31.edit.png", "btn.qlc31.official.png", "btn.qlc31.upload.png",
    "btn.qlc31.disabled.png", "icon.qlc31.usb.png", "bg.QLC31.ScreenBox.png" };

// Indexed directly by the tab's page index, so the order here must follow the enumPageIndex
// values.
const char* const kTabNames[] = { "cooling", "light", "screen", "scene", "setting" };

QString ShotDir()
{
    const QString dir = KG_SCREEN_DIR;
    QDir().mkpath(dir);
    return dir;
}
} // namespace

// A plain TEST without the fixture, so no window or simulator is started. The ":/" paths name Qt
// resources, not files on disk, for example :/Pictures/skin_white_en_us/btn.save.png.
TEST(CoolerSkinFolders, EveryNamedFileIsInEveryFolder)
{
    for (const QString& folder : kFolders) {
        for (const QString& name : kNamedFiles) {
            const QString path = QString(":/Pictures/%1/%2").arg(folder, name);
            EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
            if (name.endsWith(".png")) {
                // A damaged picture still exists but loads as a null image, which only this check
                // notices.
                EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
            }
        }
        // The switched-off screen is drawn for the dark skins only.
        EXPECT_EQ(QFile::exists(QString(":/Pictures/%1/bg.QLC31.Screen.Off.png").arg(folder)),
            folder.startsWith("skin_black"));
        EXPECT_EQ(QImage(QString(":/Pictures/%1/bg.QLC31.ScreenBox.png").arg(folder)).size(), QSize(428, 142));
        // The scene animation plays once through its frames.
        QImageReader animation(QString(":/Pictures/%1/Qlc31SceneMode.gif").arg(folder));
        // Ends the whole test on failure, since the frame reads below depend on a working
        // animation.
        ASSERT_TRUE(animation.supportsAnimation()) << folder.toStdString();
        EXPECT_EQ(animation.imageCount(), 12);
        QImage frame;
        // Each read moves on one frame, so the seven reads leave frame index 6 of the twelve in
        // hand, and the size and alpha checks apply to that one.
        for (int i = 0; i < 7; ++i) {
            frame = animation.read();
            ASSERT_FALSE(frame.isNull()) << i << " " << animation.errorString().toStdString();
        }
        EXPECT_EQ(frame.size(), QSize(220, 64));
        EXPECT_EQ(qAlpha(frame.pixel(0, 0)), 0); // rounded corner
        EXPECT_EQ(qAlpha(frame.pixel(110, 10)), 255);
    }
}

TEST_F(CoolerPagesTest, PagesRenderInAllFourSkins)
{
    for (int skin : { 1, 0 }) {
        for (int language : { 0, 1 }) {
            UseSkin(skin, language);
            const QString folder = CSkinSwitcher::GetSkinDirName(skin, language);
            // Takes the look from the globals rather than from the loop variables, so it has to
            // come after UseSkin.
            CSkinSwitcher::SwitchSkinS(g_enumSkin, g_enumLanguage);
            QTranslator english;
            if (language == 1) {
                ASSERT_TRUE(english.load(KG_PROGRAM_DIR "/Language-EN-US.qm"));
                // Installed before the window is built, because tr() looks a text up at the moment
                // it is called.
                QCoreApplication::installTranslator(&english);
            }
            // A new window for each look; Link would build one by itself only while m_main is
            // empty.
            MakeWindow();
            ASSERT_TRUE(Link());
            m_main->PageStack()->setCurrentIndex(enumStackedWidgetPage_QLC31);
            m_main->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main.get()));
            for (int tab : { int(enumPageIndex_Light), int(enumPageIndex_Screen), int(enumPageIndex_Scene),
                     int(enumPageIndex_Setting) }) {
                Functions()->TabButton(tab)->click();
                // WaitIdle returns only after 200 ms without a finished request, so the four tabs
                // in four looks take at least 16 x 200 ms = 3.2 s here.
                ASSERT_TRUE(WaitIdle());
                QTest::qWait(20);
                const QImage shot = m_main->grab().toImage();
                EXPECT_FALSE(shot.isNull());
                shot.save(QString("%1/%2.cooler.%3.png").arg(ShotDir(), folder, kTabNames[tab]));
                if (tab == enumPageIndex_Screen) { // once per skin: restyling is slow under the sanitizers
                    std::string why;
                    EXPECT_TRUE(DrawsAsWithOwnSheets(
                        m_main.get(), folder, QString("%1/%2.cooler.%3").arg(ShotDir(), folder, kTabNames[tab]), &why))
                        << why;
                }
            }
            // Created inside the loop so that each look gets dialogs built under its own skin and
            // language.
            dialogQLC31Functions_Screen_Param_Option option;
            dialogQLC31Functions_Screen_Param_Preview preview;
            dialogQLC31Functions_Screen_Official_Img official;
            preview.SetItems(option.GetSelectedItems());
            // The casts give the three different classes the one element type that a braced list
            // in a range-for needs.
            for (QDialog* dialog :
                { static_cast<QDialog*>(&option), static_cast<QDialog*>(&preview), static_cast<QDialog*>(&official) }) {
                // Shown with show(), as exec() would block here until someone closed the dialog.
                dialog->show();
                QTest::qWait(20);
                // The object name is part of the file name, so it must differ between the dialogs
                // or one picture would overwrite another.
                dialog->grab().toImage().save(QString("%1/%2.%3.png").arg(ShotDir(), folder, dialog->objectName()));
                std::string why;
                EXPECT_TRUE(DrawsAsWithOwnSheets(
                    dialog, folder, QString("%1/%2.%3").arg(ShotDir(), folder, dialog->objectName()), &why))
                    << why;
                dialog->hide();
            }
            ASSERT_TRUE(WaitIdle());
            // The same order as in TearDown: requests settled, window gone, then the USB link
            // dropped. The next pass links again through its own new window, and after the last
            // pass TearDown finds no window and skips its wait.
            m_main.reset();
            CUSBNetworkCenter::DisconnectDeviceS();
            if (language == 1) {
                QCoreApplication::removeTranslator(&english);
            }
        }
    }
}
