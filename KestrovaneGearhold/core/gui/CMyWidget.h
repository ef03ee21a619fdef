// Base of every page and form: applies its skin style sheet and an optional
// background image, with optional dragging and edge resizing of its window.
#pragma once

#include "Globals.h"
#include "SkinnedFrame.h"
#include "SkinnedFrameDecl.h"

#include <QPixmap>
#include <QWidget>

class CMyWidget : public QWidget {
    Q_OBJECT
public:
    explicit CMyWidget(QWidget* parent = nullptr);
    ~CMyWidget() override;

    virtual void SwitchSkinEvent(enumSkin skin, enumLanguage language);
    virtual QString GetBackgroudImageFileName(enumSkin skin, enumLanguage language);
    virtual void SetBackgroudImageFileName(QString fileName);
    virtual void RetranslateUI() = 0;
    virtual bool IsTranslucentBackground() { return false; }
    KG_SKINNED_FRAME_VIRTUALS
    virtual void WindowActivateEvent() { }
    virtual void WindowDeactivateEvent() { }

    // The background scaled to the window (scaled now when it is not).
    const QPixmap& BackgroundPixmap() const
    {
        auto* self = const_cast<CMyWidget*>(this);
        return self->m_frame.Background(self);
    }
    enumSkin AppliedSkin() const { return m_skin; }
    enumLanguage AppliedLanguage() const { return m_language; }
    const structWindowFrameState& FrameState() const { return m_frame.State(); }

public slots:
    void slot_SwitchSkin(enumSkin skin, enumLanguage language);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

    void LoadBackground(const QString& path);

private:
    CSkinnedFrame m_frame;
    enumSkin m_skin = enumSkin_Black;
    enumLanguage m_language = enumLanguage_ZH_CN;
    QString m_backgroundFileName;
};
