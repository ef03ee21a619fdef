// Each user's settings folder, "$XDG_CONFIG_HOME/KestrovaneGearhold" (else
// "~/.config/KestrovaneGearhold"): the ini files, the message-box choices and
// the configuration dictionary live there, never in the program folder, which
// may be read-only and serve several users.
#pragma once

#include <QString>
#include <QStringList>

// The settings files of the folder: "KestrovaneGearhold.ini", "LangCfg.ini",
// "ConfigDictionary.db" and "MsgBox.ini".
QStringList SettingsFileNames();

// Start-up's first step with the settings: makes the settings folder
// g_qstrConfigPath (missing levels with mode 0700; the folder must be this
// user's and not a link, and is narrowed to 0700), then moves over the
// settings an earlier start left beside the program (MoveOldSettingsOver()).
// Returns 0, or the errno why the folder cannot be used: then g_qstrConfigPath
// and the settings paths are emptied, so nothing is read or written through a
// place that is not the user's own, and the run goes on from the defaults.
int PrepareSettingsFolder();

// Moves each settings file (SettingsFileNames(), with the database's "-wal"
// and "-shm" companions) that stands in programFolder, when programFolder is
// writable, to settingsFolder (this user's, not a link). Each is read only
// through its own descriptor: opened without following a link or waiting on a
// pipe, it must be a plain file of this user with a single link, at most 1 MiB
// (an ini file) or 64 MiB (the database). Its bytes go into a new 0600 file
// that takes the name only while the settings folder has nothing of that
// name; the old file is then removed only while its name still holds that
// same file. Anything else stays where it was, each with its reason added to
// left ("<name>: <why>"). Returns the names moved.
QStringList MoveOldSettingsOver(
    const QString& programFolder, const QString& settingsFolder, QStringList* left = nullptr);

// Called with the file's name between a settings file's copy and the removal
// of its old name, when set (tests only; none in the program).
extern void (*g_pfnSettingsCopiedHook)(const char* name);

// The user's text (language g_enumLanguage) for a settings folder that cannot
// be used for the reason error (an errno); empty for 0.
QString SettingsFolderNotice(const QString& folder, int error);
