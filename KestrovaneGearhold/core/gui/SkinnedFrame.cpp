#include "SkinnedFrame.h"

#include "CSkinSwitcher.h"
#include "TraceLog.h"

#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QMetaEnum>
#include <QPainter>
#include <QPixmapCache>
#include <QStyledItemDelegate>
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
    // The rows of an open drop-down list take the sheet's item rules (height,
    // padding): Qt's own row painter for drop-down lists ignores them.
    for (QComboBox* combo : window->findChildren<QComboBox*>()) {
        if (qobject_cast<QStyledItemDelegate*>(combo->itemDelegate()) == nullptr) {
            combo->setItemDelegate(new QStyledItemDelegate(combo));
        }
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

bool CSkinnedFrame::PictureExists(const QString& path)
{
    return !path.isEmpty() && QFile::exists(path);
}

bool CSkinnedFrame::PictureLoaded(const QString& path)
{
    QPixmap picture;
    return QPixmapCache::find(path, &picture);
}

QPixmap CSkinnedFrame::Picture(const QString& path)
{
    QPixmap picture;
    if (!QPixmapCache::find(path, &picture)) {
        picture.load(path);
        QPixmapCache::insert(path, picture);
    }
    return picture;
}

void CSkinnedFrame::PaintPicture(QWidget* w, const QRect& place, const QPixmap& picture)
{
    QPainter painter(w);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawPixmap(place, picture);
}
