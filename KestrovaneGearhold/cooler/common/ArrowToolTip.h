// Guidance bubble: a rounded bubble with an arrow on its top or bottom edge
// whose tip sits on the point it explains. It lies over its parent window and
// takes no input: any click closes it and still reaches what it was aimed at.
#pragma once

#include <QWidget>

class ArrowToolTip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kArrowHeight = 7;
    static constexpr int kArrowOffset = 30;

    // Where the arrow sits: on the top edge (the bubble hangs below the
    // point) or on the bottom edge (the bubble stands above it).
    enum class ArrowEdge { Top, Bottom };

    explicit ArrowToolTip(QWidget* parent = nullptr);
    ~ArrowToolTip() override;

    // Shows `text` with the arrow's tip at the global position `point`.
    void ShowTip(const QString& text, const QPoint& point, ArrowEdge edge = ArrowEdge::Top);
    // The global rectangle the bubble would take for `text` at `point`.
    QRect TipGeometry(const QString& text, const QPoint& point, ArrowEdge edge) const;
    QString Text() const { return m_text; }
    ArrowEdge Edge() const { return m_edge; }
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QSize hintFor(const QString& text) const;

    QString m_text;
    ArrowEdge m_edge = ArrowEdge::Top;
};
