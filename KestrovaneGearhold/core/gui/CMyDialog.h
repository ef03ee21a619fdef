// Base of every dialog (the main window included): frameless, translucent,
// movable by dragging, with a skin style sheet and a nine-patch background.
#pragma once

#include "Globals.h"
#include "SkinnedFrame.h"
#include "SkinnedFrameDecl.h"

#include <QDialog>
#include <QPixmap>

class CMyDialog : public QDialog {
    Q_OBJECT
public:
    explicit CMyDialog(QWidget* parent = nullptr);
    ~CMyDialog() override;

    virtual void SwitchSkinEvent(enumSkin skin, enumLanguage language);
    virtual QString GetBackgroudImageFileName(enumSkin skin, enumLanguage language);
    virtual void RetranslateUI() = 0;
    virtual bool IsTranslucentBackground() { return true; }
    virtual bool IsToolWindow() { return true; }
    KG_SKINNED_FRAME_VIRTUALS

    // The background as painted (already scaled to the window size).
    // The background scaled to the window (scaled now when it is not).
    const QPixmap& BackgroundPixmap() const
    {
        auto* self = const_cast<CMyDialog*>(this);
        return self->m_frame.Background(self);
    }
    const structWindowFrameState& FrameState() const { return m_frame.State(); }

    void setVisible(bool visible) override;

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

    // Re-scales the background from the original picture to `size`.
    void RescaleBackground(const QSize& size);

private:
    void ApplyToolWindowFlags();

    CSkinnedFrame m_frame;
};
