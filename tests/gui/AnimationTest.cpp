// Floating animation: played once at the right edge, then hidden, even when
// the file asks for looping.
#include "FloatingAnimation.h"
#include "GuiTestEnv.h"

#include <QFile>
#include <QGuiApplication>
#include <QMovie>
#include <QScreen>
#include <QTest>

namespace {
// A 1 x 1 GIF of `frames` frames, 10 ms each, that loops forever.
QByteArray LoopingGif(int frames)
{
    QByteArray gif("GIF89a");
    gif.append("\x01\x00\x01\x00\x80\x00\x00", 7); // 1 x 1, two-colour table
    gif.append("\x00\x00\x00\xff\xff\xff", 6); // black, white
    gif.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19); // loop forever
    for (int i = 0; i < frames; ++i) {
        gif.append("\x21\xf9\x04\x00\x01\x00\x00\x00", 8); // 10 ms
        gif.append("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10); // image descriptor
        gif.append(i % 2 ? "\x02\x02\x4c\x01\x00" : "\x02\x02\x44\x01\x00", 5);
    }
    gif.append('\x3b');
    return gif;
}
} // namespace

class AnimationTest : public GuiTest { };

TEST_F(AnimationTest, PlaysOnceAtTheRightEdgeAndHides)
{
    const QString path = ProgramDir() + "scene.gif";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(LoopingGif(5));
    file.close();

    FloatingAnimation anim;
    anim.StartAnimation(); // no file yet: nothing
    EXPECT_FALSE(anim.isVisible());
    anim.SetAnimationFile(path);
    ASSERT_EQ(anim.FrameCount(), 5);
    for (int round = 0; round < 2; ++round) { // a second start plays it again from frame 0
        anim.StartAnimation();
        EXPECT_TRUE(anim.isVisible());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        EXPECT_EQ(anim.x(), screen.right() - anim.width());
        EXPECT_EQ(anim.y(), screen.top() + 200);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !anim.isVisible(); }, 5000));
        EXPECT_TRUE(anim.IsFinished());
        EXPECT_EQ(anim.Movie()->state(), QMovie::NotRunning);
    }
}
