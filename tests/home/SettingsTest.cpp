// The settings page and the about dialog through the real main window:
// language and skin switches, start with the desktop session, close mode, log
// export through the task centre, and the about box's texts.
#include "CSkinSwitcher.h"
#include "ConfigDictionaryCenter.h"
#include "HomeTestEnv.h"
#include "IniAccess.h"
#include "MissionCenter.h"
#include "StaticPubFunc.h"
#include "dialogAbout.h"
#include "dialogMain.h"
#include "dialogToast.h"
#include "formSetting.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>
#include <QTranslator>

namespace {
// Stops the task centres once, after the tests have run, rather than between them. GoogleTest
// takes ownership of the object, and initialising g_centres registers it before the tests start.
class CentreEnvironment : public ::testing::Environment {
public:
    void TearDown() override { CMissionCenterBase::StopAll(); }
};
::testing::Environment* const g_centres = ::testing::AddGlobalTestEnvironment(new CentreEnvironment);
} // namespace

// Toasts are recorded in a list instead of being shown, which lets a test compare their texts and
// order. A test that needs the real toast window sets the handler back to null.
class SettingsTest : public HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        CModalSeam::SetToastHandler([this](const structToastRequest& r) { toasts << r.text; });
    }
    void TearDown() override
    {
        // A language switch through the page may leave the global translators installed, and the
        // next test would then start in the wrong language. Removing one that is not installed
        // does nothing.
        QCoreApplication::removeTranslator(&g_QTranslatorApp);
        QCoreApplication::removeTranslator(&g_QTranslatorQt);
        HomeTest::TearDown();
    }
    static formSetting* SettingOf(dialogMain& main)
    {
        return qobject_cast<formSetting*>(main.Page(enumStackedWidgetPage_Setting));
    }
    QString AutostartEntry() const { return CStaticPubFunc::AutoRunEntryPath(QCoreApplication::applicationName()); }
    // The log export's row, which the page never shows, put on screen so that
    // its button can be pressed.
    static void ShowExportRow(formSetting* page)
    {
        // The widgets are found by object name, so these strings must follow a renaming in the
        // page's form.
        for (const char* name : { "labelSeparator2", "labelExportLogTitle", "labelExportLogTip", "labelSeparator3" }) {
            page->findChild<QWidget*>(name)->show();
        }
        page->ExportButton()->show();
        // Lets the layout place the newly shown row, so that a click at the button's centre lands
        // on it.
        QCoreApplication::processEvents();
    }
    QStringList toasts;
};

// The choices are stored before the window is built, because the page reads them while it opens.
// Filling its controls must not act like a user's choice: no toast appears and no autostart entry
// is written. Close mode 1 corresponds to the exit button.
TEST_F(SettingsTest, OpensWithTheStoredChoicesWithoutStoringOrSwitching)
{
    UseSkin(0, 1);
    CIniAccess::SetCloseWindowMode(1);
    CIniAccess::SetIsLaunchWithWindows(false);
    dialogMain main;
    main.show();
    formSetting* page = SettingOf(main);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->LanguageBox()->currentIndex(), 1);
    EXPECT_EQ(page->SkinBox()->currentIndex(), 0);
    EXPECT_TRUE(page->ExitButton()->isChecked());
    EXPECT_FALSE(page->LaunchBox()->isChecked());
    EXPECT_FALSE(QFile::exists(AutostartEntry()));
    EXPECT_EQ(page->VersionLabel()->text(), "V 1.0.8.5");
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(CIniAccess::GetLanguage(), 1);

    // Choosing what is in force changes nothing.
    page->LanguageBox()->setCurrentIndex(0);
    // The step from index 1 to 0 was a real switch and left a toast. With the list cleared, the
    // second call for index 0 must add none.
    toasts.clear();
    page->LanguageBox()->setCurrentIndex(0);
    EXPECT_TRUE(toasts.isEmpty());
}

// The program folder is first given what the switch works with: the English crash texts, an older
// file in their target place and the English translation. The old content matters, since
// QFile::copy does not overwrite an existing file; reading back the new text proves that it was
// replaced.
TEST_F(SettingsTest, LanguageSwitchStoresCopiesTheCrashTextsAndRetranslates)
{
    ASSERT_TRUE(QDir().mkpath(ProgramDir() + "Cr_lang_files"));
    ASSERT_TRUE(SystemFixture::Write(ProgramDir() + "Cr_lang_files/crashrpt_lang_EN.ini", "[Lang]\nEN=1\n"));
    ASSERT_TRUE(SystemFixture::Write(ProgramDir() + "crashrpt_lang.ini", "old"));
    ASSERT_TRUE(QFile::copy(KG_PROGRAM_DIR "/Language-EN-US.qm", ProgramDir() + "Language-EN-US.qm"));
    dialogMain main;
    main.show();
    formSetting* page = SettingOf(main);
    page->LanguageBox()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    // The recorded text is the Chinese one although the page ends up in English: the handler is
    // given the toast's text as it stood when the switch was announced.
    EXPECT_EQ(toasts, QStringList { QString::fromUtf8("正在切换，请稍候...") });
    EXPECT_EQ(
        QSettings(CIniAccess::LanguageFilePath(), QSettings::IniFormat).value("Default/Lang").toString(), "en-us");
    EXPECT_EQ(g_enumLanguage, enumLanguage_EN_US);
    QFile crash(ProgramDir() + "crashrpt_lang.ini");
    ASSERT_TRUE(crash.open(QIODevice::ReadOnly));
    EXPECT_EQ(crash.readAll(), "[Lang]\nEN=1\n");
    EXPECT_EQ(page->CheckNewVersionButton()->text(), "Check for updates");
    EXPECT_EQ(page->VersionLabel()->text(), "V 1.0.8.5");
}

namespace {
// Records what each toast reads when it goes off screen.
class ToastWatch : public QObject {
public:
    // Installed on the application, the filter sees the events of all objects in the GUI thread,
    // so it picks out toasts by type. The text is read at the Hide event, while the label still
    // exists, and gives the last wording a person saw. Passing the event on leaves the toast's
    // behaviour unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (auto* toast = qobject_cast<dialogToast*>(watched); toast != nullptr && event->type() == QEvent::Hide) {
            texts << toast->findChild<QLabel*>("labelContent")->text();
        }
        return QObject::eventFilter(watched, event);
    }
    QStringList texts;
};
} // namespace

// The switching toast a person sees reads in the new language as soon as the
// language has changed, while it stays up: not in the old one.
TEST_F(SettingsTest, LanguageSwitchToastTurnsToTheNewLanguage)
{
    // Both translations are needed, as the test switches to English and then back.
    ASSERT_TRUE(QFile::copy(KG_PROGRAM_DIR "/Language-EN-US.qm", ProgramDir() + "Language-EN-US.qm"));
    ASSERT_TRUE(QFile::copy(KG_PROGRAM_DIR "/Language-ZH-CN.qm", ProgramDir() + "Language-ZH-CN.qm"));
    // Without the recording handler a real dialogToast comes up, which is what the watch listens
    // for.
    CModalSeam::SetToastHandler(nullptr);
    dialogMain main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    formSetting* page = SettingOf(main);
    ToastWatch watch;
    qApp->installEventFilter(&watch);
    // Declared after watch, so it runs before watch is destroyed, also when an ASSERT ends the
    // test early.
    const auto removeWatch = qScopeGuard([&watch] { qApp->removeEventFilter(&watch); });
    page->LanguageBox()->setCurrentIndex(1);
    // The first toast must be off screen before the next switch, or the two texts could not be
    // told apart by order. It comes up in Chinese and goes in English; the second does the
    // reverse, which gives the list compared at the end.
    ASSERT_TRUE(WaitGui([&] { return watch.texts.size() == 1; }));
    EXPECT_EQ(page->CheckNewVersionButton()->text(), "Check for updates");
    page->LanguageBox()->setCurrentIndex(0);
    ASSERT_TRUE(WaitGui([&] { return watch.texts.size() == 2; }));
    EXPECT_EQ(page->CheckNewVersionButton()->text(), QString::fromUtf8("检查更新"));
    EXPECT_EQ(watch.texts, QStringList({ "Switching, please wait...", QString::fromUtf8("正在切换，请稍候...") }));
}

// A switch that takes longer than its toast's minimum (a busy machine) ends the
// toast at once: it still goes in the new language, with the window behind it.
TEST_F(SettingsTest, ASwitchOutlastingItsToastEndsTheToastInTheNewLanguage)
{
    CModalSeam::SetToastHandler(nullptr);
    dialogMain main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QTranslator english;
    // Loaded beforehand, so that the work done during the toast is only the installing.
    ASSERT_TRUE(english.load(QStringLiteral(KG_PROGRAM_DIR "/Language-EN-US.qm")));
    ToastWatch watch;
    qApp->installEventFilter(&watch);
    const auto removeWatch = qScopeGuard([&watch] { qApp->removeEventFilter(&watch); });
    // Guards run in reverse order: the translator is removed first, then the filter, both while
    // the objects they refer to still exist.
    const auto removeEnglish = qScopeGuard([&english] { qApp->removeTranslator(&english); });
    // QT_TR_NOOP only marks the text and returns it unchanged. The toast is thus handed the source
    // text and its context, formSetting, and can look the text up again once the work has
    // installed the translator.
    dialogToast::ShowDuring(&main, "formSetting", QT_TR_NOOP("正在切换，请稍候..."), 4, 0,
        [&english] { qApp->installTranslator(&english); });
    ASSERT_TRUE(WaitGui([&] { return watch.texts.size() == 1; }));
    EXPECT_EQ(watch.texts, QStringList({ "Switching, please wait..." }));
}

// Starting from skin 1 makes index 0 a real change; choosing the skin already in force would
// trigger nothing.
TEST_F(SettingsTest, SkinSwitchStoresAndRestyles)
{
    UseSkin(1, 0);
    dialogMain main;
    main.show();
    formSetting* page = SettingOf(main);
    // Taken after the window is built, so a difference later on comes from the choice in the box
    // and not from opening the window.
    const QString before = qApp->styleSheet();
    page->SkinBox()->setCurrentIndex(0);
    EXPECT_EQ(CConfigDictionaryCenter::GetSkin(), 0);
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_NE(qApp->styleSheet(), before);
    EXPECT_TRUE(qApp->styleSheet().contains("skin_white_zh_cn"));
    std::string why;
    EXPECT_TRUE(DrawsAsWithOwnSheets(page, "skin_white_zh_cn", m_dir->path() + "/setting", &why)) << why;
}

// The page shows language, skin, start-up, close button and version; the
// temperature unit and the log export with its two separators stay hidden.
TEST_F(SettingsTest, OnlyTheOfferedRowsAreShown)
{
    for (int language : { 0, 1 }) {
        UseSkin(1, language);
        dialogMain main;
        main.show();
        // isVisible is true only when all parents are visible too, so the settings page has to be
        // the current one. Otherwise the checks for hidden rows would pass whatever the page did,
        // hence the ASSERT on the page itself below.
        ClickCentre(main.NavButton(enumStackedWidgetPage_Setting));
        formSetting* page = SettingOf(main);
        ASSERT_TRUE(page->isVisible());
        for (const char* name : { "labelTitle", "labelSeparator1", "labelLanguageTitle", "comboBoxLanguage",
                 "labelSkinTitle", "comboBoxSkin", "labelLaunchWithWindowsTitle", "checkBoxLaunchWithWindows",
                 "label_3", "radioButtonMinWindow", "radioButtonExit", "label_4", "labelSoftwareVersionNo",
                 "btnCheckNewVersion" }) {
            EXPECT_TRUE(page->findChild<QWidget*>(name)->isVisible()) << name << " " << language;
        }
        for (const char* name : { "labelTempratureTitle", "comboBoxTemperatureUnit", "labelSeparator2",
                 "labelExportLogTitle", "labelExportLogTip", "btnExportLog", "labelSeparator3" }) {
            EXPECT_FALSE(page->findChild<QWidget*>(name)->isVisible()) << name << " " << language;
        }
        // A language change keeps them so.
        CSkinSwitcher::SwitchSkinS(g_enumSkin, language == 0 ? enumLanguage_EN_US : enumLanguage_ZH_CN);
        // One row from each group is enough here: the export button must not come back, and the
        // version button must not vanish.
        EXPECT_FALSE(page->ExportButton()->isVisible());
        EXPECT_TRUE(page->CheckNewVersionButton()->isVisible());
    }
}

// With nothing stored beforehand, start with the session is on, and opening the window already
// writes the entry. Box, stored setting and entry file must then change together.
TEST_F(SettingsTest, StartWithTheSessionAndCloseMode)
{
    dialogMain main;
    main.show();
    ClickCentre(main.NavButton(enumStackedWidgetPage_Setting));
    formSetting* page = SettingOf(main);
    EXPECT_TRUE(page->LaunchBox()->isChecked());
    EXPECT_TRUE(QFile::exists(AutostartEntry()));
    ClickCentre(page->LaunchBox());
    EXPECT_FALSE(page->LaunchBox()->isChecked());
    EXPECT_FALSE(CIniAccess::GetIsLaunchWithWindows());
    EXPECT_FALSE(QFile::exists(AutostartEntry()));
    // Called directly, because clicks on a two-state box give only checked or unchecked. The
    // partly checked state has to count as on.
    page->on_checkBoxLaunchWithWindows_stateChanged(Qt::PartiallyChecked);
    EXPECT_TRUE(CIniAccess::GetIsLaunchWithWindows());
    EXPECT_TRUE(QFile::exists(AutostartEntry()));

    // Exit is clicked first, so that the following click on the other button is a real change from
    // 1 to 0.
    ClickCentre(page->ExitButton());
    EXPECT_EQ(CIniAccess::GetCloseWindowMode(), 1);
    ClickCentre(page->MinWindowButton());
    EXPECT_EQ(CIniAccess::GetCloseWindowMode(), 0);
}

// Goes through the outcomes of an export in turn: cancelled, packed, target not writable and no
// logs. Each has to be told by the toast that belongs to it, or by none when the user cancels.
TEST_F(SettingsTest, LogExportPacksThisRunsLogsAndTellsTheRealResult)
{
    // Month and day are padded to two digits, so 1 May becomes 05_01, and the milliseconds close
    // the name, which keeps exports within one second apart.
    EXPECT_EQ(formSetting::ProposedLogArchive("/home/u/Desktop", QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15, 123))),
        QString::fromUtf8("/home/u/Desktop/Kestrovane Gearhold日志.2024_05_01_09_30_15_123.zip"));

    const QString logs = m_machine.path() + "/logs";
    g_qstrLogDirFullPathName = logs;
    // The process number before .log tells the runs apart. Of the two files written here only the
    // one with this number belongs to the current run, hence a list of size 1.
    const qint64 pid = QCoreApplication::applicationPid();
    ASSERT_TRUE(SystemFixture::Write(logs + QString("/KestrovaneGearhold.2026121703.%1.log").arg(pid), "this run\n"));
    ASSERT_TRUE(SystemFixture::Write(logs + "/KestrovaneGearhold.2026121702.1.log", "another run\n"));
    EXPECT_EQ(formSetting::LogFilesOfThisRun(logs, pid).size(), 1);

    dialogMain main;
    main.show();
    ClickCentre(main.NavButton(enumStackedWidgetPage_Setting));
    formSetting* page = SettingOf(main);
    ShowExportRow(page);
    // Null at first, which stands for a cancelled dialog. The handler captures it by reference, so
    // a later assignment changes the reply without a new handler.
    QString answer;
    QStringList asked;
    CModalSeam::SetFileDialogHandler([&](const structFileDialogRequest& r) {
        asked << r.directory;
        return answer;
    });
    ClickCentre(page->ExportButton()); // cancelled
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].endsWith(".zip"));
    EXPECT_TRUE(page->ExportMission().isEmpty());
    EXPECT_TRUE(toasts.isEmpty());

    // The proposed kind of name, with a blank, Chinese and a quote in it.
    answer = m_machine.path() + QString::fromUtf8("/export/Kestrovane Gearhold日志 \"x\".zip");
    QDir().mkpath(m_machine.path() + "/export");
    ClickCentre(page->ExportButton());
    // The export runs as a task: its id is there right after the click, while the result arrives
    // later as a toast, for which the test waits up to a minute.
    EXPECT_FALSE(page->ExportMission().isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return !toasts.isEmpty(); }, 60000));
    EXPECT_EQ(toasts.last(), QCoreApplication::translate("formSetting", "日志导出完成"));
    QString listing, error, errorText;
    // The archive is listed with the packer itself, so the check covers what was really packed:
    // with process number 4321 the listing must contain .4321.log, and the other run's file must
    // be absent.
    ASSERT_TRUE(CCmdLineExecuterQT::ExecuteAndGetStdOutput("7za", { "l", answer }, listing, error, errorText, 30000));
    EXPECT_TRUE(listing.contains(QString(".%1.log").arg(pid)));
    EXPECT_FALSE(listing.contains("2026121702.1.log"));

    // A place that cannot be written: the toast says so.
    ASSERT_TRUE(SystemFixture::Write(m_machine.path() + "/plain-file", "x"));
    // The parent is a regular file, so nothing can be created below it, even by a user whom folder
    // permissions would not stop.
    answer = m_machine.path() + "/plain-file/logs.zip";
    // The success toast has to go first, or the wait below would end on it at once.
    toasts.clear();
    ClickCentre(page->ExportButton());
    ASSERT_TRUE(WaitUntil([&] { return !toasts.isEmpty(); }, 60000));
    EXPECT_EQ(toasts.last(), QCoreApplication::translate("formSetting", "日志导出失败"));

    // No log of this run: nothing to pack, and the toast says so at once.
    g_qstrLogDirFullPathName = m_machine.path() + "/empty";
    // No waiting this time: the failure must already be recorded when the click returns, as no
    // task is needed to find that there are no logs.
    toasts.clear();
    ClickCentre(page->ExportButton());
    EXPECT_EQ(toasts, QStringList { QCoreApplication::translate("formSetting", "日志导出失败") });
}

// The export proposes its archive in the user's documents folder (the home
// folder when there is none), never where the program was started, under a
// name in the interface's language.
TEST_F(SettingsTest, LogExportProposesTheDocumentsFolderInTheInterfacesLanguage)
{
    // A home folder of the test's own lets it create and remove Documents without touching the
    // user's.
    const QString home = m_machine.path() + "/home";
    ASSERT_TRUE(QDir().mkpath(home));
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));
    QTranslator english;
    // Runs when the test ends in any way, after the windows built in the loop are gone, so neither
    // HOME nor the translator leaks into the next test.
    const auto restore = qScopeGuard([&] {
        QCoreApplication::removeTranslator(&english);
        qputenv("HOME", oldHome);
    });
    ASSERT_TRUE(english.load(KG_PROGRAM_DIR "/Language-EN-US.qm"));
    QStringList asked;
    // Cancelling each time means that only the proposal is examined and no archive is written.
    CModalSeam::SetFileDialogHandler([&](const structFileDialogRequest& r) {
        asked << r.directory;
        return QString(); // cancelled
    });
    for (int language : { 0, 1 }) {
        UseSkin(1, language);
        if (language == 1) {
            QCoreApplication::installTranslator(&english);
        }
        dialogMain main;
        main.show();
        ClickCentre(main.NavButton(enumStackedWidgetPage_Setting));
        formSetting* page = SettingOf(main);
        ShowExportRow(page);
        // Without the folder first, then with it. The removal matters in the second language,
        // where the folder left by the first round would still be there.
        for (bool documents : { false, true }) {
            if (documents) {
                ASSERT_TRUE(QDir().mkpath(home + "/Documents"));
            } else {
                QDir(home + "/Documents").removeRecursively();
            }
            asked.clear();
            ClickCentre(page->ExportButton());
            ASSERT_EQ(asked.size(), 1);
            const QFileInfo proposed(asked[0]);
            // path() is the folder part of the proposal: home/Documents when that folder exists,
            // otherwise home itself.
            EXPECT_EQ(proposed.path(), documents ? home + "/Documents" : home) << language;
            EXPECT_TRUE(proposed.fileName().startsWith(
                language == 1 ? QString("Kestrovane Gearhold Log.") : QString::fromUtf8("Kestrovane Gearhold日志.")))
                << proposed.fileName().toStdString();
            // Catches Chinese characters anywhere in the English name, not just in its beginning.
            EXPECT_EQ(HasCjk(proposed.fileName()), language == 0) << proposed.fileName().toStdString();
        }
    }
}

TEST_F(SettingsTest, AboutBoxTextsFollowTheLanguage)
{
    for (int language : { 0, 1 }) {
        UseSkin(1, language);
        dialogAbout about(nullptr);
        about.show();
        EXPECT_EQ(about.NameAndVersion()->text(), "Kestrovane Gearhold v1.0.8.5");
        EXPECT_EQ(about.CopyRightChinese()->isVisible(), language == 0);
        EXPECT_TRUE(about.CopyRightEnglish()->text().startsWith("Copyright"));
        // Going from skin 1 to white restyles the open box. Name and version are checked again
        // afterwards, since a restyle must not put the form's own text back in their place.
        CSkinSwitcher::SwitchSkinS(enumSkin_White, g_enumLanguage);
        EXPECT_EQ(about.NameAndVersion()->text(), "Kestrovane Gearhold v1.0.8.5");
        std::string why;
        EXPECT_TRUE(DrawsAsWithOwnSheets(
            &about, CSkinSwitcher::GetSkinDirName(enumSkin_White, g_enumLanguage), m_dir->path() + "/about", &why))
            << why;
    }
}
