// Toast: a short skinned notice with an optional icon that closes itself.
#pragma once

#include "CMyDialog.h"

class QLabel;

class dialogToast : public CMyDialog {
    Q_OBJECT
public:
    static void ShowToast(QWidget* parent, QString text, int iconKind, int delayMs);

    dialogToast(QWidget* parent, QString text, int iconKind, int delayMs);
    ~dialogToast() override;

    QString GetBackgroudImageFileName(enumSkin, enumLanguage) override { return "bg.Toast.png"; }
    void GetBackgroundMargins(int& cornerWidth, int& cornerHeight) override
    {
        cornerWidth = 10;
        cornerHeight = 10;
    }
    void RetranslateUI() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_parent;
    QString m_text;
    int m_iconKind;
    int m_delayMs;
    QLabel* labelImage;
    QLabel* labelContent;
};
