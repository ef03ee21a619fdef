// Input box: asks for one line of text (at most 20 characters typed) in a
// skinned modal dialog, optionally as a password the user can reveal.
#pragma once

#include "CMyDialog.h"

#include <QValidator>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Refuses any edit that would make the text longer than the limit.
class CMaxLengthValidator : public QValidator {
public:
    explicit CMaxLengthValidator(int maxLength, QObject* parent = nullptr)
        : QValidator(parent)
        , m_max(maxLength)
    {
    }
    State validate(QString& input, int&) const override { return input.size() > m_max ? Invalid : Acceptable; }

private:
    int m_max;
};

class dialogInputBox : public CMyDialog {
    Q_OBJECT
public:
    static constexpr int kMaxInputLength = 20;
    // Time after which the box, once running, calls its own setFocus().
    static constexpr int kFocusDelayMs = 500;

    static QString InputBox(QWidget* parent, QString prompt, QString title, QString defaultText, int iconKind,
        int echoMode, int width = 0, int height = 0);

    explicit dialogInputBox(QWidget* parent);
    ~dialogInputBox() override;

    void InitData(QString prompt, QString title, QString defaultText, int iconKind, int echoMode);
    QString ResultText() const { return m_resultText; }
    QLineEdit* LineEdit() const { return lineEditInput; }

    QString GetBackgroudImageFileName(enumSkin, enumLanguage) override { return "bg.InputBox.png"; }
    void GetBackgroundMargins(int& cornerWidth, int& cornerHeight) override
    {
        cornerWidth = 10;
        cornerHeight = 10;
    }
    void RetranslateUI() override;

private slots:
    void on_btnOK_clicked();
    void on_btnCancel_clicked();
    void on_btnClose_clicked();
    void on_checkBoxShowPassword_stateChanged(int state);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_parent;
    QString m_prompt;
    QString m_title;
    QString m_defaultText;
    int m_iconKind = 4;
    int m_echoMode = 0;
    QString m_resultText;

    QLabel* labelTitle;
    QPushButton* btnClose;
    QLabel* labelSeparator;
    QLabel* labelImage;
    QLabel* labelTips;
    QLineEdit* lineEditInput;
    QCheckBox* checkBoxShowPassword;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};
