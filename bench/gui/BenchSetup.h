// Program folder of a benchmark run: a temporary folder with its own ini files
// and configuration dictionary, so the real program folder is never touched.
#pragma once

#include "CSkinSwitcher.h"
#include "ConfigDictionaryCenter.h"
#include "ConfigDictionarySQLite.h"
#include "Globals.h"
#include "IniAccess.h"
#include "KgResources.h"

#include <QFontDatabase>
#include <QString>

inline void BenchUseProgramFolder(const QString& dir)
{
    g_qstrCurrentPath = dir.endsWith('/') ? dir : dir + "/";
    g_qstrConfigPath = g_qstrCurrentPath;
    g_qstrIniFileFullPathName = g_qstrCurrentPath + "KestrovaneGearhold.ini";
    g_strConfigDictionaryDBFullPathName = (g_qstrCurrentPath + "ConfigDictionary.db").toStdString();
    std::string error;
    CConfigDictionarySQLiteVelmarshTryShell::CreateTable(error, 5000);
    CConfigDictionaryCenter::LoadAllConfigDictionaryInfo();
}

// What start-up does before the main window: fonts, translators' language, skin.
inline void BenchStartUpSkin()
{
    KgInitResources();
    for (const char* f : { ":/Fonts/Kestrovane_Medium.ttf", ":/Fonts/Kestrovane_Regular.ttf",
             ":/Fonts/Kestrovane_UI.ttf", ":/Fonts/Kestrovane_Light.ttf" }) {
        QFontDatabase::addApplicationFont(f);
    }
    g_enumLanguage = static_cast<enumLanguage>(CIniAccess::GetLanguage());
    g_enumSkin = static_cast<enumSkin>(CConfigDictionaryCenter::GetSkin());
    CSkinSwitcher::SwitchSkinS(g_enumSkin, g_enumLanguage);
}
