// Image crop dialog: zoom, drag limits and the 428 x 142 result.
#include "CSkinSwitcher.h"
#include "DialogImageCrop.h"
#include "GuiTestEnv.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace {
// Left half red, right half blue, a green band at the top.
QString MakePicture(const QString& dir, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
    // The band is drawn last so that it covers both halves. With h = 284 it is 28 rows high, which
    // is 14 rows once shown at scale 0.5.
    p.fillRect(0, 0, w, h / 10, Qt::green);
    p.end();
    const QString path = dir + "source.png";
    img.save(path);
    return path;
}
} // namespace

class CropTest : public GuiTest {
protected:
    // Writes the picture as source.png, replacing the one before, and returns once the dialog is
    // on screen. The ASSERT needs a void function, and when it fails it leaves only Open, not the
    // calling test.
    void Open(DialogImageCrop& dlg, int w, int h, const QString& out)
    {
        dlg.SetImage(MakePicture(ProgramDir(), w, h), out);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }
};

TEST_F(CropTest, WholePictureAtBaseScaleGives428x142)
{
    DialogImageCrop dlg;
    const QString out = ProgramDir() + "crop.png";
    Open(dlg, 856, 284, out);
    // 428 / 856 and 142 / 284 are both 0.5, so the whole picture fills the frame exactly.
    EXPECT_DOUBLE_EQ(dlg.BaseScale(), 0.5);
    EXPECT_DOUBLE_EQ(dlg.Scale(), 0.5);
    EXPECT_EQ(dlg.CropRect().size(), QSize(428, 142));
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const QImage saved(out);
    ASSERT_EQ(saved.size(), QSize(428, 142));
    // Saved pixels map back to the source at twice their coordinates: (5, 70) is (10, 140) in the
    // red half, (420, 70) is (840, 140) in the blue half, and (214, 3) is (428, 6), inside the
    // 28-row band.
    EXPECT_EQ(QColor(saved.pixel(5, 70)), QColor(Qt::red));
    EXPECT_EQ(QColor(saved.pixel(420, 70)), QColor(Qt::blue));
    EXPECT_EQ(QColor(saved.pixel(214, 3)), QColor(Qt::green));
}

TEST_F(CropTest, WidePictureDragsSidewaysOnlyUpToItsEdge)
{
    DialogImageCrop dlg;
    const QString out = ProgramDir() + "crop.png";
    Open(dlg, 1712, 284, out); // twice the frame's proportion: base scale 0.5, shown 856 x 142
    QWidget* box = dlg.ImageBox();
    const QPoint c = dlg.CropRect().center();
    WindowPress(box, c);
    // The move goes far past the limit sideways and also 60 down. The shown picture is exactly as
    // high as the frame, so it has no room to move vertically.
    WindowMove(box, c + QPoint(-1000, 60));
    WindowRelease(box, c + QPoint(-1000, 60));
    // Offset counts from the centred position, so half of the surplus width lies on each side:
    // (856 - 428) / 2 = 214.
    EXPECT_DOUBLE_EQ(dlg.Offset().x(), -(856 - 428) * 0.5);
    EXPECT_DOUBLE_EQ(dlg.Offset().y(), 0.0);
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    const QImage saved(out);
    ASSERT_EQ(saved.size(), QSize(428, 142));
    // At offset -214 the frame starts at shown column 428, so saved x = 5 is source column 866,
    // past the colour change at 856. Without the drag it would be column 438, still red.
    EXPECT_EQ(QColor(saved.pixel(5, 70)), QColor(Qt::blue)); // the right half now fills the frame
}

TEST_F(CropTest, ZoomStopsAtTheSlidersEnds)
{
    DialogImageCrop dlg;
    Open(dlg, 856, 284, ProgramDir() + "crop.png");
    // One click more than the slider's top value of 20, so the last one has to be absorbed.
    for (int i = 0; i < 21; ++i) {
        QTest::mouseClick(dlg.ZoomInButton(), Qt::LeftButton);
    }
    EXPECT_EQ(dlg.Slider()->value(), 20);
    // The expected ratio equals 1.05 to the power of 20, within the tolerance.
    EXPECT_NEAR(dlg.Scale() / dlg.BaseScale(), 2.6533, 1e-3);
    // An angle delta of 120 is one notch of an ordinary wheel. Upwards it must change nothing at
    // the top end.
    QWheelEvent wheel(QPointF(10, 10), dlg.ImageBox()->mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, 120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(dlg.ImageBox(), &wheel);
    EXPECT_EQ(dlg.Slider()->value(), 20);
    QWheelEvent back(QPointF(10, 10), dlg.ImageBox()->mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, -120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(dlg.ImageBox(), &back);
    // A single notch back gives 19 at once, so the surplus click and notch were not stored up
    // beyond the end.
    EXPECT_EQ(dlg.Slider()->value(), 19);
}

TEST_F(CropTest, FailedSaveIsReportedNotAccepted)
{
    DialogImageCrop dlg;
    // The folder is never created, so writing the image there fails.
    const QString out = ProgramDir() + "missing-folder/crop.png";
    Open(dlg, 856, 284, out);
    int reported = 0;
    // Answers the error message without opening a box, which would otherwise wait for input in the
    // middle of the click.
    CModalSeam::SetMsgBoxHandler([&](const structMsgBoxRequest& r) {
        ++reported;
        EXPECT_EQ(r.iconKind, 3);
        return 0;
    });
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    EXPECT_EQ(reported, 1);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    QString error;
    // Calling the save directly shows how the failure is passed on: false, with a text in the
    // argument.
    EXPECT_FALSE(dlg.SaveCrop(error));
    EXPECT_FALSE(error.isEmpty());

    // Cancel leaves an existing output untouched and rejects.
    QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(CropTest, ExecWithOverlayGoesThroughTheSeam)
{
    DialogImageCrop dlg;
    dlg.SetImage(MakePicture(ProgramDir(), 856, 284), ProgramDir() + "crop.png");
    // Takes the place of the modal loop: it shows the dialog, presses OK and hands back the
    // result, which ExecWithOverlay must return unchanged. The cast relies on the dialog passed in
    // being the one that was run.
    CModalSeam::SetExecHandler([](QDialog* d, QWidget*) {
        d->show();
        QTest::mouseClick(static_cast<DialogImageCrop*>(d)->OkButton(), Qt::LeftButton);
        return d->result();
    });
    EXPECT_EQ(dlg.ExecWithOverlay(nullptr), QDialog::Accepted);
    EXPECT_EQ(QImage(ProgramDir() + "crop.png").size(), QSize(428, 142));
}

TEST_F(CropTest, ParentGoingAwayDuringTheRunLeavesNothingBehind)
{
    auto* parent = new QWidget;
    parent->resize(1220, 820);
    parent->show();
    // It must be on the heap, because deleting the parent deletes its children too. Neither
    // pointer may be used after the run, so the checks look only at the returned value and the
    // file.
    auto* dlg = new DialogImageCrop(parent); // the caller's usual form: a child of its page
    dlg->SetImage(MakePicture(ProgramDir(), 856, 284), ProgramDir() + "crop.png");
    WhenModalShown([parent](QWidget*) { delete parent; });
    EXPECT_EQ(dlg->ExecWithOverlay(parent), QDialog::Rejected);
    EXPECT_FALSE(QFile::exists(ProgramDir() + "crop.png"));
}

// The dialog follows the skin: its panel, its picture box and its OK and
// Cancel buttons take the colours of the light and of the dark skin.
TEST_F(CropTest, FollowsTheSkin)
{
    struct structLook {
        int skin;
        QColor panel, box, ok, cancel;
    };
    const structLook looks[] = { { 0, QColor("#F3F5F7"), QColor("#E9ECEF"), QColor("#00DDAA"), QColor("#E9ECEF") },
        { 1, QColor("#15171A"), QColor("#262A30"), QColor("#00DDAA"), QColor("#262A30") } };
    // Allows a difference of 3 per colour channel. Panel and box colours differ by at least 8 in
    // every channel in both skins, so one cannot pass for the other.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3
            && std::abs(a.blue() - b.blue()) <= 3;
    };
    for (const structLook& look : looks) {
        SCOPED_TRACE(look.skin);
        UseSkin(look.skin, 0);
        // Switched before the dialog is built, so the picture taken below shows it as it first
        // appears in this skin.
        CSkinSwitcher::SwitchSkinS(g_enumSkin, g_enumLanguage);
        DialogImageCrop dlg;
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        const QImage shot = dlg.grab().toImage();
        // Translates a widget's own point into the dialog's coordinates to read it from the one
        // grab. This needs a device pixel ratio of 1, where image pixels and widget coordinates
        // agree.
        const auto at = [&](QWidget* w, QPoint p) { return QColor(shot.pixel(w->mapTo(&dlg, p))); };
        QWidget* frame = dlg.findChild<QWidget*>("widget");
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(near(at(frame, QPoint(10, frame->height() / 2)), look.panel))
            << at(frame, QPoint(10, frame->height() / 2)).name().toStdString();
        EXPECT_TRUE(near(at(dlg.ImageBox(), QPoint(3, dlg.ImageBox()->height() / 2)), look.box))
            << at(dlg.ImageBox(), QPoint(3, dlg.ImageBox()->height() / 2)).name().toStdString();
        EXPECT_TRUE(near(at(dlg.OkButton(), QPoint(4, 4)), look.ok))
            << at(dlg.OkButton(), QPoint(4, 4)).name().toStdString();
        EXPECT_TRUE(near(at(dlg.CancelButton(), QPoint(4, 4)), look.cancel))
            << at(dlg.CancelButton(), QPoint(4, 4)).name().toStdString();
    }
    // The style sheet belongs to the whole application and would otherwise carry over into later
    // tests.
    qApp->setStyleSheet(QString());
}
