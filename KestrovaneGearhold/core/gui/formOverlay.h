// Dimming layer laid over a window while a modal dialog runs on top of it.
// It covers its parent whole, whatever the parent's size, and follows it.
#pragma once

#include "CMyWidget.h"

#include <QPointer>

class formOverlay : public CMyWidget {
    Q_OBJECT
public:
    explicit formOverlay(QWidget* parent = nullptr);
    ~formOverlay() override;

    QString GetBackgroudImageFileName(enumSkin skin, enumLanguage language) override { return "bg.Overlay.png"; }
    bool IsTranslucentBackground() override { return true; }
    void RetranslateUI() override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Takes the parent's whole area (the design's size without a parent) and
    // watches the parent for a new size.
    void Cover();

    QPointer<QWidget> m_watched; // the parent watched for its size
};
