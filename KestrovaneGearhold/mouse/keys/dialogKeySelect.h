// The key selection dialog: basic keys, media keys or a stored macro, on three
// pages behind tab buttons, with Reset, Close and OK.
#pragma once

#include "CMyDialog.h"

#include <vector>

class QPushButton;
class QRadioButton;
class QStackedWidget;
class formKeySelect_BasicKey;
class formKeySelect_FunctionKey;
class formKeySelect_MacroKey;

class dialogKeySelect : public CMyDialog {
    Q_OBJECT
public:
    // Result: 0 closed, 1 OK, 2 go to macro editing. keyKind and keyCodes hold
    // the dialog's kind and result list afterwards, whatever the result.
    // tabMode 0: basic and macro tabs; 1: no tabs (macro steps).
    static int ShowKeySelect(QWidget* parent, int& keyKind, std::vector<int>& keyCodes, int tabMode);

    explicit dialogKeySelect(QWidget* parent = nullptr);
    ~dialogKeySelect() override;
    QString GetBackgroudImageFileName(enumSkin, enumLanguage) override { return "bg.dialog999.png"; }
    void RetranslateUI() override;

    // Tab mode and preselection as ShowKeySelect applies them before running.
    void Prepare(int keyKind, const std::vector<int>& keyCodes, int tabMode);
    int KeyKind() const { return m_keyKind; }
    const std::vector<int>& Result() const { return m_result; }
    formKeySelect_BasicKey* BasicPage() const { return m_basic; }
    formKeySelect_FunctionKey* FunctionPage() const { return m_function; }
    formKeySelect_MacroKey* MacroPage() const { return m_macro; }
    QStackedWidget* Stack() const { return stackedWidgetKey; }
    QRadioButton* BasicTab() const { return radioButtonBasicKey; }
    QRadioButton* FunctionTab() const { return radioButtonFunctionKey; }
    QRadioButton* MacroTab() const { return radioButtonMacroKey; }
    QPushButton* OkButton() const { return btnOK; }
    QPushButton* CloseButton() const { return btnClose; }
    QPushButton* ResetButton() const { return btnReset; }

signals:
    void signal_Reset();

public slots:
    void on_btnOK_clicked();
    void on_btnClose_clicked();
    void on_btnReset_clicked();
    void on_radioButtonBasicKey_clicked();
    void on_radioButtonFunctionKey_clicked();
    void on_radioButtonMacroKey_clicked();
    void slot_JumpToMacroEdit();

private:
    int m_keyKind = 0;
    std::vector<int> m_result;
    formKeySelect_BasicKey* m_basic;
    formKeySelect_FunctionKey* m_function;
    formKeySelect_MacroKey* m_macro;
    QRadioButton* radioButtonBasicKey;
    QRadioButton* radioButtonFunctionKey;
    QRadioButton* radioButtonMacroKey;
    QStackedWidget* stackedWidgetKey;
    QPushButton* btnReset;
    QPushButton* btnClose;
    QPushButton* btnOK;
};
