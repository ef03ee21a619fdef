// The download centre: MD5 checks, the skip case, size caps, destinations
// only in the download cache folder and the order of queued downloads, against
// the real HTTPS test server.
#include "WebServiceAccessCenter.h"
#include "WebService.h"
#include "WebTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>
#include <QVector>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Each fixture test builds a mission, enqueues it on a centre of its own and waits for the
// completion signal, then compares the reported result with the files on disk and, where it
// matters, with the server's request log. SetUp moves the cache home into a temporary folder
// first, because accepted destinations depend on it, and then sets the CA bundle and the transfer
// limits, which are process-wide. TearDown stops the centre before it puts the environment back.
// The last test goes through the process-wide centre instead and so does this setup itself.
QString Md5(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// Receives the completions on the test's thread (queued, as a page would).
class Receiver : public QObject {
    Q_OBJECT
public:
    // Mission GUID and result, in order of arrival. Download() reads the last entry, and the queue
    // test relies on the order.
    QVector<QPair<QString, enumDownloadToFileResult>> results;
    int singles = 0;
public slots:
    void slot_NoticeComplete_DownloadToFile(QString id, enumDownloadToFileResult result)
    {
        results.append({ id, result });
    }
    void slot_Single(structWebServiceAccessCenterMission) { ++singles; }
};

// Members are destroyed in reverse order, so the receiver and the centre are gone before the
// temporary home is deleted.
class DownloadCentreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(World().ok) << World().error.toStdString();
        ASSERT_TRUE(m_home.isValid());
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing. TearDown needs that difference to put back the exact state.
        m_savedCacheHome = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.path()));
        QString error;
        // Has to follow the change of XDG_CACHE_HOME, or the user's real cache folder would be
        // prepared.
        ASSERT_TRUE(CDownloadCache::Prepare(error)) << error.toStdString();
        m_folder = CDownloadCache::Folder();
        // Folder() ends with a slash. Without it the tests can join names as m_folder + "/name"
        // and also pass the bare folder as a destination.
        m_folder.chop(1);
        CWebService::SetExtraCaBundle(World().certs.caPem);
        // Fields not set here keep their defaults, the time limit of each kind included.
        structWebTransferLimits limits;
        // Long enough that a busy machine is never taken for a stalled server.
        limits.nLowSpeedTimeMs = 2000;
        CWebService::SetTransferLimits(limits);
        QObject::connect(&m_centre, &CWebServiceAccessCenter::signal_NoticeComplete_DownloadToFile, &m_receiver,
            &Receiver::slot_NoticeComplete_DownloadToFile);
    }
    void TearDown() override
    {
        // Comes before the environment changes, so no mission of this centre can still be working
        // while the cache folder moves. StopEndsADownloadInProgress has already stopped the centre
        // by then, so a second Stop() must be harmless.
        m_centre.Stop();
        if (m_savedCacheHome.isNull()) {
            qunsetenv("XDG_CACHE_HOME");
        } else {
            qputenv("XDG_CACHE_HOME", m_savedCacheHome);
        }
    }

    // Queues one download on this test's own centre and waits for its result.
    enumDownloadToFileResult Download(const QString& urlPath, const QString& local, const QString& md5,
        enumDownloadKind kind = eiDownloadKind_FirmwareImage)
    {
        const structWebServiceAccessCenterMission mission = CWebServiceAccessCenter::DownloadToFileMission(
            (World().server.Base() + urlPath).toStdString(), local.toStdString(), md5.toStdString(), kind);
        // Taken before Enqueue, so a quick completion still counts as new and an earlier one does
        // not. With one result already in the list, the wait ends at two.
        const int before = m_receiver.results.size();
        EXPECT_TRUE(m_centre.Enqueue(mission));
        // A gtest ASSERT cannot be used in a function that returns a value, so a timeout is
        // recorded with ADD_FAILURE and an ordinary result is returned.
        if (!WaitFor([&] { return m_receiver.results.size() > before; })) {
            ADD_FAILURE() << "no completion";
            return eiDownloadToFileResult_Failed;
        }
        // Shows that the result belongs to this mission and is not a late one from an earlier
        // download.
        EXPECT_EQ(m_receiver.results.last().first, mission.strMissionGUID);
        return m_receiver.results.last().second;
    }

    // Files of the whole test home, cache folder included.
    QStringList HomeFiles() const
    {
        QStringList files;
        // Hidden and system entries are included so that leftovers under unusual names show up
        // too. Paths are cut to be relative to the home, and sorted because the iterator promises
        // no order.
        QDirIterator it(m_home.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files << it.next().mid(m_home.path().size() + 1);
        }
        files.sort();
        return files;
    }

    QTemporaryDir m_home { QDir::tempPath() + "/kg-dl-XXXXXX" };
    QByteArray m_savedCacheHome;
    QString m_folder; // the download cache folder (no trailing "/")
    CWebServiceAccessCenter m_centre { 0, 600000 };
    Receiver m_receiver;
};

} // namespace

TEST_F(DownloadCentreTest, ChecksMd5AndRemovesFileThatFailsIt)
{
    const QByteArray body = "firmware image";
    ASSERT_TRUE(WriteFile(World().root + "/fw/image.bin", body));
    const QString local = m_folder + "/image.bin";

    // Md5() gives lower-case digits, so the upper-case form shows that the comparison ignores
    // case.
    EXPECT_EQ(Download("/fw/image.bin", local, Md5(body).toUpper()), eiDownloadToFileResult_Success);
    EXPECT_EQ(ReadFile(local), body);

    // Uses a name with nothing in place yet, so both the final file and its part file must be
    // absent after the mismatch.
    EXPECT_EQ(
        Download("/fw/image.bin", m_folder + "/other.bin", Md5("something else")), eiDownloadToFileResult_MD5Mismatch);
    EXPECT_FALSE(QFileInfo::exists(m_folder + "/other.bin"));
    EXPECT_FALSE(QFileInfo::exists(m_folder + "/other.bin.part"));

    // An empty MD5 asks for no check, and the body is accepted as it arrives.
    EXPECT_EQ(Download("/fw/image.bin", m_folder + "/plain.bin", QString()), eiDownloadToFileResult_Success);
    EXPECT_EQ(ReadFile(m_folder + "/plain.bin"), body);
}

TEST_F(DownloadCentreTest, AFailedOrWrongReDownloadKeepsTheFileItWasToReplace)
{
    ASSERT_TRUE(WriteFile(World().root + "/fw/v2.bin", "firmware v2"));
    const QString local = m_folder + "/fw.bin";
    // Three ways to fail: a body that arrives but has another MD5, a missing file with an MD5, and
    // a missing file with no MD5 that could expose the error page.
    for (const auto& attempt : { qMakePair(QString("/fw/v2.bin"), Md5("not what arrives")),
             qMakePair(QString("/fw/none.bin"), Md5("firmware v2")), qMakePair(QString("/fw/none.bin"), QString()) }) {
        // Written anew each round, so one attempt's damage cannot hide in the next. Its content
        // matches neither MD5, so the skip case does not apply.
        ASSERT_TRUE(WriteFile(local, "firmware v1"));
        EXPECT_NE(Download(attempt.first, local, attempt.second), eiDownloadToFileResult_Success)
            << attempt.first.toStdString();
        EXPECT_EQ(ReadFile(local), "firmware v1") << attempt.first.toStdString();
        // Listing the whole folder also catches a part file left behind.
        EXPECT_EQ(QDir(m_folder).entryList(QDir::Files), QStringList { "fw.bin" });
    }
    // The right file replaces it.
    EXPECT_EQ(Download("/fw/v2.bin", local, Md5("firmware v2")), eiDownloadToFileResult_Success);
    EXPECT_EQ(ReadFile(local), "firmware v2");
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files), QStringList { "fw.bin" });
}

TEST_F(DownloadCentreTest, FailedTransferReportsFailed)
{
    const QString local = m_folder + "/missing.bin";
    // An error page is never taken for the file, with or without an MD5.
    EXPECT_EQ(Download("/fw/missing.bin", local, Md5("x")), eiDownloadToFileResult_Failed);
    EXPECT_EQ(Download("/fw/missing.bin", local, QString()), eiDownloadToFileResult_Failed);
    // The server stops sending in the middle of the body, so the 2000 ms low-speed limit from
    // SetUp ends it. That is reported as too slow, distinct from a plain failure.
    EXPECT_EQ(Download("/stall-body", local, QString()), eiDownloadToFileResult_TooSlow);
    EXPECT_TRUE(QDir(m_folder).entryList(QDir::Files).isEmpty());
}

TEST_F(DownloadCentreTest, StopEndsADownloadInProgress)
{
    // A transfer that trickles along is not cut by the low-speed limit; stopping
    // the centre (as quitting does) must still not wait for it.
    structWebTransferLimits limits;
    // Ten minutes is well beyond the 60 second wait below, so within that wait only Stop() can end
    // the transfer.
    limits.nLowSpeedTimeMs = 600000;
    CWebService::SetTransferLimits(limits);
    const QString local = m_folder + "/slow.bin";
    // The server and its log are shared by the tests, and other tests ask for this path too, so
    // only a rise in the count means anything.
    const int before = World().server.Requests().filter("/stall-body").size();
    ASSERT_TRUE(m_centre.Enqueue(CWebServiceAccessCenter::DownloadToFileMission(
        (World().server.Base() + "/stall-body").toStdString(), local.toStdString(), "", eiDownloadKind_VersionFile)));
    // Stop() must meet a running transfer. Without this wait it might only drop a mission that is
    // still queued.
    ASSERT_TRUE(WaitFor([&] { return World().server.Requests().filter("/stall-body").size() > before; }));

    std::atomic<bool> stopped { false };
    // Stop() blocks its caller, so it runs on a second thread while the test's thread times it.
    // The flag is atomic because both threads use it.
    std::thread stopper([&] {
        m_centre.Stop();
        stopped = true;
    });
    // EXPECT rather than ASSERT, because returning before the join would destroy a joinable
    // std::thread and end the process.
    EXPECT_TRUE(WaitFor([&] { return stopped.load(); }, 60000));
    stopper.join();
    // A stopped mission still reports its completion, so a page waiting for it is not left
    // hanging.
    ASSERT_TRUE(WaitFor([&] { return !m_receiver.results.isEmpty(); }));
    EXPECT_EQ(m_receiver.results.last().second, eiDownloadToFileResult_Failed);
    EXPECT_TRUE(QDir(m_folder).entryList(QDir::Files).isEmpty());
}

TEST_F(DownloadCentreTest, FileInPlaceWithItsMd5IsNotFetchedAgain)
{
    const QByteArray body = "package";
    ASSERT_TRUE(WriteFile(World().root + "/pkg/package.7z", body));
    const QString local = m_folder + "/package.7z";
    ASSERT_TRUE(WriteFile(local, body));
    // The total count, as the skip case must send no request whatever, not merely none for this
    // file.
    const int before = World().server.Requests().size();
    EXPECT_EQ(Download("/pkg/package.7z", local, Md5(body).toUpper()), eiDownloadToFileResult_Success);
    EXPECT_EQ(World().server.Requests().size(), before);

    // A file in place with the wrong content is replaced.
    ASSERT_TRUE(WriteFile(local, "stale"));
    EXPECT_EQ(Download("/pkg/package.7z", local, Md5(body)), eiDownloadToFileResult_Success);
    EXPECT_EQ(ReadFile(local), body);
    // One more request in all: the first download was skipped and only the stale file was fetched.
    EXPECT_EQ(World().server.Requests().size(), before + 1);
}

TEST_F(DownloadCentreTest, DestinationsOutsideTheCacheFolderAreRefusedBeforeAnyRequest)
{
    const QByteArray body = "served code";
    ASSERT_TRUE(WriteFile(World().root + "/fw/libQuillbook.so", body));
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    const QString library = program.path() + "/libQuillbook.so";
    ASSERT_TRUE(WriteFile(library, "the program's own library"));
    const int before = World().server.Requests().size();
    // In order: a file elsewhere, a path that climbs out with "..", a subfolder, the folder itself
    // and a relative name. Only files directly in the cache folder are accepted.
    for (const QString& destination : { library, m_folder + "/../libQuillbook.so", m_folder + "/sub/libQuillbook.so",
             m_folder, QString("libQuillbook.so") }) {
        // The address and the MD5 are both right, so the destination alone is the reason for the
        // failure.
        EXPECT_EQ(Download("/fw/libQuillbook.so", destination, Md5(body)), eiDownloadToFileResult_Failed)
            << destination.toStdString();
    }
    EXPECT_EQ(World().server.Requests().size(), before);
    EXPECT_EQ(ReadFile(library), "the program's own library");
    // Looks at the whole home because the ".." destination would land beside the cache folder,
    // where a listing of that folder would miss it.
    EXPECT_TRUE(HomeFiles().isEmpty()) << HomeFiles().join(' ').toStdString();
}

TEST_F(DownloadCentreTest, EachKindStopsAtItsCap)
{
    // Each size is one byte over the cap of its kind, for example 1048577 against 1048576 for a
    // version file.
    const struct {
        enumDownloadKind kind;
        long long size;
    } cases[] = {
        { eiDownloadKind_VersionFile, 1024 * 1024 + 1 },
        { eiDownloadKind_FirmwareImage, 64LL * 1024 * 1024 + 1 },
        { eiDownloadKind_ToolPackage, 128LL * 1024 * 1024 + 1 },
        { eiDownloadKind_Installer, 512LL * 1024 * 1024 + 1 },
    };
    for (const auto& c : cases) {
        // Ties the table to the real caps, so a changed cap stops the test here instead of giving
        // a puzzling result below.
        ASSERT_EQ(CDownloadCache::SizeCap(c.kind), c.size - 1);
        for (const QString& md5 : { QString(), Md5("x") }) {
            // The server announces the size given in the path, so even the installer case is
            // refused without moving half a gigabyte.
            EXPECT_EQ(Download(QString("/sized/%1/file.bin").arg(c.size), m_folder + "/file.bin", md5, c.kind),
                eiDownloadToFileResult_TooLarge)
                << c.kind;
        }
    }
    // Unannounced, the body is cut where it passes the cap.
    EXPECT_EQ(Download("/endless/file.bin", m_folder + "/file.bin", QString(), eiDownloadKind_VersionFile),
        eiDownloadToFileResult_TooLarge);
    EXPECT_TRUE(HomeFiles().isEmpty()) << HomeFiles().join(' ').toStdString();
}

TEST_F(DownloadCentreTest, EachKindEndsAtItsOwnTimeLimit)
{
    // A transfer of about two seconds at a good rate: past the version file's
    // (lowered) limit, well within the firmware image's.
    structWebTransferLimits limits = CWebService::TransferLimits();
    // Only this entry changes. The copy keeps what SetUp chose, and the next SetUp replaces it
    // all.
    limits.arrayKindTimeMs[eiDownloadKind_VersionFile] = 1000;
    CWebService::SetTransferLimits(limits);
    // 4096 bytes every 100 ms, 20 times: 81920 bytes in about two seconds, at roughly 40 KiB/s.
    const QString trickle = "/trickle/4096/100/20/file.bin";
    EXPECT_EQ(Download(trickle, m_folder + "/file.bin", QString(), eiDownloadKind_VersionFile),
        eiDownloadToFileResult_TooSlow);
    EXPECT_TRUE(HomeFiles().isEmpty()) << HomeFiles().join(' ').toStdString();
    // The MD5 covers all 81920 bytes, so success also proves that the body arrived whole.
    EXPECT_EQ(Download(trickle, m_folder + "/file.bin", Md5(QByteArray(4096 * 20, 't')), eiDownloadKind_FirmwareImage),
        eiDownloadToFileResult_Success);
}

TEST(DownloadCentreQueueTest, TwoQueuedDownloadsCompleteInOrder)
{
    ASSERT_TRUE(World().ok) << World().error.toStdString();
    CWebService::SetExtraCaBundle(World().certs.caPem);
    // Default limits, as an earlier test may have left lowered ones behind.
    CWebService::SetTransferLimits(structWebTransferLimits());
    QTemporaryDir dir(QDir::tempPath() + "/kg-dl-XXXXXX");
    const QByteArray savedCacheHome = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path()));
    // Spelled out here and never prepared by the test, so the download path has to create the
    // folder.
    const QString folder = dir.path() + "/KestrovaneGearhold";
    // The first body is 200000 bytes and the second a single byte, so if the two ran side by side
    // the second would likely finish first and break the order checked below.
    ASSERT_TRUE(WriteFile(World().root + "/q/first.bin", QByteArray(200000, '1')));
    ASSERT_TRUE(WriteFile(World().root + "/q/second.bin", "2"));

    // Through the process-wide centre and its static request, as the pages do.
    Receiver receiver;
    QObject::connect(CWebServiceAccessCenter::GetInstance(),
        &CWebServiceAccessCenter::signal_NoticeComplete_DownloadToFile, &receiver,
        &Receiver::slot_NoticeComplete_DownloadToFile);
    QObject::connect(CWebServiceAccessCenter::GetInstance(),
        &CWebServiceAccessCenter::signal_NoticeCompleteSingleWebServiceAccessCenterMission, &receiver,
        &Receiver::slot_Single, Qt::DirectConnection);
    QString first;
    QString second;
    const std::string base = World().server.Base().toStdString();
    // The third argument returns the mission's GUID, which is all a caller has to recognise its
    // own completion on the shared centre.
    ASSERT_TRUE(CWebServiceAccessCenter::DownloadToFile(base + "/q/first.bin", (folder + "/first.bin").toStdString(),
        first, Md5(QByteArray(200000, '1')).toStdString(), eiDownloadKind_FirmwareImage));
    ASSERT_TRUE(CWebServiceAccessCenter::DownloadToFile(
        base + "/q/second.bin", (folder + "/second.bin").toStdString(), second, "", eiDownloadKind_VersionFile));
    EXPECT_NE(first, second);
    // Waits for at least two and then asserts exactly two, so a completion reported twice is
    // noticed.
    ASSERT_TRUE(WaitFor([&] { return receiver.results.size() >= 2; }));
    ASSERT_EQ(receiver.results.size(), 2);
    EXPECT_EQ(receiver.results[0].first, first);
    EXPECT_EQ(receiver.results[0].second, eiDownloadToFileResult_Success);
    EXPECT_EQ(receiver.results[1].first, second);
    EXPECT_EQ(receiver.results[1].second, eiDownloadToFileResult_Success);
    // Waited for separately, because this signal is not tied to the arrival of the queued results.
    EXPECT_TRUE(WaitFor([&] { return receiver.singles == 2; }));
    EXPECT_EQ(ReadFile(folder + "/second.bin"), "2");
    qputenv("XDG_CACHE_HOME", savedCacheHome);
}

#include "WebServiceAccessCenterTest.moc"
