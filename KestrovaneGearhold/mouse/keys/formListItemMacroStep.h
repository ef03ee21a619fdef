// One step of the macro editor: number, keys, duration and interval, each
// changed through a dialog and written at once; and a delete button.
#pragma once

#include "CMyWidget.h"
#include "TYK44MacroInfo.h"

class QLabel;
class QPushButton;

class formListItemMacroStep : public CMyWidget {
    Q_OBJECT
public:
    explicit formListItemMacroStep(QWidget* parent = nullptr);
    ~formListItemMacroStep() override;
    void RetranslateUI() override;

    void SetMacroStepInfo(int rowNumber, structTYK44MacroStepInfo step);
    const structTYK44MacroStepInfo& Step() const { return m_step; }
    QPushButton* KeysButton() const { return btnKeys; }
    QPushButton* DurationButton() const { return btnDurationTime; }
    QPushButton* IntervalButton() const { return btnIntervalTime; }
    QPushButton* DeleteButton() const { return btnDelete; }
    QLabel* IndexLabel() const { return labelIndex; }

    // The names of the codes joined by " + ".
    static QString KeysText(const std::vector<int32_t>& codes);

public slots:
    void on_btnKeys_clicked();
    void on_btnDurationTime_clicked();
    void on_btnIntervalTime_clicked();
    void on_btnDelete_clicked();

private:
    void ShowKeys();
    void ChangeTime(bool duration);

    structTYK44MacroStepInfo m_step;
    QLabel* labelIndex;
    QPushButton* btnKeys;
    QPushButton* btnDurationTime;
    QPushButton* btnDelete;
    QPushButton* btnIntervalTime;
};
