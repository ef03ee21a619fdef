/*
 * Gives dialogs a frameless, translucent window and leaves its background, shape and dragging to
 * m_frame. The dialog filters its own events: Polish sets the tool flags and applies the first
 * skin, Show fits the shape and Hide informs the frame. Later skin changes arrive by
 * signal_SwitchSkin and pass through slot_SwitchSkin to SwitchSkinEvent, which applies the style
 * sheet and then loads the picture from the same folder. Mouse, paint and resize events reach
 * m_frame before the QDialog handler.
 */
#include "CMyDialog.h"

#include "CSkinSwitcher.h"
#include "ConfigDictionaryCenter.h"
#include "IniAccess.h"
#include "TraceLog.h"

#include <QEvent>

CMyDialog::CMyDialog(QWidget* parent)
    : QDialog(parent)
{
    CTraceScope scope("CMyDialog::CMyDialog", CTraceScope::Lifetime);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(CSkinSwitcher::GetInstance(), &CSkinSwitcher::signal_SwitchSkin, this, &CMyDialog::slot_SwitchSkin);
    installEventFilter(this);
}

CMyDialog::~CMyDialog()
{
    CTraceScope scope("CMyDialog::~CMyDialog", CTraceScope::Lifetime);
}

bool CMyDialog::IsMovable()
{
    return true;
}

QString CMyDialog::GetBackgroudImageFileName(enumSkin, enumLanguage)
{
    return "img_pop_bg_normal.png";
}

bool CMyDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::Polish) {
        CSkinnedFrame::TracePolish("CMyDialog", watched, event);
        const enumSkin skin = static_cast<enumSkin>(CConfigDictionaryCenter::GetSkin());
        const enumLanguage language = static_cast<enumLanguage>(CIniAccess::GetLanguage());
        ApplyToolWindowFlags();
        CSkinnedFrame::ApplyFirstSkin(this, skin, language);
    } else if (watched == this && event->type() == QEvent::Show) {
        m_frame.FitShape(this, true); // before the window is mapped, or when first drawn
    } else if (watched == this && event->type() == QEvent::Hide) {
        m_frame.Hidden();
    }
    return QDialog::eventFilter(watched, event);
}

void CMyDialog::ApplyToolWindowFlags()
{
    const Qt::WindowFlags tool = Qt::Tool | Qt::BypassWindowManagerHint;
    // Qt::Tool shares bits with Qt::Dialog, so the masked flags are compared with the whole mask;
    // a mere non-zero test would already hold for a plain dialog. Skipping flags already set
    // matters because setWindowFlags hides a visible window, and this runs both from setVisible
    // and on Polish.
    if (IsToolWindow() && (windowFlags() & tool) != tool) {
        setWindowFlags(windowFlags() | tool);
    }
}

void CMyDialog::setVisible(bool visible)
{
    // The flags must be in place before the native window is created: changing
    // them while the first show polishes the window would re-create it halfway.
    if (visible && !testAttribute(Qt::WA_WState_Created)) {
        ApplyToolWindowFlags();
    }
    QDialog::setVisible(visible);
}

void CMyDialog::slot_SwitchSkin(enumSkin skin, enumLanguage language)
{
    CTraceScope scope("CMyDialog::slot_SwitchSkin");
    SwitchSkinEvent(skin, language);
}

void CMyDialog::SwitchSkinEvent(enumSkin skin, enumLanguage language)
{
    CTraceScope scope("CMyDialog::SwitchSkinEvent");
    const QString folder = CSkinnedFrame::ApplyStyleSheet(this, skin, language);
    const QString name = GetBackgroudImageFileName(skin, language);
    // With no picture name the style sheet just applied stays, and the background loaded earlier
    // is not replaced.
    if (name.isEmpty()) {
        return;
    }
    // For the folder "skin_black_zh_cn" and the default name this gives
    // "://Pictures/skin_black_zh_cn/img_pop_bg_normal.png".
    const QString imagePath = QString("://Pictures/%1/%2").arg(folder, name);
    m_frame.LoadBackground(this, imagePath);
    WriteLogText(imagePath);
}

void CMyDialog::RescaleBackground(const QSize& size)
{
    m_frame.Rescale(this, size);
}

void CMyDialog::mousePressEvent(QMouseEvent* event)
{
    m_frame.MousePress(this, event);
    QDialog::mousePressEvent(event);
}

void CMyDialog::mouseMoveEvent(QMouseEvent* event)
{
    m_frame.MouseMove(this, event);
    QDialog::mouseMoveEvent(event);
}

void CMyDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_frame.MouseRelease();
    QDialog::mouseReleaseEvent(event);
}

void CMyDialog::paintEvent(QPaintEvent* event)
{
    m_frame.Paint(this);
    QDialog::paintEvent(event);
}

void CMyDialog::resizeEvent(QResizeEvent* event)
{
    m_frame.Resize(this, event);
    m_frame.FitShape(this, true);
    QDialog::resizeEvent(event);
}

void CMyDialog::changeEvent(QEvent* event)
{
    // Qt sends LanguageChange when a translator is installed or removed, so an open dialog renews
    // its texts without being rebuilt.
    if (event->type() == QEvent::LanguageChange) {
        RetranslateUI();
    }
    QDialog::changeEvent(event);
}
