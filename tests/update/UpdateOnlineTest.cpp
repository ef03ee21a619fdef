// The online update against the local HTTPS server: the check's four outcomes,
// the download with its MD5 check, the hand-off of the installer to the
// desktop's opener (a script here) and the orderly quit of the application;
// hostile version files leave every file of the program folder as it was and
// put nothing outside the user's cache folder.
#include "CSkinSwitcher.h"
#include "ConfigDictionaryCenter.h"
#include "DllHostMetrics.h"
#include "GuiTestEnv.h"
#include "HomePages.h"
#include "MissionCenter.h"
#include "ThreadGetSystemInfo.h"
#include "ThreadUpdateOnline.h"
#include "WebService.h"
#include "WebTestSupport.h"
#include "dialogMain.h"
#include "dialogMsgBox.h"
#include "dialogUpdateOnline.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

namespace {
// Names a file below the server's root. Despite the .zip ending, Serve puts the plain text of
// VersionFile there, and removing the file makes the check fail.
const QString kVersionPath = "/Support/PC_APP/KestrovaneGearhold_LastVersionNo.zip";
const QByteArray kInstaller = "installer bytes of version 1.0.8.6\n";

// Teardown runs once, after the last test. Update threads are deleted first and the web world ends
// last, so the server outlives the threads that download from it. googletest owns the registered
// object and deletes it.
class UpdateEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        ThreadUpdateOnline::DeleteReleased();
        CMissionCenterBase::StopAll();
        EndWebWorld();
    }
};
::testing::Environment* const g_updateEnv = ::testing::AddGlobalTestEnvironment(new UpdateEnvironment);

QByteArray VersionFile(const char* last, const char* minimum, const QByteArray& md5,
    const QByteArray& path = "/dl/KestrovaneGearhold-1.0.8.6.deb")
{
    // The download URL is the server's base plus path, so a case can aim at any route of the
    // server. The en-us note has two spaces on both sides on purpose: the notes test expects it
    // trimmed.
    return "[VersionInfo]\nLastVersion=" + QByteArray(last) + "\nLastVersionURL=" + World().server.Base().toUtf8()
        + path + "\nLastVersionMD5=" + md5 + "\nUserMinVersion=" + QByteArray(minimum)
        + "\n[LastVersionUpdateInfo]\nplain notes\n[LastVersionUpdateInfoEnd]\n"
          "[LastVersionUpdateInfo_zh-cn]\n1、修复了部分问题\n[LastVersionUpdateInfoEnd_zh-cn]\n"
          "[LastVersionUpdateInfo_en-us]\n  1. Fixed some faults  \n[LastVersionUpdateInfoEnd_en-us]\n";
}

// Runs the application's event loop until something quits it; 99 when nothing did.
int RunUntilQuit(int timeoutMs = 30000)
{
    // The timer is local, so it dies on return and cannot end a later run. Tests that expect no
    // quit pass 300 ms and take 99 as the proof, while an orderly quit gives 0.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(timeoutMs);
    return QCoreApplication::exec();
}

// Every file below root (links as links) with its bytes; skip: a folder left out.
QMap<QString, QByteArray> FilesBelow(const QString& root, const QString& skip = QString())
{
    // Keys are paths relative to root, so comparing two maps with == finds added, removed and
    // altered files. Empty folders are not recorded.
    QMap<QString, QByteArray> files;
    // Hidden brings in dot files, and System brings in broken links, which a plain Files filter
    // leaves out. Without FollowSymlinks the walk does not descend into linked folders.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // This is a plain prefix test on the full path: skip has to be spelled like root and end
        // in a slash, or a sibling folder whose name starts the same would be left out too.
        if (!skip.isEmpty() && path.startsWith(skip)) {
            continue;
        }
        const QFileInfo info(path);
        // A link is stored by its target, so replacing a file with a link to equal bytes still
        // shows as a change.
        files.insert(
            path.mid(root.size()), info.isSymLink() ? "link:" + info.symLinkTarget().toUtf8() : ReadFile(path));
    }
    return files;
}
} // namespace

// Gives each test a temporary tools folder with a fake opener and points the static settings of
// the web service and the update thread at the local server. Those statics outlive a test, so
// TearDown has to put them back.
class UpdateOnlineTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        ASSERT_TRUE(World().ok) << World().error.toStdString();
        CWebService::SetUpdateHost(World().server.Base());
        // The server's certificate comes from the test's own authority, so the HTTPS requests need
        // this bundle to verify it.
        CWebService::SetExtraCaBundle(World().certs.caPem);
        ASSERT_TRUE(WriteFile(World().root + "/dl/KestrovaneGearhold-1.0.8.6.deb", kInstaller));
        // The desktop's opener: records what it was given, exits with $KG_OPENER_STATUS.
        ASSERT_TRUE(m_tools.isValid());
        m_openerLog = m_tools.path() + "/opener.log";
        const QString opener = m_tools.path() + "/fake-xdg-open";
        // Only %1 is replaced by arg; the %s stays for the shell's printf. The script appends, so
        // a log that equals a single URL also proves that the opener ran just once.
        ASSERT_TRUE(WriteFile(opener,
            QString("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\nexit ${KG_OPENER_STATUS:-0}\n")
                .arg(m_openerLog)
                .toUtf8()));
        QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ThreadUpdateOnline::SetOpenerProgram(opener);
        qputenv("XDG_CONFIG_HOME", (m_tools.path() + "/config").toLocal8Bit());
        // With the variable unset the script exits with 0. Clearing it here means that a test
        // which sets a failing status needs no cleanup of its own.
        qunsetenv("KG_OPENER_STATUS");
    }
    void TearDown() override
    {
        // Threads go while the fake opener is still set; after the next line a late hand-off would
        // reach the real desktop.
        ThreadUpdateOnline::DeleteReleased();
        ThreadUpdateOnline::SetOpenerProgram("xdg-open");
        qunsetenv("XDG_CONFIG_HOME");
        CWebService::SetUpdateHost(QString());
        // Default limits undo the shortened installer time of the hostile files test.
        CWebService::SetTransferLimits(structWebTransferLimits());
        GuiTest::TearDown();
    }
    static QByteArray Md5(const QByteArray& data)
    {
        return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
    }
    void Serve(const char* last, const char* minimum, const QByteArray& md5,
        const QByteArray& path = "/dl/KestrovaneGearhold-1.0.8.6.deb")
    {
        // A failed write returns from this helper only; the test is marked as failed but runs on.
        ASSERT_TRUE(WriteFile(World().root + kVersionPath, VersionFile(last, minimum, md5, path)));
    }
    // A dialog whose check has answered.
    std::unique_ptr<dialogUpdateOnline> Checked()
    {
        auto dialog = std::make_unique<dialogUpdateOnline>(nullptr, 0, 2000);
        dialog->show();
        // Read before WaitFor turns the event loop, or the answer itself could be taken for the
        // waiting text.
        const QString waiting = dialog->Description()->text();
        EXPECT_TRUE(
            WaitFor([&] { return dialog->Description()->text() != waiting || dialog->UpdateButton()->isVisible(); }));
        // The answer can show before the thread has ended. Waiting for its end lets the tests read
        // m_bForceUpdate without racing it. These are EXPECTs because a googletest ASSERT cannot
        // be used in a function that returns a value.
        EXPECT_TRUE(WaitFor([&] { return dialog->Thread()->isFinished(); }));
        return dialog;
    }
    // Uses the dialog's own translation context, so an expected text follows the language in use;
    // without a matching translation it is the source text.
    static QString Tr(const char* text) { return QCoreApplication::translate("dialogUpdateOnline", text); }
    QTemporaryDir m_tools;
    QString m_openerLog;
};

TEST_F(UpdateOnlineTest, NoUpdate)
{
    Serve("1.0.8.5", "1.0.8.6", Md5(kInstaller)); // a higher minimum alone forces nothing
    auto dialog = Checked();
    EXPECT_EQ(dialog->Description()->text(), Tr("当前版本已是最新."));
    EXPECT_TRUE(dialog->OkButton()->isVisible());
    EXPECT_FALSE(dialog->CancelButton()->isVisible());
    EXPECT_FALSE(dialog->UpdateButton()->isVisible());
    EXPECT_FALSE(dialog->UpdateInfo()->isVisible());
    EXPECT_FALSE(dialog->Thread()->m_bForceUpdate);
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(UpdateOnlineTest, MalformedOrFailedCheck)
{
    Serve("1.0.9", "1.0.9.9", Md5(kInstaller)); // three parts: treated as up to date
    EXPECT_EQ(Checked()->Description()->text(), Tr("当前版本已是最新."));

    // With the file gone the request itself fails, which must be told apart from an answer that
    // cannot be parsed.
    ASSERT_TRUE(QFile::remove(World().root + kVersionPath));
    auto dialog = Checked();
    EXPECT_EQ(dialog->Description()->text(), Tr("获取版本信息失败，请重试"));
    EXPECT_EQ(dialog->Description()->styleSheet(), "color:red");
    EXPECT_TRUE(dialog->CancelButton()->isVisible());
    EXPECT_FALSE(dialog->OkButton()->isVisible());
    EXPECT_FALSE(dialog->UpdateButton()->isVisible());
    // Cancelling a failed check only closes the dialog.
    QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(RunUntilQuit(300), 99);

    // No update server configured: not "try again" but the one notice that
    // names the setting, in a message box instead of the dialog.
    for (const QString& host : { QString(), QString("http://127.0.0.1:1") }) {
        CWebService::SetUpdateHost(host);
        QString shown;
        // Installed before the call below, which blocks until the box is closed; the Return key
        // closes it. If no box appears, shown stays empty and the name check fails.
        WhenModalShown([&](QWidget* box) {
            shown = box->objectName();
            auto* label = box->findChild<QLabel*>("labelContent");
            EXPECT_TRUE(label != nullptr && label->text() == dialogMsgBox::NoUpdateServerText());
            QTest::keyClick(box, Qt::Key_Return);
        });
        dialogUpdateOnline::ShowUpdateOnline(nullptr);
        EXPECT_EQ(shown, "dialogMsgBox") << host.toStdString();
        EXPECT_TRUE(dialogMsgBox::NoUpdateServerText().contains("UpdateHost"));
    }
}

TEST_F(UpdateOnlineTest, OptionalUpdateShowsTheNotesOfTheLanguage)
{
    Serve("1.0.8.6", "1.0.8.5", Md5(kInstaller));
    // The second argument picks the language here: 1 gives the en-us notes and 0, in the forced
    // update test, the zh-cn ones. It is set before the dialog is created.
    UseSkin(1, 1);
    auto dialog = Checked();
    EXPECT_TRUE(dialog->UpdateButton()->isVisible());
    EXPECT_TRUE(dialog->CancelButton()->isVisible());
    EXPECT_TRUE(dialog->UpdateInfo()->isVisible());
    EXPECT_EQ(dialog->LastVersion()->text(), "1.0.8.6");
    EXPECT_EQ(dialog->Notes()->text(), "1. Fixed some faults");
    EXPECT_EQ(dialog->Description()->styleSheet(), "color:#00DDAA");
    EXPECT_FALSE(dialog->Thread()->m_bForceUpdate);
    QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(RunUntilQuit(300), 99); // refusing an optional update keeps the program
}

TEST_F(UpdateOnlineTest, RefusingAForcedUpdateQuitsInOrder)
{
    Serve("1.0.8.6", "1.0.8.6", Md5(kInstaller));
    UseSkin(1, 0);
    auto dialog = Checked();
    EXPECT_EQ(dialog->Description()->text(), Tr("当前版本已不可用，请更新软件"));
    EXPECT_EQ(dialog->Notes()->text(), QString::fromUtf8("1、修复了部分问题"));
    EXPECT_TRUE(dialog->Thread()->m_bForceUpdate);
    bool aboutToQuit = false;
    QMetaObject::Connection c = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { aboutToQuit = true; });
    // The click comes before exec, and an exit requested while no loop runs has no effect. The
    // quit therefore has to arrive once RunUntilQuit turns the loop.
    QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    EXPECT_EQ(RunUntilQuit(), 0);
    EXPECT_TRUE(aboutToQuit);
    // The lambda holds a reference to a local, while qApp lives on and emits aboutToQuit again
    // when later tests quit. Left connected, it would write to a dead variable.
    QObject::disconnect(c);
    EXPECT_FALSE(QFile::exists(m_openerLog)); // nothing was handed over
}

TEST_F(UpdateOnlineTest, BadMd5IsRefusedAndTheFileRemoved)
{
    // Well formed, 32 hex digits, but not the hash of the served bytes, so the download succeeds
    // and only the comparison fails.
    Serve("1.0.8.6", "1.0.8.5", "0123456789abcdef0123456789abcdef");
    auto dialog = Checked();
    QTest::mouseClick(dialog->UpdateButton(), Qt::LeftButton);
    // Checked straight after the click, before the loop turns: the button is locked at once, so a
    // second click cannot start another download. It opens again after the failure for a retry.
    EXPECT_FALSE(dialog->UpdateButton()->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return dialog->Description()->text() == Tr("升级包MD5校验失败，请重试..."); }));
    EXPECT_TRUE(dialog->UpdateButton()->isEnabled());
    EXPECT_FALSE(QFile::exists(ProgramDir() + "KestrovaneGearhold-1.0.8.6.deb"));
    EXPECT_TRUE(QDir(CacheDir()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFile::exists(m_openerLog));
    ASSERT_TRUE(WaitFor([&] { return dialog->Thread()->isFinished(); }));
    EXPECT_EQ(RunUntilQuit(300), 99);
}

TEST_F(UpdateOnlineTest, VerifiedInstallerIsHandedToTheDesktopThenTheProgramQuits)
{
    Serve("1.0.8.6", "1.0.8.5", Md5(kInstaller).toUpper()); // letter case does not matter
    auto dialog = Checked();
    QTest::mouseClick(dialog->UpdateButton(), Qt::LeftButton);
    EXPECT_EQ(RunUntilQuit(), 0);
    // The local name is fixed and takes only its ending from the URL:
    // KestrovaneGearhold-1.0.8.6.deb is stored as KestrovaneGearhold-Setup.deb, and
    // libQuillbook.so would become KestrovaneGearhold-Setup.so.
    const QString installer = CacheDir() + "KestrovaneGearhold-Setup.deb";
    EXPECT_EQ(ReadFile(installer), kInstaller);
    EXPECT_EQ(QString::fromUtf8(ReadFile(m_openerLog)).trimmed(), QUrl::fromLocalFile(installer).toString());
    // The installer itself is never made runnable.
    EXPECT_FALSE(QFileInfo(installer).permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    ASSERT_TRUE(WaitFor([&] { return dialog->Thread()->isFinished(); }));
}

TEST_F(UpdateOnlineTest, HostileVersionFilesLeaveTheProgramFolderAsItWas)
{
    // The program folder as installed: a library both the program and the
    // service load, the service, the settings and their database.
    const QByteArray code = "code served as a library";
    // The served files carry the names of real program files, so a download stored under its own
    // name in the program folder would change the snapshot.
    ASSERT_TRUE(WriteFile(World().root + "/dl/libQuillbook.so", code));
    ASSERT_TRUE(WriteFile(World().root + "/dl/KestrovaneGearhold.ini", code));
    ASSERT_TRUE(WriteFile(World().root + "/dl/ConfigDictionary.db", code));
    ASSERT_TRUE(WriteFile(ProgramDir() + "libQuillbook.so", "the program's own library"));
    ASSERT_TRUE(WriteFile(ProgramDir() + "Qlc31Service", "the service"));
    ASSERT_TRUE(WriteFile(ProgramDir() + "Flashsmith/Flashsmith", "the burn tool"));
    if (!QFile::exists(ProgramDir() + "KestrovaneGearhold.ini")) {
        ASSERT_TRUE(WriteFile(ProgramDir() + "KestrovaneGearhold.ini", "[Default]\n"));
    }
    // Queued database writes must be on disk before the snapshot, or a late one would look like
    // damage done by the update.
    ASSERT_TRUE(CConfigDictionaryCenter::WaitForPendingWrites(5000));
    ASSERT_TRUE(QFile::exists(ProgramDir() + "ConfigDictionary.db"));
    const QMap<QString, QByteArray> program = FilesBelow(ProgramDir());
    const QString home = m_home->path();

    // A right MD5 leads to the hand-off whatever the content is, so those rows test the name and
    // place of the stored file. The rows with a text must leave no file and no opener call. The 2
    // GiB row is four times the 512 MB limit.
    const struct {
        const char* what;
        QByteArray path;
        QByteArray md5;
        const char* outcome; // the dialog's text; nullptr: handed to the desktop
        const char* installer; // its name in the cache folder then
    } cases[] = {
        { "a program library with its right MD5", "/dl/libQuillbook.so", Md5(code), nullptr,
            "KestrovaneGearhold-Setup.so" },
        { "the settings file through a redirect", "/redirect-https/dl/KestrovaneGearhold.ini", Md5(code), nullptr,
            "KestrovaneGearhold-Setup.ini" },
        { "the settings database with a wrong MD5", "/dl/ConfigDictionary.db", Md5("other"),
            "升级包MD5校验失败，请重试...", nullptr },
        { "the settings file with a wrong MD5", "/dl/KestrovaneGearhold.ini", Md5("other"),
            "升级包MD5校验失败，请重试...", nullptr },
        { "a path out of the folder", "/dl/..%2F..%2FKestrovaneGearhold.ini", Md5(code), "升级包下载失败，请重试...",
            nullptr },
        { "a 2 GiB installer", "/sized/2147483648/KestrovaneGearhold-Setup.deb", Md5(code),
            "升级包超过512 MB的上限，已停止下载", nullptr },
        // 40 KiB/s for 10 s, past the installer's time limit (lowered below).
        { "an installer that takes too long", "/trickle/4096/100/100/KestrovaneGearhold-Setup.deb", Md5(code),
            "升级包下载过慢或超过时限，已停止下载", nullptr },
    };
    structWebTransferLimits limits;
    // Only the installer's time is lowered; the other limits keep their defaults. It applies to
    // all rows, but only the trickled file, at 100 pieces of 100 ms, needs longer than 3 s.
    limits.arrayKindTimeMs[eiDownloadKind_Installer] = 3000;
    CWebService::SetTransferLimits(limits);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder itself goes, so the download has to create it again and a file from the
        // previous row cannot satisfy the checks. The log goes too, because the opener appends to
        // it.
        QDir(CacheDir()).removeRecursively();
        QFile::remove(m_openerLog);
        Serve("1.0.8.6", "1.0.8.5", c.md5, c.path);
        auto dialog = Checked();
        // The version file is accepted in each row, so the refusals come from the download and not
        // from the check.
        ASSERT_TRUE(dialog->UpdateButton()->isVisible());
        QTest::mouseClick(dialog->UpdateButton(), Qt::LeftButton);
        if (c.outcome == nullptr) {
            EXPECT_EQ(RunUntilQuit(), 0);
            const QString installer = CacheDir() + c.installer;
            EXPECT_EQ(ReadFile(installer), code);
            EXPECT_EQ(QString::fromUtf8(ReadFile(m_openerLog)).trimmed(), QUrl::fromLocalFile(installer).toString());
        } else {
            EXPECT_TRUE(WaitFor([&] { return dialog->Description()->text() == Tr(c.outcome); }))
                << dialog->Description()->text().toStdString();
            EXPECT_EQ(dialog->Description()->styleSheet(), "color:red");
            EXPECT_TRUE(QDir(CacheDir()).entryList(QDir::Files).isEmpty());
            EXPECT_FALSE(QFile::exists(m_openerLog));
        }
        // The thread must have ended before the folders are read, or a file could still be written
        // after the comparison.
        ASSERT_TRUE(WaitFor([&] { return dialog->Thread()->isFinished(); }));
        // Every file of the program folder keeps its bytes, and the user's home
        // holds nothing outside the cache folder.
        EXPECT_EQ(FilesBelow(ProgramDir()), program);
        EXPECT_EQ(FilesBelow(home, CacheDir()), (QMap<QString, QByteArray>()));
    }
}

TEST_F(UpdateOnlineTest, FailedHandOffIsReportedAndTheProgramStays)
{
    Serve("1.0.8.6", "1.0.8.5", Md5(kInstaller));
    // The script logs its argument before it exits with 3, so the log existing below shows that
    // the opener did run and that its status was what failed.
    qputenv("KG_OPENER_STATUS", "3");
    auto dialog = Checked();
    QTest::mouseClick(dialog->UpdateButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return dialog->Description()->text() == Tr("安装包无法交给桌面打开，请重试..."); }));
    EXPECT_TRUE(QFile::exists(m_openerLog));
    EXPECT_TRUE(dialog->UpdateButton()->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return dialog->Thread()->isFinished(); }));
    EXPECT_EQ(RunUntilQuit(300), 99);

    // An opener that cannot be started at all fails the same way.
    qunsetenv("KG_OPENER_STATUS");
    ThreadUpdateOnline::SetOpenerProgram(ProgramDir() + "no-such-opener");
    QTest::mouseClick(dialog->UpdateButton(), Qt::LeftButton);
    // The text still shows the first failure, so it cannot signal the second one. The click
    // disables the button, and its return together with the thread's end marks the new result.
    ASSERT_TRUE(WaitFor([&] { return dialog->Thread()->isFinished() && dialog->UpdateButton()->isEnabled(); }));
    EXPECT_EQ(dialog->Description()->text(), Tr("安装包无法交给桌面打开，请重试..."));
}

TEST_F(UpdateOnlineTest, MainWindowChecksAtStartAndOpensTheDialogForAForcedUpdate)
{
    Serve("1.0.8.6", "1.0.8.6", Md5(kInstaller));
    // The test installs its own instance and destroys it at the end, so one left by an earlier
    // test would be lost here.
    ASSERT_EQ(g_pThreadGetSystemInfo, nullptr);
    g_pThreadGetSystemInfo = new ThreadGetSystemInfo(CDllHostMetrics::Instance(), KG_PROGRAM_DIR, 3600 * 1000);
    RegisterHomePages();
    QStringList opened;
    // Stands in for the modal exec: it notes the dialog's name and returns at once, so nothing
    // blocks and no click is needed.
    CModalSeam::SetExecHandler([&](QDialog* d, QWidget*) {
        opened << d->objectName();
        return 0;
    });
    {
        dialogMain main;
        main.show();
        ASSERT_TRUE(WaitFor([&] { return !opened.isEmpty(); }));
        // Compares the whole list, so a second dialog opened by the start check would fail too.
        EXPECT_EQ(opened, QStringList { "dialogUpdateOnline" });
        // The about box through the main window's menu entry.
        main.OnMenuAbout();
        EXPECT_EQ(opened.last(), "dialogAbout");
    }
    // Without an update host nothing is asked.
    CWebService::SetUpdateHost(QString());
    opened.clear();
    {
        dialogMain main;
        main.show();
        // The absence of a dialog has no event to wait for, so the loop turns for a fixed 300 ms
        // instead.
        QTest::qWait(300);
        EXPECT_TRUE(opened.isEmpty());
    }
    // Both windows have left their scopes by now, so the instance goes after them. The factories
    // and hooks are static and would otherwise carry over into later tests.
    ThreadGetSystemInfo::DestroyInstance();
    dialogMain::RegisterPageFactory(enumStackedWidgetPage_Homepage, nullptr);
    dialogMain::RegisterPageFactory(enumStackedWidgetPage_Setting, nullptr);
    dialogMain::SetHooks({});
    dialogMain::SetCreatedHook(nullptr);
}
