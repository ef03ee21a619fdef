// The web-service layer against a real HTTPS server on 127.0.0.1 whose
// certificate comes from a CA made for the test run; downloads land in the
// program's folder of a cache folder made for each test.
#include "WebService.h"
#include "DownloadCache.h"
#include "WebTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

namespace {

// Tables of inputs check the helpers for versions, names, queries and parsing; the fixture tests
// then run real transfers and judge them by the return value, the files left behind and the
// server's request log. Host, CA bundle and limits are process-wide settings, so SetUp sets them
// before each fixture test and a test may change them freely. CacheHome moves the cache folder
// into a temporary home, where version files and installers go, while a second temporary folder
// takes direct downloads. Stray files in either one show up in a listing.
const char* const kVersionPath = "/Support/PC_APP/KestrovaneGearhold_LastVersionNo.zip";

// Builds a file with CRLF line ends and without the key named by skipKey; the default matches no
// key. The notes are added unchanged after the last key, so a key line appended by a caller still
// belongs to [VersionInfo].
QByteArray VersionFile(const QByteArray& skipKey = QByteArray(), const QByteArray& notes = QByteArray())
{
    const QList<QPair<QByteArray, QByteArray>> keys {
        { "LastVersion", "1.2.3.4" },
        { "LastVersionURL", "https://example.invalid/KestrovaneGearhold_Setup.exe" },
        { "LastVersionMD5", "0123456789ABCDEF0123456789ABCDEF" },
        { "UserMinVersion", "1.0.0.0" },
    };
    QByteArray text = "[VersionInfo]\r\n";
    for (const auto& kv : keys) {
        if (kv.first != skipKey) {
            text += kv.first + "=" + kv.second + "\r\n";
        }
    }
    return text + notes;
}

// Points XDG_CACHE_HOME at a folder of its own while it lives.
class CacheHome {
public:
    CacheHome()
        : m_saved(qgetenv("XDG_CACHE_HOME"))
    {
        // The extra "cache" level is not created here, so the code under test must cope with a
        // missing folder. It also leaves room in the home for paths that lie outside the cache.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.path() + "/cache"));
    }
    // The body runs before the members are destroyed, so the variable no longer names the
    // temporary folder when that is deleted. A null value means the variable was unset, not empty.
    ~CacheHome()
    {
        if (m_saved.isNull()) {
            qunsetenv("XDG_CACHE_HOME");
        } else {
            qputenv("XDG_CACHE_HOME", m_saved);
        }
    }
    bool IsValid() const { return m_home.isValid(); }
    QString Home() const { return m_home.path(); }
    // The program's download folder in it.
    QString Folder() const { return m_home.path() + "/cache/KestrovaneGearhold"; }

private:
    QTemporaryDir m_home { QDir::tempPath() + "/kg-web-home-XXXXXX" };
    QByteArray m_saved;
};

// No TearDown is needed: m_cache puts the environment back when the fixture object is destroyed,
// and gtest makes a new object for each test.
class WebServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(World().ok) << World().error.toStdString();
        ASSERT_TRUE(m_outDir.isValid());
        ASSERT_TRUE(m_cache.IsValid());
        // GetUpdateInfo takes its address from this host, while direct downloads are given a full
        // address.
        CWebService::SetUpdateHost(World().server.Base());
        CWebService::SetExtraCaBundle(World().certs.caPem);
        structWebTransferLimits limits;
        limits.nConnectTimeoutMs = 5000;
        // Long enough that a busy machine is never taken for a stalled server.
        limits.nLowSpeedTimeMs = 2000;
        CWebService::SetTransferLimits(limits);
    }

    QStringList OutEntries() const { return QDir(m_outDir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot); }
    // A folder that does not exist gives an empty list as well, so "empty" here means that no file
    // is left, not that the folder was made.
    QStringList CacheEntries() const { return QDir(m_cache.Folder()).entryList(QDir::Files | QDir::NoDotAndDotDot); }
    static QString Url(const QString& path) { return World().server.Base() + path; }

    CacheHome m_cache;
    QTemporaryDir m_outDir { QDir::tempPath() + "/kg-web-out-XXXXXX" };
};

} // namespace

// The result is -1, 0 or 1, or -100 when either side has fewer than four parts. In the first case
// the third parts decide, 8 against 10, where a text comparison would put "10" first. As -100 is
// negative too, a caller that only tests for less than zero would take an incomplete version for
// an older one.
TEST(CompareVersionTest, ComparesFourNumericParts)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        { "1.0.8.5", "1.0.10.0", -1 }, // numbers, not text
        { "1.0.10.0", "1.0.8.5", 1 },
        { "2.0.0.0", "1.9.9.9", 1 },
        { "1.0.8.5.9", "1.0.8.5", 0 }, // parts after the fourth are ignored
        { "1.0.8", "1.0.8.5", -100 },
        { "1.0.8.5", "1.0.8", -100 },
        { "", "1.0.0.0", -100 },
        { "a.b.c.d", "0.0.0.0", 0 }, // a part that is no number counts as 0
        { "1..2.3", "1.0.2.3", 0 }, // an empty part counts as 0
        { "1.2.3.4", "1.2.3.4", 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareVersion(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    }
}

TEST(WebServiceHelpersTest, DownloadNamesAndQueries)
{
    // Our own stem; the address gives at most a short extension of letters and digits.
    const struct {
        const char* address;
        const char* name;
    } names[] = {
        { "https://h/dir/KestrovaneGearhold-1.0.8.6.deb", "Setup.deb" },
        { "https://h/dir/libQuillbook.so?x=a/b#frag", "Setup.so" },
        { "https://h/dir/ConfigDictionary.db", "Setup.db" },
        { "https://h/dir/", "Setup" },
        { "https://h/a/..", "Setup" },
        { "https://h/a/..%2f..%2fKestrovaneGearhold.ini", "Setup.ini" },
        { "https://h/a/x.tar.gz/", "Setup" },
        { "https://h/a/x.t%2Fz", "Setup" },
        { "https://h/a/x.ThisIsLong", "Setup" },
        { "https://h/a/x.", "Setup" },
        { "https://h/a/b\\..\\c.ini", "Setup.ini" },
    };
    for (const auto& n : names) {
        // Only the last path segment counts, without query and fragment. "x.t%2Fz" gives no
        // extension because of the percent sign, "ThisIsLong" is too long, and an address ending
        // in a slash has no name to take one from. The encoded climb in
        // "..%2f..%2fKestrovaneGearhold.ini" yields nothing but "ini".
        EXPECT_EQ(CDownloadCache::NameWithExtension("Setup", n.address), n.name) << n.address;
    }
    // Puts XDG_CACHE_HOME back when the test ends, also after the relative value set further down.
    CacheHome home;
    ASSERT_TRUE(home.IsValid());
    const QString folder = home.Folder();
    EXPECT_EQ(CDownloadCache::Folder(), folder + "/");
    EXPECT_TRUE(CDownloadCache::Holds(folder + "/Setup.deb"));
    // The path is resolved before it is judged, so going through "sub" and back still counts as
    // directly in the folder.
    EXPECT_TRUE(CDownloadCache::Holds(folder + "/sub/../Setup.deb"));
    // The folder itself, anything deeper or higher, and relative or empty names are all refused.
    for (const QString& outside : { folder, folder + "/", folder + "/sub/x.bin", folder + "/../x.bin",
             home.Home() + "/x.bin", QString("/tmp/x.bin"), QString("x.bin"), QString() }) {
        EXPECT_FALSE(CDownloadCache::Holds(outside)) << outside.toStdString();
    }
    // $HOME/.cache without XDG_CACHE_HOME, and only an absolute one counts.
    qputenv("XDG_CACHE_HOME", "relative/cache");
    // CacheHome does not cover HOME, so it is saved here and restored right after the one check
    // that needs it. That check is an EXPECT, so the restore is always reached.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.Home()));
    EXPECT_EQ(CDownloadCache::Folder(), home.Home() + "/.cache/KestrovaneGearhold/");
    qputenv("HOME", savedHome);
    EXPECT_LT(
        CDownloadCache::SizeCap(eiDownloadKind_VersionFile), CDownloadCache::SizeCap(eiDownloadKind_FirmwareImage));
    EXPECT_EQ(CDownloadCache::SizeCap(eiDownloadKind_Installer), 512LL * 1024 * 1024);

    // The stamp serves as both key and value, hence "T=T".
    EXPECT_EQ(CWebService::AppendTimeStampQuery("https://h/f.bin", "T"), "https://h/f.bin?T=T");
    // An existing query keeps its last value intact; a fragment stays last.
    EXPECT_EQ(CWebService::AppendTimeStampQuery("https://h/f.bin?a=1", "T"), "https://h/f.bin?a=1&T=T");
    EXPECT_EQ(CWebService::AppendTimeStampQuery("https://h/f.bin#x", "T"), "https://h/f.bin?T=T#x");
    EXPECT_TRUE(QRegExp("\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d{3}").exactMatch(CWebService::TimeStamp()));
}

TEST(WebServiceHelpersTest, EachKindOfDownloadHasItsOwnWholeTime)
{
    // A version file is small; an installer is the largest download by far,
    // a firmware image and the tool package lie between.
    const struct {
        enumDownloadKind kind;
        int minutes;
    } cases[] = {
        { eiDownloadKind_VersionFile, 1 },
        { eiDownloadKind_Installer, 60 },
        { eiDownloadKind_FirmwareImage, 15 },
        { eiDownloadKind_ToolPackage, 15 },
    };
    // A fresh object rather than the limits in force, so the defaults are checked whatever earlier
    // tests have set.
    const structWebTransferLimits limits;
    for (const auto& c : cases) {
        // The table is in minutes and the limits in milliseconds: 15 minutes is 900000.
        EXPECT_EQ(limits.KindTimeMs(c.kind), c.minutes * 60 * 1000) << c.kind;
    }
}

TEST(WebServiceHelpersTest, VersionFileParserReadsOnlyItsSection)
{
    structVersionFileInfo info;
    std::string error;
    // Starts with a UTF-8 byte order mark and a LastVersion in another section that must not win.
    // The rest mixes line ends and adds a comment, spaces around "=" and a quoted value, all of
    // which the parser has to strip.
    const QByteArray text = "\xEF\xBB\xBF[Other]\nLastVersion=9.9.9.9\n"
                            "[VersionInfo]\n ; comment\nLastVersion = 1.2.3.4 \r\n"
                            "LastVersionURL=\"https://h/Setup.exe\"\nLastVersionMD5=abc\nUserMinVersion=1.0.0.0\n"
                            "[LastVersionUpdateInfo]\n  first line\nsecond=line\n[LastVersionUpdateInfoEnd]\n";
    ASSERT_TRUE(CWebService::ParseVersionFile(text, info, error)) << error;
    EXPECT_EQ(info.strLastVersion, "1.2.3.4");
    EXPECT_EQ(info.strLastVersionURL, "https://h/Setup.exe");
    // Notes are trimmed at both ends only. The inner line break stays, and "second=line" is text
    // here, not a key.
    EXPECT_EQ(info.strUpdateInfo, "first line\nsecond=line");
    EXPECT_EQ(info.strUpdateInfoEnUs, "");
    // An end marker that never comes: the notes run to the end of the file.
    EXPECT_EQ(CWebService::TextBetween("a [S] notes ", "[S]", "[E]"), "notes");
    // Without the start marker there is no text, even though the end marker is present.
    EXPECT_EQ(CWebService::TextBetween("a [E] b", "[S]", "[E]"), "");
}

TEST_F(WebServiceTest, ReadsVersionFileWithAllKeysAndCutsNotesAtMarkers)
{
    // Three blocks with different layouts: on lines of their own, all on one line, and UTF-8 text
    // followed by "trailing" after the end marker, which must not be included.
    const QByteArray notes = "[LastVersionUpdateInfo]\r\n 1. Faster start\r\n[LastVersionUpdateInfoEnd]\r\n"
                             "[LastVersionUpdateInfo_en-us]English notes[LastVersionUpdateInfoEnd_en-us]\r\n"
                             "[LastVersionUpdateInfo_zh-cn]\r\n\xE4\xB8\xAD\xE6\x96\x87\r\n"
                             "[LastVersionUpdateInfoEnd_zh-cn]trailing\r\n";
    ASSERT_TRUE(WriteFile(World().root + kVersionPath, VersionFile(QByteArray(), notes)));
    const int before = World().server.Requests().size();

    structVersionFileInfo info;
    std::string error;
    ASSERT_TRUE(CWebService::GetUpdateInfo(info, error)) << error;
    EXPECT_EQ(info.strLastVersion, "1.2.3.4");
    EXPECT_EQ(info.strLastVersionURL, "https://example.invalid/KestrovaneGearhold_Setup.exe");
    EXPECT_EQ(info.strLastVersionMD5, "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(info.strUserMinVersion, "1.0.0.0");
    EXPECT_EQ(info.strUpdateInfo, "1. Faster start");
    EXPECT_EQ(info.strUpdateInfoEnUs, "English notes");
    EXPECT_EQ(info.strUpdateInfoZhCn, "\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(CompareVersion(info.strLastVersion, "1.2.3.3"), 1);
    // The version file passes through the cache folder only for the read, so nothing may remain
    // there.
    EXPECT_TRUE(CacheEntries().isEmpty()) << CacheEntries().join(',').toStdString();

    // The request carries the anti-cache stamp as key and value.
    const QStringList requests = World().server.Requests();
    ASSERT_EQ(requests.size(), before + 1);
    // Groups 2 and 4 are the repeated inner parts, so key and value are groups 1 and 3.
    const QRegExp stamped(QString(kVersionPath) + "\\?(\\d{4}(_\\d\\d){5}_\\d{3})=(\\d{4}(_\\d\\d){5}_\\d{3})");
    ASSERT_TRUE(stamped.exactMatch(requests.last())) << requests.last().toStdString();
    EXPECT_EQ(stamped.cap(1), stamped.cap(3));

    // Without note blocks the file is still accepted and the notes are empty.
    ASSERT_TRUE(WriteFile(World().root + kVersionPath, VersionFile()));
    // Reads into the same info, which still holds the earlier notes. They must come back empty
    // instead of surviving from the first read.
    ASSERT_TRUE(CWebService::GetUpdateInfo(info, error)) << error;
    EXPECT_EQ(info.strUpdateInfo, "");
    EXPECT_EQ(info.strUpdateInfoZhCn, "");
}

TEST_F(WebServiceTest, EachMissingOrEmptyKeyFailsAndKeepsWhatWasReadBefore)
{
    // In the order in which they are read, which the checks on partly filled results below depend
    // on.
    const QList<QByteArray> keys { "LastVersion", "LastVersionURL", "LastVersionMD5", "UserMinVersion" };
    for (int missing = 0; missing < keys.size(); ++missing) {
        // A key that is absent and a key with no value must fail alike. VersionFile() leaves the
        // key out in both rounds, and the second adds it back empty.
        for (bool empty : { false, true }) {
            QByteArray text = VersionFile(keys[missing]);
            if (empty) {
                text += keys[missing] + "=\r\n";
            }
            ASSERT_TRUE(WriteFile(World().root + kVersionPath, text));
            structVersionFileInfo info;
            info.strUserMinVersion = "untouched";
            std::string error = "caller";
            EXPECT_FALSE(CWebService::GetUpdateInfo(info, error)) << keys[missing].constData();
            // The caller's text is replaced here, whereas CWebService::DownloadToFile appends to
            // it.
            EXPECT_EQ(error, "Read version ini file failed\r\nCWebService::GetUpdateInfo");
            // Reading stops at the first bad key. With missing at 2, the version and the address
            // are filled and the MD5 stays empty.
            EXPECT_EQ(info.strLastVersion.empty(), missing <= 0);
            EXPECT_EQ(info.strLastVersionURL.empty(), missing <= 1);
            EXPECT_EQ(info.strLastVersionMD5.empty(), missing <= 2);
            // When the last key is the bad one, its field may have been written already, so
            // nothing is claimed about it.
            if (missing < 3) {
                EXPECT_EQ(info.strUserMinVersion, "untouched");
            }
            EXPECT_TRUE(CacheEntries().isEmpty()) << CacheEntries().join(',').toStdString();
        }
    }
}

TEST_F(WebServiceTest, VersionFileFailuresLeaveNoFile)
{
    structVersionFileInfo info;
    std::string error;
    // Not on the server: a 404 page is no version file.
    QFile::remove(World().root + kVersionPath);
    EXPECT_FALSE(CWebService::GetUpdateInfo(info, error));
    // rfind with position 0 is a test for the start of the text; what follows the prefix is left
    // open.
    EXPECT_EQ(error.rfind("EasyCurlDownloadVersionFile.DownLoad2File failed", 0), 0u) << error;
    EXPECT_TRUE(CacheEntries().isEmpty());
    // Larger than any version file may be.
    ASSERT_TRUE(WriteFile(
        World().root + kVersionPath, VersionFile() + QByteArray(int(CWebService::kMaxVersionFileBytes), 'x')));
    // The filler alone is as large as the limit, so the keys push the file over it. They stand
    // first, so a download that was merely cut short would still parse and wrongly pass.
    EXPECT_FALSE(CWebService::GetUpdateInfo(info, error));
    EXPECT_TRUE(CacheEntries().isEmpty());
    // The host must be an https address.
    CWebService::SetUpdateHost("http://127.0.0.1:" + QString::number(World().server.Port()));
    // Counted after the host has changed, to show that the address is refused before anything is
    // sent.
    const int before = World().server.Requests().size();
    EXPECT_FALSE(CWebService::GetUpdateInfo(info, error));
    EXPECT_EQ(World().server.Requests().size(), before);
}

TEST_F(WebServiceTest, DownloadsFileAndFollowsHttpsRedirects)
{
    // The distinct tail makes a body that was cut short or padded differ from the original.
    const QByteArray body = QByteArray(300000, 'k') + "end";
    ASSERT_TRUE(WriteFile(World().root + "/files/big.bin", body));
    const QString local = m_outDir.path() + "/deep/er/big.bin";
    ASSERT_TRUE(WriteFile(local, "old content"));
    std::string error;
    // The two zeros are the size cap and the time for the whole transfer; zero sets no limit.
    ASSERT_TRUE(CWebService::DownloadToFile(Url("/files/big.bin").toStdString(), local.toStdString(), 0, 0, error))
        << error;
    EXPECT_EQ(ReadFile(local), body);
    EXPECT_FALSE(QFileInfo::exists(local + ".part"));

    const QString again = m_outDir.path() + "/again.bin";
    ASSERT_TRUE(CWebService::DownloadToFile(
        Url("/redirect-https/files/big.bin?a=1").toStdString(), again.toStdString(), 0, 0, error))
        << error;
    EXPECT_EQ(ReadFile(again), body);
    // Matches the first request, where the stamp follows the existing query after "&". Exactly one
    // match also rules out a silent retry.
    EXPECT_TRUE(World().server.Requests().filter(QRegExp("^/redirect-https/files/big.bin\\?a=1&\\d")).size() == 1);
}

TEST_F(WebServiceTest, FailedTransfersKeepTheOldFileAndLeaveNoPart)
{
    ASSERT_TRUE(WriteFile(World().root + "/files/small.bin", "small"));
    const QString https = World().server.Base();
    // Plain http on the port that speaks TLS, so the address differs from the working one only in
    // its scheme.
    const QString http = "http://127.0.0.1:" + QString::number(World().server.Port());
    const struct {
        const char* what;
        QString url;
    } cases[] = {
        { "404", https + "/files/none.bin" },
        { "redirect to http", https + "/redirect-http/files/small.bin" },
        { "plain http", http + "/files/small.bin" },
        { "stalled body", https + "/stall-body" },
        { "stalled headers", https + "/stall-headers" },
    };
    for (const auto& c : cases) {
        const QString local = m_outDir.path() + "/out.bin";
        // Restored for each case, so every failure is tested against a good file in place.
        ASSERT_TRUE(WriteFile(local, "previous"));
        std::string error = "caller";
        EXPECT_FALSE(CWebService::DownloadToFile(c.url.toStdString(), local.toStdString(), 0, 0, error)) << c.what;
        // DownloadToFile adds its own line to the text already in error, so callers can build up a
        // trace.
        EXPECT_EQ(error, "caller\r\nCWebService::DownloadToFile");
        // The good file it was to replace is still there, untouched.
        EXPECT_EQ(OutEntries(), QStringList { "out.bin" }) << c.what;
        EXPECT_EQ(ReadFile(local), "previous") << c.what;
    }
    // No request ever reached the server over plain http after the redirect.
    EXPECT_TRUE(World().server.Requests().filter(QRegExp("^/files/small.bin")).isEmpty());
}

TEST_F(WebServiceTest, PartFileIsNeverOpenedThroughALink)
{
    ASSERT_TRUE(WriteFile(World().root + "/files/small.bin", "small"));
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const QString victim = other.path() + "/victim.txt";
    // One transfer that succeeds and one that fails, as both have to deal with the entry already
    // at the part file's name.
    for (const char* url : { "/files/small.bin", "/files/none.bin" }) {
        ASSERT_TRUE(WriteFile(victim, "precious"));
        const QString local = m_outDir.path() + "/small.bin";
        QFile::remove(local);
        // Removing a link deletes the link and not its target, so the victim survives the cleanup
        // between rounds.
        QFile::remove(local + ".part");
        ASSERT_TRUE(QFile::link(victim, local + ".part"));
        std::string error;
        const bool ok = CWebService::DownloadToFile(Url(url).toStdString(), local.toStdString(), 0, 0, error);
        EXPECT_EQ(ok, QByteArray(url) == "/files/small.bin") << url;
        // Opening the part file through the link would have emptied the victim or overwritten it
        // with "small".
        EXPECT_EQ(ReadFile(victim), "precious") << url;
        EXPECT_FALSE(QFileInfo(local + ".part").isSymLink()) << url;
        // On success the new file has taken its name; on failure neither it nor the link remains.
        EXPECT_EQ(QFileInfo::exists(local), ok) << url;
        if (ok) {
            EXPECT_EQ(ReadFile(local), "small");
        }
    }
}

TEST_F(WebServiceTest, BodyInProgressStaysInThePartFile)
{
    const QString local = m_outDir.path() + "/growing.bin";
    // Starts as true, so the false expected at the end must come from the transfer.
    bool ok = true;
    std::string error;
    const int before = World().server.Requests().filter("/stall-body").size();
    // DownloadToFile blocks until the transfer ends, so it needs its own thread for the test to
    // look at the folder meanwhile. Its results are read only after the join.
    std::thread transfer(
        [&] { ok = CWebService::DownloadToFile(Url("/stall-body").toStdString(), local.toStdString(), 0, 0, error); });
    // While the body comes in, it goes to "<name>.part" only.
    const bool arrived = WaitFor([&] {
        return QFileInfo::exists(local + ".part") && World().server.Requests().filter("/stall-body").size() > before;
    });
    // Looked up before the join, while the stalled body still holds the transfer open. The checks
    // wait until afterwards, since an early return would destroy a running thread.
    const bool finalSeen = QFileInfo::exists(local);
    transfer.join();
    EXPECT_TRUE(arrived);
    EXPECT_FALSE(finalSeen);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(OutEntries().isEmpty());
}

TEST_F(WebServiceTest, ServerThatNeverAnswersTheHandshakeTimesOut)
{
    // The kernel accepts the connection; nobody ever speaks TLS on it.
    QTcpServer silent;
    // Port 0 lets the system choose a free one.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    structWebTransferLimits limits;
    // The TCP connection succeeds at once, so this limit has to cover the TLS handshake as well.
    limits.nConnectTimeoutMs = 300;
    limits.nLowSpeedTimeMs = 0; // only the connect limit can end it
    CWebService::SetTransferLimits(limits);
    std::string error;
    EXPECT_FALSE(CWebService::DownloadToFile("https://127.0.0.1:" + std::to_string(silent.serverPort()) + "/x.bin",
        (m_outDir.path() + "/x.bin").toStdString(), 0, 0, error));
    EXPECT_TRUE(OutEntries().isEmpty());
}

TEST_F(WebServiceTest, ServerWithUntrustedCertificateFails)
{
    // Serves the same root with another certificate and its own log, so the certificate is the
    // only reason for the failure.
    HttpsTestServer untrusted;
    QString startError;
    ASSERT_TRUE(untrusted.Start(World().root, World().certs.untrustedPem, World().certs.untrustedKey,
        World().dir + "/untrusted.log", startError))
        << startError.toStdString();
    ASSERT_TRUE(WriteFile(World().root + "/files/small.bin", "small"));
    const QString local = m_outDir.path() + "/small.bin";
    std::string error;
    EXPECT_FALSE(CWebService::DownloadToFile(
        untrusted.Base().toStdString() + "/files/small.bin", local.toStdString(), 0, 0, error));
    EXPECT_TRUE(OutEntries().isEmpty());
    // The handshake fails before any request is sent, so the server never learns the path.
    EXPECT_TRUE(untrusted.Requests().isEmpty());
    // The same request to the trusted server works.
    EXPECT_TRUE(CWebService::DownloadToFile(Url("/files/small.bin").toStdString(), local.toStdString(), 0, 0, error));
}

TEST_F(WebServiceTest, InstallerLandsInTheCacheUnderItsOwnNameAndOnlyOnceChecked)
{
    const QByteArray installer = "installer";
    const QByteArray md5 = QCryptographicHash::hash(installer, QCryptographicHash::Md5).toHex();
    ASSERT_TRUE(WriteFile(World().root + "/setup/libQuillbook.so", installer));
    structVersionFileInfo info;
    info.strLastVersionURL = Url("/setup/libQuillbook.so").toStdString();
    // Upper case, while the digest is computed in lower case: the check must accept either.
    info.strLastVersionMD5 = md5.toUpper().toStdString();
    std::string path;
    std::string error;
    ASSERT_EQ(CWebService::DownloadSetupExe(info, path, error), eiDownloadToFileResult_Success) << error;
    // The stem is the program's own and only the extension comes from the address, so the served
    // name libQuillbook.so never appears on disk.
    EXPECT_EQ(QString::fromStdString(path), m_cache.Folder() + "/KestrovaneGearhold-Setup.so");
    EXPECT_EQ(ReadFile(QString::fromStdString(path)), installer);
    EXPECT_EQ(CacheEntries(), QStringList { "KestrovaneGearhold-Setup.so" });
    // The cache folder is the user's alone.
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(m_cache.Folder()).constData(), &st), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so the mode must be
    // exactly 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // A wrong MD5 keeps the checked installer already there and leaves nothing else.
    info.strLastVersionMD5 = "0123456789abcdef0123456789abcdef";
    ASSERT_TRUE(WriteFile(World().root + "/setup/libQuillbook.so", "served code"));
    EXPECT_EQ(CWebService::DownloadSetupExe(info, path, error), eiDownloadToFileResult_MD5Mismatch);
    // The new body is checked before it takes the final name, so the earlier installer is still
    // complete.
    EXPECT_EQ(ReadFile(QString::fromStdString(path)), installer);
    EXPECT_EQ(CacheEntries(), QStringList { "KestrovaneGearhold-Setup.so" });

    // Paths in the address choose nothing either.
    for (const char* tail : { "/setup/", "/setup/..", "/setup/a\\..\\..\\b", "/setup/..%2F..%2Fx.ini" }) {
        info.strLastVersionURL = Url(tail).toStdString();
        // None of these addresses leads to a file, so the transfer itself fails. The path is
        // filled in all the same: "/setup/..%2F..%2Fx.ini" still gives a name starting with the
        // fixed stem.
        EXPECT_EQ(CWebService::DownloadSetupExe(info, path, error), eiDownloadToFileResult_Failed) << tail;
        EXPECT_TRUE(QString::fromStdString(path).startsWith(m_cache.Folder() + "/KestrovaneGearhold-Setup")) << tail;
    }
    EXPECT_TRUE(OutEntries().isEmpty());
}

// Whatever the umask, the cache folder and every download in it (the part
// file, the checked installer, a version file) are the user's alone.
TEST_F(WebServiceTest, UnderAnOpenUmaskDownloadsAreTheUsersAlone)
{
    ASSERT_TRUE(WriteFile(World().root + "/setup/x.deb", "installer"));
    const QByteArray md5 = QCryptographicHash::hash("installer", QCryptographicHash::Md5).toHex();
    // A folder that already exists would keep its mode and prove nothing, so it has to be created
    // under the open umask.
    ASSERT_TRUE(QDir(m_cache.Folder()).removeRecursively());
    // The umask belongs to the whole process. It is restored before the first assertion, which
    // could otherwise return early and leave it open for later tests.
    const mode_t saved = ::umask(0);
    structVersionFileInfo info;
    info.strLastVersionURL = Url("/setup/x.deb").toStdString();
    info.strLastVersionMD5 = md5.toStdString();
    std::string path;
    std::string error;
    const enumDownloadToFileResult installer = CWebService::DownloadSetupExe(info, path, error);
    const QString versionFile = m_cache.Folder() + "/version.ini";
    const bool version
        = CWebService::DownloadToFile(Url("/setup/x.deb").toStdString(), versionFile.toStdString(), 0, 0, error);
    ::umask(saved);
    ASSERT_EQ(installer, eiDownloadToFileResult_Success) << error;
    ASSERT_TRUE(version) << error;
    for (const auto& [name, mode] : { std::make_pair(m_cache.Folder(), 0700u),
             std::make_pair(QString::fromStdString(path), 0600u), std::make_pair(versionFile, 0600u) }) {
        struct stat st { };
        // lstat looks at the entry itself, so a link in its place would show its own mode and not
        // that of its target.
        ASSERT_EQ(::lstat(QFile::encodeName(name).constData(), &st), 0) << name.toStdString();
        EXPECT_EQ(st.st_mode & 07777, mode) << name.toStdString();
    }
}

TEST_F(WebServiceTest, TransfersStopAtTheirCapOrWhenTheDiskCannotHoldThem)
{
    const QString local = m_outDir.path() + "/big.bin";
    const struct {
        const char* what;
        QString path;
        long long cap;
        enumDownloadToFileResult result;
    } cases[] = {
        // Refused on its announced length, before any body is written.
        { "announced over the cap", "/sized/3000000/big.bin", 1000000, eiDownloadToFileResult_TooLarge },
        // Stopped once the body passes the cap.
        { "unannounced body over the cap", "/endless/big.bin", 1000000, eiDownloadToFileResult_TooLarge },
        // Larger than any disk: never started.
        { "announced beyond the free space", "/sized/1125899906842624/big.bin", 0, eiDownloadToFileResult_NoSpace },
        { "just at the cap", "/sized/1000000/big.bin", 1000000, eiDownloadToFileResult_Success },
    };
    for (const auto& c : cases) {
        std::string error;
        // Preset for each case, so a result that is never written cannot pass for one of the
        // expected values.
        enumDownloadToFileResult result = eiDownloadToFileResult_Failed;
        QElapsedTimer timer;
        timer.start();
        const bool ok = CWebService::DownloadToFile(
            Url(c.path).toStdString(), local.toStdString(), c.cap, 0, error, nullptr, &result);
        EXPECT_EQ(ok, c.result == eiDownloadToFileResult_Success) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        // Far too short for 1125899906842624 bytes or an endless body, so passing shows that the
        // transfer was refused or cut off.
        EXPECT_LT(timer.elapsed(), 20000) << c.what;
        EXPECT_EQ(OutEntries(), ok ? QStringList { "big.bin" } : QStringList()) << c.what;
        // Clears the successful file, so the next listing holds only what its own transfer left.
        QFile::remove(local);
    }
}

TEST_F(WebServiceTest, TransfersStopBelowTheLeastRateOrPastTheirTimeLimit)
{
    // The least rate over one second, and a whole-transfer limit of a few
    // seconds: each trickle below would otherwise arrive complete, in 20 s.
    structWebTransferLimits limits = CWebService::TransferLimits();
    // Halves the window from SetUp, so the slow case is recognised sooner.
    limits.nLowSpeedTimeMs = 1000;
    CWebService::SetTransferLimits(limits);
    const QString local = m_outDir.path() + "/slow.bin";
    // The first sends 5 bytes a second and has no time limit, so only the rate can end it. The
    // second keeps the rate but needs 20 s against a limit of 3 s. The third sends 12288 bytes in
    // about 0.3 s and passes both limits.
    const struct {
        const char* what;
        const char* path;
        int totalTimeMs;
        enumDownloadToFileResult result;
    } cases[] = {
        { "one byte every 200 ms", "/trickle/1/200/100/slow.bin", 0, eiDownloadToFileResult_TooSlow },
        { "40 KiB/s, longer than its limit", "/trickle/4096/100/200/slow.bin", 3000, eiDownloadToFileResult_TooSlow },
        { "40 KiB/s, within its limit", "/trickle/4096/100/3/slow.bin", 60000, eiDownloadToFileResult_Success },
    };
    for (const auto& c : cases) {
        std::string error;
        enumDownloadToFileResult result = eiDownloadToFileResult_Failed;
        const bool ok = CWebService::DownloadToFile(
            Url(c.path).toStdString(), local.toStdString(), 0, c.totalTimeMs, error, nullptr, &result);
        EXPECT_EQ(ok, c.result == eiDownloadToFileResult_Success) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        // Nothing of a stopped transfer stays, not even its part file.
        EXPECT_EQ(OutEntries(), ok ? QStringList { "slow.bin" } : QStringList()) << c.what;
        QFile::remove(local);
    }
}

TEST_F(WebServiceTest, TheCacheFolderMustBeTheUsersOwnFolder)
{
    // A link planted where the program's cache folder goes is not followed.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // Creates only the parent, as the folder's own name must be free for the link.
    ASSERT_TRUE(QDir().mkpath(m_cache.Home() + "/cache"));
    ASSERT_TRUE(QFile::link(elsewhere.path(), m_cache.Folder()));
    QString why;
    EXPECT_FALSE(CDownloadCache::Prepare(why));
    EXPECT_FALSE(why.isEmpty());
    ASSERT_TRUE(WriteFile(World().root + "/setup/x.deb", "x"));
    structVersionFileInfo info;
    info.strLastVersionURL = Url("/setup/x.deb").toStdString();
    std::string path;
    std::string error;
    // The installer is on the server, so the refused cache folder is what makes this fail.
    EXPECT_EQ(CWebService::DownloadSetupExe(info, path, error), eiDownloadToFileResult_Failed);
    ASSERT_TRUE(WriteFile(World().root + kVersionPath, VersionFile()));
    // The version file is complete and reachable, so this failure too comes from the folder.
    EXPECT_FALSE(CWebService::GetUpdateInfo(info, error));
    // Nothing was written through the link, not even a part file or a subfolder.
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}
