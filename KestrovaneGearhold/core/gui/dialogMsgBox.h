// Message box: a skinned modal message with an optional icon and OK or Yes/No
// buttons; with a key it can remember the answer in "MsgBox.ini". Enter
// presses the default button (No for a question, the safer answer), Escape
// closes it as No or OK.
#pragma once

#include "CMyDialog.h"

class QCheckBox;
class QLabel;
class QPushButton;

enum enumMsgBoxIcon : int {
    enumMsgBoxIcon_Information = 0,
    enumMsgBoxIcon_Question = 1,
    enumMsgBoxIcon_Warning = 2,
    enumMsgBoxIcon_Error = 3,
    enumMsgBoxIcon_None = 4,
};

enum enumMsgBoxButton : int {
    enumMsgBoxButton_OK = 0,
    enumMsgBoxButton_Yes = 1,
    enumMsgBoxButton_No = 2,
    enumMsgBoxButton_Cancel = 3,
    enumMsgBoxButton_Retry = 4,
};

class dialogMsgBox : public CMyDialog {
    Q_OBJECT
public:
    static int MsgBox(QWidget* parent, QString content, QString title, int buttonMode, int iconKind, QString key,
        int defaultResult, int width = 0, int height = 0);

    dialogMsgBox(QWidget* parent, QString content, QString title, int buttonMode, int iconKind, QString key);
    ~dialogMsgBox() override;

    int Result() const { return m_result; }

    QString GetBackgroudImageFileName(enumSkin, enumLanguage) override { return "bg.MsgBox.png"; }
    void GetBackgroundMargins(int& cornerWidth, int& cornerHeight) override
    {
        cornerWidth = 10;
        cornerHeight = 10;
    }
    void RetranslateUI() override;

    // "MsgBox.ini" in the user's settings folder (empty without one).
    static QString MsgBoxIniPath();
    // Icon of the kind (0..3) on `image`; any other kind hides it and centres `text`.
    static void ApplyIcon(QLabel* image, QLabel* text, int iconKind);
    // Centres `dialog` on `parent`, or on its screen without a parent.
    static void CentreOn(QWidget* dialog, QWidget* parent);
    // `text` with every size ("428 x 142") bound by non-breaking spaces, so a
    // wrapped line never parts it.
    static QString KeepSizesWhole(QString text);
    // `text` with the hyphens of every file name ("Language-EN-US.qm") made
    // non-breaking, so a wrapped line never parts a name either.
    static QString KeepFileNamesWhole(QString text);
    // The one notice of a check for updates made without an update server:
    // it names the setting to fill and the file that holds it.
    static void TellNoUpdateServer(QWidget* parent);
    static QString NoUpdateServerText();

private slots:
    void on_btnOK_clicked();
    void on_btnYes_clicked();
    void on_btnNo_clicked();
    void on_btnCancel_clicked();
    void on_btnRetry_clicked();
    void on_btnClose_clicked();
    void on_checkBoxNoPrompt_stateChanged(int state);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Answer(int result);
    // A word of the box itself (a button's), in the language of its text.
    QString OwnWord(const char* source, const char* english) const;
    // Trace line of the destruction (called by the destructor, not by a signal:
    // a slot on the object being destroyed would run on a half-destroyed object).
    void on_dialogMsgBox_destroyed();

    QWidget* m_parent;
    QString m_content;
    QString m_title;
    int m_buttonMode;
    int m_iconKind;
    QString m_key;
    int m_result;
    bool m_englishWords; // an English text while the Chinese words would show

    QLabel* labelTitle;
    QPushButton* btnClose;
    QLabel* labelSeparator;
    QLabel* labelImage;
    QLabel* labelContent;
    QCheckBox* checkBoxNoPrompt;
    QPushButton* btnOK;
    QPushButton* btnYes;
    QPushButton* btnNo;
    QPushButton* btnCancel;
    QPushButton* btnRetry;
};
