// Process-wide values set once by start-up and read all over the application.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTranslator>

#include <string>

// Current skin of the process: 0 white, any other value black.
enum enumSkin : int {
    enumSkin_White = 0,
    enumSkin_Black = 1,
};

// Current language of the process: 0 simplified Chinese, any other value English.
enum enumLanguage : int {
    enumLanguage_ZH_CN = 0,
    enumLanguage_EN_US = 1,
};

extern QString g_qstrCurrentExeFileFullPathName; // full path of the program file
extern QString g_qstrCurrentPath; // program folder, ends with "/"
// The user's settings folder ($XDG_CONFIG_HOME/KestrovaneGearhold), ends with
// "/"; empty when it cannot be used (then no settings file is read or written).
extern QString g_qstrConfigPath;
extern QString g_qstrLogDirFullPathName; // per-user trace-log folder in the state folder (empty: no logs)
extern QString g_qstrLogFileFullPathName; // trace-log path handed to the logging library
extern QByteArray g_strLogFileFullPathName; // the same, local 8-bit
extern QString g_qstrIniFileFullPathName; // main ini file "KestrovaneGearhold.ini"

extern std::string g_strConfigDictionaryDBFullPathName; // UTF-8
extern std::string g_strTYK44MacroDBFullPathName; // UTF-8
extern std::string g_strQlc31CoolerDBFullPathName; // UTF-8

extern enumSkin g_enumSkin;
extern enumLanguage g_enumLanguage;

// The two translators (Qt's own texts and the application's); they live for the
// whole process and are never destroyed, so nothing runs at static destruction.
extern QTranslator& g_QTranslatorQt;
extern QTranslator& g_QTranslatorApp;

// The settings file name in the settings folder g_qstrConfigPath; empty when
// that folder cannot be used.
QString SettingsFilePath(const QString& name);
// Fills the program paths (program file and folder, settings folder, ini file,
// log folder and file) from the running application and the user's
// environment. The QCoreApplication must exist. Names the settings folder
// only: PrepareSettingsFolder() makes and checks it.
void InitGlobalPaths();
// Fills the three database paths: the dictionary in the settings folder, the
// macro and cooler databases in the data folder "KestrovaneGearhold" under
// programDataPath. That folder is made 0700 when missing, must be this user's
// and not a link (narrowed to 0700), and stays open for the whole run: the
// databases are named through its descriptor ("/proc/self/fd/N/<name>"), so
// they stay in the folder that was checked. When it cannot be used, their
// paths are empty (nothing is created anywhere) and DataFolderNotice() says
// why.
void InitGlobalDatabasePaths(const QString& programDataPath);
// The data folder InitGlobalDatabasePaths() holds, named through its
// descriptor; empty when it could not be used.
QString DataFolderPath();
// The user's text (language g_enumLanguage) for a data folder that
// InitGlobalDatabasePaths() could not use; given once, empty afterwards and
// when the folder is in use.
QString DataFolderNotice();
