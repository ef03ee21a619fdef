#include "IniAccess.h"

#include "Globals.h"
#include "TraceLog.h"

#include <QLocale>
#include <QSettings>

namespace {

QVariant readMain(const QString& key, const QVariant& fallback)
{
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
    return g_qstrCurrentPath + "LangCfg.ini";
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
    QString text;
    {
        QSettings settings(LanguageFilePath(), QSettings::IniFormat);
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
