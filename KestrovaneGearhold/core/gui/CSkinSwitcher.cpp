/*
 * Installs the skin's application-wide style sheet and then broadcasts the change to connected
 * windows and menus. The single instance is created under a mutex, after the resources are
 * initialised, and lives on the application's thread. SwitchSkin replaces the sheet each time,
 * whereas EnsureApplicationSheet fills it in only while it is empty.
 */
#include "CSkinSwitcher.h"

#include "StartupSteps.h"

#include "KgResources.h"
#include "TraceLog.h"

#include <QApplication>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex& SwitcherMutex()
{
    static QMutex* mutex = new QMutex; // never destroyed: nothing runs at static destruction
    return *mutex;
}
CSkinSwitcher* g_pSkinSwitcher = nullptr;
} // namespace

CSkinSwitcher::CSkinSwitcher()
    : QObject(nullptr)
{
    // Registered by name so that the signal's arguments can be copied into a queued connection,
    // which Qt uses when sender and receiver live on different threads.
    qRegisterMetaType<enumSkin>("enumSkin");
    qRegisterMetaType<enumLanguage>("enumLanguage");
}

CSkinSwitcher* CSkinSwitcher::GetInstance()
{
    QMutexLocker lock(&SwitcherMutex());
    if (!g_pSkinSwitcher) {
        KgInitResources();
        g_pSkinSwitcher = new CSkinSwitcher;
        if (QCoreApplication::instance()) {
            // The windows it signals live on the GUI thread, whoever asked first.
            g_pSkinSwitcher->moveToThread(QCoreApplication::instance()->thread());
        }
    }
    return g_pSkinSwitcher;
}

QString CSkinSwitcher::GetSkinDirName(int skin, int language)
{
    return KgSkinDirName(skin, language);
}

QString CSkinSwitcher::ReadResourceText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

bool CSkinSwitcher::SwitchSkin(enumSkin skin, enumLanguage language)
{
    TRACE_SCOPE("CSkinSwitcher::SwitchSkin");
    // The folder follows the language passed (callers pass the process-wide
    // one), as the windows' own rules in it always did.
    const QString path = QString("://Pictures/%1/Global.qss").arg(GetSkinDirName(skin, language));
    if (qApp) {
        // The sheet goes in before the signal, so directly connected windows reload their pictures
        // with the new rules already installed. An unreadable file gives an empty text, which
        // clears the sheet.
        qApp->setStyleSheet(ReadResourceText(path));
    }
    WriteLogText(path);
    emit signal_SwitchSkin(skin, language);
    return true;
}

void CSkinSwitcher::EnsureApplicationSheet(enumSkin skin, enumLanguage language)
{
    // If the file gave no text the sheet is still empty, and the next call tries again.
    if (qApp && qApp->styleSheet().isEmpty()) {
        const QString path = QString("://Pictures/%1/Global.qss").arg(GetSkinDirName(skin, language));
        qApp->setStyleSheet(ReadResourceText(path));
        WriteLogText(path);
    }
}

bool CSkinSwitcher::SwitchSkinS(enumSkin skin, enumLanguage language)
{
    GetInstance()->SwitchSkin(skin, language);
    return true;
}
