/*
 * Keeps a menu's style sheet in step with the skin. The first sheet is applied when the menu,
 * filtering its own events, sees Polish; later ones follow signal_SwitchSkin, and both ways end in
 * SwitchSkinEvent.
 */
#include "CMyMenu.h"

#include "CSkinSwitcher.h"
#include "ConfigDictionaryCenter.h"
#include "IniAccess.h"
#include "SkinnedFrame.h"
#include "TraceLog.h"

#include <QEvent>

CMyMenu::CMyMenu(QString objectName, QWidget* parent)
    : QMenu(parent)
{
    CTraceScope scope("CMyMenu::CMyMenu", CTraceScope::Lifetime);
    // The name is set in the constructor so that it is already there when Polish applies the first
    // sheet.
    setObjectName(objectName);
    connect(CSkinSwitcher::GetInstance(), &CSkinSwitcher::signal_SwitchSkin, this, &CMyMenu::slot_SwitchSkin);
    installEventFilter(this);
}

CMyMenu::~CMyMenu()
{
    CTraceScope scope("CMyMenu::~CMyMenu", CTraceScope::Lifetime);
}

bool CMyMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::Polish) {
        CSkinnedFrame::TracePolish("CMyMenu", watched, event);
        SwitchSkinEvent(static_cast<enumSkin>(CConfigDictionaryCenter::GetSkin()),
            static_cast<enumLanguage>(CIniAccess::GetLanguage()));
    }
    // QObject's filter returns false, so the menu still handles the event itself.
    return QObject::eventFilter(watched, event);
}

void CMyMenu::slot_SwitchSkin(enumSkin skin, enumLanguage language)
{
    CTraceScope scope("CMyMenu::slot_SwitchSkin");
    SwitchSkinEvent(skin, language);
}

void CMyMenu::SwitchSkinEvent(enumSkin skin, enumLanguage language)
{
    CTraceScope scope("CMyMenu::SwitchSkinEvent");
    CSkinnedFrame::ApplyStyleSheet(this, skin, language);
}
