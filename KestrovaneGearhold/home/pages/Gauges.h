// The dashboard's small painted widgets: a semicircular dial (CPU and GPU
// load), a horizontal bar (memory and disk usage) and a wave chart of the last
// ten samples (network speeds). They paint images of the current skin folder.
#pragma once

#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QVector>
#include <QWidget>

class FanPercentage : public QWidget {
    Q_OBJECT
public:
    explicit FanPercentage(QWidget* parent = nullptr);
    int Value() const { return m_value; }
    // Turn of the pointer in degrees for a value (clamped to 0..100): -72 at 0, 108 at 100.
    static int PointerAngle(int value);

public slots:
    // A value below 0 (and the state before the first one) is no reading: no pointer.
    void slot_SetValue(int iPercentage);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_value = -1;
};

class HPercentage : public QWidget {
    Q_OBJECT
public:
    explicit HPercentage(QWidget* parent = nullptr);
    int Value() const { return m_value; }
    // Width of the filling for a value (clamped to 0..100); 5 when nothing is used.
    static int FillWidth(int value, int widgetWidth);

public slots:
    void slot_SetValue(int iPercentage);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_value = 0;
};

class WaveChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSamples = 10;
    static constexpr int kStep = 26;
    static constexpr int kHeight = 160;

    explicit WaveChart(QWidget* parent = nullptr);
    const QList<int>& Samples() const { return m_samples; }
    // Ten points (x, height above the bottom): fillers of height 0 first, then the
    // samples scaled so that the largest touches the top. All-zero samples give a
    // flat line at the bottom.
    static QVector<QPoint> Points(const QList<int>& samples);

public slots:
    void slot_SetValue(int iValue);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<int> m_samples;
    QPixmap m_background;
};
