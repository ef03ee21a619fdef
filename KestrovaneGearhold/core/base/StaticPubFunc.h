// Static utilities used all over the application, and the command runner.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <string>

#include <sys/types.h>

class QObject;
class QWidget;

class CStaticPubFunc {
public:
    // Program folder with a trailing "/".
    static QString GetAppDirPath();
    // The command that starts this program: the installed command
    // ("<prefix>/bin/KestrovaneGearhold" beside an installed program folder)
    // when it leads to this very program, else the program file itself.
    static QString LaunchCommandPath();
    // The folder above the program's data folder, no trailing "/", as
    // kguserdirs::ProgramDataFolder() resolved it: $PROGRAMDATA when it names a
    // folder of the user's own, else the user's data folder; a $PROGRAMDATA
    // passed over is told once, on standard error and in the trace log. Empty
    // when no folder of the user's own can be had.
    static QString GetProgramDataPath();
    // Creates every missing level of the folder; true when the folder exists afterwards.
    static bool MakeDirPath(QString dirPath);
    // Creates the folder of a file path; false for a bare name without a folder.
    static bool MakeFileDirPath(QString filePath);
    // Removes a file, or a folder with everything in it; true only when the path
    // existed and is gone afterwards.
    static bool DeleteFileOrDir(QString path);
    // Deletes the plain files directly in dirPath last modified before limit;
    // subfolders and links are left alone. A missing folder deletes nothing.
    // The folder must be this user's and not a link (a mode wider than 0700 is
    // narrowed); anything else is refused: false with the reason in error.
    // False too when an old file could not be deleted.
    static bool DeleteFilesOlderThan(QString dirPath, QDateTime limit, QString& error);
    static QString GetFileMD5(QString filePath, QString& error);
    static std::string GetFileNameFromPath(std::string path);
    static QString GetStringBetweenTwoStringFromString(QString source, QString start, QString& error, QString end);
    static QString GetCountedListText(const QStringList& list);
    // Only true on Windows 10 and later; always false here.
    static bool IsWindows10OrGreater();
    static QString ReadFileToString(QString filePath, QString& fileName, qint64& fileSize, QString& error);
    // Start at logon through an XDG autostart entry "<name>.desktop" in the user's
    // autostart folder: written when autoRun, removed otherwise. An empty name or
    // path stands for the running program, started by LaunchCommandPath(). False when the entry could not be
    // written or removed, or the name is not a plain file name.
    static bool SetAutoRun(
        bool autoRun, QString name, QString programPath, QString& error, QString launchParameter = QString());
    // "<name>.desktop" in "autostart" of the user's configuration folder
    // (kguserdirs::UserConfigFolder()); empty without one. The folder is made
    // 0700 when missing and must be this user's and not a link; the entry is
    // written 0644 through a new file renamed over it, and removed by name in
    // that folder (a link there is replaced or removed, never followed).
    static QString AutoRunEntryPath(const QString& name);
    // Makes a new file for name in the folder folderFd, named
    // ".<name>.<pid>-<n>.new", with O_EXCL and never through a link, its mode
    // exactly mode whatever the umask. Returns its descriptor (close it) with
    // its name in tempName, or -1 with errno set.
    static int CreateTemporaryFileIn(int folderFd, const std::string& name, mode_t mode, std::string& tempName);
    // Writes bytes as the file name in the folder folderFd: into a new file
    // (CreateTemporaryFileIn()) that is then renamed over name, so whatever
    // stands there (a link too) is replaced and never written through. False
    // with errno set; nothing is left behind then.
    static bool ReplaceFileIn(int folderFd, const std::string& name, const QByteArray& bytes, mode_t mode);
    // The same for the file path: ReplaceFileIn() in its folder, opened
    // without following a link at its last level.
    static bool ReplaceFile(const QString& path, const QByteArray& bytes, mode_t mode);
    static bool SetWindowTopMost(QWidget* window, bool on);
    // Empties the application's own cache folder (the folder itself stays):
    // "<organization>/<application>" in the user's own cache folder, each
    // level this user's and not a link; only this user's entries are removed.
    static void ClearCacheDirectory();
    static QString FormatByteSize(quint64 bytes);
    static QList<QWidget*> GetAllChildWidgets(QObject* parent);
    static void getAllWidgets(QObject* parent, QList<QWidget*>& widgets);
    static bool IsX86_64System();
    static std::string& ReplaceAll(std::string& text, const std::string& search, const std::string& replacement);
};

class CCmdLineExecuterQT {
public:
    // Runs program with the argument list (no shell), waits up to timeoutMs for
    // it to finish and returns what it wrote. On time-out the process is killed,
    // the output so far is returned and the result is false.
    static bool ExecuteAndGetStdOutput(
        QString program, QStringList arguments, QString& stdOutput, QString& stdError, QString& error, int timeoutMs);
};
