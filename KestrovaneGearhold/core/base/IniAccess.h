// The application's two ini files in the user's settings folder
// (g_qstrConfigPath): the main settings file "KestrovaneGearhold.ini"
// (g_qstrIniFileFullPathName) and the language file "LangCfg.ini". All keys
// live in the section "Default". Setters return true only when the value
// reached the file; without a settings folder nothing is read or written.
#pragma once

#include <QString>
#include <QVariant>

#include <string>

class CIniAccess {
public:
    static int GetCloseWindowMode();
    static bool SetCloseWindowMode(int mode);
    static std::string GetDeviceUUID();
    static bool SetDeviceUUID(std::string uuid);
    static bool GetIsLaunchWithWindows();
    static bool SetIsLaunchWithWindows(bool launch);
    static int GetTemperatureUnit();
    static bool SetTemperatureUnit(int unit);
    static QString GetValue(std::string key);
    static bool SetValue(std::string key, std::string value);

    // enumLanguage: 0 when "Lang" is exactly "zh-cn", otherwise 1; without a value
    // the system locale decides (Chinese gives 0). Nothing is written back.
    static int GetLanguage();
    // 0 writes "zh-cn", 1 writes "en-us"; any other value writes nothing (false).
    static bool SetLanguage(int language);

    static QString LanguageFilePath();

    // Sets key ("Section/name") in the ini file to value. The file is never
    // written in place nor through a link: what it holds (read as by
    // IsSafeToRead(), a link to a plain file of the user's followed) goes
    // into a new file of mode 0600 beside it, whatever the umask, which
    // takes the change and is then renamed over the file's name. False when
    // the file is not safe to read or its folder cannot take the new file.
    static bool WriteValue(const QString& file, const QString& key, const QVariant& value);

    // The largest ini file of the program: anything larger is damage.
    static constexpr int kMaxFileBytes = 1 << 20;

    // True when file may be handed to QSettings: missing, or a plain file (a
    // link to one is followed) of at most kMaxFileBytes. A pipe, a folder or a
    // device is never opened; reading such a file returns the defaults and
    // writing it fails.
    static bool IsSafeToRead(const QString& file);

    // True when file holds what no ini file of the program can: not a plain
    // file (a folder, a pipe, a device, or a link to one), more than
    // kMaxFileBytes, bytes that are not UTF-8 text or hold a NUL, text Qt's
    // ini reader calls malformed, or entries without a "[Default]" section. A
    // missing or empty file, blank lines and comments are not damage.
    static bool IsDamagedFile(const QString& file);
    // Start-up's step before the first read of either file: a damaged one
    // (IsDamagedFile()) is kept aside as "<name>.damaged-<date>-<time>" beside
    // itself (MoveDamagedFileAside(): the three newest copies stay), so the
    // program goes on from the defaults. Returns the user's text for it in the
    // language g_enumLanguage (empty: nothing to tell); the trace log says it
    // too.
    static QString KeepDamagedFilesAside();
};
