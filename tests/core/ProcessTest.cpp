// The real program and real child processes: single instance, files of a start,
// the skin and the device UUID across restarts, shut-down on SIGTERM, crash
// reports with and without the reporter library, and stopping Qlc31Service.
#include "CoreTestSupport.h"
#include "Qlc31ServiceControl.h"
#include "StartWorld.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

const QString kProgramDir = QStringLiteral(KG_PROGRAM_DIR);
QString testsBin()
{
    return QCoreApplication::applicationDirPath();
}

// The start tests' world (StartWorld.h), with this file's own bounds.
class World : public StartWorld {
public:
    QString cfg() const { return settings(); }
    void start(QProcess& p, const QStringList& args = {}) const
    {
        p.setProcessEnvironment(env());
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(prog() + "KestrovaneGearhold", args);
    }
    bool startServing(QProcess& p) const { return startServing(p, env()); }
    bool startServing(QProcess& p, const QProcessEnvironment& environment) const
    {
        return StartWorld::startServing(p, environment, 60000);
    }
    bool defersToTheFirst(const QProcessEnvironment& environment) const
    {
        return StartWorld::defersToTheFirst(environment, 30000);
    }
};

// True once the process has ended (also when it ended before the call).
bool ended(QProcess& p, int timeoutMs = 20000)
{
    return p.state() == QProcess::NotRunning || p.waitForFinished(timeoutMs);
}

void setSkinInDatabase(const QString& db, const char* value)
{
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &h), SQLITE_OK);
    const std::string sql
        = std::string("INSERT OR REPLACE INTO t_ConfigDictionary(FKeyName, FValue) VALUES('Skin','") + value + "');";
    EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
}

} // namespace

TEST(ProgramTest, SingleInstanceFilesRestartAndShutDown)
{
    World w;
    ASSERT_TRUE(w.ok);
    QProcess first;
    ASSERT_TRUE(w.startServing(first)) << w.log().toStdString();

    // A second start returns 0 at once; the first serves its connection.
    QProcess second;
    w.start(second, { "--ignored", "last" });
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(WaitFor([&] { return w.log().contains("SingleApplication::newLocalConnection Exit"); }));
    EXPECT_FALSE(w.log().contains(QStringLiteral("[%1]").arg(second.processId())));

    // The socket of the single instance is this user's only.
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(w.root + "/run/KestrovaneKestrovaneGearhold").constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);

    // Files of a start.
    EXPECT_TRUE(QFileInfo::exists(w.cfg() + "ConfigDictionary.db"));
    EXPECT_TRUE(QFileInfo(w.root + "/pd/KestrovaneGearhold").isDir());
    ASSERT_EQ(::stat(QFile::encodeName(w.logDir()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const QString uuid
        = QSettings(w.cfg() + "KestrovaneGearhold.ini", QSettings::IniFormat).value("Default/DeviceUUID").toString();
    EXPECT_EQ(uuid.size(), 36);
    EXPECT_FALSE(uuid.contains('{'));
    EXPECT_TRUE(w.log().contains("] ----InitData_Skin Enter\n"));
    EXPECT_TRUE(w.log().contains(":/Pictures/skin_black_"));

    // Qt's cache location of the program, emptied again at the end, which
    // the trace log tells of.
    const QString cache = w.root + "/home/.cache/Kestrovane/KestrovaneGearhold";
    ASSERT_FALSE(QFileInfo::exists(cache));
    ASSERT_TRUE(World::stop(first));
    const QString firstLog = w.log();
    EXPECT_TRUE(firstLog.contains("----ThreadDeleteLogFile::run Exit"));
    EXPECT_TRUE(firstLog.contains("main Exit"));
    EXPECT_TRUE(firstLog.contains("Qt: Cache directory does not exist: " + cache + "\n"));

    // Restart: the UUID stays, the stored skin is applied.
    setSkinInDatabase(w.cfg() + "ConfigDictionary.db", "0");
    QProcess again;
    ASSERT_TRUE(w.startServing(again));
    EXPECT_TRUE(w.log().contains(":/Pictures/skin_white_"));
    EXPECT_EQ(
        QSettings(w.cfg() + "KestrovaneGearhold.ini", QSettings::IniFormat).value("Default/DeviceUUID").toString(),
        uuid);
    // The ini file the program wrote itself is no damage to tell of.
    EXPECT_FALSE(w.log().contains("main: telling the user: "));
    EXPECT_TRUE(QDir(w.cfg()).entryList({ "*.damaged-*" }).isEmpty());
    ASSERT_TRUE(QDir().mkpath(cache + "/sub"));
    {
        QFile left(cache + "/sub/left-over");
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(World::stop(again));
    EXPECT_TRUE(w.log().contains("Qt: Cache directory cleared: " + cache + "\n"));
    EXPECT_TRUE(QDir(cache).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// A local server that runs as another user: bound by this (root) test, then
// serving as "nobody"; it prints what each client sends.
const char* const kForeignServer = R"(
import os, socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
os.setgid(65534)
os.setuid(65534)
s.listen(5)
print("ready", flush=True)
s.settimeout(60)
try:
    while True:
        c, _ = s.accept()
        c.settimeout(2)
        try:
            data = c.recv(4096)
        except Exception:
            data = b""
        print("got:" + data.decode(errors="replace"), flush=True)
        c.close()
except Exception:
    pass
)";

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(ProgramTest, SingleInstanceKeepsItsLockAndSocketInAFolderOfThisUser)
{
    // Without a runtime folder the lock and the socket live in a 0700 folder
    // in the user's cache folder; the shared temporary folder holds nothing of
    // the single-instance check.
    World w;
    ASSERT_TRUE(w.ok);
    QProcessEnvironment env = w.env();
    env.remove("XDG_RUNTIME_DIR");
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    const QString errors = w.root + "/stderr.txt";
    first.setStandardErrorFile(errors);
    ASSERT_TRUE(w.startServing(first, env)) << w.log().toStdString();
    // Only folders of this user, 0700: no file, socket or key file another
    // user could have made first.
    const QStringList entries = entriesOf(w.root + "/tmp");
    EXPECT_FALSE(entries.contains("Kestrovane." + QString::number(geteuid()))) << entries.join(' ').toStdString();
    // Qt is given that folder as its runtime folder too: it makes none of its
    // own ("runtime-<user>") in the temporary folder, and does not warn (below).
    EXPECT_TRUE(entries.filter(QRegularExpression("^runtime-")).isEmpty()) << entries.join(' ').toStdString();
    struct stat st { };
    for (const QString& entry : entries) {
        ASSERT_EQ(::lstat(QFile::encodeName(w.root + "/tmp/" + entry).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << entry.toStdString();
        EXPECT_EQ(st.st_uid, geteuid()) << entry.toStdString();
        EXPECT_EQ(st.st_mode & 0777, 0700u) << entry.toStdString();
    }
    const QString folder = w.root + "/home/.cache/KestrovaneGearhold/run";
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::lstat(QFile::encodeName(folder + "/KestrovaneKestrovaneGearhold").constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));

    // The second start of this user still finds the first.
    EXPECT_TRUE(w.defersToTheFirst(env));
    ASSERT_TRUE(World::stop(first));
    QFile said(errors);
    ASSERT_TRUE(said.open(QIODevice::ReadOnly));
    EXPECT_FALSE(said.readAll().contains("XDG_RUNTIME_DIR"));
    EXPECT_FALSE(w.log().contains("XDG_RUNTIME_DIR not set")) << w.log().toStdString();
    EXPECT_TRUE(entriesOf(w.root + "/tmp").filter(QRegularExpression("^runtime-")).isEmpty());
}

TEST(ProgramTest, SingleInstanceIgnoresOtherUsersAndSaysWhyItCannotStart)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    World w;
    ASSERT_TRUE(w.ok);

    // A server of another user on this user's socket name gets nothing; this
    // start serves itself.
    QProcess foreign;
    foreign.setProcessChannelMode(QProcess::MergedChannels);
    foreign.start("python3", { "-c", kForeignServer, w.root + "/run/KestrovaneKestrovaneGearhold" });
    ASSERT_TRUE(foreign.waitForReadyRead(20000));
    QByteArray heard = foreign.readAll();
    ASSERT_TRUE(heard.contains("ready")) << heard.constData();
    QProcess program;
    program.setProcessEnvironment(w.env());
    program.setProcessChannelMode(QProcess::MergedChannels); // the check speaks before the trace log exists
    program.start(w.prog() + "KestrovaneGearhold", { "--for-the-owner-only" });
    const QString marker = QStringLiteral("[%1] main: entering the event loop");
    ASSERT_TRUE(program.waitForStarted(20000));
    EXPECT_TRUE(WaitFor([&] { return w.log().contains(marker.arg(program.processId())) || ended(program, 0); }, 60000))
        << w.log().toStdString();
    foreign.waitForReadyRead(500);
    heard += foreign.readAll();
    EXPECT_FALSE(heard.contains("--for-the-owner-only")) << heard.constData();
    ASSERT_TRUE(World::stop(program)) << program.exitCode();
    const QByteArray said = program.readAll();
    EXPECT_TRUE(said.contains("runs as user 65534, not as this user; nothing is sent to it")) << said.constData();
    foreign.kill();
    foreign.waitForFinished(5000);

    // Without a runtime folder and without a home folder there is no folder
    // of this user for the check: the start serves without it, saying so on
    // standard error (its log is in the state folder named for it), and
    // never as a folder that is missing.
    QProcessEnvironment env = w.env();
    env.remove("XDG_RUNTIME_DIR");
    env.remove("HOME");
    const QString state = w.root + "/state";
    env.insert("XDG_STATE_HOME", state);
    QProcess unchecked;
    unchecked.setProcessEnvironment(env);
    unchecked.start(w.prog() + "KestrovaneGearhold", QStringList());
    ASSERT_TRUE(unchecked.waitForStarted(20000));
    const auto stateLog = [&state] {
        QString text;
        const QDir logs(state + "/KestrovaneGearhold/Logs");
        for (const QFileInfo& fi : logs.entryInfoList({ "*.data" }, QDir::Files, QDir::Name)) {
            QFile f(fi.absoluteFilePath());
            text += f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        }
        return text;
    };
    EXPECT_TRUE(
        WaitFor([&] { return stateLog().contains(marker.arg(unchecked.processId())) || ended(unchecked, 0); }, 60000))
        << stateLog().toStdString();
    // The notice at start names what is at fault, never a missing file or an empty name.
    EXPECT_TRUE(WaitFor([&] { return stateLog().contains("main: telling the user: "); })) << stateLog().toStdString();
    const QString told = stateLog().section("main: telling the user: ", 1).section('\n', 0, 0);
    EXPECT_TRUE(told.contains("cannot be used (there is no home folder: HOME is not set)")) << told.toStdString();
    EXPECT_FALSE(told.contains("No such file or directory")) << told.toStdString();
    EXPECT_FALSE(told.contains("  ")) << told.toStdString();
    ASSERT_TRUE(World::stop(unchecked)) << unchecked.exitCode();
    const QByteArray uncheckedSaid = unchecked.readAllStandardError();
    EXPECT_EQ(uncheckedSaid.count("this start serves without looking for another instance"), 1)
        << uncheckedSaid.constData();
    EXPECT_TRUE(uncheckedSaid.contains("there is no home folder: HOME is not set: settings are not kept"))
        << uncheckedSaid.constData();
    EXPECT_FALSE(uncheckedSaid.contains("No such file or directory")) << uncheckedSaid.constData();
}

TEST(ProgramTest, InstanceFoldersOfOthersArePassedOverAndOneInstanceStillServes)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    // Folders another user took first, or links, where this user's instance
    // folder was or is: the runtime folder, the old place in the temporary
    // folder, and the first place in the cache folder.
    struct structPlant {
        const char* how;
        bool link;
    };
    for (const structPlant& plant :
        { structPlant { "owned by another user", false }, structPlant { "a link", true } }) {
        SCOPED_TRACE(plant.how);
        World w;
        ASSERT_TRUE(w.ok);
        const QString elsewhere = w.root + "/elsewhere";
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        const QString cacheRun = w.root + "/home/.cache/KestrovaneGearhold/run";
        ASSERT_TRUE(QDir().mkpath(w.root + "/home/.cache/KestrovaneGearhold"));
        const QStringList places
            = { w.root + "/foreign-run", w.root + "/tmp/Kestrovane." + QString::number(geteuid()), cacheRun };
        for (const QString& place : places) {
            const QByteArray name = QFile::encodeName(place);
            if (plant.link) {
                ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), name.constData()), 0);
            } else {
                ASSERT_EQ(::mkdir(name.constData(), 0700), 0);
                ASSERT_EQ(::chown(name.constData(), 65534, 65534), 0);
            }
        }
        QProcessEnvironment env = w.env();
        env.insert("XDG_RUNTIME_DIR", places[0]);
        QProcess first;
        first.setProcessChannelMode(QProcess::MergedChannels);
        ASSERT_TRUE(w.startServing(first, env)) << w.log().toStdString();
        // Passed over with a word, in the trace log and on the terminal.
        const QString runtimeWord = QStringLiteral("XDG_RUNTIME_DIR=%1 is not used: ").arg(places[0]);
        const QString cacheWord = QStringLiteral("the runtime folder %1 (").arg(cacheRun);
        for (const QString& word : { runtimeWord, cacheWord }) {
            EXPECT_EQ(w.log().count("main: " + word), 1) << word.toStdString();
        }
        const QByteArray said = first.readAll();
        for (const QString& word : { runtimeWord, cacheWord }) {
            EXPECT_EQ(said.count(word.toUtf8()), 1) << said.constData();
        }
        struct stat st { };
        ASSERT_EQ(::lstat(QFile::encodeName(cacheRun + "-2/KestrovaneKestrovaneGearhold").constData(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_TRUE(entriesOf(elsewhere).isEmpty());

        EXPECT_TRUE(w.defersToTheFirst(env));
        ASSERT_TRUE(World::stop(first));
    }
}

TEST(ProgramTest, DamagedDatabasesAreKeptAsideAndTheUserIsToldOnce)
{
    World w;
    ASSERT_TRUE(w.ok);
    // The settings, the macros and the cooler's scenes, each damaged.
    const QString data = w.root + "/pd/KestrovaneGearhold/";
    const QStringList files = { w.cfg() + "ConfigDictionary.db", data + "TYK44Macro.db", data + "Qlc31Cooler.db" };
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QDir().mkpath(w.cfg()));
    for (const QString& file : files) {
        ASSERT_TRUE(WriteFile(file, QByteArray("garbage, no database ").repeated(100)));
    }
    QProcess program;
    ASSERT_TRUE(w.startServing(program)) << w.log().toStdString();
    EXPECT_TRUE(WaitFor([&] { return w.log().contains("main: telling the user: "); })) << w.log().toStdString();
    const QString log = w.log();
    EXPECT_EQ(log.count("main: telling the user: "), 1);
    const QString told = log.mid(log.indexOf("main: telling the user: "));
    for (const QString& file : files) {
        const QFileInfo info(file);
        const QStringList aside = info.dir().entryList({ info.fileName() + ".damaged-*" }, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << file.toStdString();
        EXPECT_TRUE(told.contains(aside[0])) << aside[0].toStdString();
        QFile kept(info.dir().filePath(aside[0]));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_TRUE(kept.readAll().startsWith("garbage, no database"));
    }
    // The message does not keep the program from ending when asked.
    ASSERT_TRUE(World::stop(program));
    EXPECT_TRUE(w.log().contains("main Exit"));
}

TEST(ProgramTest, DamagedIniAndTranslationAreKeptOutAndEveryNoticeIsInTheChosenLanguage)
{
    // English chosen; the main ini file 3,000 random bytes, the English
    // translation random bytes of its size, the settings database damaged.
    World w;
    ASSERT_TRUE(w.ok);
    QRandomGenerator random(3000);
    const auto randomBytes = [&random](int size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& byte : bytes) {
            byte = static_cast<char>(random.bounded(256));
        }
        return bytes;
    };
    const QByteArray ini = randomBytes(3000);
    ASSERT_TRUE(QDir().mkpath(w.cfg()));
    ASSERT_TRUE(WriteFile(w.cfg() + "LangCfg.ini", "[Default]\nLang=en-us\n"));
    ASSERT_TRUE(WriteFile(w.cfg() + "KestrovaneGearhold.ini", ini));
    ASSERT_TRUE(
        WriteFile(w.prog() + "Language-EN-US.qm", randomBytes(QFileInfo(kProgramDir + "/Language-EN-US.qm").size())));
    ASSERT_TRUE(WriteFile(w.cfg() + "ConfigDictionary.db", QByteArray("garbage, no database ").repeated(100)));

    QProcess program;
    ASSERT_TRUE(w.startServing(program)) << w.log().toStdString();
    ASSERT_TRUE(WaitFor([&] { return w.log().contains("main: telling the user: "); })) << w.log().toStdString();
    const QString log = w.log();
    EXPECT_EQ(log.count("main: telling the user: "), 1);
    const QString told = log.mid(log.indexOf("main: telling the user: "));
    EXPECT_TRUE(told.contains("The translation file Language-EN-US.qm is damaged")) << told.toStdString();
    EXPECT_TRUE(told.contains("The settings file KestrovaneGearhold.ini is damaged")) << told.toStdString();
    EXPECT_TRUE(told.contains("The settings file ConfigDictionary.db is damaged")) << told.toStdString();
    EXPECT_FALSE(told.contains(QString::fromUtf8("设置文件 ConfigDictionary.db 已损坏"))) << told.toStdString();
    EXPECT_TRUE(log.contains(w.prog() + "Language-EN-US.qm is damaged"));

    // The ini file is kept as it was, and a fresh one holds what the program keeps.
    const QStringList aside = QDir(w.cfg()).entryList({ "KestrovaneGearhold.ini.damaged-*" }, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(told.contains(aside[0]));
    QFile kept(w.cfg() + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), ini);
    EXPECT_EQ(QSettings(w.cfg() + "KestrovaneGearhold.ini", QSettings::IniFormat)
                  .value("Default/DeviceUUID")
                  .toString()
                  .size(),
        36);
    ASSERT_TRUE(World::stop(program));
}

TEST(ProgramTest, StartUpClosesARunningService)
{
    World w;
    ASSERT_TRUE(w.ok);
    QProcess service;
    service.setProcessEnvironment(w.env());
    service.start(testsBin() + "/fakesvc/Qlc31Service", QStringList());
    ASSERT_TRUE(service.waitForReadyRead(20000));
    QProcess program;
    ASSERT_TRUE(w.startServing(program));
    // Closed by its request, not by a signal.
    EXPECT_TRUE(ended(service));
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    ASSERT_TRUE(World::stop(program));

    // A service started with the runtime folder, the program without one
    // (its socket is then looked for elsewhere): the service still ends.
    QProcess sessionService;
    sessionService.setProcessEnvironment(w.env());
    sessionService.start(testsBin() + "/fakesvc/Qlc31Service", QStringList());
    ASSERT_TRUE(sessionService.waitForReadyRead(20000));
    QProcessEnvironment withoutRuntime = w.env();
    withoutRuntime.remove("XDG_RUNTIME_DIR");
    QProcess bare;
    ASSERT_TRUE(w.startServing(bare, withoutRuntime));
    EXPECT_TRUE(ended(sessionService));
    ASSERT_TRUE(World::stop(bare));
}

TEST(ServiceStopTest, CloseRequestThenSignals)
{
    World w;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(w.root + "/run"));
    const QString exe = testsBin() + "/fakesvc/Qlc31Service";

    EXPECT_FALSE(CloseQlc31ServiceByWindow(200)); // nothing listens
    EXPECT_EQ(KillQlc31ServiceProcesses(1000, 200, exe), 0);

    QProcess polite;
    polite.setProcessEnvironment(w.env());
    polite.start(exe, QStringList());
    ASSERT_TRUE(polite.waitForReadyRead(20000));
    EXPECT_TRUE(CloseQlc31ServiceByWindow(10000));
    EXPECT_TRUE(ended(polite));

    // A service that ignores the request is signalled.
    QProcess deaf;
    deaf.setProcessEnvironment(w.env());
    deaf.start(exe, { "--deaf" });
    ASSERT_TRUE(deaf.waitForReadyRead(20000));
    EXPECT_FALSE(CloseQlc31ServiceByWindow(300));
    EXPECT_EQ(KillQlc31ServiceProcesses(10000, 2000, exe), 1);
    EXPECT_TRUE(ended(deaf));

    // A service of another runtime folder (another session) is left alone.
    World other;
    QProcess foreign;
    foreign.setProcessEnvironment(other.env());
    foreign.start(exe, QStringList());
    ASSERT_TRUE(foreign.waitForReadyRead(20000));
    EXPECT_EQ(KillQlc31ServiceProcesses(1000, 200, exe), 0);
    EXPECT_EQ(foreign.state(), QProcess::Running);
    // Nor by a caller that has no runtime folder at all; that one asks the
    // service where the service listens then: in this user's cache folder.
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(KillQlc31ServiceProcesses(1000, 200, exe), 0);
    EXPECT_EQ(foreign.state(), QProcess::Running);
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    qputenv("HOME", QFile::encodeName(w.root + "/home"));
    qunsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(Qlc31ServiceSocketPath(), w.root + "/home/.cache/KestrovaneGearhold/run/Qlc31Service");
    qputenv("HOME", savedHome);
    if (!savedCache.isNull()) {
        qputenv("XDG_CACHE_HOME", savedCache);
    }
    foreign.kill();
    foreign.waitForFinished(10000);

    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

TEST(CrashTest, ReportsWithAndWithoutTheReporterLibrary)
{
    struct Case {
        bool withLibrary;
        const char* how;
        int signal;
    };
    for (const Case& c : { Case { true, "SEGV", SIGSEGV }, Case { false, "ABRT", SIGABRT } }) {
        SCOPED_TRACE(c.how);
        World w;
        // The mouse library's log of this user, in its folder of the trace-log folder.
        ASSERT_TRUE(QDir().mkpath(w.logDir() + "/Pointerwire"));
        QFile mouseLog(w.logDir() + "/Pointerwire/async_log.log");
        ASSERT_TRUE(mouseLog.open(QIODevice::WriteOnly));
        mouseLog.write("mouse library before the crash\r\n");
        mouseLog.close();
        QTemporaryDir emptyLibDir;
        QProcess child;
        QProcessEnvironment env = w.env();
        env.insert("ASAN_OPTIONS", "detect_leaks=0:handle_abort=0:handle_segv=0");
        child.setProcessEnvironment(env);
        child.start(
            testsBin() + "/kg_crash_child", { c.withLibrary ? kProgramDir : emptyLibDir.path(), w.logDir(), c.how });
        ASSERT_TRUE(child.waitForStarted(20000));
        const qint64 pid = child.processId();
        ASSERT_TRUE(ended(child, 60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << out.toStdString();
        const QString reports = w.root + "/home/.local/state/KestrovaneGearhold/CrashReports";
        QString report;
        if (c.withLibrary) {
            EXPECT_TRUE(out.contains("reporter installed")) << out.toStdString();
            const QStringList folders = QDir(reports).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            ASSERT_EQ(folders.size(), 1) << reports.toStdString();
            EXPECT_TRUE(folders.first().endsWith(QStringLiteral(".%1").arg(pid)));
            const QString folder = reports + "/" + folders.first();
            QFile f(folder + "/crash.txt");
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            report = QString::fromUtf8(f.readAll());
            // The trace log of this start is attached.
            const QStringList logs = QDir(folder).entryList({ "*.data" }, QDir::Files);
            ASSERT_EQ(logs.size(), 1);
            QFile copy(folder + "/" + logs.first());
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_TRUE(copy.readAll().contains("child before the crash"));
            // So is the mouse library's log.
            QFile mouseCopy(folder + "/async_log.log");
            ASSERT_TRUE(mouseCopy.open(QIODevice::ReadOnly)) << QDir(folder).entryList().join(' ').toStdString();
            EXPECT_TRUE(mouseCopy.readAll().contains("mouse library before the crash"));
        } else {
            EXPECT_TRUE(out.contains("fallback installed")) << out.toStdString();
            const QStringList files = QDir(reports).entryList({ "*.dmp" }, QDir::Files);
            ASSERT_EQ(files.size(), 1);
            EXPECT_TRUE(
                QRegularExpression(QStringLiteral("^\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d\\.%1\\.dmp$").arg(pid))
                    .match(files.first())
                    .hasMatch())
                << files.first().toStdString();
            QFile f(reports + "/" + files.first());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            report = QString::fromUtf8(f.readAll());
        }
        EXPECT_TRUE(report.contains(QStringLiteral("signal: %1").arg(c.signal))) << report.toStdString();
        EXPECT_TRUE(report.contains("backtrace:\n"));
        struct stat st { };
        ASSERT_EQ(::stat(QFile::encodeName(reports).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u);
    }
}
