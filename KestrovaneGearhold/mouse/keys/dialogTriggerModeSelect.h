// Chooses how a macro is triggered: tap, long press, tap loop, long-press loop.
#pragma once

#include "CMyDialog.h"

class QLabel;
class QPushButton;
class QRadioButton;

class dialogTriggerModeSelect : public CMyDialog {
    Q_OBJECT
public:
    // 1 when a type was chosen (triggerType then holds it), 0 otherwise.
    static int ShowTriggerModeSelect(QWidget* parent, int& triggerType);

    explicit dialogTriggerModeSelect(QWidget* parent = nullptr);
    ~dialogTriggerModeSelect() override;
    QString GetBackgroudImageFileName(enumSkin, enumLanguage) override { return "bg.18954.png"; }
    void RetranslateUI() override;
    void SetTriggerType(int type);
    int TriggerType() const { return m_triggerType; }
    QRadioButton* Button(int type) const;

public slots:
    void on_btnClose_clicked();
    void on_radioButtonTap_clicked();
    void on_radioButtonLongPress_clicked();
    void on_radioButtonTapLoop_clicked();
    void on_radioButtonLongPressLoop_clicked();

private:
    void Choose(int type);

    int m_triggerType = 0;
    QLabel* labelTitle;
    QPushButton* btnClose;
    QRadioButton* radioButtonTap;
    QRadioButton* radioButtonLongPress;
    QRadioButton* radioButtonTapLoop;
    QRadioButton* radioButtonLongPressLoop;
};
