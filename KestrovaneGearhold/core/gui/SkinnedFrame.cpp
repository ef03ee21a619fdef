#include "SkinnedFrame.h"

#include "CSkinSwitcher.h"
#include "TraceLog.h"

#include <QEvent>
#include <QMetaEnum>
#include <QPainter>
#include <QWidget>

QString CSkinnedFrame::ApplyStyleSheet(QWidget* window, enumSkin skin, enumLanguage language)
{
    const QString folder = CSkinSwitcher::GetSkinDirName(skin, language);
    const QString qssPath = QString("://Pictures/%1/%2.qss").arg(folder, window->objectName());
    // The window's rules are part of the application's sheet of the skin,
    // scoped to its name: a sheet of its own would make Qt restyle everything
    // inside it once more. A sheet the window was built with gives way to the
    // skin's, as it always did.
    CSkinSwitcher::EnsureApplicationSheet(skin, language);
    if (!window->styleSheet().isEmpty()) {
        window->setStyleSheet(QString());
    }
    WriteLogText(qssPath);
    return folder;
}

void CSkinnedFrame::TracePolish(const char* className, QObject* watched, QEvent* event)
{
    const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
    WriteLogText(QString("%1::eventFilter:watched->objectName(%2),event->type:%3")
                     .arg(QString::fromLatin1(className), watched->objectName(), QString::fromLatin1(type)));
}

void CSkinnedFrame::Paint(QWidget* w) const
{
    if (m_scaled.isNull()) {
        return;
    }
    QPainter painter(w);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawPixmap(w->rect(), m_scaled);
}
