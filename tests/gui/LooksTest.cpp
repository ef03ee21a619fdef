// How the skinned windows look where a test can tell from the drawn pixels:
// the drop-down lists and their arrows, the pictures that must say what they
// show, the scene's "+" and the mouse picture, the dialogs' corners, and the
// rounded windows cut to their shape where no compositor blends their corners
// (offscreen through the compositing question, and once on a real X server).
#include "CMyDialog.h"
#include "CSkinSwitcher.h"
#include "DialogImageCrop.h"
#include "FormQlc31Product.h"
#include "FormTyk44Product.h"
#include "Globals.h"
#include "GuiTestEnv.h"
#include "MissionCenter.h"
#include "NinePatch.h"
#include "WindowShape.h"
#include "XvfbServer.h"
#include "dialogMain.h"
#include "dialogMsgBox.h"
#include "dialogQLC31Functions_Screen_Official_Img.h"
#include "dialogQLC31Functions_Screen_Param_Option.h"
#include "formQLC31Functions_Cooling_Config_Option.h"
#include "formQLC31Functions_Scene.h"
#include "formQLC31Functions_Scene_Config.h"
#include "formSetting.h"
#include "formTYK44_DeviceShow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBitmap>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include <cmath>

namespace {

class Looks : public GuiTest {
protected:
    void TearDown() override
    {
        WindowShape::SetCompositedQuery({});
        CMissionCenterBase::StopAll();
        GuiTest::TearDown();
    }
    // Skin and language as the user chose them, the skin's sheet in force.
    void Use(int skin, int language)
    {
        UseSkin(skin, language);
        QCoreApplication::removeTranslator(&m_english);
        if (language == 1) {
            ASSERT_TRUE(m_english.load(KG_PROGRAM_DIR "/Language-EN-US.qm"));
            QCoreApplication::installTranslator(&m_english);
        }
        CSkinSwitcher::SwitchSkinS(g_enumSkin, g_enumLanguage);
        QCoreApplication::processEvents(); // the language change reaches the windows
    }
    QTranslator m_english;
};

QRect GlobalRect(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The pixels of `image` inside `area` that differ from `background` by more
// than anti-aliasing noise, as their bounding box (empty: none).
QRect Drawn(const QImage& image, const QRect& area, QRgb background)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            const int d = std::abs(qRed(c) - qRed(background)) + std::abs(qGreen(c) - qGreen(background))
                + std::abs(qBlue(c) - qBlue(background)) + std::abs(qAlpha(c) - qAlpha(background));
            if (d > 60) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// The arrow a drop-down draws in its button: the drawn part of the box's
// right end (inside its border), as an image.
QImage ArrowOf(QComboBox* combo)
{
    const QImage image = combo->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRect button(image.width() - 26, 3, 23, image.height() - 6);
    const QRgb fill = image.pixel(image.width() - 30, image.height() / 2);
    const QRect arrow = Drawn(image, button, fill);
    return arrow.isEmpty() ? QImage() : image.copy(arrow);
}

} // namespace

// The Settings page's drop-downs open a list whose rows have room around
// their text, and whose lower edge does not run across the drop-down below.
TEST_F(Looks, SettingsDropDownListsArePaddedAndClearTheNextBox)
{
    for (int skin : { 1, 0 }) {
        for (int language : { 0, 1 }) {
            SCOPED_TRACE(QString("skin %1 language %2").arg(skin).arg(language).toStdString());
            Use(skin, language);
            formSetting page;
            page.resize(930, 700);
            ASSERT_TRUE(Shown(&page));
            const auto boxes = page.findChildren<QComboBox*>();
            QComboBox* languageBox = page.findChild<QComboBox*>("comboBoxLanguage");
            QComboBox* skinBox = page.findChild<QComboBox*>("comboBoxSkin");
            ASSERT_TRUE(languageBox && skinBox);
            for (QComboBox* box : { languageBox, skinBox }) {
                box->showPopup();
                QWidget* list = box->view()->window();
                ASSERT_TRUE(WaitGui([&] { return list->isVisible(); }));
                const int row = box->view()->visualRect(box->model()->index(0, 0)).height();
                EXPECT_GE(row, box->view()->fontMetrics().height() + 8) << box->objectName().toStdString();
                const int bottom = GlobalRect(list).bottom();
                for (QComboBox* other : boxes) {
                    const QRect r = GlobalRect(other);
                    if (other != box && other->isVisible() && r.top() > GlobalRect(box).top()) {
                        EXPECT_FALSE(bottom >= r.top() && bottom < r.bottom())
                            << box->objectName().toStdString() << " list ends at " << bottom << " across "
                            << other->objectName().toStdString() << " " << r.top() << ".." << r.bottom();
                    }
                }
                box->hidePopup();
            }
        }
    }
    QCoreApplication::removeTranslator(&m_english);
}

// Every drop-down of the cooler's pages draws the arrow the Settings page's do.
TEST_F(Looks, DropDownsDrawOneArrow)
{
    for (int skin : { 1, 0 }) {
        SCOPED_TRACE(skin);
        Use(skin, 1);
        formSetting settings;
        settings.resize(930, 700);
        ASSERT_TRUE(Shown(&settings));
        const QImage want = ArrowOf(settings.findChild<QComboBox*>("comboBoxLanguage"));
        ASSERT_FALSE(want.isNull());
        formQLC31Functions_Cooling_Config_Option cooling;
        cooling.resize(430, 400);
        ASSERT_TRUE(Shown(&cooling));
        formQLC31Functions_Scene scene(nullptr, 60000);
        scene.resize(880, 600);
        ASSERT_TRUE(Shown(&scene));
        auto boxes = cooling.findChildren<QComboBox*>() + scene.findChildren<QComboBox*>();
        ASSERT_GE(boxes.size(), 3);
        for (QComboBox* box : boxes) {
            if (box->isVisible()) {
                EXPECT_EQ(ArrowOf(box), want) << box->objectName().toStdString();
            }
        }
    }
    QCoreApplication::removeTranslator(&m_english);
}

// Pictures that stand for something say so when the pointer rests on them,
// in the interface's language, and follow a change of language.
TEST_F(Looks, PicturesOfConnectionsAndTheProgramTilesCloseSayWhatTheyAre)
{
    Use(1, 0);
    FormQlc31Product cooler(nullptr);
    FormTyk44Product mouse(nullptr);
    formTYK44_DeviceShow mouseCard(nullptr);
    formQLC31Functions_Scene_Process_Item tile(nullptr, 0);
    cooler.UpdateConnTypeIcon(2);
    mouse.slot_Tyk44ConnTypeChanged(1);
    struct_get_tlv_JsonInfo wired;
    wired.i_wireless_status = 2;
    mouseCard.slot_NoticeComplete_get_tlv(QString(), true, wired);
    struct Case {
        QWidget* picture;
        const char* chinese;
        const char* english;
    };
    const Case cases[] = {
        { cooler.ConnTypeLabel(), "蓝牙连接", "Bluetooth connection" },
        { mouse.ConnTypeLabel(), "2.4G无线连接", "2.4 GHz wireless connection" },
        { mouseCard.labelConnectMode, "有线连接", "Wired connection" },
        { tile.CloseButton(), "移除此程序", "Remove this program" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.picture->toolTip(), QString::fromUtf8(c.chinese));
    }
    Use(1, 1);
    for (const Case& c : cases) {
        EXPECT_EQ(c.picture->toolTip(), QString::fromUtf8(c.english));
    }
    QCoreApplication::removeTranslator(&m_english);
}

// The scene's "+" that adds a program is a target of 24 px and more, and its
// sign fills it as far as a finger needs to see it.
TEST_F(Looks, ScenePlusIsLargeEnoughToHit)
{
    for (int skin : { 1, 0 }) {
        Use(skin, 0);
        formQLC31Functions_Scene scene(nullptr, 60000);
        scene.resize(880, 600);
        ASSERT_TRUE(Shown(&scene));
        QPushButton* plus = nullptr; // the shown scene's
        for (QPushButton* b : scene.findChildren<QPushButton*>("pushButtonProcessManager")) {
            plus = b->isVisible() ? b : plus;
        }
        ASSERT_NE(plus, nullptr);
        EXPECT_GE(plus->width(), 24);
        EXPECT_GE(plus->height(), 24);
        const QImage image = plus->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QRect sign = Drawn(image, image.rect().adjusted(3, 3, -3, -3), image.pixel(image.width() / 2, 3));
        EXPECT_GE(sign.width(), 12) << skin;
        EXPECT_GE(sign.height(), 12) << skin;
    }
}

// The mouse picture of the key page keeps its shape on a card shorter than
// the design (as on a 1280 x 720 screen), and the names stay by their lines.
TEST_F(Looks, MousePictureKeepsItsShapeOnAShortCard)
{
    Use(1, 1);
    formTYK44_DeviceShow card(nullptr);
    card.SetShowMode(eiTYK44_DeviceShowMode_Temperature); // the picture alone, without the names
    const auto drawn = [&card](QSize size) {
        card.resize(size);
        const QImage image = card.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        return Drawn(image, image.rect().adjusted(0, 0, 0, -40), image.pixel(1, 1));
    };
    ASSERT_TRUE(Shown(&card));
    const QRect tall = drawn(QSize(493, 576));
    const QRect shortCard = drawn(QSize(493, 476));
    ASSERT_FALSE(tall.isEmpty());
    ASSERT_FALSE(shortCard.isEmpty());
    const double want = double(tall.width()) / tall.height();
    const double got = double(shortCard.width()) / shortCard.height();
    EXPECT_NEAR(got / want, 1.0, 0.03) << tall.width() << "x" << tall.height() << " -> " << shortCard.width() << "x"
                                       << shortCard.height();
    // Each name lies inside the picture.
    card.SetShowMode(eiTYK44_DeviceShowMode_Key);
    const QRect picture = card.GetBackgroundRect();
    for (int i = 0; i < 6; ++i) {
        QLabel* name = card.ButtonLabel(i);
        EXPECT_TRUE(picture.contains(name->geometry().center())) << i;
    }
}

// The Screen page's dialogs have the rounded corners of the message box.
TEST_F(Looks, ScreenDialogsHaveTheCornersOfTheOtherDialogs)
{
    for (int skin : { 1, 0 }) {
        Use(skin, 0);
        dialogMsgBox box(nullptr, "?", "", 1, 1, "");
        ASSERT_TRUE(Shown(&box));
        dialogQLC31Functions_Screen_Official_Img official(nullptr);
        dialogQLC31Functions_Screen_Param_Option option(nullptr);
        const auto corner
            = [](QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32).copy(0, 0, 14, 14); };
        const QImage want = corner(&box);
        for (CMyDialog* dialog : std::initializer_list<CMyDialog*> { &official, &option }) {
            ASSERT_TRUE(Shown(dialog));
            const QImage got = corner(dialog);
            int worst = 0;
            for (int y = 0; y < want.height(); ++y) {
                for (int x = 0; x < want.width(); ++x) {
                    worst = std::max(worst, std::abs(qAlpha(got.pixel(x, y)) - qAlpha(want.pixel(x, y))));
                }
            }
            EXPECT_LE(worst, 40) << dialog->objectName().toStdString() << " skin " << skin;
            EXPECT_EQ(qAlpha(got.pixel(0, 0)), 0) << dialog->objectName().toStdString();
        }
    }
}

// Where nothing composes the windows, a rounded frameless window is cut to
// what it draws: its corners are not part of it, its edges and middle are.
// Where something does, it stays whole.
TEST_F(Looks, RoundedWindowsAreCutToTheirShapeWithoutACompositor)
{
    Use(1, 0);
    bool composited = false;
    WindowShape::SetCompositedQuery([&composited](const QWidget*) { return composited; });
    dialogMsgBox box(nullptr, "?", "", 1, 1, "");
    dialogQLC31Functions_Screen_Official_Img official(nullptr);
    for (QWidget* w : std::initializer_list<QWidget*> { &box, &official }) {
        SCOPED_TRACE(w->objectName().toStdString());
        ASSERT_TRUE(Shown(w));
        const QRegion cut = w->mask();
        ASSERT_FALSE(cut.isEmpty());
        const QRect r = w->rect();
        for (QPoint corner : { r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight() }) {
            EXPECT_FALSE(cut.contains(corner)) << corner.x() << "," << corner.y();
        }
        for (QPoint inside : { r.center(), QPoint(r.center().x(), 0), QPoint(0, r.center().y()),
                 QPoint(r.right(), r.center().y()), QPoint(r.center().x(), r.bottom()) }) {
            EXPECT_TRUE(cut.contains(inside)) << inside.x() << "," << inside.y();
        }
        // A new size, a new cut.
        w->resize(w->width() + 40, w->height() + 20);
        EXPECT_TRUE(w->mask().contains(QPoint(w->width() - 1, w->height() / 2)));
        EXPECT_FALSE(w->mask().contains(QPoint(w->width() - 1, w->height() - 1)));
        // A compositor started: the cut goes at the next show.
        composited = true;
        w->hide();
        w->show();
        EXPECT_TRUE(w->mask().isEmpty());
        composited = false;
        w->hide();
    }
}

// The same on a real X server that runs no compositing manager: the platform
// says so and the window is cut, and the crop dialog's corners show no
// near-black pixel. Run in a child on an Xvfb of its own.
TEST_F(Looks, RoundedWindowsAreCutOnAnXServerWithoutACompositor)
{
    if (qEnvironmentVariableIsSet("KG_LOOKS_ON_X")) {
        // The child, on the X server.
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        dialogMsgBox box(nullptr, "?", "", 1, 1, "");
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        EXPECT_FALSE(WindowShape::Composited(&box));
        EXPECT_FALSE(box.mask().isEmpty());
        EXPECT_FALSE(box.mask().contains(QPoint(0, 0)));
        // The crop dialog over a grey backdrop, as the X server shows it: its
        // corner arcs hold the dialog's and the backdrop's colours, no
        // near-black pixel (a faint pixel left in the cut shows so). The light
        // skin, where a dark pixel stands out.
        Use(enumSkin_White, 0);
        QWidget backdrop(nullptr, Qt::FramelessWindowHint);
        backdrop.setObjectName("backdrop");
        backdrop.setStyleSheet("#backdrop { background: #b4b4b4; }");
        backdrop.setGeometry(0, 0, 900, 700);
        ASSERT_TRUE(Shown(&backdrop));
        DialogImageCrop crop;
        crop.move(60, 50);
        ASSERT_TRUE(Shown(&crop));
        const QRect place(crop.mapToGlobal(QPoint(0, 0)), crop.size());
        QScreen* screen = QGuiApplication::primaryScreen();
        const auto shot
            = [&] { return screen->grabWindow(0, place.x(), place.y(), place.width(), place.height()).toImage(); };
        const auto dark = [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c) < 3 * 96; };
        QImage image;
        // Drawn once the middle and the lower edge show the dialog's colour.
        ASSERT_TRUE(WaitGui([&] {
            image = shot();
            return image.size() == place.size() && !dark(image.pixel(image.width() / 2, image.height() / 2))
                && !dark(image.pixel(image.width() / 2, image.height() - 2));
        }));
        const int side = 16;
        const int w = image.width();
        const int h = image.height();
        for (QPoint origin : { QPoint(0, 0), QPoint(w - side, 0), QPoint(0, h - side), QPoint(w - side, h - side) }) {
            QStringList nearBlack;
            for (int y = origin.y(); y < origin.y() + side; ++y) {
                for (int x = origin.x(); x < origin.x() + side; ++x) {
                    if (dark(image.pixel(x, y))) {
                        nearBlack << QString("%1,%2").arg(x).arg(y);
                    }
                }
            }
            EXPECT_TRUE(nearBlack.isEmpty())
                << "corner at " << origin.x() << "," << origin.y() << ": " << nearBlack.join(' ').toStdString();
        }
        return;
    }
    XvfbServer xvfb;
    QString error;
    if (!xvfb.Start(error, QStringLiteral("1024x768x24"))) {
        GTEST_SKIP() << error.toStdString();
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", xvfb.Display());
    env.insert("KG_LOOKS_ON_X", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        { "--gtest_filter=Looks.RoundedWindowsAreCutOnAnXServerWithoutACompositor" });
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

// The cut of a window's picture holds exactly the pixels the picture draws
// with an alpha of half and more (the bitmap of its alpha channel), for the
// skins' window pictures at their own size and scaled as the windows scale
// them, placed where the window draws it: read from the scaled picture, and
// from the picture as loaded where its corners are kept.
TEST_F(Looks, PictureCutIsTheDrawnPartOfThePicture)
{
    struct Case {
        const char* name;
        int corner; // nine-patch corner width and height
        int cornerHeight;
        QList<QSize> sizes; // empty size: the picture's own
    };
    const Case cases[] = {
        { "bg.png", 156, 55, { QSize(), QSize(1220, 768), QSize(1366, 900) } },
        { "bg.MsgBox.png", 10, 10, { QSize(), QSize(300, 180) } },
        { "bg.InputBox.png", 10, 10, { QSize(), QSize(420, 200) } },
        { "bg.Toast.png", 10, 10, { QSize() } },
        { "img_pop_bg_normal.png", 0, 0, { QSize(), QSize(500, 300) } },
    };
    for (const char* folder : { "skin_black_zh_cn", "skin_white_en_us" }) {
        for (const Case& c : cases) {
            const QPixmap picture(QString(":/Pictures/%1/%2").arg(folder, c.name));
            ASSERT_FALSE(picture.isNull()) << folder << "/" << c.name;
            for (QSize size : c.sizes) {
                size = size.isEmpty() ? picture.size() : size;
                SCOPED_TRACE(
                    QString("%1/%2 at %3x%4").arg(folder, c.name).arg(size.width()).arg(size.height()).toStdString());
                const QPixmap scaled
                    = ScaleNinePatchPixmap(picture, c.corner, c.cornerHeight, size.width(), size.height());
                const QPoint at(3, 5);
                const QImage alpha = scaled.toImage()
                                         .convertToFormat(QImage::Format_ARGB32)
                                         .createAlphaMask(Qt::ThresholdAlphaDither | Qt::AvoidDither);
                const QRegion want = QRegion(QBitmap::fromImage(alpha)).translated(at);
                ASSERT_FALSE(want.isEmpty());
                const auto same = [&want](const QRegion& got) {
                    const QRegion differ = got.xored(want);
                    return differ.isEmpty() ? std::string()
                                            : "first difference at " + std::to_string(differ.boundingRect().x()) + ","
                            + std::to_string(differ.boundingRect().y());
                };
                EXPECT_EQ(same(WindowShape::Opaque(scaled, at)), "") << "read from the scaled picture";
                // Read from the picture as loaded, as a window with corners does.
                QRegion fromCorners;
                if (c.corner > 0) {
                    ASSERT_TRUE(WindowShape::NinePatchOpaque(picture, c.corner, c.cornerHeight, size, at, fromCorners));
                    EXPECT_EQ(same(fromCorners), "") << "read from the picture's corners";
                } else {
                    EXPECT_FALSE(
                        WindowShape::NinePatchOpaque(picture, c.corner, c.cornerHeight, size, at, fromCorners));
                }
            }
        }
    }
}

// Without a compositor the crop dialog, drawn by its style sheet, is cut to
// what its corners draw: its corner pixels are cut away, its edges kept, and
// no pixel left in the cut along the four corner arcs is drawn faintly (such
// a pixel shows near-black where nothing blends it), in both skins and at
// its size and larger ones.
TEST_F(Looks, CropDialogCutLeavesNoFaintPixelsOnItsCorners)
{
    WindowShape::SetCompositedQuery([](const QWidget*) { return false; });
    for (int skin : { 1, 0 }) {
        Use(skin, 0);
        DialogImageCrop dialog;
        ASSERT_TRUE(Shown(&dialog));
        for (QSize size : { dialog.size(), dialog.size() + QSize(41, 0), dialog.size() + QSize(0, 37) }) {
            SCOPED_TRACE(QString("skin %1, %2x%3").arg(skin).arg(size.width()).arg(size.height()).toStdString());
            dialog.resize(size);
            ASSERT_TRUE(WaitGui([&] { return dialog.size() == size; }));
            const QRegion cut = dialog.mask();
            ASSERT_FALSE(cut.isEmpty());
            const QImage image = dialog.grab().toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(image.size(), size);
            const QRect r = dialog.rect();
            for (QPoint corner : { r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight() }) {
                EXPECT_FALSE(cut.contains(corner)) << corner.x() << "," << corner.y();
            }
            for (QPoint inside : { r.center(), QPoint(r.center().x(), 0), QPoint(0, r.center().y()),
                     QPoint(r.right(), r.center().y()), QPoint(r.center().x(), r.bottom()) }) {
                EXPECT_TRUE(cut.contains(inside)) << inside.x() << "," << inside.y();
            }
            const int side = 16; // the 12 px corners and a margin
            for (QPoint origin : { r.topLeft(), QPoint(r.right() + 1 - side, 0), QPoint(0, r.bottom() + 1 - side),
                     QPoint(r.right() + 1 - side, r.bottom() + 1 - side) }) {
                QStringList faint;
                QStringList lost;
                for (int y = origin.y(); y < origin.y() + side; ++y) {
                    for (int x = origin.x(); x < origin.x() + side; ++x) {
                        const int alpha = qAlpha(image.pixel(x, y));
                        const QString at = QString("%1,%2(%3)").arg(x).arg(y).arg(alpha);
                        if (cut.contains(QPoint(x, y)) && alpha < 128) {
                            faint << at;
                        } else if (!cut.contains(QPoint(x, y)) && alpha > 200) {
                            lost << at;
                        }
                    }
                }
                EXPECT_TRUE(faint.isEmpty()) << "faint pixels in the cut: " << faint.join(' ').toStdString();
                EXPECT_TRUE(lost.isEmpty()) << "drawn pixels cut away: " << lost.join(' ').toStdString();
            }
        }
    }
}

// The dimming while a message box is open covers the whole main window, its
// last column and row too, also when the window is wider and taller than the
// design and when it changes its size under the box (light skin, where an
// undimmed edge shows).
TEST_F(Looks, DimmingCoversTheWholeWindow)
{
    Use(enumSkin_White, 0);
    dialogMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.resize(1221, 821);
    ASSERT_TRUE(WaitGui([&w] { return w.size() == QSize(1221, 821); }));
    const auto brightness = [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); };
    // Pixels of the window's last column and row (clear of the rounded
    // corners) that the dimming leaves as bright as they were.
    const auto undimmed = [&](const QImage& before, const QImage& after) {
        QStringList out;
        const int right = after.width() - 1;
        const int bottom = after.height() - 1;
        std::vector<QPoint> edge;
        for (int y = 20; y < bottom - 20; y += 7) {
            edge.emplace_back(right, y);
            edge.emplace_back(right - 1, y);
        }
        for (int x = 20; x < right - 20; x += 9) {
            edge.emplace_back(x, bottom);
        }
        for (QPoint p : edge) {
            const QRgb was = before.pixel(p);
            const QRgb now = after.pixel(p);
            if (qAlpha(was) == 255 && brightness(now) * 10 > brightness(was) * 7) {
                out << QString("%1,%2").arg(p.x()).arg(p.y());
            }
        }
        return out.join(' ').left(200).toStdString();
    };
    const QImage before = w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QImage grown;
    WhenModalShown([&](QWidget* box) {
        const QImage dimmed = w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(undimmed(before, dimmed), "");
        w.resize(1260, 850);
        QCoreApplication::processEvents();
        grown = w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    dialogMsgBox::MsgBox(&w, "?", "", 0, 1, "", 0);
    ASSERT_EQ(grown.size(), QSize(1260, 850));
    QCoreApplication::processEvents();
    EXPECT_EQ(undimmed(w.grab().toImage().convertToFormat(QImage::Format_ARGB32), grown), "");
}
