// Renders the main window, message box, toast, input box and crop dialog in
// the four skin folders (offscreen) and checks that every image and style
// sheet the windows name is in the resource tree.
#include "CSkinSwitcher.h"
#include "DialogImageCrop.h"
#include "GuiTestEnv.h"
#include "dialogInputBox.h"
#include "dialogMain.h"
#include "dialogMsgBox.h"
#include "dialogToast.h"

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTest>
#include <QTranslator>

namespace {
// Only the resource check walks this list. The rendering test gets its folder names from
// GetSkinDirName, so a folder added here is checked for its files but not drawn until the loops
// there cover it too.
const QStringList kFolders = { "skin_black_zh_cn", "skin_black_en_us", "skin_white_zh_cn", "skin_white_en_us" };

// Names the windows of the frame load by themselves (style sheets by object
// name, backgrounds and icons by file name).
const QStringList kNamedFiles = { "Global.qss", "dialogMain.qss", "menuMain.qss", "menuSystemTray.qss",
    "dialogMsgBox.qss", "dialogToast.qss", "dialogInputBox.qss", "formOverlay.qss", "formSplashScreen.qss",
    "formDeviceConnectTip.qss", "FormTyk44Product.qss", "DialogProcessing.qss", "img_pop_bg_normal.png", "bg.png",
    "bg.Overlay.png", "SplashScreen.png", "bg.MsgBox.png", "bg.Toast.png", "bg.InputBox.png", "INFO.png",
    "question.png", "warning.png", "error.png", "logo1.png", "img.tyk44.product.png", "ConnectMode.Bluetooth.png",
    "ConnectMode.Wireless.png", "ConnectMode.Wired.png", "btnScaleSub.png", "btnScaleAdd.png", "bg.btn191881.png" };

// Exact pixel sizes, the same in each folder. A picture that is missing or can't be decoded loads
// as a null image of size 0 x 0, so it fails this comparison as well.
struct structImageSizes {
    const char* name;
    QSize size;
} const kSizes[] = { { "bg.png", { 1220, 820 } }, { "bg.Overlay.png", { 1220, 820 } },
    { "bg.MsgBox.png", { 284, 117 } }, { "bg.Toast.png", { 136, 60 } }, { "bg.InputBox.png", { 385, 212 } } };

// Distinct colours in a rendering: a window that drew nothing has one or two.
int DistinctColours(const QImage& img)
{
    // Samples every third pixel in both directions, about one in nine: a 1220 x 820 image takes at
    // most 407 x 274 = 111518 lookups. A null image has no rows and gives 0.
    QSet<QRgb> seen;
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3) {
            seen.insert(img.pixel(x, y));
            // The count stops at 51, which is plenty for a caller that only asks for more than 4.
            // Don't read the result as the true number of colours.
            if (seen.size() > 50)
                return int(seen.size());
        }
    return int(seen.size());
}

QString ShotDir()
{
    const QString dir = KG_SCREEN_DIR; // kept for a look after the run
    QDir().mkpath(dir);
    return dir;
}
} // namespace

class ScreenshotTest : public GuiTest {
protected:
    // Grabs the widget, tests the picture and keeps it on disk. The name in what becomes part of
    // the file name, so two windows of one folder need different names or the later picture
    // replaces the earlier. The ASSERT leaves only this function: after a null grab the calling
    // test goes on with its next window.
    void Check(QWidget* w, const QString& folder, const char* what)
    {
        const QImage shot = w->grab().toImage();
        ASSERT_FALSE(shot.isNull()) << what;
        EXPECT_GT(DistinctColours(shot), 4) << what << " in " << folder.toStdString() << " looks blank";
        std::string why;
        EXPECT_TRUE(DrawsAsWithOwnSheets(w, folder, QString("%1/%2.%3").arg(ShotDir(), folder, what), &why)) << why;
        // The checks on the picture above are EXPECTs, so a window that fails them still leaves
        // its picture to look at.
        shot.save(QString("%1/%2.%3.png").arg(ShotDir(), folder, what));
    }
};

// Uses EXPECT throughout, so one run lists all the missing files of all folders instead of
// stopping at the first.
TEST_F(ScreenshotTest, EveryNamedFileIsInEveryFolder)
{
    for (const QString& folder : kFolders) {
        for (const QString& name : kNamedFiles) {
            const QString path = QString(":/Pictures/%1/%2").arg(folder, name);
            EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
            if (name.endsWith(".png")) {
                // Existing is not enough for a picture: a damaged file passes the check above but
                // decodes to a null image.
                EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
            }
        }
        for (const auto& s : kSizes) {
            EXPECT_EQ(QImage(QString(":/Pictures/%1/%2").arg(folder, s.name)).size(), s.size) << s.name;
        }
        // Every url() of every style sheet of the folder resolves.
        QDirIterator it(":/Pictures/" + folder, { "*.qss" });
        // The iterator has no subdirectory flag, so only sheets directly in the folder are read.
        while (it.hasNext()) {
            const QString qss = it.next();
            const QString text = CSkinSwitcher::ReadResourceText(qss);
            // Captures everything between "url(" and the next ")". From url(:/Pictures/a.png) it
            // takes ":/Pictures/a.png". Quotes would be captured too and the lookup would fail, so
            // the sheets must write bare paths.
            QRegularExpressionMatchIterator m = QRegularExpression(R"(url\(([^)]+)\))").globalMatch(text);
            while (m.hasNext()) {
                const QString url = m.next().captured(1);
                EXPECT_TRUE(QFile::exists(url)) << qss.toStdString() << " names " << url.toStdString();
            }
        }
    }
    // Fonts are shared by the skins and lie outside their folders, so one pass is enough.
    for (const char* font :
        { "Kestrovane_Medium.ttf", "Kestrovane_Regular.ttf", "Kestrovane_UI.ttf", "Kestrovane_Light.ttf" }) {
        EXPECT_TRUE(QFile::exists(QString(":/Fonts/") + font)) << font;
    }
}

// Each of the four rounds sets the skin first, then the texts, and only then builds new windows,
// so nothing drawn in one round carries over to the next.
TEST_F(ScreenshotTest, WindowsRenderInAllFourSkins)
{
    for (int skin : { 1, 0 }) {
        for (int language : { 0, 1 }) {
            UseSkin(skin, language);
            const QString folder = CSkinSwitcher::GetSkinDirName(skin, language);
            // Reads the globals, not the loop values, so it has to come after UseSkin.
            CSkinSwitcher::SwitchSkinS(g_enumSkin, g_enumLanguage);
            // The English folders are shown with the English texts, as start-up does.
            QTranslator english;
            // The source texts are Chinese, so a Chinese round needs no translator: translate()
            // returns the source text when it finds no translation. The English one must be
            // installed before the dialogs are built, because their texts are looked up as they
            // are passed in.
            if (language == 1) {
                ASSERT_TRUE(english.load(KG_PROGRAM_DIR "/Language-EN-US.qm"));
                QCoreApplication::installTranslator(&english);
            }
            const auto tr
                = [](const char* context, const char* text) { return QCoreApplication::translate(context, text); };

            // Parent of the dialogs below and declared before them, so it is destroyed after them.
            // The other way round it would delete children that live on the stack.
            dialogMain main;
            main.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
            Check(&main, folder, "dialogMain");
            EXPECT_FALSE(main.BackgroundPixmap().isNull());

            dialogMsgBox box(&main, tr("dialogMain", "有新版本可用，是否更新？"), "", 1, 1, "key");
            box.show();
            // Every text the frame itself shows is in the folder's language.
            for (QAbstractButton* b : box.findChildren<QAbstractButton*>()) {
                if (b->text().isEmpty()) {
                    continue; // an image button
                }
                // Works both ways: a Chinese round needs a Chinese character in every button text,
                // an English round allows none. A button left as "OK" fails with language 0.
                EXPECT_EQ(HasCjk(b->text()), language == 0)
                    << b->objectName().toStdString() << " in " << folder.toStdString();
            }
            Check(&box, folder, "dialogMsgBox");
            EXPECT_FALSE(box.BackgroundPixmap().isNull());
            box.hide();

            // The pairing guide's long message, as bounded as MsgBox bounds it.
            dialogMsgBox pair(&main,
                tr("Qlc31BluetoothGuide",
                    "由于新框架优化调整，首次连接请先使用有线连接KV QLC31 Cooler Pro检查升级至最新固件，再连接蓝牙。"),
                tr("Qlc31BluetoothGuide", "提示"), 0, 4, QString());
            pair.setMaximumWidth(300);
            pair.show();
            Check(&pair, folder, "dialogMsgBox.pairing");
            pair.hide();

            dialogToast toast(&main, tr("dialogMain", "正在切换，请稍候..."), 0, 60000);
            toast.show();
            Check(&toast, folder, "dialogToast");
            EXPECT_FALSE(toast.BackgroundPixmap().isNull());
            toast.hide();

            dialogInputBox input(&main);
            input.InitData(tr("dialogInputBox", "请输入内容"), tr("dialogInputBox", "输入"), "Macro 1", 0, 0);
            input.show();
            Check(&input, folder, "dialogInputBox");
            EXPECT_FALSE(input.BackgroundPixmap().isNull());
            input.hide();

            DialogImageCrop crop(&main);
            // The source is a picture that kNamedFiles requires in every folder. No crop is
            // carried out here; only the look of the dialog is tested.
            crop.SetImage(QString(":/Pictures/%1/SplashScreen.png").arg(folder), ProgramDir() + "out.png");
            crop.show();
            Check(&crop, folder, "DialogImageCrop");
            crop.hide();
            // In a Chinese round the translator was never installed, and the call just returns
            // false.
            QCoreApplication::removeTranslator(&english);
        }
    }
}
