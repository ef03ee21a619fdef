// Dimming layer laid over a window while a modal dialog runs on top of it.
#pragma once

#include "CMyWidget.h"

class formOverlay : public CMyWidget {
    Q_OBJECT
public:
    explicit formOverlay(QWidget* parent = nullptr);
    ~formOverlay() override;

    QString GetBackgroudImageFileName(enumSkin skin, enumLanguage language) override { return "bg.Overlay.png"; }
    bool IsTranslucentBackground() override { return true; }
    void RetranslateUI() override;
};
