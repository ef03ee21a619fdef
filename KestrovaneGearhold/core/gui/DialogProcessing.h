// Small waiting box with a tip and a Cancel button, shown over a dimming
// overlay on its parent while a long operation runs.
#pragma once

#include "CMyDialog.h"
#include "formOverlay.h"

#include <QPointer>

class QLabel;
class QPushButton;

class DialogProcessing : public CMyDialog {
    Q_OBJECT
public:
    explicit DialogProcessing(QWidget* parent = nullptr);
    ~DialogProcessing() override;

    void RetranslateUI() override;
    QLabel* TipLabel() const { return labelTip; }
    QPushButton* CancelButton() const { return pushButtonCancel; }
    formOverlay* Overlay() const { return m_overlay; }

signals:
    void signalCancel();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<formOverlay> m_overlay; // a child of our parent: it may go first
    QLabel* labelTip;
    QPushButton* pushButtonCancel;
};
