// The about box: program name and version, the maker's copyright notice.
#pragma once

#include "CMyDialog.h"

// Declares a dialog that keeps its labels and close button as plain pointers to child widgets,
// which Qt deletes with the dialog.
class QLabel;
class QPushButton;

class dialogAbout : public CMyDialog {
    Q_OBJECT
public:
    explicit dialogAbout(QWidget* parent = nullptr);
    ~dialogAbout() override;

    QString GetBackgroudImageFileName(enumSkin, enumLanguage) override { return "Popup_bg3.png"; }
    void GetBackgroundMargins(int& cornerWidth, int& cornerHeight) override
    {
        cornerWidth = 12;
        cornerHeight = 12;
    }
    // Sets the texts again before passing the change on to the base class.
    void SwitchSkinEvent(enumSkin skin, enumLanguage language) override;
    void RetranslateUI() override;

    // These accessors hand out labels the dialog still owns, so a caller must not delete them or
    // use them after it is gone.
    QLabel* NameAndVersion() const { return labelNameAndVersion; }
    QLabel* CopyRightChinese() const { return labelCopyRightChinese; }
    QLabel* CopyRightEnglish() const { return labelCopyRightEngish; }

public slots:
    void on_btnClose_clicked();

private:
    void FillTexts();

    QLabel* labelTitle;
    QPushButton* btnClose;
    QLabel* labelLogo;
    QLabel* labelNameAndVersion;
    QLabel* labelCopyRightChinese;
    QLabel* labelCopyRightEngish;
};
