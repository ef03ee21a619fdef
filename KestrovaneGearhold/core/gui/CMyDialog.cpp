#include "CMyDialog.h"

#include "CSkinSwitcher.h"
#include "ConfigDictionaryCenter.h"
#include "IniAccess.h"
#include "NinePatch.h"
#include "TraceLog.h"

#include <QEvent>
#include <QMetaEnum>
#include <QPainter>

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
        WriteLogText(QString("CMyDialog::eventFilter:watched->objectName(%1),event->type:%2")
                         .arg(watched->objectName(), QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type())));
        const enumSkin skin = static_cast<enumSkin>(CConfigDictionaryCenter::GetSkin());
        const enumLanguage language = static_cast<enumLanguage>(CIniAccess::GetLanguage());
        setAttribute(Qt::WA_TranslucentBackground, IsTranslucentBackground());
        ApplyToolWindowFlags();
        setAttribute(Qt::WA_MouseTracking, IsMouseTracking());
        SwitchSkinEvent(skin, language);
    }
    return QDialog::eventFilter(watched, event);
}

void CMyDialog::ApplyToolWindowFlags()
{
    const Qt::WindowFlags tool = Qt::Tool | Qt::BypassWindowManagerHint;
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
    const QString folder = CSkinSwitcher::GetSkinDirName(skin, language);
    const QString qssPath = QString("://Pictures/%1/%2.qss").arg(folder, objectName());
    setStyleSheet(CSkinSwitcher::ReadResourceText(qssPath));
    WriteLogText(qssPath);

    const QString name = GetBackgroudImageFileName(skin, language);
    if (name.isEmpty()) {
        return;
    }
    const QString imagePath = QString("://Pictures/%1/%2").arg(folder, name);
    m_backgroundOriginal = QPixmap(imagePath);
    RescaleBackground(size());
    update();
    WriteLogText(imagePath);
}

void CMyDialog::RescaleBackground(const QSize& size)
{
    if (m_backgroundOriginal.isNull()) {
        m_background = QPixmap();
        return;
    }
    int a = 0, b = 0;
    GetBackgroundMargins(a, b);
    m_background = ScaleNinePatchPixmap(m_backgroundOriginal, a, b, size.width(), size.height());
}

void CMyDialog::mousePressEvent(QMouseEvent* event)
{
    FrameMousePress(this, m_frame, event);
    QDialog::mousePressEvent(event);
}

void CMyDialog::mouseMoveEvent(QMouseEvent* event)
{
    FrameMouseMove(this, m_frame, event);
    QDialog::mouseMoveEvent(event);
}

void CMyDialog::mouseReleaseEvent(QMouseEvent* event)
{
    FrameMouseRelease(m_frame);
    QDialog::mouseReleaseEvent(event);
}

void CMyDialog::paintEvent(QPaintEvent* event)
{
    if (!m_background.isNull()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawPixmap(rect(), m_background);
    }
    QDialog::paintEvent(event);
}

void CMyDialog::resizeEvent(QResizeEvent* event)
{
    if (!m_backgroundOriginal.isNull()) {
        RescaleBackground(event->size());
    }
    QDialog::resizeEvent(event);
}

void CMyDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        RetranslateUI();
    }
    QDialog::changeEvent(event);
}
