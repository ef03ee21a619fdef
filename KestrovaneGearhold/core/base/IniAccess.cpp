/*
 * Reads and writes single values in the user's ini files and sets damaged files aside. The getters
 * and setters pass through readFile() and writeFile(), which put each key into the "Default"
 * group. A read first checks the file with IsSafeToRead(), while a write edits a copy in the same
 * folder and renames it over the old file. KeepDamagedFilesAside() judges each file with
 * IsDamagedFile(), moves the bad ones and returns the text for the user. Paths come from the
 * globals, so InitGlobalPaths() has to run first; with an empty path reads give the fallback and
 * writes return false.
 */
#include "IniAccess.h"

#include "DamagedDatabase.h"
#include "FolderTree.h"
#include "Globals.h"
#include "StaticPubFunc.h"
#include "TraceLog.h"
#include "UserDirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QTextCodec>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// What stands at an ini file's name. A link to a file of the user's is
// followed (settings kept elsewhere by the user stay theirs); whatever it
// names must be a plain file.
enum class enumIniFile { Missing, Plain, TooLarge, Folder, NotPlain, Unreadable };

// Sorts the outcome by the errno that ReadPlainFile() leaves on failure, so no call may come
// between the read and the switch. With bytes given, the caller also gets the content; otherwise
// it goes into a local string and is dropped.
enumIniFile lookAt(const QString& file, std::string* bytes = nullptr)
{
    const std::string name = QFile::encodeName(file).toStdString();
    std::string read;
    if (kguserdirs::ReadPlainFile(name, CIniAccess::kMaxFileBytes, bytes != nullptr ? *bytes : read, true)) {
        return enumIniFile::Plain;
    }
    switch (errno) {
    case ENOENT:
        return enumIniFile::Missing;
    case EFBIG:
        return enumIniFile::TooLarge;
    case EISDIR:
        return enumIniFile::Folder;
    case ENXIO:
        return enumIniFile::NotPlain;
    default:
        return enumIniFile::Unreadable;
    }
}

QVariant readFile(const QString& file, const QString& key, const QVariant& fallback)
{
    // A missing file passes this check, and QSettings then finds no key and returns the fallback
    // as well.
    if (file.isEmpty() || !CIniAccess::IsSafeToRead(file)) { // empty: no settings folder this run
        return fallback;
    }
    QSettings settings(file, QSettings::IniFormat);
    return settings.value("Default/" + key, fallback);
}

QVariant readMain(const QString& key, const QVariant& fallback)
{
    return readFile(g_qstrIniFileFullPathName, key, fallback);
}

bool writeFile(const QString& file, const QString& key, const QVariant& value)
{
    // The group prefix has to equal the one in readFile(), and IsDamagedFile() looks for the same
    // section name.
    return CIniAccess::WriteValue(file, "Default/" + key, value);
}

int64_t modifiedMs(const struct stat& st)
{
    // Cuts off anything below a millisecond: 12 s and 345678901 ns give 12345.
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// Makes the new file tempName in folderFd exactly 0600 and, when its size and
// modification time (to the millisecond) are those of the file it replaces,
// a millisecond newer: QSettings keeps what it read of a file and reads it
// again only when one of the two changed.
bool settleNewFile(int folderFd, const std::string& tempName, const std::string& name)
{
    // O_NONBLOCK keeps the open from hanging on a pipe, which the S_ISREG test then turns away.
    // Checks, rights and times all go through this one descriptor, so they concern the same file.
    kgtree::FdGuard fd(openat(folderFd, tempName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat now { };
    if (fd.get() < 0 || fstat(fd.get(), &now) != 0 || !S_ISREG(now.st_mode) || fchmod(fd.get(), 0600) != 0) {
        return false;
    }
    struct stat old { };
    // When there is no old file yet, the stat fails and the new file keeps its own time.
    if (fstatat(folderFd, name.c_str(), &old, 0) == 0 && old.st_size == now.st_size
        && modifiedMs(old) == modifiedMs(now)) {
        // UTIME_OMIT leaves the access time alone; only the modification time is set, counted from
        // the old file's.
        struct timespec times[2] = { { 0, UTIME_OMIT }, old.st_mtim };
        times[1].tv_nsec += 1000000;
        // Carries into the seconds, since futimens() rejects nanoseconds of 1000000000 or more:
        // 999500000 plus 1000000 is 1000500000, which becomes 500000 in the next second.
        if (times[1].tv_nsec >= 1000000000) {
            times[1].tv_nsec -= 1000000000;
            ++times[1].tv_sec;
        }
        return futimens(fd.get(), times) == 0;
    }
    return true;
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
    // A missing key counts as on. A stored value counts as on only if it reads as 1; text that is
    // no number converts to 0 and so means off.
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
    // An absent key and a stored empty value both come back as an empty string.
    return readMain(QString::fromStdString(key), QString()).toString();
}

bool CIniAccess::SetValue(std::string key, std::string value)
{
    return writeMain(QString::fromStdString(key), QString::fromStdString(value));
}

int CIniAccess::GetLanguage()
{
    CTraceScope scope("CIniAccess::GetLanguage");
    // "Unknow" marks that no language is stored. The system locale then decides, and the choice is
    // not written back, so it is made again on the next call until SetLanguage() stores one.
    QString text = readFile(LanguageFilePath(), QStringLiteral("Lang"), QStringLiteral("Unknow")).toString();
    if (text == QLatin1String("Unknow")) {
        text = QLocale().language() == QLocale::Chinese ? QStringLiteral("zh-cn") : QStringLiteral("en-us");
    }
    // The numbers are those of enumLanguage. Any text other than "zh-cn", such as "fr-fr", gives
    // 1.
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
    // Any other number is refused and the stored language stays as it was.
    return false;
}

// Replaces the file as a whole: the old bytes are copied to a temporary file, QSettings changes
// one key there, and a rename puts it in place. Other keys survive because of the copy, and a
// failure on the way leaves the old file as it was.
bool CIniAccess::WriteValue(const QString& file, const QString& key, const QVariant& value)
{
    if (file.isEmpty()) { // no settings folder this run
        return false;
    }
    const QFileInfo info(file);
    const std::string name = QFile::encodeName(info.fileName()).toStdString();
    // Held open throughout, so the temporary file, the rename and the clean-up all act in the same
    // folder. The folder must already exist; it is not made here.
    kgtree::FdGuard folder(
        open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::string bytes;
    // A missing file counts as empty and is created by this write. Any other read failure, such as
    // a file above kMaxFileBytes, stops here; going on would replace the user's settings with a
    // file holding just the new key.
    if (folder.get() < 0 || name.empty()
        || (!kguserdirs::ReadPlainFile(QFile::encodeName(file).toStdString(), kMaxFileBytes, bytes, true)
            && errno != ENOENT)) {
        return false;
    }
    std::string temp;
    {
        // The inner block closes this descriptor before QSettings opens the file by name.
        kgtree::FdGuard out(CStaticPubFunc::CreateTemporaryFileIn(folder.get(), name, 0600, temp));
        if (out.get() < 0) {
            return false;
        }
        if (!kguserdirs::WriteAll(out.get(), bytes.data(), bytes.size())) {
            unlinkat(folder.get(), temp.c_str(), 0);
            return false;
        }
    }
    // QSettings edits the new file, reached through the folder's descriptor;
    // it keeps the 0600 of the file it replaces.
    bool ok = false;
    {
        const QString through = QStringLiteral("/proc/self/fd/%1").arg(folder.get());
        // With descriptor 7 the file is reached as "/proc/self/fd/7/" plus the temporary name;
        // where that is no folder, the ordinary path serves.
        const QString where = QFileInfo(through).isDir() ? through : info.absolutePath(); // no /proc
        QSettings settings(where + "/" + QFile::decodeName(temp.c_str()), QSettings::IniFormat);
        settings.setValue(key, value);
        // Writes now rather than in the destructor, so that status() below reports a failed write.
        // The block also ends the object before the rename, leaving nothing to write to the
        // temporary name later.
        settings.sync();
        ok = settings.status() == QSettings::NoError;
    }
    // Rights and time are settled before the rename, so the file appears under its real name
    // complete. The rename is atomic within a folder: a reader opens either the old file or the
    // new one.
    ok = ok && settleNewFile(folder.get(), temp, name)
        && renameat(folder.get(), temp.c_str(), folder.get(), name.c_str()) == 0;
    if (!ok) {
        unlinkat(folder.get(), temp.c_str(), 0);
    }
    return ok;
}

bool CIniAccess::IsSafeToRead(const QString& file)
{
    const std::string name = QFile::encodeName(file).toStdString();
    struct stat st { };
    const int fd = kguserdirs::OpenPlainFile(name, true, &st);
    if (fd < 0) {
        // A missing file is fine to read, since it merely yields defaults. Any other failure to
        // open means no.
        return errno == ENOENT;
    }
    ::close(fd);
    // The descriptor served just for the check; a file of exactly kMaxFileBytes still passes.
    return st.st_size <= kMaxFileBytes;
}

bool CIniAccess::IsDamagedFile(const QString& file)
{
    std::string read;
    switch (lookAt(file, &read)) {
    case enumIniFile::Missing:
    // A file that cannot be read, for instance for lack of rights, says nothing about its content,
    // so it is not reported as damaged and stays in place.
    case enumIniFile::Unreadable:
        return false;
    case enumIniFile::TooLarge:
    case enumIniFile::Folder:
    case enumIniFile::NotPlain:
        return true;
    case enumIniFile::Plain:
        break;
    }
    const QByteArray bytes = QByteArray::fromStdString(read);
    // An empty file has no settings to lose and simply gives defaults.
    if (bytes.isEmpty()) {
        return false;
    }
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    // A zero byte is valid UTF-8 and needs its own test. invalidChars counts broken sequences, and
    // remainingChars is above 0 when the text ends inside a character, as with two bytes of a
    // three-byte one.
    if (bytes.contains('\0') || state.invalidChars > 0 || state.remainingChars > 0) {
        return true;
    }
    bool entries = false;
    bool section = false;
    for (const QStringRef& line : text.splitRef(QLatin1Char('\n'))) {
        // Trimming also removes the "\r" of Windows line ends, which would otherwise make the
        // comparison with "[Default]" fail.
        const QStringRef trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'))) {
            continue;
        }
        section = section || trimmed == QLatin1String("[Default]");
        entries = true;
    }
    // Values are looked up under "Default/", so a file holding just "Lang=en-us" has entries that
    // no read would find. A file of comments and blank lines has no entries and passes.
    if (entries && !section) {
        return true;
    }
    // Last, because the tests above catch what they can on the bytes already read; here QSettings
    // parses the file itself.
    return QSettings(file, QSettings::IniFormat).status() == QSettings::FormatError;
}

namespace {
// The folder a copy kept aside lies in, as the user would look for it.
QString KeptInFolder(const QString& aside)
{
    return QDir::toNativeSeparators(QFileInfo(aside).absolutePath());
}
} // namespace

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
        // Asked before the move, because afterwards nothing stands at this name any more.
        const bool folder = lookAt(file) == enumIniFile::Folder;
        WriteTraceLog(folder ? "%s is a folder, not a file" : "%s is damaged", file.toUtf8().constData());
        const QString aside = MoveDamagedFileAside(file);
        if (aside.isEmpty()) {
            // errno still belongs to the failed move here, so this has to stay the first thing
            // done in the branch.
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            if (folder) {
                notices << (chinese
                        ? QStringLiteral("设置文件 %1 的位置上是一个文件夹，而不是文件，且无法移到一旁（%2）。"
                                         "本次运行使用默认设置。")
                        : QStringLiteral("In place of the settings file %1 there is a folder, not a file, "
                                         "and it could not be set aside (%2). This run uses the default "
                                         "settings."))
                               .arg(name, why);
            } else {
                notices << (chinese ? QStringLiteral("设置文件 %1 已损坏，且无法移到一旁（%2）。本次运行使用默认设置。")
                                    : QStringLiteral("The settings file %1 is damaged and could not be set aside (%2). "
                                                     "This run uses the default settings."))
                               .arg(name, why);
            }
        } else if (folder) {
            WriteTraceLog("%s kept as %s", file.toUtf8().constData(), aside.toUtf8().constData());
            // All three texts go in with one arg() call, so a "%2" inside a file name is not taken
            // for a placeholder. The numbers also let the Chinese text name the folder before the
            // file.
            notices << (chinese
                    ? QStringLiteral("设置文件 %1 的位置上是一个文件夹，而不是文件。该文件夹已原样保留为文件夹 %3 "
                                     "中的 %2，设置恢复为默认值。")
                    : QStringLiteral("In place of the settings file %1 there is a folder, not a file. The "
                                     "folder has been kept as it is as %2 in the folder %3; the settings start "
                                     "from their defaults."))
                           .arg(name, QFileInfo(aside).fileName(), KeptInFolder(aside));
        } else {
            WriteTraceLog("%s kept as %s", file.toUtf8().constData(), aside.toUtf8().constData());
            notices << (chinese ? QStringLiteral("设置文件 %1 已损坏，无法读取。它已保留为文件夹 %3 中的 %2，"
                                                 "其中的设置恢复为默认值。")
                                : QStringLiteral("The settings file %1 is damaged and could not be read. It has been "
                                                 "kept as %2 in the folder %3; its settings start from their "
                                                 "defaults."))
                           .arg(name, QFileInfo(aside).fileName(), KeptInFolder(aside));
        }
        WriteTraceLog("%s", notices.last().toUtf8().constData());
    }
    // Empty when neither file had to be reported; two notices are separated by a blank line.
    return notices.join(QStringLiteral("\n\n"));
}
