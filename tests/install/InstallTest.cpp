// The whole install (`cmake --install` into a scratch prefix): every program,
// library and data file in place, every library found without
// LD_LIBRARY_PATH, a valid desktop entry; the read-only install run by another
// user (uid 65534) against the simulated devices, keeping that user's settings
// in that user's folders and changing nothing under the prefix. And the move of
// the settings an earlier start left beside a writable program folder.
#include "DevsimClient.h"
#include "Globals.h"
#include "SettingsFolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>

namespace {

const QString kProgramDir = QStringLiteral(KG_PROGRAM_DIR);
constexpr uid_t kOtherUser = 65534;

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "install_test";
        static char* argv[] = { name, nullptr };
        if (QCoreApplication::instance() == nullptr) {
            new QCoreApplication(argc, argv);
        }
    }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 60000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return condition();
        }
        QThread::msleep(20);
    }
    return true;
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Runs a program to its end; its output (both channels) and exit code.
int RunTool(const QString& program, const QStringList& args, QString* output = nullptr,
    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(30000) || !p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished(10000);
        return -1;
    }
    if (output != nullptr) {
        *output = QString::fromLocal8Bit(p.readAll());
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Every entry under root as it stands: type, mode, owner, size, times of
// change, link target and the SHA-256 of each file's bytes.
std::map<QString, QString> Listing(const QString& root)
{
    std::map<QString, QString> entries;
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st { };
        if (lstat(QFile::encodeName(path).constData(), &st) != 0) {
            entries[path] = QStringLiteral("gone");
            continue;
        }
        QString line = QStringLiteral("mode %1 uid %2 size %3 mtime %4.%5 ctime %6.%7")
                           .arg(st.st_mode, 0, 8)
                           .arg(st.st_uid)
                           .arg(st.st_size)
                           .arg(st.st_mtim.tv_sec)
                           .arg(st.st_mtim.tv_nsec)
                           .arg(st.st_ctim.tv_sec)
                           .arg(st.st_ctim.tv_nsec);
        if (S_ISLNK(st.st_mode)) {
            line += " -> " + QFile::symLinkTarget(path);
        } else if (S_ISREG(st.st_mode)) {
            line += " sha256 " + QCryptographicHash::hash(ReadFile(path), QCryptographicHash::Sha256).toHex();
        }
        entries[QDir(root).relativeFilePath(path)] = line;
    }
    return entries;
}

bool IsElf(const QString& path)
{
    QFile f(path);
    return QFileInfo(path).isFile() && !QFileInfo(path).isSymLink() && f.open(QIODevice::ReadOnly)
        && f.read(4)
        == QByteArray("\x7f"
                      "ELF");
}

// The text of every file under folder (the trace logs wherever they are kept).
QString AllText(const QString& folder)
{
    QString text;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (!info.isSymLink() && info.size() < 64 * 1024 * 1024 && !path.endsWith(".db")) {
            text += QString::fromUtf8(ReadFile(path));
        }
    }
    return text;
}

// A loopback port nobody listens on, for the agent's link.
uint16_t FreeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
}

// The processes whose program file is exe (a program of the scratch install).
std::vector<pid_t> ProcessesOf(const QString& exe)
{
    std::vector<pid_t> pids;
    DIR* proc = opendir("/proc");
    while (proc != nullptr) {
        const dirent* e = readdir(proc);
        if (e == nullptr) {
            break;
        }
        const pid_t pid = static_cast<pid_t>(atoi(e->d_name));
        if (pid > 0 && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == exe) {
            pids.push_back(pid);
        }
    }
    if (proc != nullptr) {
        closedir(proc);
    }
    return pids;
}

// The build installed once for the whole test program into a scratch prefix.
class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_root = std::make_unique<QString>(QString::fromStdString(MakeTempDir("kg-install")));
        ASSERT_FALSE(s_root->isEmpty());
        chmod(QFile::encodeName(*s_root).constData(), 0755); // the other user walks through it
        s_installRc = RunTool(QStringLiteral(KG_CMAKE_COMMAND),
            { "--install", QStringLiteral(KG_BINARY_DIR), "--prefix", Prefix() }, &s_installOutput);
    }
    static void TearDownTestSuite()
    {
        if (s_root != nullptr) {
            RunTool("chmod", { "-R", "u+w", *s_root });
            RemoveTree(s_root->toStdString());
        }
    }
    void SetUp() override { ASSERT_EQ(s_installRc, 0) << s_installOutput.toStdString(); }

    static QString Prefix() { return *s_root + "/prefix"; }
    static QString ProgramFolder() { return Prefix() + "/lib/KestrovaneGearhold"; }

    static std::unique_ptr<QString> s_root;
    static int s_installRc;
    static QString s_installOutput;
};
std::unique_ptr<QString> InstallTest::s_root;
int InstallTest::s_installRc = -1;
QString InstallTest::s_installOutput;

} // namespace

TEST_F(InstallTest, EveryPartIsInstalledAndEveryLibraryFoundWithoutTheBuild)
{
    // What the build's program folder holds, the install's holds.
    for (const char* name :
        { "KestrovaneGearhold", "Qlc31Service", "GattlinkAgent", "Flashsmith/Flashsmith", "libPointerwire.so",
            "libGattlink.so", "libGattlink64.so", "libHostMetrics.so", "libQlc31CoolerComm.so", "libQuillbook.so",
            "libCrashRpt.so", "libcpuidsdk.so", "libjl_firmware_upgrade_x86.so", "Language-ZH-CN.qm",
            "Language-EN-US.qm", "translations/qt_zh_CN.qm", "translations/qtbase_zh_CN.qm", "Qlc31UfwCheck.data" }) {
        EXPECT_TRUE(QFileInfo(ProgramFolder() + "/" + name).isFile()) << name;
    }
    for (const QString& name : QDir(kProgramDir).entryList(QDir::Files)) {
        if (name.startsWith("lib") && name.endsWith(".so")) {
            EXPECT_TRUE(QFileInfo(ProgramFolder() + "/" + name).isFile()) << name.toStdString();
        }
    }
    EXPECT_EQ(ReadFile(ProgramFolder() + "/Qlc31UfwCheck.data"), ReadFile(kProgramDir + "/Qlc31UfwCheck.data"));
    for (const QString& qm : QDir(kProgramDir + "/translations").entryList({ "*.qm" })) {
        EXPECT_TRUE(QFileInfo(ProgramFolder() + "/translations/" + qm).isFile()) << qm.toStdString();
    }

    // The command: a relative link to the program.
    const QString command = Prefix() + "/bin/KestrovaneGearhold";
    const QFileInfo link(command);
    ASSERT_TRUE(link.isSymLink());
    char target[4096] = {};
    ASSERT_GT(readlink(QFile::encodeName(command).constData(), target, sizeof target - 1), 0);
    EXPECT_NE(target[0], '/') << target;
    EXPECT_EQ(link.canonicalFilePath(), QFileInfo(ProgramFolder() + "/KestrovaneGearhold").canonicalFilePath());

    // The udev rule and the icon.
    EXPECT_EQ(ReadFile(Prefix() + "/lib/udev/rules.d/70-kestrovane-gearhold.rules"),
        ReadFile(QStringLiteral(KG_SOURCE_DIR) + "/scripts/udev/70-kestrovane-gearhold.rules"));
    EXPECT_TRUE(QFileInfo(Prefix() + "/share/icons/hicolor/scalable/apps/kestrovane-gearhold.svg").isFile());

    // Every ELF finds every library it needs, from the install alone: no
    // LD_LIBRARY_PATH, and no search path into the build.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("LD_LIBRARY_PATH");
    env.remove("LD_PRELOAD");
    int elves = 0;
    QDirIterator it(Prefix(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!IsElf(path)) {
            continue;
        }
        ++elves;
        QString out;
        EXPECT_EQ(RunTool("ldd", { path }, &out, env), 0) << path.toStdString() << "\n" << out.toStdString();
        EXPECT_FALSE(out.contains("not found")) << path.toStdString() << "\n" << out.toStdString();
        QString dynamic;
        ASSERT_EQ(RunTool("readelf", { "-d", path }, &dynamic), 0);
        EXPECT_FALSE(dynamic.contains(QStringLiteral(KG_BINARY_DIR))) << path.toStdString() << dynamic.toStdString();
        EXPECT_FALSE(dynamic.contains(QStringLiteral(KG_SOURCE_DIR))) << path.toStdString() << dynamic.toStdString();
    }
    EXPECT_GE(elves, 13);

    // The desktop entry: valid, naming the installed command and the icon.
    const QString entry = Prefix() + "/share/applications/kestrovane-gearhold.desktop";
    ASSERT_TRUE(QFileInfo(entry).isFile());
    QString verdict;
    EXPECT_EQ(RunTool("desktop-file-validate", { entry }, &verdict), 0) << verdict.toStdString();
    EXPECT_FALSE(verdict.contains("error")) << verdict.toStdString();
    const QString text = QString::fromUtf8(ReadFile(entry));
    EXPECT_TRUE(text.contains("\nExec=" + command + "\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nIcon=kestrovane-gearhold\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nName=KestrovaneGearhold\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nCategories=")) << text.toStdString();
}

TEST_F(InstallTest, ReadOnlyInstallRunsForAnotherUserWithItsSettingsInThatUsersFolders)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to start the program as another user";
    }
    // An old settings file left in the program folder of the install: not the
    // user's, in a folder the user cannot write, so neither moved nor used.
    const QByteArray stale = "[Default]\nDeviceUUID=00000000-0000-0000-0000-000000000000\n";
    ASSERT_TRUE(WriteFile(ProgramFolder() + "/KestrovaneGearhold.ini", stale));
    ASSERT_EQ(RunTool("chmod", { "-R", "a-w", Prefix() }), 0);
    const auto before = Listing(Prefix());

    // The other user's own folders.
    const QString user = *s_root + "/user";
    const QString home = user + "/home";
    for (const QString& folder : { user, home, user + "/run", user + "/tmp", user + "/pd" }) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(chown(QFile::encodeName(folder).constData(), kOtherUser, kOtherUser), 0);
        ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0700), 0);
    }
    chmod(QFile::encodeName(user).constData(), 0755);

    // The simulated mouse and cooler, reachable by that user.
    const QString simDir = *s_root + "/sim";
    ASSERT_TRUE(QDir().mkpath(simDir));
    chmod(QFile::encodeName(simDir).constData(), 0755);
    DevsimProcess sim;
    const mode_t savedMask = umask(0);
    const bool simStarted = sim.Start(simDir.toStdString(), { "--mouse", "--cooler-usb", "--cooler-ble" });
    umask(savedMask);
    ASSERT_TRUE(simStarted);
    // Bluetooth only through the agent: the program must find GattlinkAgent
    // beside itself, started by name as it is.
    ASSERT_EQ(sim.Control("cooler-ble radio 64only"), "ok");
    const std::string agentPort = std::to_string(FreeLoopbackPort());

    const QString output = *s_root + "/program-output.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(QFile::encodeName(output).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
        if (setgroups(0, nullptr) != 0 || setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) {
            _exit(125);
        }
        for (const char* name :
            { "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "LD_LIBRARY_PATH", "LD_PRELOAD",
                "KG_PROGRAM_DIR", "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS" }) {
            unsetenv(name);
        }
        setenv("HOME", QFile::encodeName(home).constData(), 1);
        setenv("XDG_RUNTIME_DIR", QFile::encodeName(user + "/run").constData(), 1);
        setenv("TMPDIR", QFile::encodeName(user + "/tmp").constData(), 1);
        setenv("PROGRAMDATA", QFile::encodeName(user + "/pd").constData(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("KESTROVANE_DEVSIM", QFile::encodeName(simDir).constData(), 1);
        setenv("KG_AGENT_PORT", agentPort.c_str(), 1);
        if (chdir(QFile::encodeName(home).constData()) != 0) {
            _exit(126);
        }
        // Started by name, as from a shell with the prefix's bin folder on PATH.
        setenv("PATH", QFile::encodeName(Prefix() + "/bin:/usr/bin:/bin").constData(), 1);
        execlp("KestrovaneGearhold", "KestrovaneGearhold", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    const auto running = [pid] { return waitpid(pid, nullptr, WNOHANG) == 0; };
    const auto count = [&sim](const std::string& request) {
        const std::string reply = sim.Control(request);
        const size_t space = reply.find_last_of(' ');
        return reply.rfind("ok", 0) == 0 && space != std::string::npos ? atoll(reply.c_str() + space + 1) : 0LL;
    };
    const QString loop = QStringLiteral("[%1] main: entering the event loop").arg(pid);
    const bool served = WaitFor([&] { return AllText(user).contains(loop) || !running(); }, 120000);
    EXPECT_TRUE(served && running()) << ReadFile(output).toStdString() << AllText(user).right(4000).toStdString();

    // It reaches the mouse and the cooler.
    EXPECT_TRUE(WaitFor([&] { return count("mouse outputs") > 0; }, 60000)) << sim.Control("mouse outputs");
    EXPECT_TRUE(WaitFor([&] { return count("cooler-usb received") > 0; }, 60000)) << sim.Control("cooler-usb received");

    // The agent runs from the program folder of the install.
    const QString agent = QFileInfo(ProgramFolder() + "/GattlinkAgent").canonicalFilePath();
    EXPECT_TRUE(WaitFor([&] { return !ProcessesOf(agent).empty(); }, 60000)) << AllText(user).right(4000).toStdString();

    // Its settings are in that user's folder, private to that user.
    const QString settings = home + "/.config/KestrovaneGearhold";
    struct stat st { };
    ASSERT_EQ(lstat(QFile::encodeName(settings).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, kOtherUser);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(WaitFor([&] { return QFileInfo(settings + "/ConfigDictionary.db").isFile(); }));
    const QString uuid
        = QSettings(settings + "/KestrovaneGearhold.ini", QSettings::IniFormat).value("Default/DeviceUUID").toString();
    EXPECT_EQ(uuid.size(), 36);
    EXPECT_NE(uuid, "00000000-0000-0000-0000-000000000000");
    // Its autostart entry names the installed command (the prefix as the
    // program sees it: links resolved).
    const QString realPrefix = QFileInfo(Prefix()).canonicalFilePath();
    const QString autostart = QString::fromUtf8(ReadFile(home + "/.config/autostart/KestrovaneGearhold.desktop"));
    EXPECT_TRUE(autostart.contains("\nExec=\"" + realPrefix + "/bin/KestrovaneGearhold\"\n"))
        << autostart.toStdString();
    // And the service's, the service of the install.
    const QString serviceEntry = QString::fromUtf8(ReadFile(home + "/.config/autostart/Qlc31Service.desktop"));
    EXPECT_TRUE(serviceEntry.contains("\nExec=\"" + realPrefix + "/lib/KestrovaneGearhold/Qlc31Service\"\n"))
        << serviceEntry.toStdString();

    // Nothing was told: no settings that cannot be read or saved.
    const QString log = AllText(user);
    EXPECT_FALSE(log.contains("main: telling the user")) << log.right(4000).toStdString();
    EXPECT_FALSE(log.contains("cannot be read or saved")) << log.right(4000).toStdString();
    EXPECT_FALSE(log.contains("no absolute path for the agent")) << log.right(4000).toStdString();

    kill(pid, SIGTERM);
    int status = 0;
    EXPECT_TRUE(WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 60000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(output).toStdString();
    if (running()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // The service the program hands the cooler back to at its end (started
    // from the install, so only this test's own) is stopped too.
    const QString service = QFileInfo(ProgramFolder() + "/Qlc31Service").canonicalFilePath();
    for (const pid_t servicePid : ProcessesOf(service)) {
        kill(servicePid, SIGTERM);
    }
    EXPECT_TRUE(WaitFor([&] { return ProcessesOf(service).empty(); }, 30000));
    // The agent ends with the program.
    EXPECT_TRUE(WaitFor([&] { return ProcessesOf(agent).empty(); }, 30000));
    for (const pid_t agentPid : ProcessesOf(agent)) {
        kill(agentPid, SIGKILL);
    }
    sim.Stop();

    // Nothing under the prefix changed.
    const auto after = Listing(Prefix());
    EXPECT_EQ(before.size(), after.size());
    for (const auto& [path, line] : before) {
        const auto found = after.find(path);
        EXPECT_TRUE(found != after.end() && found->second == line)
            << path.toStdString() << "\n  before " << line.toStdString() << "\n  after  "
            << (found == after.end() ? "-" : found->second.toStdString());
    }
    for (const auto& [path, line] : after) {
        EXPECT_TRUE(before.count(path) == 1) << "new: " << path.toStdString();
    }
}

// The settings an earlier start kept beside the program.
class SettingsMoveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = QString::fromStdString(MakeTempDir("kg-settings-move"));
        ASSERT_FALSE(root.isEmpty());
        prog = root + "/prog/";
        cfg = root + "/cfg/KestrovaneGearhold/";
        ASSERT_TRUE(QDir().mkpath(prog));
        ASSERT_TRUE(QDir().mkpath(root + "/cfg"));
        ASSERT_TRUE(QDir().mkpath(root + "/cfg/KestrovaneGearhold"));
        chmod(QFile::encodeName(root + "/cfg/KestrovaneGearhold").constData(), 0700);
    }
    void TearDown() override { RemoveTree(root.toStdString()); }

    // A writable program folder as the build's (the program hard-linked, so it
    // takes that folder as its own) and the user's folders, with the settings
    // folder at $XDG_CONFIG_HOME/KestrovaneGearhold.
    void MakeProgramWorld()
    {
        ASSERT_EQ(link(QFile::encodeName(kProgramDir + "/KestrovaneGearhold").constData(),
                      QFile::encodeName(prog + "KestrovaneGearhold").constData()),
            0);
        for (const char* lib : { "libQuillbook.so", "libCrashRpt.so" }) {
            ASSERT_TRUE(QFile::link(kProgramDir + "/" + lib, prog + lib));
        }
        for (const char* sub : { "/home", "/run", "/tmp" }) {
            ASSERT_TRUE(QDir().mkpath(root + sub));
        }
        chmod(QFile::encodeName(root + "/run").constData(), 0700);
    }
    QProcessEnvironment ProgramEnv() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", root + "/home");
        env.insert("XDG_RUNTIME_DIR", root + "/run");
        env.insert("TMPDIR", root + "/tmp");
        env.insert("PROGRAMDATA", root + "/pd");
        env.insert("XDG_CONFIG_HOME", root + "/config");
        for (const char* name : { "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "DISPLAY" }) {
            env.remove(name);
        }
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const auto& [name, value] : envChanges) {
            value.isNull() ? env.remove(name) : env.insert(name, value);
        }
        return env;
    }
    // Starts the program, waits for its event loop (and for the text
    // alsoWaitFor in its log, when given), ends it; returns its trace log.
    QString RunOnce(const QString& alsoWaitFor = QString()) const
    {
        QProcess program;
        program.setProcessEnvironment(ProgramEnv());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The program starts with the umask asked for (it is inherited).
        const mode_t saved = umask(childUmask);
        program.start(prog + "KestrovaneGearhold", QStringList());
        EXPECT_TRUE(program.waitForStarted(30000));
        umask(saved);
        const QString loop = QStringLiteral("[%1] main: entering the event loop").arg(program.processId());
        const auto log = [this] { return AllText(root + "/tmp") + AllText(root + "/home/.local/state"); };
        EXPECT_TRUE(WaitFor([&] {
            const QString text = log();
            return (text.contains(loop) && (alsoWaitFor.isEmpty() || text.contains(alsoWaitFor)))
                || program.state() != QProcess::Running;
        })) << log().right(4000).toStdString();
        EXPECT_EQ(program.state(), QProcess::Running);
        if (program.processId() > 0) { // never kill(0): that is this test's own process group
            kill(static_cast<pid_t>(program.processId()), SIGTERM);
        }
        EXPECT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitCode(), 0);
        return log();
    }

    QString root;
    QString prog;
    QString cfg;
    // Changes to ProgramEnv() (a null value removes the variable), and the
    // program's umask.
    std::map<QString, QString> envChanges;
    mode_t childUmask = 022;
};

mode_t ModeOf(const QString& path)
{
    struct stat st { };
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

TEST_F(SettingsMoveTest, PlainFilesOfThisUserMoveOnceAndNothingIsReplaced)
{
    // Moved: plain files, the database with its write-ahead log.
    ASSERT_TRUE(WriteFile(prog + "KestrovaneGearhold.ini", "[Default]\nCloseWindowMode=1\n"));
    ASSERT_TRUE(WriteFile(prog + "ConfigDictionary.db", "db"));
    ASSERT_TRUE(WriteFile(prog + "ConfigDictionary.db-wal", "wal"));
    ASSERT_TRUE(WriteFile(prog + "MsgBox.ini", "[NoPrompt]\nk=1\n"));
    // Kept where it is: one already in the new place, and a link.
    ASSERT_TRUE(WriteFile(prog + "LangCfg.ini", "[Default]\nLang=en-us\n"));
    ASSERT_TRUE(WriteFile(cfg + "LangCfg.ini", "[Default]\nLang=zh-cn\n"));
    // Something else of the program folder stays.
    ASSERT_TRUE(WriteFile(prog + "Language-EN-US.qm", "qm"));

    const QStringList moved = MoveOldSettingsOver(prog, cfg);
    EXPECT_EQ(moved,
        QStringList({ "KestrovaneGearhold.ini", "ConfigDictionary.db", "ConfigDictionary.db-wal", "MsgBox.ini" }));
    EXPECT_EQ(ReadFile(cfg + "KestrovaneGearhold.ini"), "[Default]\nCloseWindowMode=1\n");
    EXPECT_EQ(ReadFile(cfg + "ConfigDictionary.db"), "db");
    EXPECT_EQ(ReadFile(cfg + "ConfigDictionary.db-wal"), "wal");
    EXPECT_EQ(ReadFile(cfg + "MsgBox.ini"), "[NoPrompt]\nk=1\n");
    for (const char* name :
        { "KestrovaneGearhold.ini", "ConfigDictionary.db", "ConfigDictionary.db-wal", "MsgBox.ini" }) {
        EXPECT_FALSE(QFileInfo::exists(prog + name)) << name;
    }
    EXPECT_EQ(ReadFile(cfg + "LangCfg.ini"), "[Default]\nLang=zh-cn\n");
    EXPECT_EQ(ReadFile(prog + "LangCfg.ini"), "[Default]\nLang=en-us\n");
    EXPECT_TRUE(QFileInfo::exists(prog + "Language-EN-US.qm"));
    EXPECT_FALSE(QFileInfo::exists(cfg + "Language-EN-US.qm"));

    // Once: a later file beside the program is left alone.
    ASSERT_TRUE(WriteFile(prog + "KestrovaneGearhold.ini", "[Default]\nCloseWindowMode=2\n"));
    EXPECT_TRUE(MoveOldSettingsOver(prog, cfg).isEmpty());
    EXPECT_EQ(ReadFile(cfg + "KestrovaneGearhold.ini"), "[Default]\nCloseWindowMode=1\n");
    EXPECT_EQ(ReadFile(prog + "KestrovaneGearhold.ini"), "[Default]\nCloseWindowMode=2\n");
}

TEST_F(SettingsMoveTest, LinksOtherUsersFilesAndAFolderThatIsNotOursAreLeftAlone)
{
    const QString elsewhere = root + "/elsewhere.ini";
    ASSERT_TRUE(WriteFile(elsewhere, "[Default]\nLang=en-us\n"));
    ASSERT_TRUE(QFile::link(elsewhere, prog + "LangCfg.ini"));
    ASSERT_TRUE(QDir().mkpath(prog + "MsgBox.ini")); // a folder of that name
    ASSERT_TRUE(WriteFile(prog + "KestrovaneGearhold.ini", "[Default]\n"));
    if (geteuid() == 0) {
        ASSERT_EQ(chown(QFile::encodeName(prog + "KestrovaneGearhold.ini").constData(), kOtherUser, kOtherUser), 0);
    }
    ASSERT_TRUE(WriteFile(prog + "ConfigDictionary.db", "db"));

    // A settings folder that is a link is refused whole.
    const QString linked = root + "/linked";
    ASSERT_TRUE(QFile::link(cfg, linked));
    EXPECT_TRUE(MoveOldSettingsOver(prog, linked).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(prog + "ConfigDictionary.db"));

    const QStringList moved = MoveOldSettingsOver(prog, cfg);
    EXPECT_EQ(moved,
        geteuid() == 0 ? QStringList({ "ConfigDictionary.db" })
                       : QStringList({ "KestrovaneGearhold.ini", "ConfigDictionary.db" }));
    EXPECT_FALSE(QFileInfo(cfg + "LangCfg.ini").exists());
    EXPECT_TRUE(QFileInfo(prog + "LangCfg.ini").isSymLink());
    EXPECT_FALSE(QFileInfo(cfg + "MsgBox.ini").exists());
    EXPECT_EQ(ReadFile(elsewhere), "[Default]\nLang=en-us\n");
}

// The old file is removed only while its name still holds the file that was
// copied: a file put in its place between the copy and the removal stays, and
// the copy holds what was read.
TEST_F(SettingsMoveTest, AFileSwappedInBetweenTheCopyAndTheRemovalStays)
{
    ASSERT_TRUE(WriteFile(prog + "KestrovaneGearhold.ini", "[Default]\nCloseWindowMode=1\n"));
    ASSERT_TRUE(WriteFile(prog + "MsgBox.ini", "[NoPrompt]\nk=1\n"));
    static QString s_prog;
    s_prog = prog;
    g_pfnSettingsCopiedHook = [](const char* name) {
        if (qstrcmp(name, "KestrovaneGearhold.ini") == 0) {
            // Another file takes the name, renamed over the copied one.
            ASSERT_TRUE(WriteFile(s_prog + "swap", "[Default]\nswapped in\n"));
            ASSERT_EQ(
                ::rename(QFile::encodeName(s_prog + "swap").constData(), QFile::encodeName(s_prog + name).constData()),
                0);
        }
    };
    const QStringList moved = MoveOldSettingsOver(prog, cfg);
    g_pfnSettingsCopiedHook = nullptr;
    EXPECT_EQ(moved, QStringList({ "KestrovaneGearhold.ini", "MsgBox.ini" }));
    EXPECT_EQ(ReadFile(cfg + "KestrovaneGearhold.ini"), "[Default]\nCloseWindowMode=1\n");
    EXPECT_EQ(ReadFile(prog + "KestrovaneGearhold.ini"), "[Default]\nswapped in\n");
    // The one left as it was copied is removed.
    EXPECT_FALSE(QFileInfo::exists(prog + "MsgBox.ini"));
}

// A program folder open to everyone: another user may plant a link or a hard
// link to a file of the user's at an old settings name. Neither is read nor
// moved; the user's files stay as they were, each is told once.
TEST_F(SettingsMoveTest, PlantedLinksInAProgramFolderOpenToAllAreLeftAndToldOnce)
{
    ASSERT_EQ(chmod(QFile::encodeName(prog).constData(), 0777), 0);
    const QString mine = root + "/mine";
    ASSERT_TRUE(QDir().mkpath(mine));
    ASSERT_TRUE(WriteFile(mine + "/secret.txt", "[Default]\nthe user's own text\n"));
    ASSERT_TRUE(WriteFile(mine + "/notes.txt", "[Default]\nmore of it\n"));
    ASSERT_TRUE(QFile::link(mine + "/secret.txt", prog + "KestrovaneGearhold.ini"));
    ASSERT_EQ(
        link(QFile::encodeName(mine + "/notes.txt").constData(), QFile::encodeName(prog + "LangCfg.ini").constData()),
        0);
    if (geteuid() == 0) {
        // Planted by another user (the link's owner; the hard link shares the
        // user's file and its owner).
        ASSERT_EQ(lchown(QFile::encodeName(prog + "KestrovaneGearhold.ini").constData(), kOtherUser, kOtherUser), 0);
    }
    const auto before = Listing(mine);

    QStringList left;
    EXPECT_EQ(MoveOldSettingsOver(prog, cfg, &left), QStringList());
    EXPECT_EQ(left,
        QStringList({ "KestrovaneGearhold.ini: a link", "LangCfg.ini: a file with more than one name (a hard link)" }));
    EXPECT_EQ(Listing(mine), before);
    EXPECT_TRUE(QFileInfo(prog + "KestrovaneGearhold.ini").isSymLink());
    EXPECT_TRUE(QFileInfo(prog + "LangCfg.ini").isFile());
    EXPECT_TRUE(QDir(cfg).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());

    // A pipe, a folder and a file over the cap are left too, and told.
    ASSERT_EQ(mkfifo(QFile::encodeName(prog + "MsgBox.ini").constData(), 0600), 0);
    ASSERT_TRUE(WriteFile(prog + "ConfigDictionary.db", QByteArray((64 << 20) + 1, 'x')));
    left.clear();
    EXPECT_EQ(MoveOldSettingsOver(prog, cfg, &left), QStringList());
    EXPECT_EQ(left,
        QStringList({ "KestrovaneGearhold.ini: a link", "LangCfg.ini: a file with more than one name (a hard link)",
            "ConfigDictionary.db: larger than 67108864 bytes", "MsgBox.ini: not a plain file" }));
    EXPECT_TRUE(QDir(cfg).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
}

// A settings folder of the user's that is open wider than 0700 is narrowed
// to 0700 before anything is read from it.
TEST_F(SettingsMoveTest, AWiderSettingsFolderIsNarrowed)
{
    const QString savedConfig = g_qstrConfigPath;
    const QString savedCurrent = g_qstrCurrentPath;
    g_qstrConfigPath = cfg;
    g_qstrCurrentPath = prog;
    for (const mode_t mode : { 0755, 0777, 0710 }) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(QFile::encodeName(cfg).constData(), mode), 0);
        EXPECT_EQ(PrepareSettingsFolder(), 0);
        EXPECT_EQ(ModeOf(cfg), S_IFDIR | 0700u);
    }
    g_qstrConfigPath = savedConfig;
    g_qstrCurrentPath = savedCurrent;
}

TEST_F(SettingsMoveTest, TheProgramMovesAnEarlierStartsSettingsOverAndKeepsTheChoices)
{
    // What an earlier start kept beside the program: the device UUID,
    // English, the white skin.
    MakeProgramWorld();
    const QString uuid = QStringLiteral("12345678-9abc-def0-1234-56789abcdef0");
    ASSERT_TRUE(WriteFile(prog + "KestrovaneGearhold.ini", ("[Default]\nDeviceUUID=" + uuid + "\n").toUtf8()));
    ASSERT_TRUE(WriteFile(prog + "LangCfg.ini", "[Default]\nLang=en-us\n"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(prog + "ConfigDictionary.db").constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                  "CREATE TABLE t_ConfigDictionary(FKeyName TEXT COLLATE NOCASE UNIQUE, FValue TEXT COLLATE NOCASE "
                  "DEFAULT '');INSERT INTO t_ConfigDictionary(FKeyName, FValue) VALUES('Skin','0');",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    const QString settings = root + "/config/KestrovaneGearhold/";

    QString log = RunOnce();
    for (const char* name : { "KestrovaneGearhold.ini", "LangCfg.ini", "ConfigDictionary.db" }) {
        EXPECT_TRUE(QFileInfo(settings + name).isFile()) << name;
        EXPECT_FALSE(QFileInfo::exists(prog + name)) << name;
    }
    struct stat st { };
    ASSERT_EQ(lstat(QFile::encodeName(settings).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The choices hold: the same device UUID, the white skin, English.
    EXPECT_EQ(QSettings(settings + "KestrovaneGearhold.ini", QSettings::IniFormat).value("Default/DeviceUUID"), uuid);
    EXPECT_TRUE(log.contains(":/Pictures/skin_white_en_us")) << log.right(4000).toStdString();
    EXPECT_FALSE(log.contains("main: telling the user")) << log.right(4000).toStdString();

    // Once: a file that turns up beside the program later is not taken.
    ASSERT_TRUE(WriteFile(prog + "KestrovaneGearhold.ini", "[Default]\nDeviceUUID=other\n"));
    RunOnce();
    EXPECT_EQ(ReadFile(prog + "KestrovaneGearhold.ini"), "[Default]\nDeviceUUID=other\n");
    EXPECT_EQ(QSettings(settings + "KestrovaneGearhold.ini", QSettings::IniFormat).value("Default/DeviceUUID"), uuid);
}

// Under umask 000 the program's folders are 0700, its autostart entry 0644,
// and its settings and databases 0600.
TEST_F(SettingsMoveTest, UnderUmask000TheProgramsFilesAreItsOwn)
{
    MakeProgramWorld();
    childUmask = 0;
    const QString home = root + "/home";
    const QString data = home + "/.local/share";
    RunOnce();
    struct Expected {
        QString path;
        mode_t mode;
    };
    const Expected expected[] = {
        { root + "/config/autostart", S_IFDIR | 0700 },
        { root + "/config/autostart/KestrovaneGearhold.desktop", S_IFREG | 0644 },
        { root + "/config/KestrovaneGearhold", S_IFDIR | 0700 },
        { root + "/config/KestrovaneGearhold/KestrovaneGearhold.ini", S_IFREG | 0600 },
        { root + "/config/KestrovaneGearhold/ConfigDictionary.db", S_IFREG | 0600 },
        { home + "/.local", S_IFDIR | 0700 },
        { data, S_IFDIR | 0700 },
        { data + "/KestrovaneGearhold", S_IFDIR | 0700 },
        { data + "/KestrovaneGearhold/TYK44Macro.db", S_IFREG | 0600 },
        { data + "/KestrovaneGearhold/Qlc31Cooler.db", S_IFREG | 0600 },
    };
    for (const Expected& e : expected) {
        EXPECT_EQ(ModeOf(e.path), e.mode) << e.path.toStdString();
    }
    // Whatever else the program left in its folders is closed to others.
    for (const QString& folder : { root + "/config/KestrovaneGearhold", data + "/KestrovaneGearhold" }) {
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            EXPECT_EQ(ModeOf(file.filePath()) & 077, 0u) << file.filePath().toStdString();
        }
    }
}

// A link at the product folder in the data folder, to a folder of the user's:
// no database is made behind it, the user is told once, and the program runs.
TEST_F(SettingsMoveTest, ALinkAtTheDataFolderIsNotGoneThrough)
{
    MakeProgramWorld();
    const QString data = root + "/data";
    const QString victim = root + "/victim";
    ASSERT_TRUE(QDir().mkpath(data) && QDir().mkpath(victim));
    chmod(QFile::encodeName(data).constData(), 0700);
    ASSERT_TRUE(WriteFile(victim + "/the user's file", "kept"));
    ASSERT_TRUE(QFile::link(victim, data + "/KestrovaneGearhold"));
    envChanges = { { "XDG_DATA_HOME", data }, { "PROGRAMDATA", QString() } };
    const auto before = Listing(victim);

    const QString log = RunOnce("main: telling the user: ");
    EXPECT_EQ(Listing(victim), before);
    EXPECT_TRUE(QFileInfo(data + "/KestrovaneGearhold").isSymLink());
    EXPECT_EQ(log.count("main: telling the user: "), 1) << log.right(4000).toStdString();
    const QString told = log.mid(log.indexOf("main: telling the user: "));
    EXPECT_TRUE(told.contains(data + "/KestrovaneGearhold")) << told.left(600).toStdString();
    EXPECT_EQ(told.count(data + "/KestrovaneGearhold"), 1) << told.left(600).toStdString();
}

TEST_F(SettingsMoveTest, ASettingsFolderThatIsALinkIsNotUsedAndTheUserIsTold)
{
    // The settings folder is a link to a folder someone else chose, holding
    // settings of its own.
    MakeProgramWorld();
    const QString planted = root + "/planted";
    ASSERT_TRUE(QDir().mkpath(planted));
    ASSERT_TRUE(WriteFile(planted + "/LangCfg.ini", "[Default]\nLang=en-us\n"));
    ASSERT_TRUE(QDir().mkpath(root + "/config"));
    ASSERT_TRUE(QFile::link(planted, root + "/config/KestrovaneGearhold"));
    const auto before = Listing(planted);

    const QString log = RunOnce("main: telling the user: ");
    const QString told = log.mid(log.indexOf("main: telling the user: "));
    EXPECT_EQ(log.count("main: telling the user: "), 1) << log.right(4000).toStdString();
    EXPECT_TRUE(told.contains(root + "/config/KestrovaneGearhold")) << told.left(600).toStdString();
    EXPECT_TRUE(told.contains("The settings folder ") || told.contains(QString::fromUtf8("无法使用设置文件夹 ")))
        << told.left(600).toStdString();
    // Nothing went through the link, and nothing beside the program.
    EXPECT_EQ(Listing(planted), before);
    EXPECT_TRUE(QFileInfo(root + "/config/KestrovaneGearhold").isSymLink());
    for (const QString& name : SettingsFileNames()) {
        EXPECT_FALSE(QFileInfo::exists(prog + name)) << name.toStdString();
    }
}
