/*
 * Gives the program helpers for paths, files, the autostart entry, cache cleaning, widget trees,
 * text and child processes, with no object state behind them. The writing helpers build on one
 * another: SetAutoRun opens the autostart folder, compares the entry it finds, and on a difference
 * has ReplaceFileIn write a temporary file and rename it over the entry. That path, like the cache
 * and old-file clean-ups, holds folders open as descriptors and names entries relative to them, so
 * a path swapped meanwhile has no effect. Low-level helpers report through errno, which the
 * callers above them turn into text; code between a failed call and its report must therefore
 * preserve errno.
 */
#include "StaticPubFunc.h"

#include "FolderTree.h"
#include "LogFolder.h"
#include "TraceLog.h"
#include "UserDirs.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTextStream>
#include <QWidget>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

QString withSlash(QString path)
{
    if (!path.endsWith('/')) {
        path += '/';
    }
    return path;
}

// Quotes one argument of a desktop entry's Exec key: inside double quotes the
// characters " ` $ \ are escaped, then the key's own string escaping doubles
// every backslash and '%' becomes "%%".
QString quoteExecArgument(const QString& arg)
{
    // The order of the two passes matters: doubling first would leave the backslashes added for
    // quoting single. For example a$b becomes a\$b in the loop and "a\\$b" after the doubling,
    // while one backslash in the argument ends up as four.
    QString quoted;
    for (const QChar c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted = '"' + quoted + '"';
    quoted.replace('\\', QLatin1String("\\\\"));
    quoted.replace('%', QLatin1String("%%"));
    return quoted;
}

// The autostart folder in the user's configuration folder, made 0700 when
// missing (create): this user's, not a link, and writable by no one else (a
// group or others' write bit is taken away). Returns its descriptor, or -1
// with errno set; missing tells whether only the folder itself is missing.
int openAutostartFolder(bool create, std::string& why, bool& missing)
{
    missing = false;
    const std::string config = kguserdirs::UserConfigFolder();
    if (config.empty()) {
        why = "no configuration folder of the user's own";
        return -1;
    }
    kgtree::FdGuard base(open(config.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Creation is tried without looking first, and EEXIST counts as success, so a second process
    // creating the folder at the same moment does no harm. What is already there is judged by the
    // checks on the opened descriptor below.
    if (base.get() < 0 || (create && mkdirat(base.get(), "autostart", 0700) != 0 && errno != EEXIST)) {
        why = config + "/autostart: " + std::strerror(errno);
        return -1;
    }
    kgtree::FdGuard folder(openat(base.get(), "autostart", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Stays false when the configuration folder itself could not be opened. SetAutoRun relies on
    // this to treat an absent autostart folder as an entry already switched off.
    missing = folder.get() < 0 && errno == ENOENT;
    struct stat st { };
    if (folder.get() < 0 || fstat(folder.get(), &st) != 0) {
        why = config + "/autostart: " + std::strerror(errno);
        return -1;
    }
    if (st.st_uid != geteuid()) {
        why = config + "/autostart belongs to another user";
        errno = EPERM;
        return -1;
    }
    // Runs only when the group or others may write, and leaves the remaining bits within 0755:
    // 0775 becomes 0755, and 0720 becomes 0700. Changing the mode through the descriptor ensures
    // that it is the folder just checked which is altered.
    if ((st.st_mode & 022) != 0 && fchmod(folder.get(), st.st_mode & 0755 & ~022) != 0) {
        why = config + "/autostart cannot be closed to others: " + std::strerror(errno);
        return -1;
    }
    // Ownership of the descriptor passes to the caller; without release() the guard would close it
    // on return.
    return folder.release();
}

// Whether `name` in the folder is already this user's plain file (no link)
// with exactly `mode` and `bytes`: then writing it again would change nothing.
bool fileHolds(int folderFd, const std::string& name, const QByteArray& bytes, mode_t mode)
{
    // O_NONBLOCK keeps the open from waiting for a writer if the name is a pipe; the S_ISREG test
    // then rejects it. Owner, mode and size are compared before a byte is read, so a plain
    // difference costs no reading.
    kgtree::FdGuard file(openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st { };
    if (file.get() < 0 || fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()
        || (st.st_mode & 07777) != mode || st.st_size != bytes.size()) {
        return false;
    }
    QByteArray held(bytes.size() + 1, '\0'); // one more: a file grown meanwhile differs
    qsizetype got = 0;
    // A read may deliver less than was asked for, so the loop goes on until end of file, an error
    // or a full buffer. Once the buffer is full the requested length is 0, read returns 0 and the
    // loop ends; got is then one too large and the comparison fails.
    for (;;) {
        const ssize_t n = read(file.get(), held.data() + got, static_cast<size_t>(held.size() - got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += n;
    }
    return got == bytes.size() && std::memcmp(held.constData(), bytes.constData(), static_cast<size_t>(got)) == 0;
}

// Accepts a name only if it stays one entry inside its folder and one line inside the desktop
// entry. The leading dot test covers "." and ".." as well as hidden names; a line break would
// start a new key in the entry's text.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains('/') && !name.startsWith('.') && !name.contains('\n')
        && !name.contains('\r') && !name.contains(QChar(0));
}

} // namespace

QString CStaticPubFunc::GetAppDirPath()
{
    return withSlash(QCoreApplication::applicationDirPath());
}

// Prefers the installed command over the program file, but only when both resolve to the same
// file, so a command belonging to another installation is not picked. The command's own path is
// returned, not the target it resolves to.
QString CStaticPubFunc::LaunchCommandPath()
{
    const QString program = QCoreApplication::applicationFilePath();
    // Where the install puts the command, relative to the program folder.
    const QFileInfo command(QDir::cleanPath(GetAppDirPath() + QStringLiteral(KG_COMMAND_FROM_PROGRAM_DIR)));
    // canonicalFilePath() is empty for a file that does not exist, hence the test for an empty
    // value before the two are compared.
    const QString real = QFileInfo(program).canonicalFilePath();
    if (command.exists() && !real.isEmpty() && command.canonicalFilePath() == real) {
        return command.absoluteFilePath();
    }
    return program;
}

QString CStaticPubFunc::GetProgramDataPath()
{
    // The folder as its walk resolved it: no other user's link or swap
    // between the check and the use can move it.
    QString path = QFile::decodeName(kguserdirs::ProgramDataFolder().c_str());
    // Trailing slashes are dropped, but a lone "/" is kept because the loop stops at one
    // character.
    while (path.size() > 1 && path.endsWith('/')) {
        path.chop(1);
    }
    qDebug() << "ProgramData path:" << path;
    return path;
}

// Succeeds when the folder exists at the end, whoever created it: the result comes from looking at
// the path, not from mkpath(). Surrounding white space is trimmed, and a path that is empty after
// that is refused.
bool CStaticPubFunc::MakeDirPath(QString dirPath)
{
    dirPath = dirPath.trimmed();
    if (dirPath.isEmpty()) {
        return false;
    }
    QDir dir;
    if (!dir.mkpath(dirPath)) {
        dir.mkpath(dirPath); // a level may have been created meanwhile
    }
    return QFileInfo(dirPath).isDir();
}

// Creates the folder part of a file path and not the file: "/a/b.txt" makes "/a/", and "/b.txt"
// needs only "/". A name without a slash has no folder part and yields false. A path ending in a
// slash is taken as a folder as a whole.
bool CStaticPubFunc::MakeFileDirPath(QString filePath)
{
    filePath = filePath.trimmed();
    if (filePath.isEmpty()) {
        return false;
    }
    const int slash = filePath.lastIndexOf('/');
    if (slash < 0) {
        return false;
    }
    return MakeDirPath(slash == 0 ? QStringLiteral("/") : filePath.left(slash + 1));
}

bool CStaticPubFunc::DeleteFileOrDir(QString path)
{
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    // exists() looks at a link's target, so a dangling link counts as not existing; the
    // isSymLink() test lets such a link be deleted too. A path with nothing at it returns false.
    if (!info.exists() && !info.isSymLink()) {
        return false;
    }
    // A link to a folder must not take this branch, or the contents of its target would be removed
    // instead of the link.
    if (info.isDir() && !info.isSymLink()) {
        return QDir(path).removeRecursively();
    }
    // A file, or a link (never followed).
    return QFile::remove(path);
}

bool CStaticPubFunc::DeleteFilesOlderThan(QString dirPath, QDateTime limit, QString& error)
{
    // Only a folder of this user that is not a link is cleaned, and everything
    // below goes through its descriptor: a link planted in place of the folder,
    // or swapped in while the pass runs, never leads the deletion elsewhere.
    std::vector<std::string> failed;
    const int folder = kguserdirs::OpenPrivateFolder(QFile::encodeName(dirPath).toStdString());
    // A folder that is not there counts as success, as there is nothing to delete. Any other
    // refusal, or a negative result of the pass, puts errno into code; this happens before
    // close(), which could overwrite errno.
    const int code = folder < 0                                                     ? (errno == ENOENT ? 0 : errno)
        : kglogfolder::DeleteOlderAt(folder, limit.toMSecsSinceEpoch(), failed) < 0 ? errno
                                                                                    : 0;
    if (folder >= 0) {
        close(folder);
    }
    if (code != 0) {
        error = QStringLiteral("folder refused (%1): %2").arg(QString::fromLocal8Bit(strerror(code)), dirPath);
        return false;
    }
    // The pass itself ran, but some entries stayed. They are listed by name, and the result is
    // false although other files may already be gone.
    if (!failed.empty()) {
        QStringList names;
        for (const std::string& name : failed) {
            names << QFile::decodeName(QByteArray::fromStdString(name));
        }
        error = QStringLiteral("not deleted in %1: %2").arg(dirPath, names.join(", "));
        return false;
    }
    return true;
}

// Returns the digest as 32 lower-case hex digits, with the file fed to the hash from the device
// instead of being loaded by this method. An empty result means failure, as even an empty file has
// a digest; error is set only then.
QString CStaticPubFunc::GetFileMD5(QString filePath, QString& error)
{
    CTraceScope scope("CStaticPubFunc::GetFileMD5");
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        error = "open file failed " + file.errorString() + "\r\nCStaticPubFunc::GetFileMD5";
        return QString();
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file)) {
        error = QStringLiteral("hash.addData failed");
        return QString();
    }
    return QString::fromLatin1(hash.result().toHex());
}

// Takes what follows the last slash: "/a/b.txt" gives "b.txt", "/a/" gives an empty string, and a
// path without a slash comes back whole.
std::string CStaticPubFunc::GetFileNameFromPath(std::string path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

QString CStaticPubFunc::GetStringBetweenTwoStringFromString(QString source, QString start, QString& error, QString end)
{
    const int startPos = source.indexOf(start, 0, Qt::CaseSensitive);
    if (startPos < 0) {
        error = QStringLiteral("strStart not be found\r\nCStaticPubFunc::GetStringBetweenTwoStringFromString");
        return QString();
    }
    const int from = startPos + start.size();
    int endPos = source.indexOf(end, from, Qt::CaseSensitive);
    // A missing end mark sets error but still yields the rest of the text, unlike a missing start
    // mark, which yields nothing. With start "id=" and end ";", "id=42;x" is cut from 3 to 5 and
    // gives "42"; "id=42" also gives "42", with error set.
    if (endPos < 0) {
        error = QStringLiteral("strEnd not be found\r\nCStaticPubFunc::GetStringBetweenTwoStringFromString");
        endPos = source.size();
    }
    return source.mid(from, endPos - from);
}

// Folds equal entries into one line with their count, sorted by text and not by first appearance:
// b, a, b gives the lines "a" and "b x 2". The closing trimmed() also strips white space at the
// very start and end of the entries' text.
QString CStaticPubFunc::GetCountedListText(const QStringList& list)
{
    QMap<QString, int> counts; // ordered by the text (ordinal)
    for (const QString& entry : list) {
        ++counts[entry];
    }
    QStringList lines;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        lines << (it.value() == 1 ? it.key() : QStringLiteral("%1 x %2").arg(it.key()).arg(it.value()));
    }
    return lines.join("\r\n").trimmed();
}

// Constant on this platform: the answer is false, and the trace records a version of 0.
bool CStaticPubFunc::IsWindows10OrGreater()
{
    CTraceScope scope("CStaticPubFunc::IsWindows10OrGreater");
    WriteTraceLog("%s %d enumWinVersion(0x%04X)", "CStaticPubFunc::IsWindows10OrGreater", __LINE__, 0u);
    return false;
}

QString CStaticPubFunc::ReadFileToString(QString filePath, QString& fileName, qint64& fileSize, QString& error)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("QFileThis.open failed\r\nCStaticPubFunc::ReadFileToString");
        return QString();
    }
    fileName = file.fileName();
    // This is the size on disk in bytes. The text returned can differ in length, because the Text
    // flag turns \r\n into \n and the stream decodes bytes into characters.
    fileSize = file.size();
    QTextStream stream(&file);
    return stream.readAll();
}

// Names the same place SetAutoRun() writes to, without checking that the entry exists. Empty when
// the user has no configuration folder.
QString CStaticPubFunc::AutoRunEntryPath(const QString& name)
{
    const std::string config = kguserdirs::UserConfigFolder();
    return config.empty() ? QString() : QFile::decodeName(config.c_str()) + "/autostart/" + name + ".desktop";
}

// Creates a new file beside its later destination, so that a rename within the folder can put it
// in place. On success the caller owns both the descriptor and the file called tempName, and must
// rename or unlink it. On failure the result is -1 with errno set.
int CStaticPubFunc::CreateTemporaryFileIn(int folderFd, const std::string& name, mode_t mode, std::string& tempName)
{
    static std::atomic<unsigned> counter { 0 };
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The process id separates processes and the atomic counter separates threads: for
        // "app.desktop" in process 42 the first name is ".app.desktop.42-1.new". A leftover of
        // that name makes O_EXCL fail with EEXIST, and the next number is tried, up to 100 times.
        tempName = "." + name + "." + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".new";
        const int fd
            = openat(folderFd, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return -1;
        }
        // The umask only narrows the mode given to openat; make it exact.
        if (fchmod(fd, mode & 0777) != 0) {
            // close() and unlinkat() may change errno, so the reason fchmod() failed is kept aside
            // and put back for the caller.
            const int saved = errno;
            close(fd);
            unlinkat(folderFd, tempName.c_str(), 0);
            errno = saved;
            return -1;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// Readers of name see either the old file or the complete new one, since the rename swaps them in
// one step. If name is a link, the link is replaced and its target is left alone. On failure the
// old file stays, and errno holds the first error.
bool CStaticPubFunc::ReplaceFileIn(int folderFd, const std::string& name, const QByteArray& bytes, mode_t mode)
{
    std::string temp;
    const int fd = CreateTemporaryFileIn(folderFd, name, mode, temp);
    if (fd < 0) {
        return false;
    }
    int error = 0;
    // The data is flushed before the rename, so the name is not moved to contents that the system
    // has not yet been able to store. close() is checked as well because a write error may be
    // reported only there.
    if (!kguserdirs::WriteAll(fd, bytes.constData(), static_cast<size_t>(bytes.size())) || fsync(fd) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && renameat(folderFd, temp.c_str(), folderFd, name.c_str()) == 0) {
        return true;
    }
    if (error == 0) {
        error = errno;
    }
    unlinkat(folderFd, temp.c_str(), 0);
    errno = error;
    return false;
}

bool CStaticPubFunc::ReplaceFile(const QString& path, const QByteArray& bytes, mode_t mode)
{
    // The path needs a folder part and a file name: "x" and "/a/" are refused with EINVAL, while
    // "/x" uses "/" as its folder. O_NOFOLLOW below applies to the last component of the folder
    // path only.
    const int slash = path.lastIndexOf('/');
    if (slash < 0 || slash == path.size() - 1) {
        errno = EINVAL;
        return false;
    }
    const QByteArray folder = QFile::encodeName(slash == 0 ? QStringLiteral("/") : path.left(slash));
    const kgtree::FdGuard folderFd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return folderFd.get() >= 0
        && ReplaceFileIn(folderFd.get(), QFile::encodeName(path.mid(slash + 1)).toStdString(), bytes, mode);
}

// Writes or removes the desktop entry that starts the program at login. An empty name or
// programPath falls back to the application's name and LaunchCommandPath(). The launch parameter
// is quoted as one argument, so "-a -b" reaches the program as a single string. error is set only
// when the result is false.
bool CStaticPubFunc::SetAutoRun(
    bool autoRun, QString name, QString programPath, QString& error, QString launchParameter)
{
    WriteTraceLog("CStaticPubFunc::SetAutoRun Enter, bAutoRun(%s), strLaunchParameter(%s)", autoRun ? "true" : "false",
        launchParameter.toUtf8().constData());
    if (name.isEmpty()) {
        name = QCoreApplication::applicationName();
    }
    if (programPath.isEmpty()) {
        programPath = LaunchCommandPath();
    }
    QString exec = quoteExecArgument(programPath);
    if (!launchParameter.isEmpty()) {
        exec += ' ' + quoteExecArgument(launchParameter);
    }
    WriteTraceLog("appName: %s", name.toUtf8().constData());
    WriteTraceLog("appPath: %s", exec.toUtf8().constData());
    // exec is already built here but has only been logged. The check has to come before name is
    // used as a file name and both values go into the entry, where a line break would add lines of
    // its own.
    if (!isPlainFileName(name) || programPath.contains('\n') || programPath.contains('\r')
        || launchParameter.contains('\n') || launchParameter.contains('\r')) {
        error = QStringLiteral("not a plain entry name or command: %1").arg(name);
        WriteTraceLog("CStaticPubFunc::SetAutoRun Exit, refused");
        return false;
    }
    // Everything below goes through the folder's descriptor: a link planted at
    // the entry is replaced or removed, never written through.
    const std::string entry = QFile::encodeName(name + ".desktop").toStdString();
    std::string why;
    bool missing = false;
    // Passing autoRun as the create flag means that switching off never makes the folder just to
    // find no entry in it.
    kgtree::FdGuard folder(openAutostartFolder(autoRun, why, missing));
    bool ok = true;
    if (autoRun) {
        WriteTraceLog("bAutoRun is true");
        // Both values go into one arg() call, which replaces the markers in a single pass. With
        // chained calls, a "%2" inside the name would be taken for the marker of the command.
        const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n"
                                            "Terminal=false\nX-GNOME-Autostart-enabled=true\n")
                                 .arg(name, exec);
        // An entry that already reads so is kept as it is (no new file to write
        // and flush at every start).
        const QByteArray bytes = text.toUtf8();
        // The comparison comes first and ReplaceFileIn() runs only when it fails. If the folder
        // could not be opened neither runs, and why already holds the reason given by
        // openAutostartFolder().
        ok = folder.get() >= 0
            && (fileHolds(folder.get(), entry, bytes, 0644) || ReplaceFileIn(folder.get(), entry, bytes, 0644));
        if (folder.get() >= 0 && !ok) {
            why = "autostart/" + entry + ": " + std::strerror(errno);
        }
    } else {
        WriteTraceLog("bAutoRun is false");
        if (folder.get() < 0) {
            // An entry that is already gone is success too, so switching off twice gives true both
            // times.
            ok = missing; // no folder, no entry
        } else if (unlinkat(folder.get(), entry.c_str(), 0) != 0 && errno != ENOENT) {
            ok = false;
            why = "autostart/" + entry + ": " + std::strerror(errno);
        }
    }
    if (!ok) {
        error = QString::fromStdString(why);
        WriteTraceLog("CStaticPubFunc::SetAutoRun: the autostart entry is left as it was: %s", why.c_str());
    }
    WriteTraceLog("CStaticPubFunc::SetAutoRun Exit");
    return ok;
}

bool CStaticPubFunc::SetWindowTopMost(QWidget* window, bool on)
{
    if (window == nullptr) {
        return false;
    }
    // Changing a window flag makes Qt hide the widget, so show() is needed to bring it back. It
    // also means that a window hidden before the call is visible afterwards.
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    window->show();
    return true;
}

namespace {

// Opens the level name of the cache folder below the open folder at: a
// folder of this user's, never a link. -1 when it cannot be had, with why
// telling the reason (empty for a level that is not there).
int openCacheLevel(int at, const QString& name, QString& why)
{
    const QByteArray encoded = QFile::encodeName(name);
    const int fd = kgtree::OpenFolderNoFollow(at, encoded.constData());
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR) {
            why = name + QStringLiteral(" is a link or not a folder");
        } else if (errno != ENOENT) {
            why = name + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
        }
        return -1;
    }
    struct stat st { };
    // Ownership is read from the open descriptor and not from the name, so the folder checked is
    // the one handed back. The caller has to close it.
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
        ::close(fd);
        why = name + QStringLiteral(" is not this user's");
        return -1;
    }
    return fd;
}

} // namespace

void CStaticPubFunc::ClearCacheDirectory()
{
    // Qt's cache location of the program ("<cache>/<organization>/<program>"),
    // reached level by level from the user's own cache folder through
    // descriptors: a level that is a link or someone else's leaves everything
    // as it is, and only what this user owns is removed.
    const std::string cache = kguserdirs::UserCacheFolder();
    QStringList levels;
    for (const QString& name : { QCoreApplication::organizationName(), QCoreApplication::applicationName() }) {
        if (name.isEmpty()) {
            continue;
        }
        // Each name must be exactly one folder level. Clearing the list makes the test below
        // refuse the whole job instead of carrying on with a shortened path.
        if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains('/')) {
            levels.clear();
            break;
        }
        levels << name;
    }
    // An empty application name stops everything even when the organization is set: the path would
    // otherwise end at the organization's folder, and the caches of its other programs would be
    // cleared with it. An empty organization is merely skipped above.
    if (cache.empty() || QCoreApplication::applicationName().isEmpty() || levels.isEmpty()) {
        WriteTraceLog("ClearCacheDirectory: no cache folder of this user's own, nothing cleared");
        return;
    }
    // Qt's debug output goes to the trace log (TerminalMessages.h).
    const QString path = QFile::decodeName(cache.c_str()) + '/' + levels.join('/');
    kgtree::FdGuard folder(::open(cache.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    QString why;
    for (const QString& level : qAsConst(levels)) {
        if (folder.get() < 0) {
            break;
        }
        // The next level is opened relative to the current descriptor before reset() swaps it in,
        // so the parent is still open while it is needed. A failure stores -1, which ends the loop
        // at its next turn.
        folder.reset(openCacheLevel(folder.get(), level, why));
    }
    if (folder.get() < 0) {
        // An empty why means that a folder is simply not there, which is normal before the first
        // use of the cache. A refused level has set its reason and goes to the trace log.
        if (why.isEmpty()) {
            qDebug().noquote() << "Cache directory does not exist:" << path;
        } else {
            WriteTraceLog("ClearCacheDirectory: nothing cleared in %s: %s", cache.c_str(), why.toUtf8().constData());
        }
        return;
    }
    const int left = kgtree::RemoveOwnedBelow(folder.get(), geteuid(), why);
    if (left > 0) {
        WriteTraceLog("ClearCacheDirectory: %d entries left in %s%s%s", left, path.toUtf8().constData(),
            why.isEmpty() ? "" : ": ", why.toUtf8().constData());
    } else {
        qDebug().noquote() << "Cache directory cleared:" << path;
    }
}

// Divides by 1024 until the value is below it: 1536 gives "1.50 KB" and 500 gives "500.00 B". The
// limit of 5 is the last index of units, so larger values stay in PB.
QString CStaticPubFunc::FormatByteSize(quint64 bytes)
{
    static const char* const units[] = { "B", "KB", "MB", "GB", "TB", "PB" };
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1024.0 && unit < 5) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', 2) + ' ' + QLatin1String(units[unit]);
}

QList<QWidget*> CStaticPubFunc::GetAllChildWidgets(QObject* parent)
{
    QList<QWidget*> widgets;
    getAllWidgets(parent, widgets);
    return widgets;
}

// Walks depth first, adding a widget before its own children. A child that is not a widget is
// skipped together with what lies below it. The list only borrows the pointers; the widgets stay
// owned by their parents.
void CStaticPubFunc::getAllWidgets(QObject* parent, QList<QWidget*>& widgets)
{
    if (parent == nullptr) {
        return;
    }
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr) {
            continue;
        }
        qDebug() << "CStaticPubFunc::getAllWidgets" << __LINE__ << "childWidget->objectName()" << widget->objectName();
        widgets.append(widget);
        getAllWidgets(widget, widgets);
    }
}

bool CStaticPubFunc::IsX86_64System()
{
    return QSysInfo::currentCpuArchitecture() == QLatin1String("x86_64");
}

std::string& CStaticPubFunc::ReplaceAll(std::string& text, const std::string& search, const std::string& replacement)
{
    // An empty search text is found at every position, so without this return the loop would not
    // end.
    if (search.empty()) {
        return text;
    }
    std::string::size_type pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        // Continues behind the inserted text, so a replacement that contains the search text is
        // not replaced again: "a" to "aa" turns "aba" into "aabaa" and stops.
        pos += replacement.size();
    }
    return text;
}

// Runs a program and blocks until it ends or timeoutMs has passed. True means that it finished in
// time; the exit code is not part of the result. The arguments are passed as a list without a
// shell, so spaces and wildcards in them keep their literal meaning.
bool CCmdLineExecuterQT::ExecuteAndGetStdOutput(
    QString program, QStringList arguments, QString& stdOutput, QString& stdError, QString& error, int timeoutMs)
{
    static const char* const fn = "CCmdLineExecuterQT::ExecuteAndGetStdOutput";
    WriteTraceLog("CCmdLineExecuterQT::ExecuteAndGetStdOutput Enter, qstrProgram(%s)", program.toUtf8().constData());
    for (int i = 0; i < arguments.size(); ++i) {
        WriteTraceLog("qstrlistArguments[%d](%s)", i, arguments.at(i).toUtf8().constData());
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.start(QIODevice::ReadWrite);
    process.waitForStarted(3000);
    WriteTraceLog("%s %d", fn, __LINE__);
    bool finished = process.waitForFinished(timeoutMs);
    if (!finished) {
        error = QStringLiteral("QProcessThis.waitForFinished failed, return false");
        // A program that never started is already NotRunning and needs no kill. One that overran
        // its time is killed and waited for, so that the QProcess is not destroyed while its child
        // still runs.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    WriteTraceLog("%s %d", fn, __LINE__);
    // Read on failure as well, so the caller gets whatever the program wrote before it was
    // stopped.
    stdOutput = QString::fromLocal8Bit(process.readAllStandardOutput());
    stdError = QString::fromLocal8Bit(process.readAllStandardError());
    WriteTraceLog("strStdOutput below: \r\n%s", stdOutput.toUtf8().constData());
    WriteTraceLog("strStdError below: \r\n%s", stdError.toUtf8().constData());
    WriteTraceLog("CCmdLineExecuterQT::ExecuteAndGetStdOutput Exit");
    return finished;
}
