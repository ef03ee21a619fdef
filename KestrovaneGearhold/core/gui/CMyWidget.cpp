/*
 * Gives pages and forms their skin, background and window behaviour, with m_frame doing the
 * drawing, dragging and shaping. The widget filters its own events: Polish applies the first skin,
 * Show and Hide are passed to the frame, and activation changes go to virtual hooks. A skin switch
 * ends in SwitchSkinEvent, which records the skin and language and loads the picture that the
 * virtual name method returns. SetBackgroudImageFileName changes the picture between switches and
 * relies on that recorded pair for the folder.
 */
#include "CMyWidget.h"

#include "CSkinSwitcher.h"
#include "ConfigDictionaryCenter.h"
#include "IniAccess.h"
#include "TraceLog.h"

#include <QEvent>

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
        case QEvent::Polish:
            CSkinnedFrame::TracePolish("CMyWidget", watched, event);
            CSkinnedFrame::ApplyFirstSkin(this, static_cast<enumSkin>(CConfigDictionaryCenter::GetSkin()),
                static_cast<enumLanguage>(CIniAccess::GetLanguage()));
            break;
        case QEvent::WindowActivate:
            WindowActivateEvent();
            break;
        case QEvent::WindowDeactivate:
            WindowDeactivateEvent();
            break;
        case QEvent::Show:
            m_frame.FitShape(this, true); // a top-level form, before it is mapped or when first drawn
            break;
        case QEvent::Hide:
            m_frame.Hidden(); // a hidden page keeps no scaled picture
            break;
        default:
            break;
        }
    }
    // QObject's filter returns false, so after the work above the event still reaches the widget's
    // own handlers.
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
    // Recorded before anything is loaded, so an override of GetBackgroudImageFileName that asks
    // AppliedSkin() or AppliedLanguage() sees the new values.
    m_skin = skin;
    m_language = language;
    const QString folder = CSkinnedFrame::ApplyStyleSheet(this, skin, language);
    const QString name = GetBackgroudImageFileName(skin, language);
    if (name.isEmpty()) {
        return;
    }
    LoadBackground(QString("://Pictures/%1/%2").arg(folder, name));
}

void CMyWidget::SetBackgroudImageFileName(QString fileName)
{
    // The remembered name starts empty, so setting an empty name on a new widget ends here, as
    // does repeating the current one.
    if (fileName == m_backgroundFileName) {
        return;
    }
    m_backgroundFileName = fileName;
    // Until the first SwitchSkinEvent the pair holds the header's defaults, the black skin and
    // ZH_CN, and the folder follows them.
    const QString folder = CSkinSwitcher::GetSkinDirName(m_skin, m_language);
    WriteLogText(QString("://Pictures/%1/%2.qss").arg(folder, objectName()));
    // An empty name is remembered but loads nothing, so the frame is not told to change its
    // picture.
    if (fileName.isEmpty()) {
        return;
    }
    LoadBackground(QString("://Pictures/%1/%2").arg(folder, fileName));
}

void CMyWidget::LoadBackground(const QString& path)
{
    m_frame.LoadBackground(this, path);
    WriteLogText(path);
}

void CMyWidget::mousePressEvent(QMouseEvent* event)
{
    CTraceScope scope("CMyWidget::mousePressEvent");
    m_frame.MousePress(this, event);
    QWidget::mousePressEvent(event);
}

void CMyWidget::mouseMoveEvent(QMouseEvent* event)
{
    m_frame.MouseMove(this, event);
    QWidget::mouseMoveEvent(event);
}

void CMyWidget::mouseReleaseEvent(QMouseEvent* event)
{
    m_frame.MouseRelease();
    QWidget::mouseReleaseEvent(event);
}

void CMyWidget::paintEvent(QPaintEvent* event)
{
    m_frame.Paint(this);
    QWidget::paintEvent(event);
}

void CMyWidget::resizeEvent(QResizeEvent* event)
{
    m_frame.Resize(this, event);
    m_frame.FitShape(this, true);
    QWidget::resizeEvent(event);
}

void CMyWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        RetranslateUI();
    }
    QWidget::changeEvent(event);
}
