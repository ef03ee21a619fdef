// Program entry of KestrovaneGearhold: start-up, the Qt event loop and the
// shut-down in a fixed order.
#include "ConfigDictionaryCenter.h"
#include "ConfigDictionarySQLite.h"
#include "DllCrashRpt.h"
#include "DllHostMetrics.h"
#include "DllPointerwireQT.h"
#include "DllQuillbookQT.h"
#include "DoEverythingCenter.h"
#include "Globals.h"
#include "HomePages.h"
#include "IniAccess.h"
#include "JlUfwUpgrader.h"
#include "MissionCenter.h"
#include "Qlc31BleWiring.h"
#include "Qlc31CoolerSQLite.h"
#include "Qlc31CoolerWiring.h"
#include "Qlc31FunctionPages.h"
#include "Qlc31Replies.h"
#include "Qlc31ServiceControl.h"
#include "SettingsFolder.h"
#include "SingleApplication.h"
#include "StartupSteps.h"
#include "StaticPubFunc.h"
#include "TYK44JsonInfo.h"
#include "TYK44MacroSQLite.h"
#include "TerminalMessages.h"
#include "ThreadDeleteLogFile.h"
#include "ThreadGetSystemInfo.h"
#include "TraceLog.h"
#include "Tyk44MouseWiring.h"
#include "USBNetworkCenter.h"
#include "UserDirs.h"
#include "WebService.h"
#include "WebServiceAccessCenter.h"
#include "dialogMain.h"
#include "dialogMsgBox.h"
#include "formHomepageKestrovaneGearhold.h"
#include "formTYK44.h"

#include "KgResources.h"

#include <QAbstractEventDispatcher>
#include <QDebug>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QResource>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace {

// SIGTERM and SIGINT end the event loop through a pipe, so the shut-down order
// below runs as it does for a quit from the tray menu.
int g_quitPipe[2] = { -1, -1 };

void onQuitSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    if (write(g_quitPipe[1], &byte, 1) < 0) {
        // nothing more can be done inside a signal handler
    }
    errno = saved;
}

std::unique_ptr<QSocketNotifier> installQuitSignals(QCoreApplication& app)
{
    if (pipe2(g_quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return nullptr;
    }
    auto notifier = std::make_unique<QSocketNotifier>(g_quitPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &app, [&app] {
        char buf[16];
        while (read(g_quitPipe[0], buf, sizeof buf) > 0) { }
        WriteTraceLog("main: quit signal received");
        app.quit();
    });
    struct sigaction sa { };
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    return notifier;
}

void loadFonts()
{
    const QStringList files = { ":/Fonts/Kestrovane_Medium.ttf", ":/Fonts/Kestrovane_Regular.ttf",
        ":/Fonts/Kestrovane_UI.ttf", ":/Fonts/Kestrovane_Light.ttf" };
    for (const QString& file : files) {
        // Registered from the program's own bytes where they lie unpacked:
        // the font database keeps the data, and a copy would hold megabytes.
        const QResource resource(file);
        if (!resource.isValid()) {
            continue;
        }
        const QByteArray data = resource.compressionAlgorithm() == QResource::NoCompression
            ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), static_cast<int>(resource.size()))
            : resource.uncompressedData();
        const int id = QFontDatabase::addApplicationFontFromData(data);
        if (id < 0) {
            continue;
        }
        for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
            qDebug() << "strFamily : " << family;
        }
    }
}

// Returns what the user must be told about the databases (empty: nothing).
QString createDatabases()
{
    // The GUI thread never waits long for a database another process holds.
    QStringList problems;
    for (const QString& problem : { CConfigDictionaryCenter::OpenAtStartup(kConfigDictionaryStartupBusyTimeoutMs),
             CTYK44MacroSQLiteVelmarshTryShell::OpenAtStartup(kConfigDictionaryStartupBusyTimeoutMs),
             CQlc31CoolerSQLiteShell::OpenAtStartup() }) {
        if (!problem.isEmpty()) {
            problems << problem;
        }
    }
    return problems.join(QStringLiteral("\n\n"));
}

// Longest wait at exit for a cooler firmware burn that is still running.
constexpr int kUpgradeFinishWaitMs = 120000;

// Room for a notice of a few lines, and for each further paragraph.
constexpr int kNoticeWidth = 460;
constexpr int kNoticeHeight = 200;
constexpr int kNoticeParagraphHeight = 110;

// Shows the text once the event loop runs (the start is not held up by it).
void tellUserOnce(QWidget* window, const QString& text)
{
    if (text.isEmpty()) {
        return;
    }
    QTimer::singleShot(0, window, [window, text] {
        WriteTraceLog("main: telling the user: %s", text.toUtf8().constData());
        const int paragraphs = text.count(QStringLiteral("\n\n")) + 1;
        dialogMsgBox::MsgBox(window, text, NoticeTitle(), enumMsgBoxButton_OK, enumMsgBoxIcon_Warning, QString(), -100,
            kNoticeWidth, kNoticeHeight + (paragraphs - 1) * kNoticeParagraphHeight);
    });
}

// A start that cannot tell whether another instance runs ends, but never
// without a word: the reason goes to the trace log and to the user.
void tellUserWhyNotStarted(const QString& problem)
{
    InitGlobalPaths();
    SetTraceLogFilePath(g_strLogFileFullPathName);
    QString error;
    CDllQuillbookQT::Instance().InitData(error);
    InitData_Translator();
    const QString text = g_enumLanguage == enumLanguage_EN_US
        ? QStringLiteral("KestrovaneGearhold cannot start: it cannot tell whether it is already running, because %1.")
        : QStringLiteral("KestrovaneGearhold 无法启动：无法判断程序是否已在运行，原因：%1。");
    WriteTraceLog("main: not started: %s", problem.toUtf8().constData());
    if (g_qstrLogDirFullPathName.isEmpty()) {
        // No log of the user's own to say it in: the terminal at least.
        qWarning("not started: %s", problem.toUtf8().constData());
    }
    KgInitResources();
    dialogMsgBox::MsgBox(nullptr, text.arg(problem), NoticeTitle(), enumMsgBoxButton_OK, enumMsgBoxIcon_Error,
        QString(), -100, kNoticeWidth, kNoticeHeight);
}

void setScaleAndPlatformEnv()
{
    // Per-monitor DPI awareness is the desktop's business here; only Qt's scale
    // factor is chosen from the start screen.
    const QString scale = countWinScale();
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "0");
    qputenv("QT_SCALE_FACTOR", scale.toUtf8());
    qputenv("QT_FONT_DPI", "96");
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    // Nothing here draws with OpenGL: under X11 the platform would otherwise
    // load its GL integration (Mesa's driver and LLVM with it) before the first
    // window, for a slower start and tens of MiB more resident. A value the
    // user set stays.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    }
    // The window repaints small parts at a time (the figures once a second):
    // drawn through X's shared memory, each repaint costs a round trip to the
    // X server that wakes two threads; sent as plain images it costs none.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", "1");
    }
}

void registerMetaTypes()
{
    // The records and enums that cross threads in queued signals.
    CWebServiceAccessCenter::RegisterMetaTypes();
    CDoEverythingCenter::RegisterMetaTypes();
    RegisterQlc31MetaTypes();
    RegisterTYK44JsonInfoMetaTypes();
    RegisterTYK44MacroMetaTypes();
}

// A library that fails to load is tried once more.
void loadLibraries()
{
    QString error;
    if (!CDllQuillbookQT::Instance().InitData(error)) {
        CDllQuillbookQT::Instance().InitData(error);
    }
    if (!CDllHostMetrics::Instance().InitData(error)) {
        CDllHostMetrics::Instance().InitData(error);
    }
    // The mouse library stays loaded until the process ends.
    if (!CDll_Pointerwire_QT::Instance().InitData(error)) {
        CDll_Pointerwire_QT::Instance().InitData(error);
    }
}

void configureWebService()
{
    // The update host and an optional extra CA bundle are settings of the main ini file.
    CWebService::SetUpdateHost(CIniAccess::GetValue("UpdateHost"));
    const QString extraCa = CIniAccess::GetValue("ExtraCaBundle");
    if (!extraCa.isEmpty()) {
        CWebService::SetExtraCaBundle(extraCa);
    }
}

void registerPagesAndWiring()
{
    // The home and settings pages, the about dialog and the online update.
    RegisterHomePages();

    // The cooler's page and the fan presets.
    RegisterCoolerPages();
    formHomepageKestrovaneGearhold::SetQlc31ProductFactory(CreateQlc31ProductCard);
    // The cooler's light, screen, scene and settings pages.
    RegisterQlc31FunctionPages();

    // The mouse's page and wiring. The main window reads its start page from the main ini file.
    RegisterTyk44Pages();
    RegisterTyk44Wiring();
}

// Crash handling: the crash reporter, or the crash-file fallback without it.
void installCrashHandling(CDllCrashRpt& crashRpt)
{
    if (crashRpt.InitData() && crashRpt.CanInstall()) {
        InstallCrashRpt();
    } else {
        InstallCrashFileFallback();
    }
}

void setFontAndTraceLog()
{
    KgInitResources();
    loadFonts();
    QFont font;
    font.setFamily(QObject::tr("微软雅黑"));
    QApplication::setFont(font);
    // The process's 8-bit encoding is UTF-8 here; no codec is set.

    qDebug() << "g_qstrCurrentExeFileFullPathName : " << g_qstrCurrentExeFileFullPathName;
    qDebug() << "g_qstrCurrentPath : " << g_qstrCurrentPath;
    qDebug() << "g_qstrLogFileFullPathName : " << g_qstrLogFileFullPathName;
    SetTraceLogFilePath(g_strLogFileFullPathName);
}

void logStart()
{
    WriteTraceLog("main Enter...");
    WriteTraceLog("%s", g_qstrCurrentPath.toUtf8().constData());
    WriteTraceLog("main: QThread::currentThread(0x%llx), QThread::currentThreadId(0x%llx)",
        static_cast<unsigned long long>(reinterpret_cast<quintptr>(QThread::currentThread())),
        static_cast<unsigned long long>(reinterpret_cast<quintptr>(QThread::currentThreadId())));
}

// The shut-down, in a fixed order.
void shutDown(ThreadDeleteLogFile& retention, CDllCrashRpt& crashRpt, std::unique_ptr<dialogMain>& mainWindow)
{
    retention.StopAndWait();
    CStaticPubFunc::ClearCacheDirectory();
    crashRpt.UninstallAtExit();
    // A firmware burn in progress is let finish: stopping it would leave the
    // cooler without firmware. Waited for before the window goes, since the
    // window's end starts Qlc31Service, which gives way to a program still running.
    if (!JlUfwUpgrader::WaitForIdle(kUpgradeFinishWaitMs)) {
        WriteTraceLog("main: a cooler firmware upgrade was still running at exit");
    }
    mainWindow.reset();
    ThreadGetSystemInfo::DestroyInstance();
    CConfigDictionaryCenter::WaitForPendingWrites(3000);
    CMissionCenterBase::StopAll();
    CUSBNetworkCenter::ReleaseUSB();
}

// Another instance runs, or whether one does cannot be told: this start ends,
// with the reason told in the second case. Returns the exit code.
int leaveToRunningInstance(const SingleApplication& app)
{
    if (!app.startProblem().isEmpty()) {
        tellUserWhyNotStarted(app.startProblem());
        return 1;
    }
    return 0;
}

// What the user's folders and the single-instance check found at start.
void logStartNotes(const SingleApplication& app)
{
    for (const std::string& note : kguserdirs::FolderNotes()) {
        WriteTraceLog("main: %s", note.c_str());
    }
    for (const QString& warning : app.startWarnings()) {
        WriteTraceLog("main: %s", warning.toUtf8().constData());
    }
}

// The settings and the language; returns what the user must be told about them.
QStringList prepareSettings()
{
    // The user's settings folder before anything reads a setting; the settings
    // an earlier start kept beside the program are moved over once.
    const QString settingsFolder = g_qstrConfigPath;
    const int settingsFolderError = PrepareSettingsFolder();
    // The language first, so that whatever the user is told at start comes in
    // the language the window shows; the ini files are checked before anything
    // reads them.
    QStringList notices = { InitData_Translator(), SettingsFolderNotice(settingsFolder, settingsFolderError),
        CIniAccess::KeepDamagedFilesAside() };
    {
        QString error;
        CStaticPubFunc::SetAutoRun(CIniAccess::GetIsLaunchWithWindows(), QString(), QString(), error, QString());
    }
    return notices;
}

// The pages, the main window with the cooler's links, shown; the notices are
// told once the event loop runs.
std::unique_ptr<dialogMain> showMainWindow(SingleApplication& app, const QString& notices)
{
    registerPagesAndWiring();
    auto mainWindow = std::make_unique<dialogMain>(nullptr);
    // The cooler's USB wiring and the hand-over with Qlc31Service.
    AttachQlc31Wiring(mainWindow.get());
    // The cooler's Bluetooth link (in process or through GattlinkAgent) and the Bluetooth guide.
    AttachQlc31BleLink(mainWindow.get());
    app.setMainWindow(mainWindow.get());
    mainWindow->show();
    tellUserOnce(mainWindow.get(), notices);
    return mainWindow;
}

// Returns the event loop's exit code.
int runEventLoop(SingleApplication& app)
{
    // The trace log holds its lines in memory; they go to the file whenever
    // the program has nothing else to do (and at the latest a moment later).
    QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [] { FlushTraceLog(); });
    WriteTraceLog("main: entering the event loop");
    const int result = app.exec();
    WriteTraceLog("main: event loop left (%d)", result);
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    // Only folders of the user's own from here on, for Qt and the programs
    // started from here too; a variable passed over is said on standard error.
    kguserdirs::SettleEnvironment(true);
    InstallTerminalMessageHandler("KestrovaneGearhold"); // debug lines to the trace log, not the terminal
    qDebug() << "main Enter";

    // Qlc31Service must not drive the cooler while the program runs.
    StopQlc31Service(3000, 30000);

    setScaleAndPlatformEnv();

    auto app = std::make_unique<SingleApplication>(argc, argv);
    if (app->isRunning()) {
        const int exitCode = leaveToRunningInstance(*app);
        app.reset();
        return exitCode;
    }
    // (No COM to initialise on this platform.)

    InitGlobalPaths();

    CDllCrashRpt& crashRpt = CDllCrashRpt::Instance();
    installCrashHandling(crashRpt);

    CStaticPubFunc::ClearCacheDirectory();

    registerMetaTypes();

    setFontAndTraceLog();

    loadLibraries();

    logStart();
    logStartNotes(*app);

    QStringList notices = prepareSettings();

    configureWebService();

    InitGlobalDatabasePaths(CStaticPubFunc::GetProgramDataPath());
    notices << createDatabases();
    notices.removeAll(QString());

    InitData_DeviceUUID();
    InitData_Skin();

    // The cooler's USB worker (VID 0xE2B7, PID 0x7001) and its signals.
    CUSBNetworkCenter::InitUSB();

    auto retention = std::make_unique<ThreadDeleteLogFile>(nullptr);
    retention->start(QThread::InheritPriority);

    auto mainWindow = showMainWindow(*app, notices.join(QStringLiteral("\n\n")));

    auto quitNotifier = installQuitSignals(*app);
    const int result = runEventLoop(*app);

    // Shut-down.
    shutDown(*retention, crashRpt, mainWindow);
    retention.reset();
    quitNotifier.reset();
    WriteTraceLog("main Exit");
    app.reset();
    return result;
}
