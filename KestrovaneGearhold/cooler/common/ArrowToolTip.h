// Guidance bubble: a rounded pop-up with an arrow on its top edge whose tip
// sits on the point it explains. It closes when the user clicks elsewhere.
#pragma once

#include <QWidget>

class ArrowToolTip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kArrowHeight = 7;
    static constexpr int kArrowOffset = 30;

    explicit ArrowToolTip(QWidget* parent = nullptr);

    // Shows `text` with the arrow's tip at the global position `point`.
    void ShowTip(const QString& text, const QPoint& point);
    QString Text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
