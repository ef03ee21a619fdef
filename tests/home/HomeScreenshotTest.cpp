// The home pages in the four skin folders (saved for a look after the run),
// every image and style sheet they name, and an English text for every string.
#include "CSkinSwitcher.h"
#include "HomeTestEnv.h"
#include "ThreadGetSystemInfo.h"
#include "ThreadUpdateOnline.h"
#include "dialogAbout.h"
#include "dialogMain.h"
#include "dialogUpdateOnline.h"
#include "formDashboard.h"
#include "formHomepageKestrovaneGearhold.h"
#include "formSystemParameters.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {
// Folder names below :/Pictures, one for each pairing of skin and language. Skin 0 with language
// 0, for example, is skin_white_zh_cn. A name spelt differently here from what
// CSkinSwitcher::GetSkinDirName returns would check a folder the pages do not use.
const QStringList kFolders = { "skin_black_zh_cn", "skin_black_en_us", "skin_white_zh_cn", "skin_white_en_us" };

// Each of these must be present in each folder, so a picture added to one skin belongs in the
// other three too. The ending decides the check: a .png must also decode, a .qss only has to
// exist.
const QStringList kNamedFiles = { "formHomepageKestrovaneGearhold.qss", "formDashboard.qss", "formCpuStatus.qss",
    "formGpuStatus.qss", "formMemoryStatus.qss", "formDiskStatus.qss", "formNetworkStatus.qss",
    "formSystemParameters.qss", "RadioButton.bg.Checked.png", "btn.bluetooth.png", "bg.GeneralStatus.png",
    "bg.NetworkStatus.png", "bg.FanPercentage.png", "FanPercentagePointer.png", "HPercentage.Backround.png",
    "HPercentage.Forground.png", "WaveChart.Backround.png", "temperature.png", "Memory.png", "Disk.png",
    "DownArraw.png", "UpArraw.png", "sys.computer.png", "sys.board.png", "sys.cpu.png", "sys.memory.png",
    "sys.disk.png", "sys.gpu.png", "sys.monitor.png", "sys.audio.png", "sys.network.png", "formSetting.qss",
    "dialogAbout.qss", "dialogUpdateOnline.qss", "Popup_bg3.png", "bg.189981.png", "close.png", "close_hover.png",
    "close_click.png", "logo1.png", "combobox.arrow.png", "radio.checked.png", "radio.unchecked.png" };

// Pixel sizes that must be equal in the four folders; bg.FanPercentage.png, for example, is 168
// wide and 87 high in each. An image that fails to load has size 0 x 0, so it fails here as well.
const struct {
    const char* name;
    QSize size;
} kSizes[] = { { "bg.FanPercentage.png", { 168, 87 } }, { "FanPercentagePointer.png", { 84, 80 } },
    { "HPercentage.Backround.png", { 236, 37 } }, { "HPercentage.Forground.png", { 184, 19 } },
    { "WaveChart.Backround.png", { 236, 160 } }, { "bg.GeneralStatus.png", { 276, 278 } },
    { "bg.NetworkStatus.png", { 276, 572 } }, { "Popup_bg3.png", { 440, 318 } }, { "bg.189981.png", { 385, 283 } } };

// mkpath also makes missing parent folders and succeeds when the folder is already there, so
// callers can ask for the path before each picture.
QString ShotDir()
{
    const QString dir = KG_SCREEN_DIR;
    QDir().mkpath(dir);
    return dir;
}
} // namespace

// Adds nothing to HomeTest; it only gives these tests a suite name of their own.
class HomeScreenshotTest : public HomeTest { };

// The checks are EXPECT, not ASSERT, so one run reports every missing or wrong file instead of
// stopping at the first.
TEST_F(HomeScreenshotTest, EveryNamedFileIsInEveryFolder)
{
    for (const QString& folder : kFolders) {
        for (const QString& name : kNamedFiles) {
            const QString path = QString(":/Pictures/%1/%2").arg(folder, name);
            EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
            if (name.endsWith(".png")) {
                // Existing is not enough: a damaged picture is found under its path but gives a
                // null QImage.
                EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
            }
        }
        for (const auto& s : kSizes) {
            EXPECT_EQ(QImage(QString(":/Pictures/%1/%2").arg(folder, s.name)).size(), s.size) << s.name;
        }
    }
}

// Each skin and language pair gets a new main window, which is taken through dashboard, system
// parameters, settings, about box and update box, with a picture saved at each stop. The picture
// names begin with the skin folder, so the four rounds do not overwrite each other.
TEST_F(HomeScreenshotTest, HomePageRendersInAllFourSkins)
{
    for (int skin : { 1, 0 }) {
        for (int language : { 0, 1 }) {
            UseSkin(skin, language);
            const QString folder = CSkinSwitcher::GetSkinDirName(skin, language);
            // The pair is passed through the globals, so it has to be chosen before this call.
            CSkinSwitcher::SwitchSkinS(g_enumSkin, g_enumLanguage);
            // Declared before the window so that it outlives it. If an ASSERT leaves the test
            // early, the destructor of QTranslator takes it out of the application.
            QTranslator english;
            if (language == 1) {
                ASSERT_TRUE(english.load(KG_PROGRAM_DIR "/Language-EN-US.qm"));
                // Installed before the window is built, so its texts are looked up in English from
                // the start.
                QCoreApplication::installTranslator(&english);
            }
            dialogMain main;
            main.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
            formHomepageKestrovaneGearhold* home = HomeOf(main);
            // The thread makes a single pass, and the first window is the one that meets it. In
            // the second round with language 0 the pass count is already above zero, so the wait
            // ends at once.
            if (language == 0) {
                WaitFirstPass();
            }
            ThreadGetSystemInfo* t = g_pThreadGetSystemInfo;
            // Fixed figures make the pictures comparable between runs. The byte counts agree with
            // the percentages: 8589934592 is half of 17179869184, hence 50, and the storage pair
            // is halved in the same way.
            emit t->signal_SetCPUValue(37);
            emit t->signal_SetCPUTemperature(65);
            emit t->signal_SetGPUValue(81);
            emit t->signal_SetGPUTemperature(58);
            emit t->signal_SetMemoryValue(50);
            emit t->signal_SetMemoryTotalBytes(17179869184LL, 8589934592LL);
            emit t->signal_SetStorageValue(50);
            emit t->signal_SetStorageTotalBytes(1099511627776LL, 549755813888LL);
            // A changing series instead of one figure. The first value, 100, sends 10000 down and
            // 2000 up; the last, 15000, sends 1500000 and 300000.
            for (int v : { 100, 4000, 2500, 9000, 12000, 7000, 3000, 15000 }) {
                emit t->signal_SetNetworkSpeedValue_Download(v * 100);
                emit t->signal_SetNetworkSpeedValue_Send(v * 20);
            }
            QTest::qWait(20);
            // Taken before AddTyk44Product, so the two dashboard pictures show the page without
            // and with what that call adds.
            main.grab().toImage().save(QString("%1/%2.dashboard.status.png").arg(ShotDir(), folder));
            home->AddTyk44Product(&main);
            QTest::qWait(20);
            const QImage dashboard = main.grab().toImage();
            EXPECT_FALSE(dashboard.isNull());
            dashboard.save(QString("%1/%2.dashboard.png").arg(ShotDir(), folder));
            std::string why;
            EXPECT_TRUE(DrawsAsWithOwnSheets(&main, folder, ShotDir() + "/" + folder + ".dashboard", &why)) << why;

            // The spy has to be connected before the click, because it counts only signals emitted
            // after its creation.
            QSignalSpy shown(home->SystemParameters(), &formSystemParameters::signal_ParametersShown);
            QTest::mouseClick(home->SystemParametersButton(), Qt::LeftButton);
            // Switching again right after the click means the picture shows a page that has been
            // restyled since it was opened.
            CSkinSwitcher::SwitchSkinS(g_enumSkin, g_enumLanguage);
            ASSERT_TRUE(WaitUntil([&] { return shown.count() > 0; }));
            QTest::qWait(20);
            main.grab().toImage().save(QString("%1/%2.systemparameters.png").arg(ShotDir(), folder));

            QTest::mouseClick(main.NavButton(enumStackedWidgetPage_Setting), Qt::LeftButton);
            QTest::qWait(20);
            EXPECT_EQ(main.PageStack()->currentIndex(), int(enumStackedWidgetPage_Setting));
            main.grab().toImage().save(QString("%1/%2.settings.png").arg(ShotDir(), folder));

            // A stack object with a stack parent: declared after main, it is destroyed first, so
            // main never tries to delete it.
            dialogAbout about(&main);
            about.show();
            QTest::qWait(20);
            EXPECT_FALSE(about.BackgroundPixmap().isNull());
            about.grab().toImage().save(QString("%1/%2.about.png").arg(ShotDir(), folder));
            about.hide();

            // No update host here: the check fails at once and says so.
            dialogUpdateOnline update(&main, 0, 0);
            update.show();
            ASSERT_TRUE(WaitUntil([&] { return update.CancelButton()->isVisible(); }));
            EXPECT_FALSE(update.BackgroundPixmap().isNull());
            update.grab().toImage().save(QString("%1/%2.update.png").arg(ShotDir(), folder));
            update.hide();
            // The worker must have ended before the dialog leaves scope and the next round begins.
            ASSERT_TRUE(WaitUntil([&] { return update.Thread()->isFinished(); }));
            // Without this the next skin's Chinese round would still read English. For a
            // translator that was not installed the call does nothing.
            QCoreApplication::removeTranslator(&english);
        }
    }
}

// Every translatable text of the home pages has a real English text, and the
// Chinese file keeps the Chinese texts.
TEST(HomeTranslationTest, EveryTextHasAnEnglishTranslation)
{
    // lupdate collects the texts from the sources into a fresh .ts file, and each one is then
    // looked up in both .qm files. A text added to a page is thus checked without any list kept
    // here.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ts = dir.path() + "/home.ts";
    QProcess lupdate;
    lupdate.start(
        KG_LUPDATE, { "-silent", "-no-obsolete", QString(KG_SOURCE_DIR "/KestrovaneGearhold/home"), "-ts", ts });
    // False after two minutes, and also when the tool could not be started.
    ASSERT_TRUE(lupdate.waitForFinished(120000));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();
    QFile file(ts);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QTranslator en, zh;
    ASSERT_TRUE(en.load(KG_PROGRAM_DIR "/Language-EN-US.qm"));
    ASSERT_TRUE(zh.load(KG_PROGRAM_DIR "/Language-ZH-CN.qm"));
    QString context;
    int count = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("name")) {
            // In a .ts file the context name stands before its messages, so it holds for each
            // source text until the next name.
            context = xml.readElementText();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("source")) {
            const QString source = xml.readElementText();
            const QByteArray ctx = context.toUtf8(), src = source.toUtf8();
            // An absent entry comes back empty. The check for Chinese characters also catches an
            // entry that merely repeats the source text.
            const QString english = en.translate(ctx.constData(), src.constData());
            EXPECT_FALSE(english.isEmpty()) << ctx.constData() << ": " << src.constData();
            EXPECT_FALSE(HasCjk(english)) << ctx.constData() << ": " << src.constData();
            const QString chinese = zh.translate(ctx.constData(), src.constData());
            // Empty is fine here: the application then shows the source text, which is the Chinese
            // one.
            EXPECT_TRUE(chinese.isEmpty() || chinese == source) << ctx.constData() << ": " << src.constData();
            ++count;
        }
    }
    // With nothing found by lupdate the loop would check nothing and still pass; this lower bound
    // prevents that.
    EXPECT_GT(count, 20);
}
