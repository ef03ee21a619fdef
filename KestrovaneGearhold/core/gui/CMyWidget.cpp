#include "CMyWidget.h"

#include "CSkinSwitcher.h"
#include "ConfigDictionaryCenter.h"
#include "IniAccess.h"
#include "NinePatch.h"
#include "TraceLog.h"

#include <QEvent>
#include <QMetaEnum>
#include <QPainter>

CMyWidget::CMyWidget(QWidget* parent)
    : QWidget(parent)
{
    CTraceScope scope("CMyWidget::CMyWidget", CTraceScope::Lifetime);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(CSkinSwitcher::GetInstance(), &CSkinSwitcher::signal_SwitchSkin, this, &CMyWidget::slot_SwitchSkin);
    installEventFilter(this);
}

CMyWidget::~CMyWidget()
{
    CTraceScope scope("CMyWidget::~CMyWidget", CTraceScope::Lifetime);
}

bool CMyWidget::IsMovable()
{
    return false;
}

QString CMyWidget::GetBackgroudImageFileName(enumSkin, enumLanguage)
{
    return "NoImage.png"; // no skin folder holds it: a plain page has no background
}

bool CMyWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        switch (event->type()) {
        case QEvent::Polish: {
            WriteLogText(
                QString("CMyWidget::eventFilter:watched->objectName(%1),event->type:%2")
                    .arg(watched->objectName(), QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type())));
            const enumSkin skin = static_cast<enumSkin>(CConfigDictionaryCenter::GetSkin());
            const enumLanguage language = static_cast<enumLanguage>(CIniAccess::GetLanguage());
            setAttribute(Qt::WA_TranslucentBackground, IsTranslucentBackground());
            setAttribute(Qt::WA_MouseTracking, IsMouseTracking());
            SwitchSkinEvent(skin, language);
            break;
        }
        case QEvent::WindowActivate:
            WindowActivateEvent();
            break;
        case QEvent::WindowDeactivate:
            WindowDeactivateEvent();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void CMyWidget::slot_SwitchSkin(enumSkin skin, enumLanguage language)
{
    CTraceScope scope("CMyWidget::slot_SwitchSkin");
    SwitchSkinEvent(skin, language);
}

void CMyWidget::SwitchSkinEvent(enumSkin skin, enumLanguage language)
{
    CTraceScope scope("CMyWidget::SwitchSkinEvent");
    m_skin = skin;
    m_language = language;
    const QString folder = CSkinSwitcher::GetSkinDirName(skin, language);
    const QString qssPath = QString("://Pictures/%1/%2.qss").arg(folder, objectName());
    setStyleSheet(CSkinSwitcher::ReadResourceText(qssPath));
    WriteLogText(qssPath);

    const QString name = GetBackgroudImageFileName(skin, language);
    if (name.isEmpty()) {
        return;
    }
    LoadBackground(QString("://Pictures/%1/%2").arg(folder, name));
}

void CMyWidget::SetBackgroudImageFileName(QString fileName)
{
    if (fileName == m_backgroundFileName) {
        return;
    }
    m_backgroundFileName = fileName;
    const QString folder = CSkinSwitcher::GetSkinDirName(m_skin, m_language);
    WriteLogText(QString("://Pictures/%1/%2.qss").arg(folder, objectName()));
    if (fileName.isEmpty()) {
        return;
    }
    LoadBackground(QString("://Pictures/%1/%2").arg(folder, fileName));
}

void CMyWidget::LoadBackground(const QString& path)
{
    m_backgroundOriginal = QPixmap(path);
    int a = 0, b = 0;
    GetBackgroundMargins(a, b);
    m_background = ScaleNinePatchPixmap(m_backgroundOriginal, a, b, width(), height());
    update();
    WriteLogText(path);
}

void CMyWidget::mousePressEvent(QMouseEvent* event)
{
    CTraceScope scope("CMyWidget::mousePressEvent");
    FrameMousePress(this, m_frame, event);
    QWidget::mousePressEvent(event);
}

void CMyWidget::mouseMoveEvent(QMouseEvent* event)
{
    FrameMouseMove(this, m_frame, event);
    QWidget::mouseMoveEvent(event);
}

void CMyWidget::mouseReleaseEvent(QMouseEvent* event)
{
    FrameMouseRelease(m_frame);
    QWidget::mouseReleaseEvent(event);
}

void CMyWidget::paintEvent(QPaintEvent* event)
{
    if (!m_background.isNull()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawPixmap(rect(), m_background);
    }
    QWidget::paintEvent(event);
}

void CMyWidget::resizeEvent(QResizeEvent* event)
{
    if (!m_backgroundOriginal.isNull()) {
        int a = 0, b = 0;
        GetBackgroundMargins(a, b);
        m_background = ScaleNinePatchPixmap(m_backgroundOriginal, a, b, event->size().width(), event->size().height());
    }
    QWidget::resizeEvent(event);
}

void CMyWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        RetranslateUI();
    }
    QWidget::changeEvent(event);
}
