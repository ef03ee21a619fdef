// Asks for one time in milliseconds (a step's duration or interval, with a
// choice to apply it to every step, or a macro's loop interval).
#pragma once

#include "CMyDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class dialogTimeModify : public CMyDialog {
    Q_OBJECT
public:
    // kind: 0 duration, 1 interval, 2 loop interval. 1 after OK (value and
    // applyToAll then hold the dialog's), 0 otherwise.
    static int ShowTimeModify(QWidget* parent, int& value, bool& applyToAll, int kind);

    explicit dialogTimeModify(QWidget* parent = nullptr);
    ~dialogTimeModify() override;
    QString GetBackgroudImageFileName(enumSkin, enumLanguage) override { return "bg.18998.png"; }
    void RetranslateUI() override;
    void Load(int value, bool applyToAll, int kind);
    QLineEdit* TimeEdit() const { return lineEditTime; }
    QCheckBox* ApplyToAll() const { return checkBoxModifyAll; }
    QPushButton* OkButton() const { return btnOK; }
    QPushButton* CancelButton() const { return btnCancel; }
    QWidget* ApplyToAllRow() const { return m_applyRow; }
    int Value() const { return m_value; }
    bool Flag() const { return m_applyToAll; }

public slots:
    void on_btnClose_clicked();
    void on_btnOK_clicked();
    void on_btnCancel_clicked();

private:
    int m_value = 0;
    bool m_applyToAll = false;
    int m_kind = 1;
    QLabel* labelTitle;
    QPushButton* btnClose;
    QLineEdit* lineEditTime;
    QWidget* m_applyRow;
    QLabel* labelModifyAllTitle;
    QCheckBox* checkBoxModifyAll;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};
