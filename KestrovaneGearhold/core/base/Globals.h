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

// Fills the program paths (program file, folder, ini file, log folder and file)
// from the running application. The QCoreApplication must exist.
void InitGlobalPaths();
// Fills the three database paths: the dictionary beside the program, the macro
// and cooler databases in the product folder under programDataPath.
void InitGlobalDatabasePaths(const QString& programDataPath);
