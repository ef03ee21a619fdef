#include "Globals.h"

#include "TraceLog.h"
#include "UserDirs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

QString g_qstrCurrentExeFileFullPathName;
QString g_qstrCurrentPath;
QString g_qstrConfigPath;
QString g_qstrLogDirFullPathName;
QString g_qstrLogFileFullPathName;
QByteArray g_strLogFileFullPathName;
QString g_qstrIniFileFullPathName;

std::string g_strConfigDictionaryDBFullPathName;
std::string g_strTYK44MacroDBFullPathName;
std::string g_strQlc31CoolerDBFullPathName;

enumSkin g_enumSkin = enumSkin_Black;
enumLanguage g_enumLanguage = enumLanguage_ZH_CN;

QTranslator& g_QTranslatorQt = *new QTranslator();
QTranslator& g_QTranslatorApp = *new QTranslator();

namespace {

QString withSlash(QString path)
{
    if (!path.endsWith('/')) {
        path += '/';
    }
    return path;
}

} // namespace

QString SettingsFilePath(const QString& name)
{
    return g_qstrConfigPath.isEmpty() ? QString() : g_qstrConfigPath + name;
}

void InitGlobalPaths()
{
    g_qstrCurrentExeFileFullPathName = QCoreApplication::applicationFilePath();
    g_qstrCurrentPath = withSlash(QCoreApplication::applicationDirPath());
    g_qstrLogDirFullPathName = TraceLogFolder();
    if (g_qstrLogDirFullPathName.isEmpty()) {
        // Said on standard error: there is no log to say it in.
        qWarning("no log folder of this user's own in %s/KestrovaneGearhold (%s): nothing is logged",
            kguserdirs::UserStateFolder().c_str(), strerror(errno));
    }
    g_qstrLogFileFullPathName
        = g_qstrLogDirFullPathName.isEmpty() ? QString() : g_qstrLogDirFullPathName + "/KestrovaneGearhold.log";
    g_strLogFileFullPathName = g_qstrLogFileFullPathName.toLocal8Bit();
    // Each user's settings live in that user's configuration folder, never
    // beside the program (read-only when installed, and shared by its users).
    const std::string config = kguserdirs::ConfigFolder();
    g_qstrConfigPath = config.empty() ? QString() : withSlash(QFile::decodeName(config.c_str()));
    g_qstrIniFileFullPathName = SettingsFilePath("KestrovaneGearhold.ini");
    g_strConfigDictionaryDBFullPathName = SettingsFilePath("ConfigDictionary.db").toStdString();
}

void InitGlobalDatabasePaths(const QString& programDataPath)
{
    g_strConfigDictionaryDBFullPathName = SettingsFilePath("ConfigDictionary.db").toStdString();
    const QString product = programDataPath + "/KestrovaneGearhold/";
    g_strTYK44MacroDBFullPathName = (product + "TYK44Macro.db").toStdString();
    g_strQlc31CoolerDBFullPathName = (product + "Qlc31Cooler.db").toStdString();
}
