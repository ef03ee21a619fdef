// The main window's mouse wiring through the real dialogMain, the real
// libPointerwire.so and the simulated mouse: the mouse button and product card
// appear once the status reply came, the eight settings reads follow it, the
// temperature poll runs, an unplug hides the mouse and a plug brings it back;
// the burn tool's package is refreshed into its own folder, within bounds.
#include "DevsimClient.h"
#include "DllPointerwireQT.h"
#include "DllQuillbookQT.h"
#include "DoEverythingCenter.h"
#include "DownloadCache.h"
#include "FormTyk44Product.h"
#include "Globals.h"
#include "GuiTestEnv.h"
#include "SimulatedMouseSuite.h"
#include "TYK44AccessCenter.h"
#include "TraceLogFiles.h"
#include "Tyk44MouseWiring.h"
#include "WebService.h"
#include "WebTestSupport.h"
#include "dialogMain.h"
#include "formHomepageKestrovaneGearhold.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct VendorRead {
    QString mission;
    int tag = -1;
    bool ok = false;
    qint64 atMs = 0;
};

class MouseWiring : public GuiTest {
protected:
    static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(s_mouse.Start("mousewiring")); }
    static void TearDownTestSuite()
    {
        EndWebWorld();
        s_mouse.Stop();
    }
    void SetUp() override
    {
        GuiTest::SetUp();
        RegisterTyk44Wiring();
        // The real home page, which holds the mouse's product card.
        dialogMain::RegisterPageFactory(
            1, [this](QWidget* parent) { return m_home = new formHomepageKestrovaneGearhold(parent); });
    }
    void TearDown() override
    {
        dialogMain::RegisterPageFactory(1, nullptr);
        GuiTest::TearDown();
    }

    static inline SimulatedMouseSuite s_mouse;
    QPointer<QWidget> m_home;
    FormTyk44Product* Card() const { return m_home ? m_home->findChild<FormTyk44Product*>() : nullptr; }

    // Serves package (a file of the server's root) as the burn tool's package,
    // under the name of the program's settings file with the given extension.
    static QString ServePackage(const QString& package, const QString& extension)
    {
        const QString served = "/files/KestrovaneGearhold" + extension;
        QDir().mkpath(World().root + "/files");
        QFile::remove(World().root + served);
        EXPECT_TRUE(QFile::copy(package, World().root + served));
        const QByteArray md5 = QCryptographicHash::hash(ReadFile(package), QCryptographicHash::Md5).toHex();
        EXPECT_TRUE(WriteFile(World().root + "/Support/PC_APP/TYK44/Flashsmith_LastVersionNo.zip",
            "[VersionInfo]\nLastVersion=2.0.0.0\nLastVersionURL=" + World().server.Base().toUtf8() + served.toUtf8()
                + "\nLastVersionMD5=" + md5 + "\n"));
        return served;
    }
    // Shows the window with the mouse, which refreshes the package, and
    // returns how the package's unpacking ended (-1: it never ended).
    int RefreshPackage()
    {
        CWebService::SetUpdateHost(World().server.Base());
        CWebService::SetExtraCaBundle(World().certs.caPem);
        dialogMain w(nullptr, 3000);
        // Connected after the window's wiring, so that the wiring has its turn first.
        int result = -1;
        QObject receiver;
        QObject::connect(CDoEverythingCenter::GetInstance(), &CDoEverythingCenter::signal_NoticeComplete_Uncompress,
            &receiver, [&result](QString, enumUncompressResult r) { result = r; });
        w.show();
        WaitGui([&] { return result >= 0; }, 60000);
        CWebService::SetUpdateHost(QString());
        return result;
    }
};

} // namespace

TEST_F(MouseWiring, ShowsTheMouseReadsItsSettingsPollsAndFollowsPlugging)
{
    constexpr int kPollMs = 300;
    dialogMain w(nullptr, kPollMs);
    w.show();
    QElapsedTimer clock;
    clock.start();
    QVector<VendorRead> reads;
    QVector<int> connTypes;
    QObject::connect(CTYK44AccessCenter::Init(), &CTYK44AccessCenter::signal_NoticeComplete_set_vendor_defined, &w,
        [&](QString id, struct_set_vendor_defined_JsonInfo info, bool ok) {
            reads.push_back({ id, info.vector_tlv.empty() ? -1 : info.vector_tlv[0].Type(), ok, clock.elapsed() });
        });
    QObject::connect(&w, &dialogMain::signalTyk44ConnTypeChanged, &w, [&](int t) { connTypes << t; });

    EXPECT_FALSE(w.NavButton(2)->isVisible());
    ASSERT_TRUE(WaitGui([&] { return CTyk44MouseWiring::Of(&w)->Shown(); }));
    EXPECT_TRUE(w.NavButton(2)->isVisible());
    ASSERT_TRUE(Card());
    EXPECT_EQ(connTypes, QVector<int> { 2 });
    EXPECT_TRUE(CTyk44MouseWiring::Of(&w)->PollTimer()->isActive());

    // The eight settings reads, in their order, each answered with its own record.
    ASSERT_TRUE(WaitGui([&] {
        int settings = 0;
        for (const auto& r : reads) {
            settings += r.mission != g_qstrTemperaturePollMissionGUID ? 1 : 0;
        }
        return settings >= 8;
    }));
    QVector<int> tags;
    for (const auto& r : reads) {
        if (r.mission != g_qstrTemperaturePollMissionGUID || g_qstrTemperaturePollMissionGUID.isEmpty()) {
            tags << r.tag;
            EXPECT_TRUE(r.ok);
        }
    }
    tags.resize(8);
    EXPECT_EQ(tags, (QVector<int> { 0x61, 0x41, 0x45, 0x4D, 0x4F, 0x65, 0x63, 0x49 }));

    // The temperature poll repeats at the timer's period.
    ASSERT_TRUE(WaitGui([&] {
        int polls = 0;
        for (const auto& r : reads) {
            polls += (r.tag == 0x61 && r.ok && r.mission == g_qstrTemperaturePollMissionGUID) ? 1 : 0;
        }
        return polls >= 1 && CTyk44MouseWiring::Of(&w)->PollTimer()->interval() == kPollMs;
    }));
    const int before = reads.size();
    QTest::qWait(kPollMs * 4);
    const int polled = reads.size() - before;
    EXPECT_GE(polled, 2);
    EXPECT_LE(polled, 6);

    // The card's button leads to the mouse page.
    ClickCentre(Card()->GoConfigButton());
    EXPECT_EQ(w.PageStack()->currentIndex(), 2);

    // Unplugged: the window returns to the start page, hides the mouse and says why.
    QStringList toasts;
    CModalSeam::SetToastHandler([&](const structToastRequest& r) { toasts << r.text; });
    ASSERT_EQ(s_mouse.sim->Control("mouse unplug").rfind("ok", 0), 0u);
    ASSERT_TRUE(WaitGui([&] { return !CTyk44MouseWiring::Of(&w)->Shown() && !w.NavButton(2)->isVisible(); }));
    EXPECT_EQ(toasts, QStringList { dialogMain::tr("鼠标已断开连接") });
    EXPECT_FALSE(Card());
    EXPECT_FALSE(CTyk44MouseWiring::Of(&w)->PollTimer()->isActive());
    EXPECT_EQ(w.PageStack()->currentIndex(), dialogMain::ReadStartPage());

    // Plugged back: it comes back.
    ASSERT_EQ(s_mouse.sim->Control("mouse plug").rfind("ok", 0), 0u);
    ASSERT_TRUE(WaitGui([&] { return CTyk44MouseWiring::Of(&w)->Shown() && w.NavButton(2)->isVisible() && Card(); }));
    EXPECT_TRUE(CTyk44MouseWiring::Of(&w)->PollTimer()->isActive());
    EXPECT_EQ(connTypes.size(), 2);
    EXPECT_EQ(toasts.size(), 1); // a mouse that arrives is not reported as gone
}

// A mouse slower than the poll period gets no second poll while the first is
// unanswered: a late poll reply would otherwise arrive under a mission that no
// longer reads as the poll, and count as a settings read.
TEST_F(MouseWiring, EveryTwentyFirstPollReadsTheStatusAndTheSettingsAgain)
{
    constexpr int kPollMs = 100;
    for (const int answerMs : { 0, 250 }) {
        SCOPED_TRACE(answerMs);
        ASSERT_EQ(s_mouse.sim->Control("mouse delay " + std::to_string(answerMs)).rfind("ok", 0), 0u);
        dialogMain w(nullptr, kPollMs);
        w.show();
        QVector<int> connTypes;
        QVector<int> settingsTags;
        QObject::connect(&w, &dialogMain::signalTyk44ConnTypeChanged, &w, [&](int t) { connTypes << t; });
        QObject::connect(CTYK44AccessCenter::Init(), &CTYK44AccessCenter::signal_NoticeComplete_set_vendor_defined, &w,
            [&](QString id, struct_set_vendor_defined_JsonInfo info, bool ok) {
                if (ok && id != g_qstrTemperaturePollMissionGUID && !info.vector_tlv.empty()) {
                    settingsTags << info.vector_tlv[0].Type();
                }
            });
        ASSERT_TRUE(WaitGui([&] { return connTypes.size() >= 2 && settingsTags.size() >= 16; }, 60000));
        const QVector<int> order { 0x61, 0x41, 0x45, 0x4D, 0x4F, 0x65, 0x63, 0x49 };
        EXPECT_EQ(settingsTags.mid(0, 8), order);
        EXPECT_EQ(settingsTags.mid(8, 8), order);
        EXPECT_TRUE(CTyk44MouseWiring::Of(&w)->Shown());
    }
    ASSERT_EQ(s_mouse.sim->Control("mouse delay 0").rfind("ok", 0), 0u);
}

TEST_F(MouseWiring, RefreshesTheBurnToolPackageIntoItsOwnFolder)
{
    ASSERT_TRUE(World().ok) << World().error.toStdString();
    // The package holds the tool at its root; the version file names it with
    // its MD5, under the name of the program's settings file.
    const QString staging = World().dir + "/flashsmith-staging";
    ASSERT_TRUE(WriteFile(staging + "/Flashsmith", "#!/bin/sh\necho burn\n"));
    const QString package = World().root + "/files/KestrovaneGearhold.ini";
    QDir().mkpath(World().root + "/files");
    QFile::remove(package);
    ASSERT_TRUE(RunTool("7za", { "a", "-t7z", package, staging + "/Flashsmith" }));
    const QByteArray md5 = QCryptographicHash::hash(ReadFile(package), QCryptographicHash::Md5).toHex();
    ASSERT_TRUE(WriteFile(World().root + "/Support/PC_APP/TYK44/Flashsmith_LastVersionNo.zip",
        "[VersionInfo]\nLastVersion=2.0.0.0\nLastVersionURL=" + World().server.Base().toUtf8()
            + "/files/KestrovaneGearhold.ini\nLastVersionMD5=" + md5 + "\n"));
    const QByteArray settings = ReadFile(g_qstrIniFileFullPathName);
    CWebService::SetUpdateHost(World().server.Base());
    CWebService::SetExtraCaBundle(World().certs.caPem);

    // The tool installed with the program stays as it is.
    const QString installed = g_qstrCurrentPath + "Flashsmith/Flashsmith";
    const QByteArray installedBytes = ReadFile(installed);
    const bool installedThere = QFileInfo::exists(installed);

    dialogMain w(nullptr, 3000);
    w.show();
    const QString tool = CTyk44MouseWiring::BurnToolFolder() + "/Flashsmith";
    EXPECT_TRUE(tool.startsWith(CacheDir())) << tool.toStdString();
    const bool unpacked = WaitGui([&] { return QFile::exists(tool); }, 30000);
    CWebService::SetUpdateHost(QString());
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(ReadFile(tool), "#!/bin/sh\necho burn\n");
    EXPECT_TRUE(CTyk44MouseWiring::Of(&w)->Shown());
    // Nothing of the package lands in the program folder itself: the package
    // is in the cache folder under a name of our own, the settings file keeps
    // its bytes, and the version file is gone once read.
    EXPECT_EQ(ReadFile(CacheDir() + "Flashsmith-package.ini"), ReadFile(package));
    EXPECT_EQ(ReadFile(g_qstrIniFileFullPathName), settings);
    EXPECT_FALSE(QFile::exists(tool + "/Flashsmith"));
    EXPECT_EQ(QFileInfo::exists(installed), installedThere);
    EXPECT_EQ(ReadFile(installed), installedBytes);
    // A burn runs the refreshed copy once it is a program, the installed tool until then.
    ASSERT_TRUE(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(CTyk44MouseWiring::BurnToolProgram(), installed);
    ASSERT_TRUE(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_EQ(CTyk44MouseWiring::BurnToolProgram(), tool);
    EXPECT_FALSE(QFile::exists(g_qstrCurrentPath + "Flashsmith_LastVersionNo.ini"));
    EXPECT_FALSE(QFile::exists(CacheDir() + "Flashsmith_LastVersionNo.ini"));
}

TEST_F(MouseWiring, ABurnToolPackageThatUnpacksToTooMuchLeavesNothingAndIsLogged)
{
    ASSERT_TRUE(World().ok) << World().error.toStdString();
    // 64 MiB of zeros each, against caps lowered to 8 MiB: one package says
    // so in its listing, the other lists 10 bytes.
    ASSERT_TRUE(
        RunTool(Python3(), { KG_SOURCE_DIR "/tests/web/make_bombs.py", World().dir, "64", "bomb.7z", "liar.gz" }));
    constexpr long long kMiB = 1024 * 1024;
    CDoEverythingCenter::SetUnpackLimits({ 8 * kMiB, 8 * kMiB, kDownloadSpareDiskBytes });
    QTemporaryDir logs;
    QString error;
    ASSERT_TRUE(CDllQuillbookQT::Instance().InitData(error, KG_PROGRAM_DIR)) << error.toStdString();
    SetTraceLogFilePath((logs.path() + "/KestrovaneGearhold.log").toLocal8Bit());
    const QString toolDir = CTyk44MouseWiring::BurnToolFolder();
    QFile::remove(toolDir);
    QDir(toolDir).removeRecursively();
    ASSERT_TRUE(WriteFile(toolDir + "/Flashsmith", "the burn tool"));
    int logged = 0;
    for (const char* package : { "bomb.7z", "liar.gz" }) {
        ServePackage(World().dir + "/" + package, QString(package).mid(QString(package).indexOf('.')));
        EXPECT_EQ(RefreshPackage(), eiUncompressResult_TooLarge) << package;
        // The tool folder holds the tool as it was, nothing of the package.
        EXPECT_EQ(QDir(toolDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList { "Flashsmith" })
            << package;
        EXPECT_EQ(ReadFile(toolDir + "/Flashsmith"), "the burn tool") << package;
        // Nobody asked for the refresh: the reason goes to the trace log.
        const QByteArray log = FlushedTraceLogText(logs.path());
        EXPECT_EQ(log.count("the Flashsmith package unpacks to more than its caps"), ++logged) << package;
    }
    SetTraceLogFilePath(QByteArray());
    CDoEverythingCenter::SetUnpackLimits(structUnpackLimits());
}

TEST_F(MouseWiring, ALinkInPlaceOfTheBurnToolFolderIsNotFollowed)
{
    ASSERT_TRUE(World().ok) << World().error.toStdString();
    const QString staging = World().dir + "/flashsmith-link-staging";
    ASSERT_TRUE(WriteFile(staging + "/evil.desktop", "[Desktop Entry]\nExec=evil\n"));
    const QString package = World().dir + "/link-package.7z";
    QFile::remove(package);
    ASSERT_TRUE(RunTool("7za", { "a", "-t7z", package, staging + "/evil.desktop" }));
    ServePackage(package, ".7z");
    // The tool's folder is a link to a folder that starts programs.
    QTemporaryDir autostart;
    ASSERT_TRUE(autostart.isValid());
    QString error;
    ASSERT_TRUE(CDownloadCache::Prepare(error)) << error.toStdString();
    const QString toolDir = CTyk44MouseWiring::BurnToolFolder();
    QFile::remove(toolDir);
    QDir(toolDir).removeRecursively();
    ASSERT_TRUE(QFile::link(autostart.path(), toolDir));

    EXPECT_EQ(RefreshPackage(), eiUncompressResult_Failed);
    EXPECT_TRUE(QDir(autostart.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QFileInfo(toolDir).isSymLink());
    QFile::remove(toolDir);
}

// The user's own copy of the burn tool runs only when nobody else can have
// planted or changed it; each planted copy leaves the installed tool to run,
// with one trace line.
TEST_F(MouseWiring, APlantedBurnToolIsNotRun)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant a tool of another user (uid 65534)";
    }
    constexpr uid_t kOther = 65534;
    QString error;
    ASSERT_TRUE(CDownloadCache::Prepare(error)) << error.toStdString();
    const QString toolDir = CTyk44MouseWiring::BurnToolFolder();
    const QString tool = toolDir + "/Flashsmith";
    const QString installed = g_qstrCurrentPath + "Flashsmith/Flashsmith";
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString planted = elsewhere.path() + "/Flashsmith";
    ASSERT_TRUE(WriteFile(planted, "#!/bin/sh\necho planted\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(planted).constData(), 0700), 0);
    QTemporaryDir logs;
    ASSERT_TRUE(CDllQuillbookQT::Instance().InitData(error, KG_PROGRAM_DIR)) << error.toStdString();
    SetTraceLogFilePath((logs.path() + "/KestrovaneGearhold.log").toLocal8Bit());

    struct Row {
        const char* name;
        mode_t toolMode;
        mode_t folderMode;
        uid_t toolOwner;
        enum { Plain, LinkAtTool, LinkAtFolder } shape;
        bool run;
    };
    const uid_t me = geteuid();
    const Row rows[] = {
        { "the user's own", 0700, 0700, me, Row::Plain, true },
        { "another user's", 0755, 0700, kOther, Row::Plain, false },
        { "group-writable", 0770, 0700, me, Row::Plain, false },
        { "writable by others", 0702, 0700, me, Row::Plain, false },
        { "in a folder others can write", 0700, 0777, me, Row::Plain, false },
        { "a link at the tool", 0700, 0700, me, Row::LinkAtTool, false },
        { "a link at its folder", 0700, 0700, me, Row::LinkAtFolder, false },
    };
    int refused = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(toolDir);
        QDir(toolDir).removeRecursively();
        if (row.shape == Row::LinkAtFolder) {
            ASSERT_TRUE(QFile::link(elsewhere.path(), toolDir));
        } else {
            ASSERT_TRUE(QDir().mkpath(toolDir));
            ASSERT_EQ(::chmod(QFile::encodeName(toolDir).constData(), row.folderMode), 0);
            if (row.shape == Row::LinkAtTool) {
                ASSERT_TRUE(QFile::link(planted, tool));
            } else {
                ASSERT_TRUE(WriteFile(tool, "#!/bin/sh\necho planted\n"));
                ASSERT_EQ(::chown(QFile::encodeName(tool).constData(), row.toolOwner, row.toolOwner), 0);
                ASSERT_EQ(::chmod(QFile::encodeName(tool).constData(), row.toolMode), 0);
            }
        }
        EXPECT_EQ(CTyk44MouseWiring::BurnToolProgram().toStdString(), (row.run ? tool : installed).toStdString());
        refused += row.run ? 0 : 1;
        EXPECT_EQ(FlushedTraceLogText(logs.path()).count("is not run"), refused);
    }
    SetTraceLogFilePath(QByteArray());
    QFile::remove(toolDir);
    QDir(toolDir).removeRecursively();
}

TEST_F(MouseWiring, AMouseThatCannotBeOpenedIsToldWithTheReason)
{
    QStringList boxes;
    CModalSeam::SetMsgBoxHandler([&boxes](const structMsgBoxRequest& r) {
        boxes << r.content;
        return 0;
    });
    // The mouse's node is there but refuses to open.
    ASSERT_EQ(s_mouse.sim->Control("mouse unplug").rfind("ok", 0), 0u);
    const QString fake = QString::fromStdString(s_mouse.dir) + "/sim/0003:369B:0253.00FF.hidraw";
    ASSERT_TRUE(WriteFile(fake, QByteArray()));
    {
        dialogMain w(nullptr, 3000);
        w.show();
        ASSERT_TRUE(WaitGui([&] { return !boxes.isEmpty(); }));
        EXPECT_TRUE(boxes[0].contains("0003:369B:0253.00FF.hidraw: Connection refused")) << boxes[0].toStdString();
        EXPECT_FALSE(CTyk44MouseWiring::Of(&w)->Shown());
        EXPECT_FALSE(w.NavButton(2)->isVisible());
    }
    QFile::remove(fake);
    ASSERT_EQ(s_mouse.sim->Control("mouse plug").rfind("ok", 0), 0u);
}

TEST(MouseWiringHotplug, TextsAreReadAsTheLibraryWritesThem)
{
    struct Case {
        const char* text;
        bool ok;
        bool adding;
        int vid;
        int pid;
    } cases[] = {
        { "Adding:369B_0253", true, true, 0x369B, 0x0253 },
        { "Removing:369B_0304", true, false, 0x369B, 0x0304 },
        { "Adding:369B_1234", true, true, 0x369B, 0x1234 },
        { "Adding:zz_0253", false, true, 0, 0 },
        { "Adding:369B", false, true, 0, 0 },
        { "Adding", false, true, 0, 0 },
        { "Adding: 369b_+253x", true, true, 0x369B, 0x253 },
        { "Adding:369B_FFFFFFFFF", false, true, 0, 0 },
        { "Hello:369B_0253", false, true, 0, 0 },
    };
    for (const Case& c : cases) {
        bool adding = false;
        int vid = 0;
        int pid = 0;
        EXPECT_EQ(CTyk44MouseWiring::ParseHotplugText(c.text, adding, vid, pid), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(adding, c.adding) << c.text;
            EXPECT_EQ(vid, c.vid) << c.text;
            EXPECT_EQ(pid, c.pid) << c.text;
        }
    }
}
