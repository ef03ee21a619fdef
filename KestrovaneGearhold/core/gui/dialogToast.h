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
    // The same with a translatable text (the source text and its translation
    // context), shown again in the new language as soon as `work` changes the
    // language: a language switch's toast does not linger in the old one.
    static void ShowDuring(QWidget* parent, const char* context, const char* sourceText, int iconKind, int minimumMs,
        const std::function<void()>& work);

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
    static void ShowDuring(QWidget* parent, const char* context, const char* sourceText, const QString& text,
        int iconKind, int minimumMs, const std::function<void()>& work);

    QWidget* m_parent;
    QString m_text;
    const char* m_context = nullptr; // with m_sourceText: the translatable text, when there is one
    const char* m_sourceText = nullptr;
    int m_iconKind;
    int m_delayMs;
    QLabel* labelImage;
    QLabel* labelContent;
};
