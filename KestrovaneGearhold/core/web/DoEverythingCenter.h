// Task centre: runs slow local jobs off the GUI thread, one after the other:
// unpacking and packing archives with 7-Zip's console program "7za", opening an
// address with the desktop, and running a program to collect its output.
// Programs are always started with an argument list, never through a shell, and
// every job has a finite time limit after which the program is killed. An
// unpack is bounded in what it writes (in all and per entry) and in the room it
// leaves on its disk; it comes together in a private folder beside the
// destination, and only a complete unpack that passed every check takes the
// destination's place, whole and in one step. A failed one leaves the
// destination as it was and nothing of itself behind.
#pragma once

#include "MissionCenter.h"
#include "WebService.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <string>
#include <vector>

class QProcess;

using structDoEverythingCenterMission = structCenterMission;

enum enumUncompressResult {
    eiUncompressResult_Success = 0,
    eiUncompressResult_Failed = 1,
    eiUncompressResult_TooLarge = 2, // stopped: the archive unpacks to more than its caps
    eiUncompressResult_NoSpace = 3, // stopped: its disk would keep less than the spare room
};
enum enumCompressResult { eiCompressResult_Success = 0, eiCompressResult_Failed = 1 };
enum enumLaunchNoWaitResult { eiLaunchNoWaitResult_Success = 0, eiLaunchNoWaitResult_Failed = 1 };
enum enumExecuteCmdAndGetStdOutputResult {
    eiExecuteCmdAndGetStdOutputResult_Success = 0,
    eiExecuteCmdAndGetStdOutputResult_Failed = 1
};
Q_DECLARE_METATYPE(enumUncompressResult)
Q_DECLARE_METATYPE(enumCompressResult)
Q_DECLARE_METATYPE(enumLaunchNoWaitResult)
Q_DECLARE_METATYPE(enumExecuteCmdAndGetStdOutputResult)

// Parameter blocks (8-bit texts, UTF-8).
struct structUncompressParameter {
    std::string strArchivePath;
    std::string strDestinationDir;
};
struct structCompressParameter {
    std::vector<std::string> vectorFilePaths;
    std::string strArchivePath;
};
struct structLaunchNoWaitParameter {
    std::string strAddress;
};
struct structExecuteCmdParameter {
    QString qstrProgram;
    QStringList qstrlistArguments;
    int nTimeoutMs = -1; // -1: the centre's own limit
};

// One entry of an archive listing ("7za l -slt").
struct structArchiveEntry {
    QString qstrPath;
    QString qstrAttributes;
    QString qstrSymbolicLink;
    QString qstrHardLink;
    long long llSize = -1; // unpacked size as listed; -1: not listed, LLONG_MAX: no number
};

// Bounds of one unpack. The listing's sizes are checked before anything is
// written, and the output is watched while it grows, since a listing can lie.
struct structUnpackLimits {
    long long llMaxTotalBytes = 256LL * 1024 * 1024; // everything the archive unpacks to
    long long llMaxEntryBytes = 128LL * 1024 * 1024; // one entry (the kernel holds the archiver to it)
    long long llSpareDiskBytes = kDownloadSpareDiskBytes; // room left free on the destination's disk
};

// How a program run is watched besides its time limit.
struct structProgramWatch {
    long long llMaxOutputBytes = 0; // standard output kept at most (0: no cap); more stops the run
    long long llMaxFileBytes = 0; // largest file the program may write (0: no limit)
    int nIntervalMs = 20; // how often keepGoing is asked
    std::function<bool()> keepGoing; // false stops the run
};

// Outcome of one program run.
struct structProgramRun {
    bool bFinishedInTime = false; // started and ended on its own within the limit
    bool bStoppedByWatch = false; // ended by its watch (structProgramWatch)
    int nExitCode = -1; // valid when it ended normally
    bool bNormalExit = false;
    QString qstrStdOutput;
    QString qstrStdError;
    QString qstrError;
};

class CDoEverythingCenter : public CMissionCenterBase, public CCenterSingleton<CDoEverythingCenter> {
    Q_OBJECT
public:
    enum {
        eiMissionType_Uncompress = 0,
        eiMissionType_Compress = 1,
        eiMissionType_LaunchNoWait = 2,
        eiMissionType_ExecuteCmdAndGetStdOutput = 3,
    };

    // archiveTimeoutMs: limit of one pack or unpack (listing included);
    // commandLimitMs: limit of a command run whose caller names none (-1).
    explicit CDoEverythingCenter(int archiveTimeoutMs = 600000, int commandLimitMs = 600000, int idleWaitMs = 60000);

    // Requests: queue the mission and write its id before it can run. An
    // unpack replaces the destination folder: afterwards it holds the
    // archive's entries and nothing else.
    static bool Uncompress(std::string strArchivePath, std::string strDestinationDir, QString& strMissionGUID);
    static bool Compress(std::vector<std::string> vectorFilePaths, std::string strArchivePath, QString& strMissionGUID);
    static bool ExecuteCmdAndGetStdOutput(
        QString qstrProgram, QStringList qstrlistArguments, QString& strMissionGUID, int nTimeoutMs);

    // Mission builders used by the requests.
    static structDoEverythingCenterMission UncompressMission(std::string strArchivePath, std::string strDestinationDir);
    static structDoEverythingCenterMission CompressMission(
        std::vector<std::string> vectorFilePaths, std::string strArchivePath);
    static structDoEverythingCenterMission LaunchNoWaitMission(std::string strAddress);
    static structDoEverythingCenterMission ExecuteCmdMission(
        QString qstrProgram, QStringList qstrlistArguments, int nTimeoutMs);

    // The archiver program (default: "7za" found on PATH).
    static void SetArchiverProgram(const QString& program);
    static QString ArchiverProgram();
    // Bounds of every unpack, process-wide (default: structUnpackLimits()).
    static void SetUnpackLimits(const structUnpackLimits& limits);
    static structUnpackLimits UnpackLimits();
    // The user's text for an unpack that was stopped (TooLarge or NoSpace), in
    // the current language; empty for any other result.
    static QString UncompressStoppedText(enumUncompressResult result);

    // Most entries an archive may list.
    static constexpr int kMaxArchiveEntries = 10000;

    static void RegisterMetaTypes();

    // Runs a program with an argument list and a finite limit (killed when over,
    // or when the watch says so).
    static structProgramRun RunProgram(const QString& program, const QStringList& arguments, int timeoutMs,
        const structProgramWatch& watch = structProgramWatch());
    // Parses the entries of a "7za l -slt" listing (the blocks after the
    // "----------" line); stops after kMaxArchiveEntries + 1 entries.
    static QVector<structArchiveEntry> ParseArchiveListing(const QByteArray& listing);
    // True when the listed entries stay within the limits: their count, each
    // listed size and their sum (into listedBytes); why tells the first that does not.
    static bool ListingWithinLimits(const QVector<structArchiveEntry>& entries, const structUnpackLimits& limits,
        long long& listedBytes, QString& why);
    // True when the entry may be unpacked: a relative path without ".." parts, not a link.
    static bool IsSafeArchiveEntry(const structArchiveEntry& entry, QString& why);
    // True when unpacking the entries into destination cannot be led elsewhere:
    // the destination is missing, or a folder of this user that is not a link,
    // and no part of any entry's way inside it is an existing link.
    static bool IsSafeDestination(const QString& destination, const QVector<structArchiveEntry>& entries, QString& why);
    // The archiver's own success test: exit code 0, "Everything is Ok", no "ERROR:".
    static bool ArchiverSucceeded(const structProgramRun& run);

signals:
    void signal_NoticeComplete_Uncompress(QString strMissionGUID, enumUncompressResult result);
    void signal_NoticeComplete_Compress(QString strMissionGUID, enumCompressResult result);
    void signal_NoticeComplete_LaunchNoWait(QString strMissionGUID, enumLaunchNoWaitResult result);
    void signal_NoticeComplete_ExecuteCmdAndGetStdOutput(
        QString strMissionGUID, QString qstrStdOutput, enumExecuteCmdAndGetStdOutputResult result);
    void signal_NoticeCompleteSingleDoEverythingCenterMission(structDoEverythingCenterMission mission);
    void signal_NoticeCompleteAllDoEverythingCenterMission();

protected:
    bool ExecuteMission(structCenterMission& mission, bool& known) override;
    void NoticeSingle(const structCenterMission& mission) override;
    void NoticeAll() override;

private:
    bool ExecuteMission_Uncompress(structDoEverythingCenterMission& mission);
    bool ExecuteMission_Compress(structDoEverythingCenterMission& mission);
    bool ExecuteMission_LaunchNoWait(structDoEverythingCenterMission& mission);
    bool ExecuteMission_ExecuteCmdAndGetStdOutput(structDoEverythingCenterMission& mission);
    enumUncompressResult UncompressChecked(const QString& archive, const QString& destination);
    enumUncompressResult UnpackWatched(const QString& archive, const QString& destination,
        const structUnpackLimits& limits, long long listedBytes, const QElapsedTimer& timer);

    int m_archiveTimeoutMs;
    int m_commandLimitMs;
};
