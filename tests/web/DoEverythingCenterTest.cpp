// The task centre with Debian's real 7za in temporary folders: packing and
// unpacking, refusal of archives that would write outside their folder or
// create links, archives that unpack to too much, corrupt archives, time limits
// and the order of missions.
#include "DoEverythingCenter.h"
#include "DownloadCache.h"
#include "WebTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTranslator>
#include <QVector>

#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <climits>

#include <gtest/gtest.h>

namespace {

// Collects every completion on the test's thread (queued delivery).
class Receiver : public QObject {
    Q_OBJECT
public:
    QVector<QPair<QString, int>> results; // mission id, result
    QVector<QString> outputs;
public slots:
    void slot_NoticeComplete_Uncompress(QString id, enumUncompressResult r) { results.append({ id, r }); }
    void slot_NoticeComplete_Compress(QString id, enumCompressResult r) { results.append({ id, r }); }
    void slot_NoticeComplete_LaunchNoWait(QString id, enumLaunchNoWaitResult r) { results.append({ id, r }); }
    void slot_NoticeComplete_ExecuteCmdAndGetStdOutput(QString id, QString out, enumExecuteCmdAndGetStdOutputResult r)
    {
        results.append({ id, r });
        outputs.append(out);
    }
};

void ConnectAll(CDoEverythingCenter* centre, Receiver* receiver)
{
    QObject::connect(centre, &CDoEverythingCenter::signal_NoticeComplete_Uncompress, receiver,
        &Receiver::slot_NoticeComplete_Uncompress);
    QObject::connect(centre, &CDoEverythingCenter::signal_NoticeComplete_Compress, receiver,
        &Receiver::slot_NoticeComplete_Compress);
    QObject::connect(centre, &CDoEverythingCenter::signal_NoticeComplete_LaunchNoWait, receiver,
        &Receiver::slot_NoticeComplete_LaunchNoWait);
    QObject::connect(centre, &CDoEverythingCenter::signal_NoticeComplete_ExecuteCmdAndGetStdOutput, receiver,
        &Receiver::slot_NoticeComplete_ExecuteCmdAndGetStdOutput);
}

// Everything below root, by path: the kind, the access bits and a file's bytes
// or a link's target; "" is root itself.
QMap<QString, QByteArray>* g_tree = nullptr;
int g_treeRootLength = 0;

QMap<QString, QByteArray> Tree(const QString& root)
{
    QMap<QString, QByteArray> tree;
    g_tree = &tree;
    const QByteArray path = QFile::encodeName(root);
    g_treeRootLength = path.size();
    const auto describe = [](const char* at, const struct stat* st, int, struct FTW*) {
        const QString name = QFile::decodeName(at).mid(g_treeRootLength + 1);
        const QByteArray mode = QByteArray::number(st->st_mode & 07777, 8);
        if (S_ISLNK(st->st_mode)) {
            (*g_tree)[name] = "link " + QFile::encodeName(QFile::symLinkTarget(QFile::decodeName(at)));
        } else {
            (*g_tree)[name]
                = S_ISDIR(st->st_mode) ? "folder " + mode : "file " + mode + " " + ReadFile(QFile::decodeName(at));
        }
        return 0;
    };
    EXPECT_EQ(nftw(path.constData(), describe, 64, FTW_PHYS), 0) << root.toStdString();
    g_tree = nullptr;
    return tree;
}

// The tree as it is once its access is narrowed to the owner's bits.
QMap<QString, QByteArray> OwnersOnly(QMap<QString, QByteArray> tree)
{
    for (QByteArray& entry : tree) {
        const int space = entry.indexOf(' ');
        if (entry.startsWith("link ") || space < 0) {
            continue;
        }
        const int end = entry.indexOf(' ', space + 1);
        const QByteArray mode = entry.mid(space + 1, end < 0 ? -1 : end - space - 1);
        const QByteArray owners = QByteArray::number(mode.toUInt(nullptr, 8) & 0700, 8);
        entry = entry.left(space + 1) + owners + (end < 0 ? QByteArray() : entry.mid(end));
    }
    return tree;
}

// Removes a folder however deep it is.
void RemoveAll(const QString& path)
{
    EXPECT_TRUE(RunTool("rm", { "-rf", "--", path }));
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Descriptors the process may hold during a deep unpack, and nestings deeper
// than half of them and than all of them: a walk that held even one
// descriptor per level could not go to the end. Small, so that the chains of
// folders made and walked stay short.
constexpr int kDescriptors = 256;
constexpr int kPastHalf = kDescriptors / 2 + 20;
constexpr int kPastAll = kDescriptors + 40;

// The process may hold at most kDescriptors descriptors while it lives.
class DescriptorLimit {
public:
    DescriptorLimit()
    {
        getrlimit(RLIMIT_NOFILE, &m_before);
        struct rlimit low = m_before;
        low.rlim_cur = qMin<rlim_t>(kDescriptors, m_before.rlim_max);
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &m_before); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

private:
    struct rlimit m_before { };
};

class TaskCentreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        CDoEverythingCenter::SetArchiverProgram(QString());
        ConnectAll(&m_centre, &m_receiver);
    }
    void TearDown() override
    {
        m_centre.Stop();
        CDoEverythingCenter::SetArchiverProgram(QString());
        CDoEverythingCenter::SetUnpackLimits(structUnpackLimits());
        for (const char* name : { "KG_FAKE_SIZE", "KG_FAKE_REPORT", "KG_FAKE_SWAP", "KG_FAKE_LINK" }) {
            qunsetenv(name);
        }
    }

    int Run(const structDoEverythingCenterMission& mission)
    {
        const int before = m_receiver.results.size();
        EXPECT_TRUE(m_centre.Enqueue(mission));
        if (!WaitFor([&] { return m_receiver.results.size() > before; }, 60000)) {
            ADD_FAILURE() << "no completion";
            return -1;
        }
        EXPECT_EQ(m_receiver.results.last().first, mission.strMissionGUID);
        return m_receiver.results.last().second;
    }
    std::string Path(const QString& name) const { return (m_dir.path() + "/" + name).toStdString(); }
    // An old burn tool in tools/Flashsmith, alone in its folder.
    QString OldTool()
    {
        const QString tool = m_dir.path() + "/tools/Flashsmith";
        RemoveAll(m_dir.path() + "/tools");
        EXPECT_TRUE(WriteFile(tool + "/bin", "#!/bin/sh\necho old burn\n"));
        EXPECT_TRUE(WriteFile(tool + "/lib/part.so", "old part"));
        EXPECT_TRUE(QFile::setPermissions(tool,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser
                | QFile::ReadGroup | QFile::ExeGroup));
        return tool;
    }
    // The archiver of the tests in place of 7za (fake_archiver.py).
    void UseFakeArchiver()
    {
        const QString fake = m_dir.path() + "/fake-7za";
        ASSERT_TRUE(WriteFile(
            fake, "#!/bin/sh\nexec '" + Python3().toUtf8() + "' '" KG_TEST_DATA_DIR "/fake_archiver.py' \"$@\"\n"));
        QFile(fake).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        CDoEverythingCenter::SetArchiverProgram(fake);
        ASSERT_TRUE(WriteFile(m_dir.path() + "/any.7z", "x"));
    }

    QTemporaryDir m_dir { QDir::tempPath() + "/kg-task-XXXXXX" };
    CDoEverythingCenter m_centre { 20000, 20000, 600000 };
    Receiver m_receiver;
};

} // namespace

TEST_F(TaskCentreTest, PacksAndUnpacksRealArchives)
{
    ASSERT_TRUE(WriteFile(m_dir.path() + "/in/a log.txt", "first log"));
    ASSERT_TRUE(WriteFile(m_dir.path() + "/in/-b.txt", "second log"));
    // A name that looks like a switch stays a name.
    const std::string archive = Path("-logs *.7z");
    ASSERT_EQ(Run(CDoEverythingCenter::CompressMission({ Path("in/a log.txt"), Path("in/-b.txt") }, archive)),
        eiCompressResult_Success);
    ASSERT_TRUE(QFileInfo(QString::fromStdString(archive)).isFile());

    ASSERT_EQ(Run(CDoEverythingCenter::UncompressMission(archive, Path("out"))), eiUncompressResult_Success);
    EXPECT_EQ(ReadFile(m_dir.path() + "/out/a log.txt"), "first log");
    EXPECT_EQ(ReadFile(m_dir.path() + "/out/-b.txt"), "second log");

    // Unpacking again overwrites without asking.
    ASSERT_TRUE(WriteFile(m_dir.path() + "/out/a log.txt", "changed"));
    ASSERT_EQ(Run(CDoEverythingCenter::UncompressMission(archive, Path("out"))), eiUncompressResult_Success);
    EXPECT_EQ(ReadFile(m_dir.path() + "/out/a log.txt"), "first log");

    // Packing a file that does not exist fails.
    EXPECT_EQ(
        Run(CDoEverythingCenter::CompressMission({ Path("in/none.txt") }, Path("none.7z"))), eiCompressResult_Failed);
}

TEST_F(TaskCentreTest, RefusesUnsafeCorruptAndMissingArchives)
{
    ASSERT_TRUE(RunTool(Python3(), { KG_TEST_DATA_DIR "/make_archives.py", m_dir.path() }));
    for (const char* name : { "parent.zip", "absolute.zip", "symlink.zip", "corrupt.7z", "missing.7z" }) {
        const QString dest = m_dir.path() + "/dest-" + name;
        EXPECT_EQ(
            Run(CDoEverythingCenter::UncompressMission(Path(name), dest.toStdString())), eiUncompressResult_Failed)
            << name;
        // Nothing at all is unpacked from a refused archive.
        EXPECT_TRUE(QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty()) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(m_dir.path() + "/escaped.txt"));
    EXPECT_FALSE(QFileInfo::exists(m_dir.path() + "/absolute-target.txt"));
}

TEST_F(TaskCentreTest, NeverUnpacksThroughLinksAlreadyInTheDestination)
{
    ASSERT_TRUE(WriteFile(m_dir.path() + "/in/sub/x.txt", "from the archive"));
    const std::string archive = Path("sub.7z");
    ASSERT_EQ(Run(CDoEverythingCenter::CompressMission({ Path("in/sub") }, archive)), eiCompressResult_Success);
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + "/elsewhere"));
    ASSERT_TRUE(WriteFile(m_dir.path() + "/victim.txt", "precious"));

    // A folder link on the way, a file link at the end, the destination itself a link.
    const QString viaFolder = m_dir.path() + "/out-folder";
    ASSERT_TRUE(QDir().mkpath(viaFolder));
    ASSERT_TRUE(QFile::link(m_dir.path() + "/elsewhere", viaFolder + "/sub"));
    const QString viaFile = m_dir.path() + "/out-file";
    ASSERT_TRUE(QDir().mkpath(viaFile + "/sub"));
    ASSERT_TRUE(QFile::link(m_dir.path() + "/victim.txt", viaFile + "/sub/x.txt"));
    const QString asLink = m_dir.path() + "/out-link";
    ASSERT_TRUE(QFile::link(m_dir.path() + "/elsewhere", asLink));
    // "out-link/" names the folder the link points to: the link is still seen.
    for (const QString& dest : { viaFolder, viaFile, asLink, asLink + "/" }) {
        EXPECT_EQ(Run(CDoEverythingCenter::UncompressMission(archive, dest.toStdString())), eiUncompressResult_Failed)
            << dest.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(m_dir.path() + "/elsewhere/x.txt"));
    EXPECT_FALSE(QFileInfo::exists(m_dir.path() + "/elsewhere/sub"));
    EXPECT_EQ(ReadFile(m_dir.path() + "/victim.txt"), "precious");

    // Without links the same archive unpacks.
    ASSERT_EQ(Run(CDoEverythingCenter::UncompressMission(archive, Path("out-plain"))), eiUncompressResult_Success);
    EXPECT_EQ(ReadFile(m_dir.path() + "/out-plain/sub/x.txt"), "from the archive");
}

TEST_F(TaskCentreTest, UnpackingStopsAtItsCapsAndLeavesNothingBehind)
{
    ASSERT_TRUE(RunTool(Python3(), { KG_TEST_DATA_DIR "/make_bombs.py", m_dir.path(), "64", "bomb.7z", "liar.gz" }));
    constexpr long long kMiB = 1024 * 1024;
    ASSERT_GT(QStorageInfo(m_dir.path()).bytesAvailable(), 256 * kMiB);
    constexpr long long kUsualSpare = -1;
    const struct {
        const char* what;
        const char* archive;
        long long totalCap;
        long long entryCap;
        long long room; // what the unpack may write before the spare room; kUsualSpare: the usual spare room
        enumUncompressResult result;
    } cases[] = {
        // The listing tells the truth: refused before anything is written.
        { "listed over the total cap", "bomb.7z", 8 * kMiB, 128 * kMiB, kUsualSpare, eiUncompressResult_TooLarge },
        { "listed over the entry cap", "bomb.7z", 1024 * kMiB, 8 * kMiB, kUsualSpare, eiUncompressResult_TooLarge },
        { "listed beyond the room on the disk", "bomb.7z", 1024 * kMiB, 1024 * kMiB, 0, eiUncompressResult_NoSpace },
        // The listing says 10 bytes: stopped while the output grows.
        { "unpacking past the total cap", "liar.gz", 8 * kMiB, 128 * kMiB, kUsualSpare, eiUncompressResult_TooLarge },
        { "unpacking past the entry cap", "liar.gz", 1024 * kMiB, 8 * kMiB, kUsualSpare, eiUncompressResult_TooLarge },
        { "unpacking into the spare room", "liar.gz", 1024 * kMiB, 1024 * kMiB, 16 * kMiB, eiUncompressResult_NoSpace },
    };
    const QString out = m_dir.path() + "/out";
    ASSERT_TRUE(WriteFile(out + "/old.txt", "kept"));
    for (const auto& c : cases) {
        // The room is set from what the disk has free right before the run:
        // what others write or remove on it meanwhile matters as little as it can.
        const long long spare
            = c.room == kUsualSpare ? kDownloadSpareDiskBytes : QStorageInfo(m_dir.path()).bytesAvailable() - c.room;
        CDoEverythingCenter::SetUnpackLimits({ c.totalCap, c.entryCap, spare });
        EXPECT_EQ(Run(CDoEverythingCenter::UncompressMission(Path(c.archive), out.toStdString())), c.result) << c.what;
        // Nothing of the archive stays, and what was there before is untouched.
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList { "old.txt" })
            << c.what;
        EXPECT_EQ(ReadFile(out + "/old.txt"), "kept") << c.what;
    }
    CDoEverythingCenter::SetUnpackLimits(structUnpackLimits());
}

TEST_F(TaskCentreTest, TheToolFolderIsReplacedWholeOrNotAtAll)
{
    const struct {
        QString package;
        enumUncompressResult result;
    } cases[] = {
        // A folder "bin" where the old tool has a file "bin": no matter, the
        // new tool is a folder of its own.
        { "collide.zip", eiUncompressResult_Success },
        { "collide-bad.zip", eiUncompressResult_Failed },
        // Nestings deeper than the half and than the whole of the descriptors
        // the process may hold.
        { QStringLiteral("deep%1.zip").arg(kPastHalf), eiUncompressResult_Success },
        { QStringLiteral("deep%1-bad.zip").arg(kPastAll), eiUncompressResult_Failed },
    };
    QStringList packages { m_dir.path() };
    for (const auto& c : cases) {
        packages.append(c.package);
    }
    ASSERT_TRUE(RunTool(Python3(), QStringList { KG_TEST_DATA_DIR "/make_packages.py" } + packages));
    for (const auto& c : cases) {
        const std::string package = Path(c.package);
        const QString tool = OldTool();
        const QMap<QString, QByteArray> before = Tree(tool);
        int result = -1;
        {
            const DescriptorLimit limit;
            // Whatever the umask, the tool is the user's alone.
            const mode_t umask = ::umask(0);
            result = Run(CDoEverythingCenter::UncompressMission(package, tool.toStdString()));
            ::umask(umask);
        }
        EXPECT_EQ(result, c.result) << package;
        QMap<QString, QByteArray> after = Tree(tool);
        if (c.result == eiUncompressResult_Success) {
            // Exactly the package (as 7za unpacks it on its own), nothing of
            // the old tool, for this user only.
            EXPECT_EQ(after.take(QString()), "folder 700") << package;
            const QString reference = m_dir.path() + "/reference";
            ASSERT_TRUE(RunTool("7za", { "x", "-y", "-o" + reference, QString::fromStdString(package) })) << package;
            QMap<QString, QByteArray> expected = OwnersOnly(Tree(reference));
            expected.remove(QString());
            EXPECT_TRUE(after == expected)
                << package << ": " << after.size() << " entries, " << expected.size() << " in the package";
            RemoveAll(reference);
        } else {
            // The old tool byte for byte.
            EXPECT_TRUE(after == before) << package << ": " << after.keys().join(' ').left(500).toStdString();
        }
        // Nothing is left beside it.
        EXPECT_EQ(Entries(m_dir.path() + "/tools"), QStringList { "Flashsmith" }) << package;
    }
}

TEST_F(TaskCentreTest, WhatAnUnpackThatDidNotEndLeftIsClearedAtTheNextTry)
{
    ASSERT_TRUE(RunTool(Python3(), { KG_TEST_DATA_DIR "/make_packages.py", m_dir.path(), "collide.zip" }));
    const QString tool = OldTool();
    const QString tools = m_dir.path() + "/tools";
    // A staging folder as deep as a nesting that once stayed behind, an old
    // tool swapped out but not removed, a link under such a name, and a
    // staging folder of another folder's unpack.
    QString chain = tools + "/.Flashsmith.unpack-Ab12Cd";
    for (int i = 0; i < kPastAll; ++i) {
        chain += "/d";
    }
    ASSERT_TRUE(QDir().mkpath(chain));
    ASSERT_TRUE(WriteFile(chain + "/part.bin", "half unpacked"));
    ASSERT_TRUE(WriteFile(tools + "/.Flashsmith.unpack-Ef34Gh/bin", "swapped out"));
    ASSERT_TRUE(WriteFile(tools + "/.Flashsmith.unpack-Ij56Kl-old", "moved aside"));
    ASSERT_TRUE(WriteFile(m_dir.path() + "/victim/keep.txt", "kept"));
    ASSERT_TRUE(QFile::link(m_dir.path() + "/victim", tools + "/.Flashsmith.unpack-link"));
    ASSERT_TRUE(QDir().mkpath(tools + "/.Other.unpack-Mn78Op"));
    {
        const DescriptorLimit limit;
        EXPECT_EQ(Run(CDoEverythingCenter::UncompressMission(Path("collide.zip"), tool.toStdString())),
            eiUncompressResult_Success);
    }
    EXPECT_EQ(Entries(tools), (QStringList { ".Other.unpack-Mn78Op", "Flashsmith" }));
    EXPECT_EQ(ReadFile(m_dir.path() + "/victim/keep.txt"), "kept");
    EXPECT_EQ(ReadFile(tool + "/bin/tool-20"), QByteArray("new tool part 20\n").repeated(64));
}

TEST_F(TaskCentreTest, TheSpareRoomHoldsBeforeAndWhileTheArchiverWrites)
{
    constexpr long long kMiB = 1024 * 1024;
    const long long free = QStorageInfo(m_dir.path()).bytesAvailable();
    ASSERT_GT(free, 2048 * kMiB);
    UseFakeArchiver();
    const QString report = m_dir.path() + "/limit.txt";
    qputenv("KG_FAKE_REPORT", report.toUtf8());
    const struct {
        const char* what;
        long long listed;
        structUnpackLimits limits;
        enumUncompressResult result;
        long long lowest; // the archiver's file-size limit; -1: it never ran
        long long highest;
    } cases[] = {
        // The listing fits in the room, yet not beside the spare room: the
        // archiver never starts.
        { "listed into the spare room", 1024 * kMiB, { 4096 * kMiB, 4096 * kMiB, free - 512 * kMiB },
            eiUncompressResult_NoSpace, -1, -1 },
        // No file may grow into the spare room: the kernel holds the archiver
        // to the room beside it (256 MiB here, give or take what others write
        // meanwhile), below the caps.
        { "room below the caps", 1, { 4096 * kMiB, 1024 * kMiB, free - 256 * kMiB }, eiUncompressResult_Success,
            128 * kMiB, 384 * kMiB },
        // With room to spare, the entry cap holds it: one byte over it at most.
        { "caps below the room", 1, structUnpackLimits(), eiUncompressResult_Success, 128 * kMiB + 1, 128 * kMiB + 1 },
    };
    for (const auto& c : cases) {
        QFile::remove(report);
        qputenv("KG_FAKE_SIZE", QByteArray::number(c.listed));
        CDoEverythingCenter::SetUnpackLimits(c.limits);
        const QString out = m_dir.path() + "/out-" + c.what;
        EXPECT_EQ(Run(CDoEverythingCenter::UncompressMission(Path("any.7z"), out.toStdString())), c.result) << c.what;
        if (c.lowest < 0) {
            EXPECT_FALSE(QFile::exists(report)) << c.what;
            EXPECT_FALSE(QFile::exists(out)) << c.what;
        } else {
            const long long limit = ReadFile(report).toLongLong();
            EXPECT_GE(limit, c.lowest) << c.what;
            EXPECT_LE(limit, c.highest) << c.what;
            EXPECT_EQ(ReadFile(out + "/a.bin"), "a") << c.what;
        }
        EXPECT_EQ(Entries(m_dir.path()).filter(".unpack-"), QStringList()) << c.what;
    }
}

TEST_F(TaskCentreTest, ADestinationSwappedForALinkDuringTheUnpackIsNotReplaced)
{
    const QString tool = OldTool();
    const QMap<QString, QByteArray> before = Tree(tool);
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + "/elsewhere"));
    UseFakeArchiver();
    // While the archiver runs, the tool folder becomes a link to another folder of this user.
    qputenv("KG_FAKE_SWAP", tool.toUtf8());
    qputenv("KG_FAKE_LINK", (m_dir.path() + "/elsewhere").toUtf8());
    EXPECT_EQ(
        Run(CDoEverythingCenter::UncompressMission(Path("any.7z"), tool.toStdString())), eiUncompressResult_Failed);
    EXPECT_TRUE(QFileInfo(tool).isSymLink());
    EXPECT_EQ(Entries(m_dir.path() + "/elsewhere"), QStringList());
    EXPECT_TRUE(Tree(tool + ".aside") == before);
    EXPECT_EQ(Entries(m_dir.path() + "/tools"), (QStringList { "Flashsmith", "Flashsmith.aside" }));
}

TEST_F(TaskCentreTest, TheDefaultCapsStopBombsToo)
{
    // 256 MiB in all, 128 MiB per entry: three entries of 100 MiB, and one of
    // 130 MiB listed as 10 bytes.
    ASSERT_TRUE(RunTool(Python3(), { KG_TEST_DATA_DIR "/make_bombs.py", m_dir.path(), "100", "three.zip" }));
    ASSERT_TRUE(RunTool(Python3(), { KG_TEST_DATA_DIR "/make_bombs.py", m_dir.path(), "130", "liar.gz" }));
    CDoEverythingCenter::SetUnpackLimits(structUnpackLimits());
    for (const char* archive : { "three.zip", "liar.gz" }) {
        const QString out = m_dir.path() + "/out-" + archive;
        EXPECT_EQ(
            Run(CDoEverythingCenter::UncompressMission(Path(archive), out.toStdString())), eiUncompressResult_TooLarge)
            << archive;
        EXPECT_TRUE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty()) << archive;
    }
}

TEST_F(TaskCentreTest, AnArchiverRunThatReportsAnErrorFails)
{
    // Exit code 0 and "Everything is Ok", yet an "ERROR:" line: a failure.
    const QString liar = m_dir.path() + "/7za";
    ASSERT_TRUE(WriteFile(liar, "#!/bin/sh\necho 'ERROR: Data Error : x.txt'\necho 'Everything is Ok'\nexit 0\n"));
    QFile(liar).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(WriteFile(m_dir.path() + "/in.txt", "x"));
    CDoEverythingCenter::SetArchiverProgram(liar);
    EXPECT_EQ(Run(CDoEverythingCenter::CompressMission({ Path("in.txt") }, Path("new.7z"))), eiCompressResult_Failed);
    CDoEverythingCenter::SetArchiverProgram(QString());

    struct Case {
        int exitCode;
        const char* output;
        bool ok;
    };
    for (const Case& c : { Case { 0, "Everything is Ok\n", true }, Case { 0, "ERROR: x\nEverything is Ok\n", false },
             Case { 0, "error: x\nEverything is Ok\n", false }, Case { 2, "Everything is Ok\n", false },
             Case { 0, "Scanning\n", false } }) {
        structProgramRun run;
        run.bFinishedInTime = true;
        run.bNormalExit = true;
        run.nExitCode = c.exitCode;
        run.qstrStdOutput = QString::fromLatin1(c.output);
        EXPECT_EQ(CDoEverythingCenter::ArchiverSucceeded(run), c.ok) << c.output;
    }
}

TEST_F(TaskCentreTest, EveryRunEndsWithinItsLimit)
{
    // An archiver that hangs is killed at the mission's limit.
    const QString hanging = m_dir.path() + "/7za";
    ASSERT_TRUE(WriteFile(hanging, "#!/bin/sh\nexec sleep 60\n"));
    QFile(hanging).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(WriteFile(m_dir.path() + "/any.7z", "x"));
    CDoEverythingCenter quick(100, 100, 600000);
    Receiver receiver;
    ConnectAll(&quick, &receiver);
    CDoEverythingCenter::SetArchiverProgram(hanging);
    ASSERT_TRUE(quick.Enqueue(CDoEverythingCenter::UncompressMission(Path("any.7z"), Path("out"))));
    ASSERT_TRUE(quick.Enqueue(CDoEverythingCenter::CompressMission({ Path("any.7z") }, Path("new.7z"))));
    // A command without a limit of its own gets the centre's limit.
    ASSERT_TRUE(quick.Enqueue(CDoEverythingCenter::ExecuteCmdMission("sleep", { "60" }, -1)));
    ASSERT_TRUE(quick.Enqueue(CDoEverythingCenter::ExecuteCmdMission("sleep", { "60" }, 50)));
    ASSERT_TRUE(WaitFor([&] { return receiver.results.size() == 4; }, 30000));
    for (const auto& result : receiver.results) {
        EXPECT_EQ(result.second, 1);
    }
    quick.Stop();
    CDoEverythingCenter::SetArchiverProgram(QString());
}

TEST_F(TaskCentreTest, CommandsPassTheirOutputAndCompleteInOrder)
{
    const auto echo = CDoEverythingCenter::ExecuteCmdMission("printf", { "%s|%s", "a b", "$(id)" }, 10000);
    const auto silent = CDoEverythingCenter::ExecuteCmdMission("true", {}, -1);
    const auto missing = CDoEverythingCenter::ExecuteCmdMission("/nonexistent/program", {}, 10000);
    ASSERT_TRUE(m_centre.Enqueue(echo));
    ASSERT_TRUE(m_centre.Enqueue(silent));
    ASSERT_TRUE(m_centre.Enqueue(missing));
    ASSERT_TRUE(WaitFor([&] { return m_receiver.results.size() == 3; }));
    EXPECT_EQ(m_receiver.results[0], qMakePair(echo.strMissionGUID, int(eiExecuteCmdAndGetStdOutputResult_Success)));
    EXPECT_EQ(m_receiver.results[1], qMakePair(silent.strMissionGUID, int(eiExecuteCmdAndGetStdOutputResult_Success)));
    EXPECT_EQ(m_receiver.results[2], qMakePair(missing.strMissionGUID, int(eiExecuteCmdAndGetStdOutputResult_Failed)));
    // Arguments reach the program as they are, never through a shell.
    EXPECT_EQ(m_receiver.outputs[0], "a b|$(id)");
    EXPECT_EQ(m_receiver.outputs[1], "");

    // Opening an address needs the GUI application; here it reports failure.
    EXPECT_EQ(Run(CDoEverythingCenter::LaunchNoWaitMission("https://127.0.0.1/")), eiLaunchNoWaitResult_Failed);
}

TEST(TaskCentreRequestTest, StaticRequestsReachTheProcessWideCentre)
{
    QTemporaryDir dir(QDir::tempPath() + "/kg-task-XXXXXX");
    ASSERT_TRUE(WriteFile(dir.path() + "/log.txt", "log"));
    Receiver receiver;
    ConnectAll(CDoEverythingCenter::GetInstance(), &receiver);
    QString packId;
    QString unpackId;
    QString cmdId;
    const std::string archive = (dir.path() + "/logs.7z").toStdString();
    ASSERT_TRUE(CDoEverythingCenter::Compress({ (dir.path() + "/log.txt").toStdString() }, archive, packId));
    ASSERT_TRUE(CDoEverythingCenter::Uncompress(archive, (dir.path() + "/out").toStdString(), unpackId));
    ASSERT_TRUE(CDoEverythingCenter::ExecuteCmdAndGetStdOutput("echo", { "done" }, cmdId, 10000));
    ASSERT_TRUE(WaitFor([&] { return receiver.results.size() == 3; }, 60000));
    EXPECT_EQ(receiver.results[0], qMakePair(packId, 0));
    EXPECT_EQ(receiver.results[1], qMakePair(unpackId, 0));
    EXPECT_EQ(receiver.results[2], qMakePair(cmdId, 0));
    EXPECT_EQ(receiver.outputs[0], "done\n");
    EXPECT_EQ(ReadFile(dir.path() + "/out/log.txt"), "log");
}

TEST(ArchiveListingTest, FindsEntriesAndRefusesUnsafeOnes)
{
    const QByteArray listing = "Listing archive: x.zip\n--\nPath = x.zip\nType = zip\n\n----------\n"
                               "Path = dir/ok.txt\nAttributes = A -rw-r--r--\n\n"
                               "Path = dir/..x/fine\nSymbolic Link = \nHard Link = \n\n"
                               "Path = a\\..\\..\\b\n\n"
                               "Path = /etc/x\n\nPath = C:\\x\n\n"
                               "Path = l\nAttributes = A lrwxrwxrwx\n\n"
                               "Path = s\nSymbolic Link = /etc/passwd\n\n"
                               "Path = h\nHard Link = dir/ok.txt\n\n"
                               "Path = two\nlines\n\n"
                               // A name "a<LF><LF>/../../x" spills over a blank line.
                               "Path = a\nSize = 1\n\n/../../x\n\n"
                               "Path = last.txt\nSize = 1\n";
    const QVector<structArchiveEntry> entries = CDoEverythingCenter::ParseArchiveListing(listing);
    ASSERT_EQ(entries.size(), 11);
    const bool safe[] = { true, true, false, false, false, false, false, false, false, false, true };
    for (int i = 0; i < entries.size(); ++i) {
        QString why;
        EXPECT_EQ(CDoEverythingCenter::IsSafeArchiveEntry(entries[i], why), safe[i])
            << entries[i].qstrPath.toStdString();
    }
}

TEST(ArchiveListingTest, ListedSizesAreCheckedAgainstTheCaps)
{
    const QByteArray listing = "----------\nPath = a\nSize = 100\n\nPath = dir\nSize = \nFolder = +\n\n"
                               "Path = b\nSize = 200\n";
    const QVector<structArchiveEntry> entries = CDoEverythingCenter::ParseArchiveListing(listing);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].llSize, 100);
    EXPECT_EQ(entries[1].llSize, -1);
    EXPECT_EQ(entries[2].llSize, 200);
    const struct {
        long long total;
        long long entry;
        bool within;
    } cases[] = { { 300, 200, true }, { 299, 200, false }, { 300, 199, false } };
    for (const auto& c : cases) {
        long long listed = -1;
        QString why;
        EXPECT_EQ(CDoEverythingCenter::ListingWithinLimits(entries, { c.total, c.entry, 0 }, listed, why), c.within)
            << c.total << "/" << c.entry;
        EXPECT_EQ(why.isEmpty(), c.within);
    }

    // A size that is no number, or too large for one, passes no cap; neither
    // does a listing of more entries than any package has.
    for (const QByteArray& size : { QByteArray("12x"), QByteArray("-1"), QByteArray("99999999999999999999") }) {
        const auto odd = CDoEverythingCenter::ParseArchiveListing("----------\nPath = a\nSize = " + size + "\n");
        ASSERT_EQ(odd.size(), 1);
        EXPECT_EQ(odd[0].llSize, LLONG_MAX) << size.constData();
    }
    QByteArray many = "----------\n";
    for (int i = 0; i < CDoEverythingCenter::kMaxArchiveEntries + 5; ++i) {
        many += "Path = f" + QByteArray::number(i) + "\nSize = 1\n\n";
    }
    const QVector<structArchiveEntry> parsed = CDoEverythingCenter::ParseArchiveListing(many);
    EXPECT_EQ(parsed.size(), CDoEverythingCenter::kMaxArchiveEntries + 1);
    long long listed = 0;
    QString why;
    EXPECT_FALSE(CDoEverythingCenter::ListingWithinLimits(parsed, structUnpackLimits(), listed, why));
}

TEST(StoppedTextsTest, DownloadsAndUnpacksThatWereStoppedAreToldInBothLanguages)
{
    const struct {
        QString (*text)();
        const char* chinese;
        const char* english;
    } cases[] = {
        { [] { return CDownloadCache::FirmwareStoppedText(eiDownloadToFileResult_TooSlow); },
            "固件下载过慢或超过时限，已停止下载",
            "The firmware download was too slow or took too long; it was stopped." },
        { [] { return CDoEverythingCenter::UncompressStoppedText(eiUncompressResult_TooLarge); },
            "压缩包解压后超过256 MB的上限，已停止解压",
            "The archive unpacks to more than its 256 MB limit; unpacking was stopped." },
        { [] { return CDoEverythingCenter::UncompressStoppedText(eiUncompressResult_NoSpace); },
            "磁盘空间不足，无法解压，已停止解压",
            "There is not enough disk space to unpack the archive; unpacking was stopped." },
        { [] { return CDoEverythingCenter::UncompressStoppedText(eiUncompressResult_Failed); }, "", "" },
    };
    CDoEverythingCenter::SetUnpackLimits(structUnpackLimits());
    QTranslator english;
    ASSERT_TRUE(english.load(KG_PROGRAM_DIR "/Language-EN-US.qm"));
    for (const auto& c : cases) {
        EXPECT_EQ(c.text(), QString::fromUtf8(c.chinese));
        QCoreApplication::installTranslator(&english);
        EXPECT_EQ(c.text(), QString::fromUtf8(c.english));
        QCoreApplication::removeTranslator(&english);
    }
}

#include "DoEverythingCenterTest.moc"
