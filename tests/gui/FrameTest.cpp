// Dragging, edge resizing and the nine-patch background of the skinned bases.
#include "CMyDialog.h"
#include "CSkinSwitcher.h"
#include "GuiTestEnv.h"
#include "NinePatch.h"
#include "WindowFrameLogic.h"
#include "dialogMain.h"

#include <QLabel>
#include <QPainter>
#include <QTest>

namespace {
class TestDialog : public CMyDialog {
public:
    explicit TestDialog(bool resizable, int margins = 0)
        : m_resizable(resizable)
        , m_margins(margins)
    {
        setObjectName("dialogMsgBox"); // borrow a real style sheet
        resize(400, 300);
    }
    void RetranslateUI() override { }
    bool IsResizable() override { return m_resizable; }
    QString GetBackgroudImageFileName(enumSkin, enumLanguage) override { return m_image; }
    void GetBackgroundMargins(int& a, int& b) override { a = b = m_margins; }
    QString m_image = "bg.MsgBox.png";

private:
    bool m_resizable;
    int m_margins;
};

// A picture whose every pixel differs from its neighbours, so any resampling of
// a corner shows.
QPixmap PatternPixmap(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba((x * 37 + y * 11) & 255, (x * 5 + y * 53) & 255, (x * y * 7) & 255, 255));
    return QPixmap::fromImage(img);
}

void ExpectCornersExact(const QImage& src, const QImage& out, int a, int b)
{
    const int W = src.width(), H = src.height(), tw = out.width(), th = out.height();
    EXPECT_EQ(src.copy(0, 0, a, b), out.copy(0, 0, a, b));
    EXPECT_EQ(src.copy(W - a, 0, a, b), out.copy(tw - a, 0, a, b));
    EXPECT_EQ(src.copy(0, H - b, a, b), out.copy(0, th - b, a, b));
    EXPECT_EQ(src.copy(W - a, H - b, a, b), out.copy(tw - a, th - b, a, b));
}
} // namespace

class FrameTest : public GuiTest { };

TEST_F(FrameTest, NinePatchKeepsCornersAndStretchesTheRest)
{
    const QPixmap src = PatternPixmap(40, 40);
    const QImage out = ScaleNinePatchPixmap(src, 10, 10, 100, 60).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage in = src.toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(out.size(), QSize(100, 60));
    ExpectCornersExact(in, out, 10, 10);
    // The top piece (20 x 10) stretched to 80 x 10, the centre to 80 x 40.
    EXPECT_EQ(out.copy(10, 0, 80, 10), in.copy(10, 0, 20, 10).scaled(80, 10));
    EXPECT_EQ(out.copy(10, 10, 80, 40), in.copy(10, 10, 20, 20).scaled(80, 40));

    // No corners: a plain stretch; a target smaller than two corners falls back to it.
    EXPECT_EQ(ScaleNinePatchPixmap(src, 0, 0, 100, 60).toImage(), src.scaled(100, 60).toImage());
    EXPECT_EQ(ScaleNinePatchPixmap(src, 10, 10, 15, 15).toImage(), src.scaled(15, 15).toImage());
    EXPECT_TRUE(ScaleNinePatchPixmap(QPixmap(), 10, 10, 100, 60).isNull());
}

TEST_F(FrameTest, NinePatchAtOddAndMinimalSizes)
{
    // Odd sizes and targets exactly two corners wide keep the corners exact
    // and fill the whole target; a target below two corners is a plain stretch.
    const QPixmap src = PatternPixmap(41, 37);
    const QImage in = src.toImage().convertToFormat(QImage::Format_ARGB32);
    const QSize exact[] = { { 101, 61 }, { 21, 21 }, { 20, 20 }, { 20, 97 }, { 333, 20 } };
    for (QSize t : exact) {
        const QImage out
            = ScaleNinePatchPixmap(src, 10, 10, t.width(), t.height()).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(out.size(), t);
        ExpectCornersExact(in, out, 10, 10);
        bool opaque = true; // no gap left between the pieces
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                opaque = opaque && qAlpha(out.pixel(x, y)) == 255;
        EXPECT_TRUE(opaque) << t.width() << "x" << t.height();
    }
    for (QSize t : { QSize(19, 60), QSize(60, 19), QSize(1, 1) }) {
        EXPECT_EQ(ScaleNinePatchPixmap(src, 10, 10, t.width(), t.height()).toImage(),
            src.scaled(t.width(), t.height()).toImage())
            << t.width() << "x" << t.height();
    }
    // Corners only across: the left and right columns keep their width.
    const QImage cols = ScaleNinePatchPixmap(src, 10, 0, 90, 50).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(cols.size(), QSize(90, 50));
    EXPECT_EQ(cols.copy(0, 0, 10, 50), in.copy(0, 0, 10, 37).scaled(10, 50));
}

TEST_F(FrameTest, BackgroundCornersExactAfterRepeatedResizes)
{
    TestDialog dlg(true, 10);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QPixmap original(":/Pictures/skin_black_zh_cn/bg.MsgBox.png");
    ASSERT_FALSE(original.isNull());
    for (QSize s : { QSize(500, 300), QSize(290, 120), QSize(300, 130), QSize(640, 420) }) {
        dlg.resize(s);
        QCoreApplication::processEvents();
    }
    const QImage shown = dlg.BackgroundPixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shown.size(), QSize(640, 420));
    ExpectCornersExact(original.toImage().convertToFormat(QImage::Format_ARGB32), shown, 10, 10);
    // Every re-scale starts from the original picture, so shrinking first and
    // growing afterwards loses nothing.
    EXPECT_EQ(shown, ScaleNinePatchPixmap(original, 10, 10, 640, 420).toImage().convertToFormat(QImage::Format_ARGB32));
}

TEST_F(FrameTest, PressAreasFollowTheFixedOrder)
{
    struct Case {
        bool resizable;
        QPoint at;
        bool resizing;
        int direction;
        bool moving;
    } cases[] = {
        { false, { 395, 150 }, false, 0, false }, // border of a fixed window: nothing, not even a move
        { false, { 200, 150 }, false, 0, true },
        { true, { 395, 295 }, true, 8, false },
        { true, { 5, 5 }, true, 5, false },
        { true, { 395, 5 }, true, 6, false },
        { true, { 5, 295 }, true, 7, false },
        { true, { 389, 150 }, true, 2, false }, // strips reach w + 1 pixels in
        { true, { 388, 150 }, false, 0, true },
    };
    for (const Case& c : cases) {
        TestDialog dlg(c.resizable);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        WindowPress(&dlg, c.at);
        EXPECT_EQ(dlg.FrameState().resizing, c.resizing) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(dlg.FrameState().moving, c.moving) << c.at.x() << "," << c.at.y();
        if (c.resizing) {
            EXPECT_EQ(dlg.FrameState().resizeDirection, c.direction);
        }
        WindowRelease(&dlg, c.at);
        EXPECT_FALSE(dlg.FrameState().moving || dlg.FrameState().resizing);
    }
}

TEST_F(FrameTest, DragMovesByTheGlobalDeltaAndKeepsTheSize)
{
    TestDialog dlg(false);
    dlg.move(100, 100);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QRect before = dlg.frameGeometry();
    WindowPress(&dlg, QPoint(200, 150));
    WindowMove(&dlg, QPoint(250, 170));
    EXPECT_EQ(dlg.frameGeometry(), before.translated(50, 20));
    WindowMove(&dlg, QPoint(180, 140)); // local to the moved window
    EXPECT_EQ(dlg.frameGeometry(), before.translated(50 - 20, 20 - 10));
    WindowRelease(&dlg, QPoint(180, 140));
    EXPECT_EQ(dlg.size(), before.size());
}

TEST_F(FrameTest, EdgeResizeRespectsTheMinimumSize)
{
    TestDialog dlg(true);
    dlg.setMinimumSize(300, 200);
    dlg.move(200, 200);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QRect g = dlg.frameGeometry();

    // Left edge dragged too far right: the left edge stays where it was.
    WindowPress(&dlg, QPoint(5, 150));
    WindowMove(&dlg, QPoint(155, 150));
    EXPECT_EQ(dlg.frameGeometry(), g);
    WindowMove(&dlg, QPoint(-45, 150));
    EXPECT_EQ(dlg.frameGeometry(), g.adjusted(-50, 0, 0, 0));
    WindowRelease(&dlg, QPoint(-45, 150));

    // Top-left corner: the top follows, the left edge would make it too narrow.
    const QRect g2 = dlg.frameGeometry();
    WindowPress(&dlg, QPoint(5, 5));
    WindowMove(&dlg, QPoint(5 + 300, 5 - 40));
    EXPECT_EQ(dlg.frameGeometry(), g2.adjusted(0, -40, 0, 0));
    WindowRelease(&dlg, QPoint(305, -35));

    // Bottom-right below the minimum: the size is held at the minimum.
    WindowPress(&dlg, QPoint(dlg.width() - 3, dlg.height() - 3));
    WindowMove(&dlg, QPoint(10, 10));
    EXPECT_EQ(dlg.size(), QSize(300, 200));
    WindowRelease(&dlg, QPoint(10, 10));
}

// A press on the move area or a border asks the window system to move or resize
// the window (so compositors move it themselves, with their snapping); the
// hand-made drag runs only when the window system declines.
TEST_F(FrameTest, PressesHandTheMoveOrResizeToTheWindowSystem)
{
    struct Request {
        QWindow* window;
        Qt::Edges edges;
    };
    QVector<Request> requests;
    bool accept = true;
    struct Restore {
        ~Restore() { FrameSystemDrag() = nullptr; }
    } restore;
    FrameSystemDrag() = [&](QWindow* window, Qt::Edges edges) {
        requests.push_back({ window, edges });
        return accept;
    };
    struct Case {
        QPoint at;
        Qt::Edges edges;
    } cases[] = {
        { { 200, 150 }, Qt::Edges() },
        { { 395, 295 }, Qt::BottomEdge | Qt::RightEdge },
        { { 5, 5 }, Qt::TopEdge | Qt::LeftEdge },
        { { 395, 5 }, Qt::TopEdge | Qt::RightEdge },
        { { 5, 295 }, Qt::BottomEdge | Qt::LeftEdge },
        { { 389, 150 }, Qt::RightEdge },
        { { 5, 150 }, Qt::LeftEdge },
        { { 200, 5 }, Qt::TopEdge },
        { { 200, 295 }, Qt::BottomEdge },
    };
    TestDialog dlg(true);
    dlg.move(100, 100);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QRect before = dlg.frameGeometry();
    for (const Case& c : cases) {
        requests.clear();
        WindowPress(&dlg, c.at);
        ASSERT_EQ(requests.size(), 1) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(requests[0].window, dlg.windowHandle());
        EXPECT_EQ(requests[0].edges, c.edges) << c.at.x() << "," << c.at.y();
        // Taken by the window system: our own drag does nothing.
        EXPECT_FALSE(dlg.FrameState().moving || dlg.FrameState().resizing);
        WindowMove(&dlg, c.at + QPoint(30, 20));
        EXPECT_EQ(dlg.frameGeometry(), before);
        WindowRelease(&dlg, c.at + QPoint(30, 20));
    }
    // A fixed window never asks for a resize, and a press it ignores asks nothing.
    TestDialog fixed(false);
    fixed.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixed));
    requests.clear();
    WindowPress(&fixed, QPoint(395, 150));
    WindowRelease(&fixed, QPoint(395, 150));
    EXPECT_TRUE(requests.isEmpty());

    // Declined (as offscreen and window managers without the protocol do): the hand-made move.
    accept = false;
    requests.clear();
    WindowPress(&dlg, QPoint(200, 150));
    EXPECT_EQ(requests.size(), 1);
    WindowMove(&dlg, QPoint(250, 170));
    EXPECT_EQ(dlg.frameGeometry(), before.translated(50, 20));
    WindowRelease(&dlg, QPoint(250, 170));

    // The main window's title bar.
    accept = true;
    dialogMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QPoint title;
    for (int x = 20; x < w.width() - 20 && title.isNull(); x += 4) {
        QWidget* under = w.childAt(x, 30);
        if (under == nullptr || qobject_cast<QLabel*>(under)) {
            title = QPoint(x, 30);
        }
    }
    ASSERT_FALSE(title.isNull());
    requests.clear();
    WindowPress(&w, title);
    WindowRelease(&w, title);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].window, w.windowHandle());
    EXPECT_EQ(requests[0].edges, Qt::Edges());
}

TEST_F(FrameTest, SkinApplicationOnPolishAndSwitch)
{
    EXPECT_EQ(CSkinSwitcher::GetSkinDirName(0, 0), "skin_white_zh_cn");
    EXPECT_EQ(CSkinSwitcher::GetSkinDirName(1, 1), "skin_black_en_us");
    EXPECT_EQ(CSkinSwitcher::GetSkinDirName(7, -1), "skin_black_en_us");

    TestDialog dlg(false);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // The first polish installs the skin's application sheet, which carries the
    // window's own rules: it draws as with "dialogMsgBox.qss" set on it.
    EXPECT_EQ(qApp->styleSheet(), CSkinSwitcher::ReadResourceText(":/Pictures/skin_black_zh_cn/Global.qss"));
    EXPECT_TRUE(dlg.styleSheet().isEmpty());
    std::string why;
    EXPECT_TRUE(DrawsAsWithOwnSheets(&dlg, "skin_black_zh_cn", m_dir->path() + "/msgbox", &why)) << why;
    EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dlg.windowFlags() & Qt::Tool);
    EXPECT_FALSE(dlg.BackgroundPixmap().isNull());

    // A name no folder holds leaves no background and no style for an unknown object.
    dlg.m_image = "NoImage.png";
    dlg.setObjectName("noSuchWindow");
    CSkinSwitcher::SwitchSkinS(enumSkin_White, enumLanguage_ZH_CN);
    EXPECT_TRUE(dlg.BackgroundPixmap().isNull());
    EXPECT_TRUE(dlg.styleSheet().isEmpty());
    EXPECT_EQ(qApp->styleSheet(), CSkinSwitcher::ReadResourceText(":/Pictures/skin_white_zh_cn/Global.qss"));
}
