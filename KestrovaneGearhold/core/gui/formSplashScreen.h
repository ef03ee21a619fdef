// First page of the main window's page stack, showing the splash image.
#pragma once

#include "CMyWidget.h"

class QLabel;

class formSplashScreen : public CMyWidget {
    Q_OBJECT
public:
    explicit formSplashScreen(QWidget* parent = nullptr);
    ~formSplashScreen() override;

    QString GetBackgroudImageFileName(enumSkin skin, enumLanguage language) override { return "SplashScreen.png"; }
    void RetranslateUI() override;

private:
    QLabel* m_label;
};
