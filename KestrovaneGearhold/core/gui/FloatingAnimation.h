// Borderless always-on-top widget that plays an animated picture once at the
// right edge of the screen and then hides itself.
#pragma once

#include <QWidget>

class QLabel;
class QMovie;

class FloatingAnimation : public QWidget {
    Q_OBJECT
public:
    explicit FloatingAnimation(QWidget* parent = nullptr);

    void SetAnimationFile(QString path);
    void StartAnimation();

    int FrameCount() const { return m_frameCount; }
    bool IsFinished() const { return m_finished; }
    QMovie* Movie() const { return m_movie; }

public slots:
    void onFrameChanged(int frameNumber);

private:
    QLabel* m_label;
    QMovie* m_movie;
    int m_frameCount = -1;
    bool m_finished = false;
};
