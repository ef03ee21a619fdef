// The cooler settings page: power options, factory reset and the firmware
// update from the local HTTPS server through the upgrade stand-in, against the
// simulated cooler, through the real main window.
#include "CoolerPagesEnv.h"

#include "DialogProgressBar.h"
#include "IniAccess.h"
#include "MissionCenter.h"
#include "Qlc31FirmwareVersionFile.h"
#include "Qlc31FunctionPages.h"
#include "UfwImage.h"
#include "WebService.h"
#include "WebTestSupport.h"
#include "dialogMsgBox.h"
#include "formQLC31Functions.h"
#include "formQLC31Functions_Setting.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {
// Starts with a slash because it is appended to the server's root directory when the file is
// written and matched against the start of the logged requests.
const QString kVersionPath = "/Support/PC_APP/QLC31/Firmware.QLC31.Cooler_LastVersionNo.zip";

// Runs once after the last test of the program, since the local server is shared by the tests and
// not ended by a single fixture.
class WebEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        // Missions are stopped before the web world ends, so that none is still at work when the
        // server goes.
        CMissionCenterBase::StopAll();
        EndWebWorld();
    }
};
::testing::Environment* const g_webEnv = ::testing::AddGlobalTestEnvironment(new WebEnvironment);
} // namespace

TEST(FirmwareVersionFile, ParsesKeysNotesAndComparesVersions)
{
    // The text packs the awkward cases together: a byte order mark before the first section,
    // spaces around a key's equals sign, an empty value, and a second LastVersion under [Other]
    // that must not replace 3.0.10.
    const QByteArray text = "\xEF\xBB\xBF[VersionInfo]\nLastVersion = 3.0.10\nUserMinVersion=\n"
                            "LastVersionURL=https://h/f.ufw\nLastVersionMD5=ABCDEF\n[Other]\nLastVersion=9.9.9\n"
                            "[LastVersionUpdateInfo]\n general \n[LastVersionUpdateInfoEnd]\n"
                            "[LastVersionUpdateInfo_en-us]\nEnglish notes\n[LastVersionUpdateInfoEnd_en-us]\n";
    const structQlc31FirmwareVersionFile file = Qlc31FirmwareVersionFile::Parse(text);
    EXPECT_EQ(file.lastVersion, "3.0.10");
    EXPECT_EQ(file.userMinVersion, "");
    EXPECT_EQ(file.lastVersionUrl, "https://h/f.ufw");
    EXPECT_EQ(file.lastVersionMd5, "ABCDEF");
    // The flag picks the section: true reads the one with the en-us suffix, false the one without.
    // The surrounding blanks of " general " are expected to be trimmed.
    EXPECT_EQ(Qlc31FirmwareVersionFile::Notes(file, true), "English notes");
    EXPECT_EQ(Qlc31FirmwareVersionFile::Notes(file, false), "general");

    // Parts compare as numbers, so 3.0.10 is above 3.0.2 although it sorts lower as text. The
    // result -100 means not comparable: too few or too many parts, an empty version or a part that
    // is no number. It must be kept apart from -1, which means older.
    const struct {
        const char* candidate;
        const char* current;
        int result;
    } cases[] = { { "3.0.10", "3.0.2", 1 }, { "1.0.3", "1.0.3", 0 }, { "1.0.2", "1.0.3", -1 }, { "2.0", "1.0.3", -100 },
        { "1.0.4", "", -100 }, { "1.a.4", "1.0.3", -100 }, { "1.0.4.0", "1.0.3", -100 } };
    for (const auto& c : cases) {
        EXPECT_EQ(Qlc31FirmwareVersionFile::Compare(c.candidate, c.current), c.result)
            << c.candidate << " vs " << c.current;
    }
}

// Drives the page with the modal dialogs replaced by handlers. What a person would read collects
// in m_messages, and questions are answered from m_answer, so a test sets the answer, clicks, then
// compares the list of messages.
class SettingPage : public CoolerPagesTest {
protected:
    void SetUp() override
    {
        CoolerPagesTest::SetUp();
        // A fatal failure here keeps the test body from running, so the tests can rely on a
        // working server.
        ASSERT_TRUE(World().ok) << World().error.toStdString();
        CWebService::SetUpdateHost(World().server.Base());
        // The HTTPS server's certificate comes from the test's own authority, which has to be
        // added before a request to it can be verified.
        CWebService::SetExtraCaBundle(World().certs.caPem);
        // A message box is logged as title, colon, content, so a box without a title shows up in
        // the expectations with a leading ": ". Toasts are logged as bare text, which tells the
        // two apart.
        CModalSeam::SetMsgBoxHandler([this](const structMsgBoxRequest& r) {
            m_messages << (r.title + ": " + r.content);
            return m_answer;
        });
        CModalSeam::SetToastHandler([this](const structToastRequest& r) { m_messages << r.text; });
        // Returns at once instead of blocking in a modal loop, and counts the call so that a test
        // can tell how often a dialog was run.
        CModalSeam::SetExecHandler([this](QDialog*, QWidget*) {
            ++m_progressRuns;
            return int(QDialog::Rejected);
        });
    }
    void TearDown() override
    {
        CoolerPagesTest::TearDown();
        // The host is set through a static call and outlives the fixture, so it is emptied here
        // rather than left for the next test.
        CWebService::SetUpdateHost(QString());
    }
    // Gives null if page 4 is of another type.
    formQLC31Functions_Setting* Setting() const { return qobject_cast<formQLC31Functions_Setting*>(Page(4)); }
    // Publishes an image and the version file that points to it. The MD5 is passed separately so
    // that a test can list a wrong one. A failed assertion leaves only this method, not the
    // calling test.
    void Serve(const char* last, const char* minimum, const QByteArray& md5, const QByteArray& image)
    {
        const QString url = World().server.Base() + "/dl/cooler-firmware.ufw";
        ASSERT_TRUE(WriteFile(World().root + "/dl/cooler-firmware.ufw", image));
        ASSERT_TRUE(WriteFile(World().root + kVersionPath,
            "[VersionInfo]\nLastVersion=" + QByteArray(last) + "\nUserMinVersion=" + QByteArray(minimum)
                + "\nLastVersionURL=" + url.toUtf8() + "\nLastVersionMD5=" + md5 + "\n"));
    }
    // Requests of the version file so far (each carries a query of its own).
    static int VersionRequests()
    {
        // The path is escaped because its dots would match any character, and the pattern is
        // anchored only at the start so that the differing queries still count.
        return static_cast<int>(World()
                                    .server.Requests()
                                    .filter(QRegularExpression("^" + QRegularExpression::escape(kVersionPath)))
                                    .size());
    }
    static QByteArray Md5(const QByteArray& data)
    {
        return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
    }
    // The payload is the same 4000 bytes each time, so images differ by the version they are built
    // with, which is what the simulator reports as its firmware after a burn.
    static QByteArray Image(const std::string& version)
    {
        return QByteArray::fromStdString(BuildUfwImage("QLC31", "E2B7", version, std::string(4000, '\x5a')));
    }

    QStringList m_messages;
    // Read when a question comes up, not when the handler is set, so a change applies from the
    // next question on.
    int m_answer = enumMsgBoxButton_Yes;
    int m_progressRuns = 0;
};

TEST_F(SettingPage, PowerOptionsAndFactoryReset)
{
    // Created before the link so that missions sent during link-up are counted too; the expected
    // zero below depends on it.
    MissionLog log;
    ASSERT_TRUE(Link());
    formQLC31Functions_Setting* setting = Setting();
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(setting->VersionLabel()->text(), "1.0.3");
    EXPECT_EQ(setting->ConnType(), 1);
    // Asked at link-up, the cooler's answer sets both boxes and sends nothing back.
    EXPECT_EQ(Sim("get onoff"), "ok 1 0");
    // Of the two figures "1 0", the first belongs to this box and the second to the start-on-power
    // box. Waiting for the box that turns on proves the answer has arrived; the other is unchecked
    // either way and would prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return setting->FollowPcBox()->isChecked(); }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(setting->StartOnPowerBox()->isChecked());
    EXPECT_EQ(log.Count(Qlc31Mission_SetOnOffStatus), 0);

    ClickCentre(setting->StartOnPowerBox());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Sim("get onoff"), "ok 1 1");
    EXPECT_EQ(log.Count(Qlc31Mission_SetOnOffStatus), 1);

    m_answer = enumMsgBoxButton_No;
    ClickCentre(setting->FactoryResetButton());
    // Waiting for idle gives a wrongly sent reset time to show; "1 1" afterwards means that No
    // sent nothing that changed the options.
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Sim("get onoff"), "ok 1 1");
    m_answer = enumMsgBoxButton_Yes;
    // Drops the question already logged by the refused attempt, so that the list holds one
    // question and one notice of success.
    m_messages.clear();
    ClickCentre(setting->FactoryResetButton());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Sim("get onoff"), "ok 1 0");
    EXPECT_EQ(m_messages, (QStringList { "提示: 确定恢复出厂设置？", "已恢复出厂设置" }));
}

TEST_F(SettingPage, ManualCheckAsksAndUpdatesThroughTheUpgradeStandIn)
{
    const QByteArray image = Image("1.0.4");
    // Served before the link, because the automatic check follows the version reply and would
    // otherwise find no file.
    Serve("1.0.4", "", Md5(image), image);
    ASSERT_EQ(Sim("burntime 200"), "ok");
    ASSERT_TRUE(Link());
    formQLC31Functions_Setting* setting = Setting();
    // The automatic check after the version reply marks the button.
    ASSERT_TRUE(WaitUntil([&] { return setting->HasRedDot(); }));
    // With no minimum version listed, the automatic check only marks the button; the question
    // waits for a click.
    EXPECT_TRUE(m_messages.isEmpty());

    // No: nothing is downloaded.
    m_answer = enumMsgBoxButton_No;
    ClickCentre(setting->CheckUpdatesButton());
    ASSERT_TRUE(WaitUntil([&] { return !m_messages.isEmpty(); }));
    EXPECT_EQ(m_messages, QStringList { "固件升级: 有新固件(1.0.4)可用，是否更新?" });
    EXPECT_FALSE(QFile::exists(setting->FirmwarePath()));

    // Yes: download, upgrade mode, burn, done.
    m_answer = enumMsgBoxButton_Yes;
    m_messages.clear();
    ClickCentre(setting->CheckUpdatesButton());
    // The longer limit covers the whole chain of download, mode switch and burn. Other messages
    // may come in between, so only the first and the final one are checked.
    ASSERT_TRUE(WaitUntil([&] { return m_messages.contains("固件升级: 固件升级完成"); }, 60000))
        << m_messages.join(" | ").toStdString();
    EXPECT_EQ(m_messages.first(), "固件升级: 有新固件(1.0.4)可用，是否更新?");
    EXPECT_EQ(m_progressRuns, 1);
    EXPECT_FALSE(setting->HasRedDot());
    EXPECT_EQ(setting->FirmwarePath(), CacheDir() + "FirmwareQLC31Cooler.ufw");
    EXPECT_EQ(ReadFile(setting->FirmwarePath()), image);
    // The cooler may return to normal mode after the page has reported success, so the mode is
    // awaited before the full status line is compared.
    ASSERT_TRUE(WaitUntil([&] { return Sim("get upgrade").startsWith("ok mode=normal"); }, 20000));
    EXPECT_EQ(Sim("get upgrade"), "ok mode=normal drive=- burns=1 firmware=1.0.4");
}

TEST_F(SettingPage, FailuresAndNothingNewerAreShown)
{
    const QByteArray image = Image("1.0.4");
    // The listed version equals the running 1.0.3, so the comparison gives 0 and nothing is
    // offered.
    Serve("1.0.3", "", Md5(image), image);
    ASSERT_TRUE(Link());
    formQLC31Functions_Setting* setting = Setting();
    ClickCentre(setting->CheckUpdatesButton());
    ASSERT_TRUE(WaitUntil([&] { return !m_messages.isEmpty(); }));
    EXPECT_EQ(m_messages, QStringList { "没有固件可用" });
    EXPECT_FALSE(setting->HasRedDot());

    // A wrong MD5 is told, and the cooler is not switched into upgrade mode.
    Serve("1.0.4", "", QByteArray(32, '0'), image);
    m_messages.clear();
    ClickCentre(setting->CheckUpdatesButton());
    // Two messages are awaited because the default answer is Yes: the question comes first, and
    // the checksum failure only after the download. The false digest has the 32 characters of a
    // real one, so it is its value that fails.
    ASSERT_TRUE(WaitUntil([&] { return m_messages.size() >= 2; }));
    EXPECT_EQ(
        m_messages, (QStringList { "固件升级: 有新固件(1.0.4)可用，是否更新?", "固件升级: 固件校验失败，请重试" }));
    EXPECT_EQ(Sim("get upgrade"), "ok mode=normal drive=- burns=0 firmware=1.0.3");

    // An image over the firmware cap is stopped and told, and nothing is kept.
    ASSERT_TRUE(WriteFile(World().root + kVersionPath,
        "[VersionInfo]\nLastVersion=1.0.4\nLastVersionURL=" + World().server.Base().toUtf8()
            + "/sized/67108865/cooler-firmware.ufw\nLastVersionMD5=" + Md5(image) + "\n"));
    m_messages.clear();
    ClickCentre(setting->CheckUpdatesButton());
    // The size in the address is 64 * 1024 * 1024 + 1 = 67108865, a single byte over the cap. The
    // version file is written by hand above because Serve always lists its own fixed address.
    ASSERT_TRUE(WaitUntil([&] { return m_messages.size() >= 2; }));
    EXPECT_EQ(m_messages,
        (QStringList { "固件升级: 有新固件(1.0.4)可用，是否更新?", "固件升级: 固件文件超过64 MB的上限，已停止下载" }));
    // This also covers the image downloaded in the step before, whose checksum did not match.
    EXPECT_FALSE(QFile::exists(setting->FirmwarePath()));
    EXPECT_EQ(Sim("get upgrade"), "ok mode=normal drive=- burns=0 firmware=1.0.3");

    // No version file on the host.
    ASSERT_TRUE(QFile::remove(World().root + kVersionPath));
    m_messages.clear();
    ClickCentre(setting->CheckUpdatesButton());
    ASSERT_TRUE(WaitUntil([&] { return !m_messages.isEmpty(); }));
    EXPECT_EQ(m_messages, QStringList { ": 请检查网络是否正常后重试" });
    EXPECT_FALSE(QFile::exists(setting->VersionFilePath()));
}

// Without an update host the check says so, in the interface's language, as
// the program's and the mouse's checks do, and asks nothing of the network.
TEST_F(SettingPage, CheckWithoutAnUpdateHostSaysNoServerIsConfigured)
{
    ASSERT_TRUE(Link());
    formQLC31Functions_Setting* setting = Setting();
    // Link-up work is finished before the host is taken away, so that its own version check does
    // not disturb the request count taken next.
    ASSERT_TRUE(WaitIdle());
    CWebService::SetUpdateHost(QString());
    const int requests = VersionRequests();
    QTranslator english;
    ASSERT_TRUE(english.load(KG_PROGRAM_DIR "/Language-EN-US.qm"));
    for (const char* want :
        { "UpdateHost（以 https:// 开头的地址）", "Set UpdateHost (an address starting with https://)" }) {
        m_messages.clear();
        ClickCentre(setting->CheckUpdatesButton());
        ASSERT_TRUE(WaitUntil([&] { return !m_messages.isEmpty(); }));
        QTest::qWait(50); // no second message follows
        // The one notice of the program's and the mouse's checks too.
        EXPECT_EQ(m_messages,
            QStringList {
                QCoreApplication::translate("dialogMsgBox", "提示") + ": " + dialogMsgBox::NoUpdateServerText() });
        // The comparison above translates its expected text with the same translator as the page,
        // so it would pass even if the translation were missing. The literal fragment proves the
        // language.
        EXPECT_TRUE(m_messages.value(0).contains(QString::fromUtf8(want))) << m_messages.join("|").toStdString();
        // Installed at the end of the pass, so the first round runs in Chinese and the second in
        // English.
        QCoreApplication::installTranslator(&english);
    }
    QCoreApplication::removeTranslator(&english);
    EXPECT_EQ(VersionRequests(), requests);
}

TEST_F(SettingPage, ForcedUpdateOverBluetoothAsksThenRefuses)
{
    const QByteArray image = Image("1.0.5");
    Serve("1.0.5", "1.0.4", Md5(image), image);
    // Builds the window without linking a cooler, which leaves the page in its unwired state.
    MakeWindow();
    formQLC31Functions_Setting* setting = Setting();
    // Not wired: the button tells so without a check. Pressed by code: with
    // no cooler linked the page is off screen, out of a person's reach.
    setting->CheckUpdatesButton()->click();
    // Checked without waiting, as the refusal is raised inside the click itself.
    EXPECT_EQ(m_messages, QStringList { ": OTA升级仅支持有线状态" });
    m_messages.clear();
    // Hands the page a version reply directly, as no cooler is there to send one. The version
    // 1.0.3 is below the listed minimum 1.0.4, which turns the silent mark into the forced
    // question; answering Yes then runs into the wired-only refusal.
    structQlc31GetFirmwareVersionResponse version;
    version.strFirmwareVersion = "1.0.3";
    setting->slot_get_firmware_version(version);
    ASSERT_TRUE(WaitUntil([&] { return m_messages.size() >= 2; }));
    EXPECT_EQ(m_messages,
        (QStringList {
            "固件升级: 已检测到最新固件，更新期间无法断电或退出页面，是否立即更新？", ": OTA升级仅支持有线状态" }));
    EXPECT_TRUE(setting->HasRedDot());
    EXPECT_FALSE(QFile::exists(setting->FirmwarePath()));
}

// A cooler found waiting in upgrade mode holds no working firmware: the
// listed image is written to it again without a question, whatever version
// the version file lists and whether or not the cooler's version is known.
TEST_F(SettingPage, StartUpCheckWritesTheFirmwareAgainWhateverTheListedVersion)
{
    const QString checkImage = ProgramDir() + "Qlc31UfwCheck.data";
    // The check image carries 1.0.0, a version no case lists, so the firmware reported afterwards
    // shows that the listed image was written and not this one.
    ASSERT_TRUE(WriteFile(checkImage, Image("1.0.0")));
    ASSERT_EQ(Sim("burntime 200"), "ok");
    structQlc31FunctionPageOptions options;
    options.setting.startupCheck = true;
    options.setting.checkImage = checkImage;
    options.setting.upgradeLibrary = KG_PROGRAM_DIR "/libjl_firmware_upgrade_x86.so";
    options.setting.letterWaitMs = 10;
    // Registered before any window is made, so that the pages built by MakeWindow get these
    // options.
    RegisterQlc31FunctionPages(options);
    const struct {
        const char* known; // the cooler's last reported version, empty: none
        const char* listed;
    } cases[] = { { "", "1.0.4" }, { "1.0.3", "1.0.3" }, { "1.0.3", "1.0.2" }, { "1.0.3", "1.0.5" } };
    int burns = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("known ") + c.known + ", listed " + c.listed);
        const QByteArray image = Image(c.listed);
        Serve(c.listed, "", Md5(image), image);
        CIniAccess::SetValue("Qlc31FirmwareVersion", c.known);
        // Needed in each round, because the burn of the round before put the cooler back into
        // normal mode.
        ASSERT_EQ(Sim("upgrademode"), "ok");
        ASSERT_TRUE(WaitUntil([&] { return Sim("get upgrade").startsWith("ok mode=upgrade"); }));
        m_messages.clear();
        MakeWindow();
        ASSERT_TRUE(WaitUntil([&] { return !m_messages.isEmpty(); }, 60000));
        // Success as the very first message shows that no question was asked.
        EXPECT_EQ(m_messages.first(), "固件升级: 固件升级完成") << m_messages.join(" | ").toStdString();
        ASSERT_TRUE(WaitUntil([&] { return Sim("get upgrade").startsWith("ok mode=normal"); }, 20000));
        // The simulator's count runs on across the rounds, so the fourth expects burns=4.
        ++burns;
        EXPECT_EQ(Sim("get upgrade"), QString("ok mode=normal drive=- burns=%1 firmware=%2").arg(burns).arg(c.listed));
        EXPECT_FALSE(QFile::exists(Setting()->VersionFilePath()));
        // Destroys the window so that the next round's MakeWindow starts up afresh and runs the
        // check again. The page must not be used after this.
        m_main.reset();
    }
}

// Without an update host the cooler waiting in upgrade mode is told once, in
// the interface's language, and nothing is contacted; an update host that
// cannot be reached gives the network message.
TEST_F(SettingPage, StartUpCheckWithoutAReachableUpdateHost)
{
    const QString checkImage = ProgramDir() + "Qlc31UfwCheck.data";
    ASSERT_TRUE(WriteFile(checkImage, Image("1.0.0")));
    const QByteArray image = Image("1.0.4");
    // A valid update is on offer, so the missing requests below are due to the host setting and
    // not to a lack of anything to fetch.
    Serve("1.0.4", "", Md5(image), image);
    // Entered once for all rounds, since none of them gets as far as a burn that would end the
    // mode.
    ASSERT_EQ(Sim("upgrademode"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return Sim("get upgrade").startsWith("ok mode=upgrade"); }));
    structQlc31FunctionPageOptions options;
    options.setting.startupCheck = true;
    options.setting.checkImage = checkImage;
    options.setting.upgradeLibrary = KG_PROGRAM_DIR "/libjl_firmware_upgrade_x86.so";
    options.setting.letterWaitMs = 10;
    RegisterQlc31FunctionPages(options);
    QTranslator english;
    ASSERT_TRUE(english.load(KG_PROGRAM_DIR "/Language-EN-US.qm"));
    const struct {
        QString host;
        bool english;
        QString message;
    } cases[] = {
        { QString(), false, "固件升级: 散热器正停在升级模式中，需要重新写入固件，但未配置更新服务器，无法获取固件。" },
        { QString(), true,
            "Firmware update: The cooler is waiting in update mode and needs its firmware written again, but no "
            "update server is configured, so the firmware cannot be fetched." },
        // A port of this machine where nothing listens.
        { "https://127.0.0.1:1", false, ": 请检查网络是否正常后重试" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        CWebService::SetUpdateHost(c.host);
        if (c.english) {
            QCoreApplication::installTranslator(&english);
        }
        // Counts requests of every kind, not just those for the version file, since the local
        // server must not be contacted at all.
        const int requests = static_cast<int>(World().server.Requests().size());
        m_messages.clear();
        MakeWindow();
        ASSERT_TRUE(WaitUntil([&] { return !m_messages.isEmpty(); }, 60000));
        // The message alone is not the end of the check. Waiting until it is done lets a second
        // message arrive, and joining the whole list then makes it fail the comparison.
        ASSERT_TRUE(WaitUntil([&] { return Setting()->StartupCheckDone(); }));
        EXPECT_EQ(m_messages.join(" | ").toStdString(), c.message.toStdString());
        m_main.reset();
        EXPECT_EQ(World().server.Requests().size(), requests);
        // In upgrade mode the simulator reports a drive path, where normal mode shows "-"; the
        // cooler is thus still waiting for its firmware.
        EXPECT_TRUE(Sim("get upgrade").startsWith("ok mode=upgrade drive=/"));
        // Does nothing in the rounds that installed no translator, and keeps English from leaking
        // into the next one.
        QCoreApplication::removeTranslator(&english);
    }
}
