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

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

struct ArchiverSetting {
    QMutex lock;
    QString program;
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

structProgramRun CDoEverythingCenter::RunProgram(const QString& program, const QStringList& arguments, int timeoutMs)
{
    CTraceScope scope("CDoEverythingCenter::RunProgram");
    WriteTraceLog("qstrProgram(%s)", program.toUtf8().constData());
    for (int i = 0; i < arguments.size(); ++i) {
        WriteTraceLog("qstrlistArguments[%d](%s)", i, arguments[i].toUtf8().constData());
    }
    structProgramRun run;
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(qMax(1, timeoutMs))) {
        run.qstrError = QStringLiteral("start failed: ") + process.errorString();
        return run;
    }
    // Nothing is ever typed in: a program that asks (a password, say) reads the end.
    process.closeWriteChannel();
    const int left = Remaining(timer, timeoutMs);
    if (left <= 0 || !process.waitForFinished(left)) {
        process.kill();
        process.waitForFinished(5000);
        run.qstrError = QStringLiteral("time-out after %1 ms, killed").arg(timeoutMs);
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
            entries.append(structArchiveEntry { value, QString(), QString(), QString() });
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
        }
    }
    return entries;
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
    const QByteArray root = QFile::encodeName(destination);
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

bool CDoEverythingCenter::UncompressChecked(const QString& archive, const QString& destination)
{
    QElapsedTimer timer;
    timer.start();
    const QString program = ArchiverProgram();
    if (!QFileInfo(archive).isFile()) {
        WriteTraceLog("Uncompress: no archive at %s", archive.toUtf8().constData());
        return false;
    }
    // Look before unpacking: every entry must land inside the destination.
    const structProgramRun listing = RunProgram(program,
        { QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-spd"), QStringLiteral("--"), archive },
        m_archiveTimeoutMs);
    if (!listing.bFinishedInTime || !listing.bNormalExit || listing.nExitCode != 0) {
        WriteTraceLog("Uncompress: listing failed (%d) %s", listing.nExitCode, listing.qstrError.toUtf8().constData());
        return false;
    }
    const QVector<structArchiveEntry> entries = ParseArchiveListing(listing.qstrStdOutput.toUtf8());
    if (entries.isEmpty()) {
        WriteTraceLog("Uncompress: archive lists no entries");
        return false;
    }
    for (const structArchiveEntry& entry : entries) {
        QString why;
        if (!IsSafeArchiveEntry(entry, why)) {
            WriteTraceLog("Uncompress: refused, %s", why.toUtf8().constData());
            return false;
        }
    }
    if (!QDir().mkpath(destination)) {
        WriteTraceLog("Uncompress: cannot create %s", destination.toUtf8().constData());
        return false;
    }
    // Looked at once the folder exists: whatever stood or was put in its
    // place meanwhile is what the archiver would write into.
    QString why;
    if (!IsSafeDestination(destination, entries, why)) {
        WriteTraceLog("Uncompress: refused, %s", why.toUtf8().constData());
        return false;
    }
    const structProgramRun extract = RunProgram(program,
        { QStringLiteral("x"), QStringLiteral("-aoa"), QStringLiteral("-y"), QStringLiteral("-spd"),
            QStringLiteral("-o") + destination, QStringLiteral("--"), archive },
        qMax(1, Remaining(timer, m_archiveTimeoutMs)));
    return ArchiverSucceeded(extract);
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

    const bool ok = UncompressChecked(archive, destination);
    emit signal_NoticeComplete_Uncompress(id, ok ? eiUncompressResult_Success : eiUncompressResult_Failed);
    return ok;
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
