// Toast: a short skinned notice with an optional icon that closes itself.
#pragma once

#include "CMyDialog.h"

#include <functional>

class QLabel;

class dialogToast : public CMyDialog {
    Q_OBJECT
public:
    static void ShowToast(QWidget* parent, QString text, int iconKind, int delayMs);
    // Shows the toast while `work` runs on this thread (and until `minimumMs`
    // have passed), so a long blocking step such as a skin switch is not a
    // window that silently stops answering. Nothing else takes input meanwhile.
    static void ShowDuring(
        QWidget* parent, const QString& text, int iconKind, int minimumMs, const std::function<void()>& work);

    // delayMs < 0: the toast stays until it is closed.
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
