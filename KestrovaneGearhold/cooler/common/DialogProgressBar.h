// Small modal dialog with a text, a progress bar and a percent label, shown
// over a dimming overlay while a long cooler operation runs. Its users set the
// text and value and hide it when the operation ends.
#pragma once

#include "CMyDialog.h"

class QLabel;
class QProgressBar;

class DialogProgressBar : public CMyDialog {
    Q_OBJECT
public:
    explicit DialogProgressBar(QWidget* parent = nullptr);
    ~DialogProgressBar() override;

    void RetranslateUI() override;
    QString GetBackgroudImageFileName(enumSkin, enumLanguage) override { return "bg.ProgressBar.png"; }
    void GetBackgroundMargins(int& cornerWidth, int& cornerHeight) override
    {
        cornerWidth = 10;
        cornerHeight = 10;
    }

    void SetText(const QString& text);
    void SetValue(int value);
    // Runs the dialog modally over an overlay on `parent`; returns exec's result.
    int ExecWithOverlay(QWidget* parent);

    QLabel* TitleLabel() const { return labelTitle; }
    QLabel* PercentLabel() const { return labelPercent; }
    QProgressBar* Bar() const { return progressBar; }

private:
    QLabel* labelTitle;
    QProgressBar* progressBar;
    QLabel* labelPercent;
};
