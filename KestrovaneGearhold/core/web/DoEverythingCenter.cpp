#include "DoEverythingCenter.h"

#include "FolderTree.h"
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using kgtree::FdGuard;
using kgtree::OpenFolderNoFollow;
using kgtree::RemoveTree;
using kgtree::TreeVisit;
using kgtree::WalkTree;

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

// Bytes this user may still write on the disk of the open folder; -1 when unknown.
long long FreeBytes(int folder)
{
    struct statvfs st { };
    if (fstatvfs(folder, &st) != 0) {
        return -1;
    }
    return static_cast<long long>(st.f_bavail) * static_cast<long long>(st.f_frsize);
}

// What an unpack may still write. The kernel holds every single file the
// archiver writes to the room beside the spare (and to the caps); between two
// looks several files can grow, so a look stops the unpack when the next
// step, as large as the largest seen so far, could eat into the spare room.
struct UnpackGauge {
    long long budget = LLONG_MAX; // bytes the unpack may write, the spare room kept
    long long lastTotal = 0;
    long long largestStep = 0;
};

// Sums the files in the staging folder against the limits and looks at the
// room left on its disk; stepInHand: keep one more write step's room.
enumUncompressResult MeasureUnpack(
    int staging, const structUnpackLimits& limits, UnpackGauge& gauge, bool stepInHand, QString& why)
{
    long long total = 0;
    long long largest = 0;
    const TreeVisit add = [&](int, const std::string&, const struct stat& st) {
        if (S_ISREG(st.st_mode)) {
            total += static_cast<long long>(st.st_size);
            largest = qMax(largest, static_cast<long long>(st.st_size));
        }
        return true;
    };
    if (!WalkTree(staging, add, why)) {
        return eiUncompressResult_Failed;
    }
    if (total > limits.llMaxTotalBytes || largest > limits.llMaxEntryBytes) {
        why = QStringLiteral("unpacked %1 bytes (largest entry %2), over the caps of %3 in all and %4 per entry")
                  .arg(total)
                  .arg(largest)
                  .arg(limits.llMaxTotalBytes)
                  .arg(limits.llMaxEntryBytes);
        return eiUncompressResult_TooLarge;
    }
    gauge.largestStep = qMax(gauge.largestStep, total - gauge.lastTotal);
    gauge.lastTotal = total;
    const long long ahead = stepInHand ? gauge.largestStep : 0;
    const long long room = FreeBytes(staging);
    if (total > gauge.budget - ahead || (room >= 0 && room - ahead < limits.llSpareDiskBytes)) {
        why = QStringLiteral(
            "%1 bytes unpacked, %2 left on the disk, %3 more in one step: the %4 kept spare is reached")
                  .arg(total)
                  .arg(room)
                  .arg(ahead)
                  .arg(limits.llSpareDiskBytes);
        return eiUncompressResult_NoSpace;
    }
    return eiUncompressResult_Success;
}

constexpr char kStagingInfix[] = ".unpack-";

// Removes what earlier unpacks into the folder name left beside it: staging
// folders of a run that did not end, or an old folder swapped out but not yet
// removed. Only entries of this user are touched.
void ClearLeftovers(int parent, const QByteArray& name)
{
    const std::string prefix = "." + name.toStdString() + kStagingInfix;
    std::vector<std::string> leftovers;
    const int listing = ::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing < 0 ? nullptr : fdopendir(listing);
    if (dir == nullptr && listing >= 0) {
        ::close(listing);
    }
    if (dir != nullptr) {
        while (const dirent* entry = readdir(dir)) {
            if (std::string(entry->d_name).rfind(prefix, 0) == 0) {
                leftovers.emplace_back(entry->d_name);
            }
        }
        closedir(dir);
    }
    for (const std::string& leftover : leftovers) {
        struct stat st { };
        QString why;
        if (fstatat(parent, leftover.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != geteuid()) {
            WriteTraceLog("Uncompress: %s is not this user's, left alone", leftover.c_str());
        } else if (!RemoveTree(parent, leftover, why)) {
            WriteTraceLog("Uncompress: cannot clear %s: %s", leftover.c_str(), why.toUtf8().constData());
        } else {
            WriteTraceLog("Uncompress: cleared %s, left by an earlier unpack", leftover.c_str());
        }
    }
}

// Leaves what the archiver made (under the umask, whatever it is) to this
// user alone: the owner's bits only, for the files and the folders in it.
bool Privatize(int staging, QString& why)
{
    const TreeVisit narrow = [&why](int at, const std::string& entry, const struct stat& st) {
        if (S_ISLNK(st.st_mode) || (st.st_mode & 077) == 0) {
            return true;
        }
        if (fchmodat(at, entry.c_str(), st.st_mode & 0700, 0) != 0) {
            why = QStringLiteral("cannot narrow the access to %1: %2")
                      .arg(QFile::decodeName(entry.c_str()), QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        return true;
    };
    return WalkTree(staging, narrow, why);
}

// The folder fresh (in parent) takes the place of the folder name there,
// whole, in one step; what stood there is then under the name fresh. A
// destination that is not (or no longer) a folder of this user, a link above
// all, is not replaced. Whatever is swapped out is removed without following
// links, so even a link put in place after this look is never written through.
bool SwapIntoPlace(int parent, const std::string& fresh, int freshFolder, const std::string& name, QString& why)
{
    // The new folder goes in private, whatever it replaces.
    fchmod(freshFolder, 0700);
    struct stat old { };
    if (fstatat(parent, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            why = QStringLiteral("the destination cannot be examined");
            return false;
        }
        if (renameat2(parent, fresh.c_str(), parent, name.c_str(), RENAME_NOREPLACE) != 0) {
            why = QStringLiteral("cannot put the unpacked folder in place: ") + QString::fromLocal8Bit(strerror(errno));
            return false;
        }
        return true;
    }
    const FdGuard destination(OpenFolderNoFollow(parent, name.c_str()));
    if (destination.get() < 0 || fstat(destination.get(), &old) != 0 || !S_ISDIR(old.st_mode)
        || old.st_uid != geteuid()) {
        why = QStringLiteral("the destination is no longer a folder of this user");
        return false;
    }
    if (renameat2(parent, fresh.c_str(), parent, name.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) {
            why = QStringLiteral("cannot swap the unpacked folder in: ") + QString::fromLocal8Bit(strerror(errno));
            return false;
        }
        // A file system without the exchange: two renames, the second undone
        // by the first's reverse when it fails.
        const std::string aside = fresh + "-old";
        if (renameat2(parent, name.c_str(), parent, aside.c_str(), RENAME_NOREPLACE) != 0) {
            why = QStringLiteral("cannot move the old folder aside: ") + QString::fromLocal8Bit(strerror(errno));
            return false;
        }
        if (renameat2(parent, fresh.c_str(), parent, name.c_str(), RENAME_NOREPLACE) != 0) {
            why = QStringLiteral("cannot put the unpacked folder in place: ") + QString::fromLocal8Bit(strerror(errno));
            renameat(parent, aside.c_str(), parent, name.c_str());
            return false;
        }
        if (renameat(parent, aside.c_str(), parent, fresh.c_str()) != 0) {
            WriteTraceLog("Uncompress: the old folder stays as %s until the next unpack", aside.c_str());
        }
    }
    return true;
}

// Where an unpack lands: the folder that holds the destination, and the
// destination's name in it.
struct UnpackPlace {
    QByteArray parentPath;
    QByteArray name;
};

// False, said in the trace log, for a destination that names no folder.
bool SplitDestination(const QString& destination, UnpackPlace& place)
{
    const QByteArray root = WithoutTrailingSlashes(QFile::encodeName(destination));
    const int slash = root.lastIndexOf('/');
    place.parentPath = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : root.left(slash);
    place.name = root.mid(slash + 1);
    if (place.name.isEmpty() || place.name == "." || place.name == "..") {
        WriteTraceLog("Uncompress: refused, %s names no folder", root.constData());
        return false;
    }
    return true;
}

// The private folder an unpack fills, beside the destination: its path and
// its name in the destination's folder.
struct StagingFolder {
    QByteArray path;
    std::string name;
};

bool MakeStaging(const UnpackPlace& place, StagingFolder& staging)
{
    staging.path = place.parentPath + "/." + place.name + kStagingInfix + "XXXXXX";
    if (mkdtemp(staging.path.data()) == nullptr) {
        WriteTraceLog("Uncompress: cannot create a folder in %s", place.parentPath.constData());
        return false;
    }
    staging.name = staging.path.mid(place.parentPath.size() + 1).toStdString();
    return true;
}

// Runs the archiver into the open staging folder, which is measured as it
// grows, and leaves what came out to this user alone. room: the bytes free
// on its disk before the unpack (-1 when unknown).
enumUncompressResult FillStaging(const QString& archive, const StagingFolder& staging, int stagingFolder,
    const structUnpackLimits& limits, long long room, const QElapsedTimer& timer, int timeoutMs, QString& why)
{
    UnpackGauge gauge;
    if (room >= 0) {
        gauge.budget = room - limits.llSpareDiskBytes;
    }
    enumUncompressResult result = eiUncompressResult_Success;
    structProgramWatch watch;
    // One byte over a cap is as far as the kernel lets any file grow: over
    // the entry or total cap, or into the spare room.
    watch.llMaxFileBytes
        = qMin(qMin(limits.llMaxEntryBytes, limits.llMaxTotalBytes), qMin(gauge.budget, LLONG_MAX - 1)) + 1;
    watch.keepGoing = [&] {
        result = MeasureUnpack(stagingFolder, limits, gauge, true, why);
        return result == eiUncompressResult_Success;
    };
    const structProgramRun extract = CDoEverythingCenter::RunProgram(CDoEverythingCenter::ArchiverProgram(),
        { QStringLiteral("x"), QStringLiteral("-aoa"), QStringLiteral("-y"), QStringLiteral("-spd"),
            QStringLiteral("-o") + QFile::decodeName(staging.path), QStringLiteral("--"), archive },
        qMax(1, Remaining(timer, timeoutMs)), watch);
    if (result == eiUncompressResult_Success) {
        // A last look: an entry the kernel stopped at a cap makes the archiver fail.
        result = MeasureUnpack(stagingFolder, limits, gauge, false, why);
    }
    if (result == eiUncompressResult_Success && !CDoEverythingCenter::ArchiverSucceeded(extract)) {
        why = QStringLiteral("the archiver failed: ") + extract.qstrError;
        result = eiUncompressResult_Failed;
    }
    if (result == eiUncompressResult_Success && !Privatize(stagingFolder, why)) {
        result = eiUncompressResult_Failed;
    }
    return result;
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
    // The folder that holds the destination; the destination itself is made
    // by the unpack, or replaced by it.
    if (!QDir().mkpath(
            QFileInfo(QFile::decodeName(WithoutTrailingSlashes(QFile::encodeName(destination)))).absolutePath())) {
        WriteTraceLog("Uncompress: cannot create the folder of %s", destination.toUtf8().constData());
        return eiUncompressResult_Failed;
    }
    if (!IsSafeDestination(destination, entries, why)) {
        WriteTraceLog("Uncompress: refused, %s", why.toUtf8().constData());
        return eiUncompressResult_Failed;
    }
    return UnpackWatched(archive, destination, limits, listedBytes, timer);
}

enumUncompressResult CDoEverythingCenter::UnpackWatched(const QString& archive, const QString& destination,
    const structUnpackLimits& limits, long long listedBytes, const QElapsedTimer& timer)
{
    // The files come together in a private folder beside the destination, on
    // the same disk, watched as they grow. Only a complete unpack within every
    // bound takes the destination's place, whole and in one step; otherwise
    // that folder goes and the destination stays as it was.
    UnpackPlace place;
    if (!SplitDestination(destination, place)) {
        return eiUncompressResult_Failed;
    }
    const FdGuard parent(::open(place.parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0) {
        WriteTraceLog("Uncompress: cannot open %s", place.parentPath.constData());
        return eiUncompressResult_Failed;
    }
    ClearLeftovers(parent.get(), place.name);
    const long long room = FreeBytes(parent.get());
    if (room >= 0 && listedBytes + limits.llSpareDiskBytes > room) {
        WriteTraceLog("Uncompress: refused, %lld bytes do not fit beside %lld spare in %lld free", listedBytes,
            limits.llSpareDiskBytes, room);
        return eiUncompressResult_NoSpace;
    }
    StagingFolder staging;
    if (!MakeStaging(place, staging)) {
        return eiUncompressResult_Failed;
    }
    enumUncompressResult result = eiUncompressResult_Failed;
    QString why;
    {
        const FdGuard stagingFolder(OpenFolderNoFollow(parent.get(), staging.name.c_str()));
        if (stagingFolder.get() < 0) {
            why = QStringLiteral("the new folder vanished");
        } else {
            result = FillStaging(archive, staging, stagingFolder.get(), limits, room, timer, m_archiveTimeoutMs, why);
        }
        if (result == eiUncompressResult_Success
            && !SwapIntoPlace(parent.get(), staging.name, stagingFolder.get(), place.name.toStdString(), why)) {
            result = eiUncompressResult_Failed;
        }
    }
    // After a swap the old folder is under the staging name.
    QString leftover;
    if (!RemoveTree(parent.get(), staging.name, leftover)) {
        WriteTraceLog(
            "Uncompress: %s stays until the next unpack: %s", staging.name.c_str(), leftover.toUtf8().constData());
    }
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
