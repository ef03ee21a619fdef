#include "DoEverythingCenter.h"

#include "TraceLog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

struct ArchiverSetting {
    QMutex lock;
    QString program;
    structUnpackLimits unpackLimits;
};

ArchiverSetting& archiverSetting()
{
    static auto* s = new ArchiverSetting(); // never destroyed
    return *s;
}

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

int Remaining(const QElapsedTimer& timer, int limitMs)
{
    const qint64 left = limitMs - timer.elapsed();
    return left > 0 ? static_cast<int>(left) : 0;
}

constexpr long long kMiB = 1024LL * 1024LL;
// Largest archive listing read.
constexpr long long kMaxListingBytes = 16 * kMiB;

// A process whose program may write no file larger than the limit: the kernel
// holds it to that, and the write fails (EFBIG) instead of ending the program.
class CFileLimitedProcess : public QProcess {
public:
    explicit CFileLimitedProcess(long long maxFileBytes)
        : m_maxFileBytes(maxFileBytes)
    {
    }

protected:
    void setupChildProcess() override // in the child, between fork and exec
    {
        if (m_maxFileBytes > 0) {
            const struct rlimit limit {
                static_cast<rlim_t>(m_maxFileBytes), static_cast<rlim_t>(m_maxFileBytes)
            };
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_IGN);
        }
    }

private:
    long long m_maxFileBytes;
};

QByteArray WithoutTrailingSlashes(QByteArray path)
{
    // "dir/" names what a link "dir" points to; "dir" names the link itself.
    while (path.size() > 1 && path.endsWith('/')) {
        path.chop(1);
    }
    return path;
}

// Bytes this user may still write on the disk of path; -1 when unknown.
long long FreeBytes(const QByteArray& path)
{
    struct statvfs st { };
    if (statvfs(path.constData(), &st) != 0) {
        return -1;
    }
    return static_cast<long long>(st.f_bavail) * static_cast<long long>(st.f_frsize);
}

// Sums the files below folder (links are not followed) against the limits,
// and looks at the room left on its disk.
enumUncompressResult MeasureUnpack(const QByteArray& folder, const structUnpackLimits& limits, QString& why)
{
    namespace fs = std::filesystem;
    long long total = 0;
    long long largest = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder.constData(), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code entryError;
        if (it->symlink_status(entryError).type() == fs::file_type::regular) {
            const auto size = static_cast<long long>(it->file_size(entryError));
            if (!entryError) {
                total += size;
                largest = qMax(largest, size);
            }
        }
    }
    if (total > limits.llMaxTotalBytes || largest > limits.llMaxEntryBytes) {
        why = QStringLiteral("unpacked %1 bytes (largest entry %2), over the caps of %3 in all and %4 per entry")
                  .arg(total)
                  .arg(largest)
                  .arg(limits.llMaxTotalBytes)
                  .arg(limits.llMaxEntryBytes);
        return eiUncompressResult_TooLarge;
    }
    const long long room = FreeBytes(folder);
    if (room >= 0 && room < limits.llSpareDiskBytes) {
        why = QStringLiteral("only %1 bytes left on the disk, less than the %2 kept spare")
                  .arg(room)
                  .arg(limits.llSpareDiskBytes);
        return eiUncompressResult_NoSpace;
    }
    return eiUncompressResult_Success;
}

class FdGuard {
public:
    explicit FdGuard(int fd)
        : m_fd(fd)
    {
    }
    ~FdGuard()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

int OpenFolderNoFollow(int at, const char* name)
{
    return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Moves everything in the folder from into the folder to: a folder is made
// there (or one already there is used, never a link), a file takes its place
// by rename (replacing a file or a link of that name, never writing through it).
bool MoveEntries(int from, int to, QString& why)
{
    std::vector<std::string> names;
    {
        DIR* dir = fdopendir(::dup(from));
        if (dir == nullptr) {
            why = QStringLiteral("cannot list the unpacked files");
            return false;
        }
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    for (const std::string& name : names) {
        struct stat st { };
        if (fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            why = QStringLiteral("unpacked entry gone: ") + QFile::decodeName(name.c_str());
            return false;
        }
        if (S_ISREG(st.st_mode)) {
            if (renameat(from, name.c_str(), to, name.c_str()) != 0) {
                why = QStringLiteral("cannot put %1 in place").arg(QFile::decodeName(name.c_str()));
                return false;
            }
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            why = QStringLiteral("unpacked entry is neither file nor folder: ") + QFile::decodeName(name.c_str());
            return false;
        }
        if (mkdirat(to, name.c_str(), st.st_mode & 0777) != 0 && errno != EEXIST) {
            why = QStringLiteral("cannot create the folder ") + QFile::decodeName(name.c_str());
            return false;
        }
        const FdGuard source(OpenFolderNoFollow(from, name.c_str()));
        const FdGuard target(OpenFolderNoFollow(to, name.c_str()));
        if (source.get() < 0 || target.get() < 0) {
            why = QStringLiteral("destination holds a link or a file where the archive has the folder ")
                + QFile::decodeName(name.c_str());
            return false;
        }
        if (!MoveEntries(source.get(), target.get(), why)) {
            return false;
        }
    }
    return true;
}

} // namespace

CDoEverythingCenter::CDoEverythingCenter(int archiveTimeoutMs, int commandLimitMs, int idleWaitMs)
    : CMissionCenterBase("CDoEverythingCenter", "Do Everything Center Thread", idleWaitMs)
    , m_archiveTimeoutMs(archiveTimeoutMs)
    , m_commandLimitMs(commandLimitMs)
{
    RegisterMetaTypes();
}

void CDoEverythingCenter::RegisterMetaTypes()
{
    qRegisterMetaType<enumUncompressResult>("enumUncompressResult");
    qRegisterMetaType<enumCompressResult>("enumCompressResult");
    qRegisterMetaType<enumLaunchNoWaitResult>("enumLaunchNoWaitResult");
    qRegisterMetaType<enumExecuteCmdAndGetStdOutputResult>("enumExecuteCmdAndGetStdOutputResult");
}

void CDoEverythingCenter::SetArchiverProgram(const QString& program)
{
    QMutexLocker lock(&archiverSetting().lock);
    archiverSetting().program = program;
}

void CDoEverythingCenter::SetUnpackLimits(const structUnpackLimits& limits)
{
    QMutexLocker lock(&archiverSetting().lock);
    archiverSetting().unpackLimits = limits;
}

structUnpackLimits CDoEverythingCenter::UnpackLimits()
{
    QMutexLocker lock(&archiverSetting().lock);
    return archiverSetting().unpackLimits;
}

QString CDoEverythingCenter::UncompressStoppedText(enumUncompressResult result)
{
    if (result == eiUncompressResult_TooLarge) {
        return QCoreApplication::translate("CDoEverythingCenter", "压缩包解压后超过%1 MB的上限，已停止解压")
            .arg(UnpackLimits().llMaxTotalBytes / kMiB);
    }
    if (result == eiUncompressResult_NoSpace) {
        return QCoreApplication::translate("CDoEverythingCenter", "磁盘空间不足，无法解压，已停止解压");
    }
    return QString();
}

QString CDoEverythingCenter::ArchiverProgram()
{
    {
        QMutexLocker lock(&archiverSetting().lock);
        if (!archiverSetting().program.isEmpty()) {
            return archiverSetting().program;
        }
    }
    const QString found = QStandardPaths::findExecutable(QStringLiteral("7za"));
    return found.isEmpty() ? QStringLiteral("/usr/bin/7za") : found;
}

// ---------------------------------------------------------------------------
// Requests

structDoEverythingCenterMission CDoEverythingCenter::UncompressMission(
    std::string strArchivePath, std::string strDestinationDir)
{
    structDoEverythingCenterMission mission;
    mission.nMissionType = eiMissionType_Uncompress;
    mission.SetParameter(structUncompressParameter { std::move(strArchivePath), std::move(strDestinationDir) });
    return mission;
}

structDoEverythingCenterMission CDoEverythingCenter::CompressMission(
    std::vector<std::string> vectorFilePaths, std::string strArchivePath)
{
    structDoEverythingCenterMission mission;
    mission.nMissionType = eiMissionType_Compress;
    mission.SetParameter(structCompressParameter { std::move(vectorFilePaths), std::move(strArchivePath) });
    return mission;
}

structDoEverythingCenterMission CDoEverythingCenter::LaunchNoWaitMission(std::string strAddress)
{
    structDoEverythingCenterMission mission;
    mission.nMissionType = eiMissionType_LaunchNoWait;
    mission.SetParameter(structLaunchNoWaitParameter { std::move(strAddress) });
    return mission;
}

structDoEverythingCenterMission CDoEverythingCenter::ExecuteCmdMission(
    QString qstrProgram, QStringList qstrlistArguments, int nTimeoutMs)
{
    structDoEverythingCenterMission mission;
    mission.nMissionType = eiMissionType_ExecuteCmdAndGetStdOutput;
    mission.SetParameter(
        structExecuteCmdParameter { std::move(qstrProgram), std::move(qstrlistArguments), nTimeoutMs });
    return mission;
}

bool CDoEverythingCenter::Uncompress(std::string strArchivePath, std::string strDestinationDir, QString& strMissionGUID)
{
    CTraceScope scope("CDoEverythingCenter::Uncompress");
    const structDoEverythingCenterMission mission
        = UncompressMission(std::move(strArchivePath), std::move(strDestinationDir));
    strMissionGUID = mission.strMissionGUID;
    return StartExecuteAsynchronization(mission);
}

bool CDoEverythingCenter::Compress(
    std::vector<std::string> vectorFilePaths, std::string strArchivePath, QString& strMissionGUID)
{
    CTraceScope scope("CDoEverythingCenter::Compress");
    const structDoEverythingCenterMission mission
        = CompressMission(std::move(vectorFilePaths), std::move(strArchivePath));
    strMissionGUID = mission.strMissionGUID;
    return StartExecuteAsynchronization(mission);
}

bool CDoEverythingCenter::ExecuteCmdAndGetStdOutput(
    QString qstrProgram, QStringList qstrlistArguments, QString& strMissionGUID, int nTimeoutMs)
{
    CTraceScope scope("CDoEverythingCenter::ExecuteCmdAndGetStdOutput");
    const structDoEverythingCenterMission mission
        = ExecuteCmdMission(std::move(qstrProgram), std::move(qstrlistArguments), nTimeoutMs);
    strMissionGUID = mission.strMissionGUID;
    return StartExecuteAsynchronization(mission);
}

// ---------------------------------------------------------------------------
// Program runs and archive checks

structProgramRun CDoEverythingCenter::RunProgram(
    const QString& program, const QStringList& arguments, int timeoutMs, const structProgramWatch& watch)
{
    CTraceScope scope("CDoEverythingCenter::RunProgram");
    WriteTraceLog("qstrProgram(%s)", program.toUtf8().constData());
    for (int i = 0; i < arguments.size(); ++i) {
        WriteTraceLog("qstrlistArguments[%d](%s)", i, arguments[i].toUtf8().constData());
    }
    structProgramRun run;
    QElapsedTimer timer;
    timer.start();
    CFileLimitedProcess process(watch.llMaxFileBytes);
    process.setProgram(program);
    process.setArguments(arguments);
    if (watch.llMaxOutputBytes > 0) {
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(qMax(1, timeoutMs))) {
        run.qstrError = QStringLiteral("start failed: ") + process.errorString();
        return run;
    }
    // Nothing is ever typed in: a program that asks (a password, say) reads the end.
    process.closeWriteChannel();
    const bool watched = watch.llMaxOutputBytes > 0 || watch.keepGoing;
    bool finished = false;
    bool stopped = false;
    for (int left = Remaining(timer, timeoutMs); left > 0 && !finished; left = Remaining(timer, timeoutMs)) {
        finished = process.waitForFinished(watched ? qMin(left, qMax(1, watch.nIntervalMs)) : left)
            || process.state() == QProcess::NotRunning;
        if (!finished && watched) {
            stopped = (watch.llMaxOutputBytes > 0 && process.bytesAvailable() > watch.llMaxOutputBytes)
                || (watch.keepGoing && !watch.keepGoing());
            if (stopped) {
                break;
            }
        }
    }
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
        run.bStoppedByWatch = stopped;
        run.qstrError = stopped ? QStringLiteral("stopped: over its bounds")
                                : QStringLiteral("time-out after %1 ms, killed").arg(timeoutMs);
    } else {
        run.bFinishedInTime = true;
        run.bNormalExit = process.exitStatus() == QProcess::NormalExit;
        run.nExitCode = process.exitCode();
        if (!run.bNormalExit) {
            run.qstrError = QStringLiteral("crashed");
        }
    }
    run.qstrStdOutput = QString::fromUtf8(process.readAllStandardOutput());
    run.qstrStdError = QString::fromUtf8(process.readAllStandardError());
    if (!run.qstrError.isEmpty()) {
        WriteTraceLog("RunProgram: %s", run.qstrError.toUtf8().constData());
    }
    return run;
}

bool CDoEverythingCenter::ArchiverSucceeded(const structProgramRun& run)
{
    return run.bFinishedInTime && run.bNormalExit && run.nExitCode == 0
        && run.qstrStdOutput.contains(QLatin1String("Everything is Ok"), Qt::CaseInsensitive)
        && !run.qstrStdOutput.contains(QLatin1String("ERROR:"), Qt::CaseInsensitive);
}

QVector<structArchiveEntry> CDoEverythingCenter::ParseArchiveListing(const QByteArray& listing)
{
    QVector<structArchiveEntry> entries;
    const QList<QByteArray> lines = listing.split('\n');
    int i = 0;
    while (i < lines.size() && lines[i].trimmed() != "----------") {
        ++i;
    }
    bool inEntry = false;
    for (++i; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (line.isEmpty()) {
            inEntry = false;
            continue;
        }
        const int sep = line.indexOf(" = ");
        const QByteArray key = sep < 0 ? line.trimmed() : line.left(sep);
        const QString value = QString::fromUtf8(sep < 0 ? QByteArray() : line.mid(sep + 3));
        if (key == "Path") {
            if (entries.size() > kMaxArchiveEntries) {
                break; // too many already: the caller refuses the archive
            }
            entries.append(structArchiveEntry { value, QString(), QString(), QString(), -1 });
            inEntry = true;
            continue;
        }
        if (!inEntry) {
            // Every block starts with its path. Anything else after a blank line
            // spilled out of a name (or comment) with line breaks: the entry it
            // belongs to cannot pass as harmless.
            if (!entries.isEmpty()) {
                entries.last().qstrPath += QLatin1Char('\n') + QString::fromUtf8(line);
            }
            continue;
        }
        if (sep < 0) {
            // A name with a line break spills onto lines of its own: mark the entry
            // so it cannot pass as harmless.
            entries.last().qstrPath += QLatin1Char('\n') + QString::fromUtf8(line);
        } else if (key == "Attributes") {
            entries.last().qstrAttributes = value;
        } else if (key == "Symbolic Link") {
            entries.last().qstrSymbolicLink = value;
        } else if (key == "Hard Link") {
            entries.last().qstrHardLink = value;
        } else if (key == "Size") {
            bool number = false;
            const long long size = value.toLongLong(&number);
            entries.last().llSize = number && size >= 0 ? size : value.isEmpty() ? -1 : LLONG_MAX;
        }
    }
    return entries;
}

bool CDoEverythingCenter::ListingWithinLimits(
    const QVector<structArchiveEntry>& entries, const structUnpackLimits& limits, long long& listedBytes, QString& why)
{
    listedBytes = 0;
    if (entries.size() > kMaxArchiveEntries) {
        why = QStringLiteral("archive lists more than %1 entries").arg(kMaxArchiveEntries);
        return false;
    }
    for (const structArchiveEntry& entry : entries) {
        if (entry.llSize > limits.llMaxEntryBytes) {
            why = QStringLiteral("entry %1 unpacks to more than %2 bytes")
                      .arg(entry.qstrPath)
                      .arg(limits.llMaxEntryBytes);
            return false;
        }
        const long long size = qMax(0LL, entry.llSize);
        if (size > limits.llMaxTotalBytes - listedBytes) { // the sum stays at most the cap: no overflow
            why = QStringLiteral("archive unpacks to more than %1 bytes").arg(limits.llMaxTotalBytes);
            return false;
        }
        listedBytes += size;
    }
    return true;
}

bool CDoEverythingCenter::IsSafeArchiveEntry(const structArchiveEntry& entry, QString& why)
{
    const QString& path = entry.qstrPath;
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    static const QRegularExpression linkMode(QStringLiteral("(^|\\s)l[rwxsStT-]{9}(\\s|$)"));
    if (path.isEmpty() || path.contains(QLatin1Char('\n')) || path.contains(QChar(0))) {
        why = QStringLiteral("entry without a plain name");
    } else if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\'))
        || drive.match(path).hasMatch()) {
        why = QStringLiteral("absolute path ") + path;
    } else if (path.split(QRegularExpression(QStringLiteral("[/\\\\]"))).contains(QStringLiteral(".."))) {
        why = QStringLiteral("path leaves the folder ") + path;
    } else if (!entry.qstrSymbolicLink.isEmpty() || !entry.qstrHardLink.isEmpty()
        || linkMode.match(entry.qstrAttributes).hasMatch()) {
        why = QStringLiteral("link ") + path;
    } else {
        return true;
    }
    return false;
}

bool CDoEverythingCenter::IsSafeDestination(
    const QString& destination, const QVector<structArchiveEntry>& entries, QString& why)
{
    const QByteArray root = WithoutTrailingSlashes(QFile::encodeName(destination));
    struct stat st { };
    if (lstat(root.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
            why = QStringLiteral("destination is a link or no folder: ") + destination;
            return false;
        }
        if (st.st_uid != geteuid()) {
            why = QStringLiteral("destination belongs to another user: ") + destination;
            return false;
        }
    } else if (errno != ENOENT) {
        why = QStringLiteral("destination cannot be examined: ") + destination;
        return false;
    } else {
        return true; // created fresh: nothing in it yet
    }
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    for (const structArchiveEntry& entry : entries) {
        QByteArray path = root;
        for (const QString& part : entry.qstrPath.split(separators, Qt::SkipEmptyParts)) {
            if (part == QLatin1String(".")) {
                continue;
            }
            path += '/' + QFile::encodeName(part);
            if (lstat(path.constData(), &st) != 0) {
                break; // missing: the archiver creates it and everything below
            }
            if (S_ISLNK(st.st_mode)) {
                why = QStringLiteral("destination holds a link the archive would write through: ")
                    + QFile::decodeName(path);
                return false;
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Thread side

bool CDoEverythingCenter::ExecuteMission(structCenterMission& mission, bool& known)
{
    CTraceScope scope("CDoEverythingCenter::StartExecute");
    const bool queued = mission.bMissionExecuted;
    switch (mission.nMissionType) {
    case eiMissionType_Uncompress:
        ExecuteMission_Uncompress(mission);
        break;
    case eiMissionType_Compress:
        ExecuteMission_Compress(mission);
        break;
    case eiMissionType_LaunchNoWait:
        ExecuteMission_LaunchNoWait(mission);
        break;
    case eiMissionType_ExecuteCmdAndGetStdOutput:
        ExecuteMission_ExecuteCmdAndGetStdOutput(mission);
        break;
    default:
        known = false;
        break;
    }
    // This centre reports results only through its operation signals; the
    // record keeps the flag it was queued with.
    return queued;
}

void CDoEverythingCenter::NoticeSingle(const structCenterMission& mission)
{
    emit signal_NoticeCompleteSingleDoEverythingCenterMission(mission);
}

void CDoEverythingCenter::NoticeAll()
{
    emit signal_NoticeCompleteAllDoEverythingCenterMission();
}

enumUncompressResult CDoEverythingCenter::UncompressChecked(const QString& archive, const QString& destination)
{
    QElapsedTimer timer;
    timer.start();
    if (!QFileInfo(archive).isFile()) {
        WriteTraceLog("Uncompress: no archive at %s", archive.toUtf8().constData());
        return eiUncompressResult_Failed;
    }
    // Look before unpacking: every entry must land inside the destination,
    // and the listed sizes must stay within the caps.
    structProgramWatch listingWatch;
    listingWatch.llMaxOutputBytes = kMaxListingBytes;
    const structProgramRun listing = RunProgram(ArchiverProgram(),
        { QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-spd"), QStringLiteral("--"), archive },
        m_archiveTimeoutMs, listingWatch);
    if (!listing.bFinishedInTime || !listing.bNormalExit || listing.nExitCode != 0) {
        WriteTraceLog("Uncompress: listing failed (%d) %s", listing.nExitCode, listing.qstrError.toUtf8().constData());
        // A listing too long to read lists too many entries.
        return listing.bStoppedByWatch ? eiUncompressResult_TooLarge : eiUncompressResult_Failed;
    }
    const QVector<structArchiveEntry> entries = ParseArchiveListing(listing.qstrStdOutput.toUtf8());
    if (entries.isEmpty()) {
        WriteTraceLog("Uncompress: archive lists no entries");
        return eiUncompressResult_Failed;
    }
    QString why;
    for (const structArchiveEntry& entry : entries) {
        if (!IsSafeArchiveEntry(entry, why)) {
            WriteTraceLog("Uncompress: refused, %s", why.toUtf8().constData());
            return eiUncompressResult_Failed;
        }
    }
    const structUnpackLimits limits = UnpackLimits();
    long long listedBytes = 0;
    if (!ListingWithinLimits(entries, limits, listedBytes, why)) {
        WriteTraceLog("Uncompress: refused, %s", why.toUtf8().constData());
        return eiUncompressResult_TooLarge;
    }
    if (!QDir().mkpath(destination)) {
        WriteTraceLog("Uncompress: cannot create %s", destination.toUtf8().constData());
        return eiUncompressResult_Failed;
    }
    // Looked at once the folder exists: whatever stood or was put in its
    // place meanwhile is what the archiver would write into.
    if (!IsSafeDestination(destination, entries, why)) {
        WriteTraceLog("Uncompress: refused, %s", why.toUtf8().constData());
        return eiUncompressResult_Failed;
    }
    return UnpackWatched(archive, destination, limits, listedBytes, timer);
}

enumUncompressResult CDoEverythingCenter::UnpackWatched(const QString& archive, const QString& destination,
    const structUnpackLimits& limits, long long listedBytes, const QElapsedTimer& timer)
{
    const QByteArray root = WithoutTrailingSlashes(QFile::encodeName(destination));
    const long long room = FreeBytes(root);
    if (room >= 0 && listedBytes + limits.llSpareDiskBytes > room) {
        WriteTraceLog("Uncompress: refused, %lld bytes do not fit beside %lld spare in %lld free", listedBytes,
            limits.llSpareDiskBytes, room);
        return eiUncompressResult_NoSpace;
    }
    // The files come together in a new folder of their own inside the
    // destination, watched as they grow, and are moved into place only once
    // the archiver is done within the bounds; otherwise that folder goes.
    const FdGuard target(OpenFolderNoFollow(AT_FDCWD, root.constData()));
    struct stat st { };
    if (target.get() < 0 || fstat(target.get(), &st) != 0 || st.st_uid != geteuid()) {
        WriteTraceLog("Uncompress: refused, %s is no folder of this user", root.constData());
        return eiUncompressResult_Failed;
    }
    QByteArray staging = root + "/.unpack-XXXXXX";
    if (mkdtemp(staging.data()) == nullptr) {
        WriteTraceLog("Uncompress: cannot create a folder in %s", root.constData());
        return eiUncompressResult_Failed;
    }
    enumUncompressResult result = eiUncompressResult_Success;
    QString why;
    structProgramWatch watch;
    // One byte over the cap is as far as the kernel lets an entry grow.
    watch.llMaxFileBytes = limits.llMaxEntryBytes + 1;
    watch.keepGoing = [&] {
        result = MeasureUnpack(staging, limits, why);
        return result == eiUncompressResult_Success;
    };
    const structProgramRun extract = RunProgram(ArchiverProgram(),
        { QStringLiteral("x"), QStringLiteral("-aoa"), QStringLiteral("-y"), QStringLiteral("-spd"),
            QStringLiteral("-o") + QFile::decodeName(staging), QStringLiteral("--"), archive },
        qMax(1, Remaining(timer, m_archiveTimeoutMs)), watch);
    if (result == eiUncompressResult_Success) {
        // A last look: an entry the kernel stopped at its cap makes the archiver fail.
        result = MeasureUnpack(staging, limits, why);
    }
    if (result == eiUncompressResult_Success && !ArchiverSucceeded(extract)) {
        why = QStringLiteral("the archiver failed: ") + extract.qstrError;
        result = eiUncompressResult_Failed;
    }
    if (result == eiUncompressResult_Success) {
        const FdGuard unpacked(OpenFolderNoFollow(AT_FDCWD, staging.constData()));
        if (unpacked.get() < 0 || !MoveEntries(unpacked.get(), target.get(), why)) {
            result = eiUncompressResult_Failed;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(staging.constData(), ignored);
    if (result != eiUncompressResult_Success) {
        WriteTraceLog("Uncompress: stopped (%d), %s", static_cast<int>(result), why.toUtf8().constData());
    }
    return result;
}

bool CDoEverythingCenter::ExecuteMission_Uncompress(structDoEverythingCenterMission& mission)
{
    CTraceScope scope("CDoEverythingCenter::ExecuteMission_Uncompress");
    const QString id = mission.strMissionGUID;
    auto* block = mission.Parameter<structUncompressParameter>();
    if (block == nullptr) {
        return false;
    }
    const QString archive = FromUtf8(block->strArchivePath);
    const QString destination = FromUtf8(block->strDestinationDir);
    mission.pMissionParameter.reset();

    const enumUncompressResult result = UncompressChecked(archive, destination);
    emit signal_NoticeComplete_Uncompress(id, result);
    return result == eiUncompressResult_Success;
}

bool CDoEverythingCenter::ExecuteMission_Compress(structDoEverythingCenterMission& mission)
{
    CTraceScope scope("CDoEverythingCenter::ExecuteMission_Compress");
    const QString id = mission.strMissionGUID;
    auto* block = mission.Parameter<structCompressParameter>();
    if (block == nullptr) {
        return false;
    }
    QStringList arguments { QStringLiteral("a"), QStringLiteral("-y"), QStringLiteral("-spd"), QStringLiteral("--"),
        FromUtf8(block->strArchivePath) };
    for (const std::string& file : block->vectorFilePaths) {
        arguments.append(FromUtf8(file));
    }
    mission.pMissionParameter.reset();

    const bool ok = ArchiverSucceeded(RunProgram(ArchiverProgram(), arguments, m_archiveTimeoutMs));
    emit signal_NoticeComplete_Compress(id, ok ? eiCompressResult_Success : eiCompressResult_Failed);
    return ok;
}

bool CDoEverythingCenter::ExecuteMission_LaunchNoWait(structDoEverythingCenterMission& mission)
{
    CTraceScope scope("CDoEverythingCenter::ExecuteMission_LaunchNoWait");
    const QString id = mission.strMissionGUID;
    auto* block = mission.Parameter<structLaunchNoWaitParameter>();
    if (block == nullptr) {
        return false;
    }
    const QUrl url = QUrl::fromUserInput(FromUtf8(block->strAddress));
    mission.pMissionParameter.reset();

    // The desktop services need the GUI application object.
    const bool ok = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr && url.isValid()
        && QDesktopServices::openUrl(url);
    emit signal_NoticeComplete_LaunchNoWait(id, ok ? eiLaunchNoWaitResult_Success : eiLaunchNoWaitResult_Failed);
    return ok;
}

bool CDoEverythingCenter::ExecuteMission_ExecuteCmdAndGetStdOutput(structDoEverythingCenterMission& mission)
{
    CTraceScope scope("CDoEverythingCenter::ExecuteMission_ExecuteCmdAndGetStdOutput");
    const QString id = mission.strMissionGUID;
    auto* block = mission.Parameter<structExecuteCmdParameter>();
    if (block == nullptr) {
        return false;
    }
    const structExecuteCmdParameter parameter = *block;
    mission.pMissionParameter.reset();

    // A run without a limit of its own still ends: the centre's limit applies.
    const int limit = parameter.nTimeoutMs > 0 ? parameter.nTimeoutMs : m_commandLimitMs;
    const structProgramRun run = RunProgram(parameter.qstrProgram, parameter.qstrlistArguments, limit);
    const bool ok = run.bFinishedInTime;
    emit signal_NoticeComplete_ExecuteCmdAndGetStdOutput(id, run.qstrStdOutput,
        ok ? eiExecuteCmdAndGetStdOutputResult_Success : eiExecuteCmdAndGetStdOutputResult_Failed);
    return ok;
}
