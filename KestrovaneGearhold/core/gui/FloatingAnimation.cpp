/*
 * Plays a picture file through a QMovie whose frameChanged signal also decides when to stop.
 * SetAnimationFile comes first, as it takes the window size and the frame count from the file;
 * StartAnimation then rewinds, places and shows the window. onFrameChanged ends the run at the
 * last frame, and StartAnimation can be called again for another.
 */
#include "FloatingAnimation.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QScreen>
#include <QWindow>

FloatingAnimation::FloatingAnimation(QWidget* parent)
    : QWidget(parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_label->setStyleSheet("background: transparent;");
    layout->addWidget(m_label);
    m_movie = new QMovie(this);
    m_label->setMovie(m_movie);
    connect(m_movie, &QMovie::frameChanged, this, &FloatingAnimation::onFrameChanged);
}

void FloatingAnimation::SetAnimationFile(QString path)
{
    m_movie->stop();
    m_movie->setFileName(path);
    // The first frame must be loaded before currentPixmap() has a size to give.
    m_movie->jumpToFrame(0);
    m_frameCount = m_movie->frameCount();
    const QSize size = m_movie->currentPixmap().size();
    setFixedSize(size);
    m_label->setFixedSize(size);
}

void FloatingAnimation::StartAnimation()
{
    if (m_movie->fileName().isEmpty()) {
        return;
    }
    // Loading the first file may already have set this: while m_frameCount is -1, frame 0 is not
    // below -2 and counts as the last. Left set, it would make onFrameChanged ignore the end of
    // this run.
    m_finished = false;
    m_movie->stop();
    m_movie->jumpToFrame(0);
    QScreen* screen = nullptr;
    if (parentWidget() && parentWidget()->window()->windowHandle()) {
        screen = parentWidget()->window()->windowHandle()->screen();
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        const QRect g = screen->geometry();
        // On a screen from 0 to 1919 a 300 pixel wide picture starts at x = 1619.
        move(g.right() - width(), g.top() + 200);
    }
    show();
    m_movie->start();
}

void FloatingAnimation::onFrameChanged(int frameNumber)
{
    // With 10 frames, 0 to 8 return here and 9 ends the run.
    if (m_finished || frameNumber < m_frameCount - 1) {
        return;
    }
    m_finished = true;
    hide();
    m_movie->stop();
}
