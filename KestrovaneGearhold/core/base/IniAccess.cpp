#include "IniAccess.h"

#include "DamagedDatabase.h"
#include "Globals.h"
#include "TraceLog.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QTextCodec>

#include <cerrno>
#include <cstring>

namespace {

QVariant readMain(const QString& key, const QVariant& fallback)
{
    if (g_qstrIniFileFullPathName.isEmpty()) {
        return fallback; // no settings folder this run
    }
    QSettings settings(g_qstrIniFileFullPathName, QSettings::IniFormat);
    return settings.value("Default/" + key, fallback);
}

bool writeFile(const QString& file, const QString& key, const QVariant& value)
{
    if (file.isEmpty()) {
        return false;
    }
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue("Default/" + key, value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool writeMain(const QString& key, const QVariant& value)
{
    return writeFile(g_qstrIniFileFullPathName, key, value);
}

} // namespace

QString CIniAccess::LanguageFilePath()
{
    return SettingsFilePath(QStringLiteral("LangCfg.ini"));
}

int CIniAccess::GetCloseWindowMode()
{
    return readMain("CloseWindowMode", 0).toInt();
}

bool CIniAccess::SetCloseWindowMode(int mode)
{
    return writeMain("CloseWindowMode", mode);
}

std::string CIniAccess::GetDeviceUUID()
{
    return readMain("DeviceUUID", QString()).toString().toStdString();
}

bool CIniAccess::SetDeviceUUID(std::string uuid)
{
    return writeMain("DeviceUUID", QString::fromStdString(uuid));
}

bool CIniAccess::GetIsLaunchWithWindows()
{
    return readMain("IsLaunchWithWindows", 1).toInt() == 1;
}

bool CIniAccess::SetIsLaunchWithWindows(bool launch)
{
    return writeMain("IsLaunchWithWindows", launch ? 1 : 0);
}

int CIniAccess::GetTemperatureUnit()
{
    return readMain("TemperatureUnit", 0).toInt();
}

bool CIniAccess::SetTemperatureUnit(int unit)
{
    return writeMain("TemperatureUnit", unit);
}

QString CIniAccess::GetValue(std::string key)
{
    return readMain(QString::fromStdString(key), QString()).toString();
}

bool CIniAccess::SetValue(std::string key, std::string value)
{
    return writeMain(QString::fromStdString(key), QString::fromStdString(value));
}

int CIniAccess::GetLanguage()
{
    CTraceScope scope("CIniAccess::GetLanguage");
    QString text = QStringLiteral("Unknow");
    if (const QString file = LanguageFilePath(); !file.isEmpty()) {
        QSettings settings(file, QSettings::IniFormat);
        text = settings.value("Default/Lang", "Unknow").toString();
    }
    if (text == QLatin1String("Unknow")) {
        text = QLocale().language() == QLocale::Chinese ? QStringLiteral("zh-cn") : QStringLiteral("en-us");
    }
    return text == QLatin1String("zh-cn") ? 0 : 1;
}

bool CIniAccess::SetLanguage(int language)
{
    CTraceScope scope("CIniAccess::SetLanguage");
    if (language == 0) {
        return writeFile(LanguageFilePath(), "Lang", QStringLiteral("zh-cn"));
    }
    if (language == 1) {
        return writeFile(LanguageFilePath(), "Lang", QStringLiteral("en-us"));
    }
    return false;
}

bool CIniAccess::IsDamagedFile(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = in.readAll();
    in.close();
    if (bytes.isEmpty()) {
        return false;
    }
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (bytes.contains('\0') || state.invalidChars > 0 || state.remainingChars > 0) {
        return true;
    }
    bool entries = false;
    bool section = false;
    for (const QStringRef& line : text.splitRef(QLatin1Char('\n'))) {
        const QStringRef trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'))) {
            continue;
        }
        section = section || trimmed == QLatin1String("[Default]");
        entries = true;
    }
    if (entries && !section) {
        return true;
    }
    return QSettings(file, QSettings::IniFormat).status() == QSettings::FormatError;
}

QString CIniAccess::KeepDamagedFilesAside()
{
    CTraceScope scope("CIniAccess::KeepDamagedFilesAside");
    const bool chinese = g_enumLanguage != enumLanguage_EN_US;
    QStringList notices;
    for (const QString& file : { g_qstrIniFileFullPathName, LanguageFilePath() }) {
        if (file.isEmpty() || !IsDamagedFile(file)) {
            continue;
        }
        const QString name = QFileInfo(file).fileName();
        WriteTraceLog("%s is damaged", file.toUtf8().constData());
        const QString aside = MoveDamagedFileAside(file);
        if (aside.isEmpty()) {
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            notices << (chinese ? QStringLiteral("设置文件 %1 已损坏，且无法移到一旁（%2）。本次运行使用默认设置。")
                                : QStringLiteral("The settings file %1 is damaged and could not be set aside (%2). "
                                                 "This run uses the default settings."))
                           .arg(name, why);
        } else {
            WriteTraceLog("%s kept as %s", file.toUtf8().constData(), aside.toUtf8().constData());
            notices << (chinese ? QStringLiteral("设置文件 %1 已损坏，无法读取。它已保留为同一文件夹中的 %2，"
                                                 "其中的设置恢复为默认值。")
                                : QStringLiteral("The settings file %1 is damaged and could not be read. It has been "
                                                 "kept as %2 in the same folder; its settings start from their "
                                                 "defaults."))
                           .arg(name, QFileInfo(aside).fileName());
        }
        WriteTraceLog("%s", notices.last().toUtf8().constData());
    }
    return notices.join(QStringLiteral("\n\n"));
}
