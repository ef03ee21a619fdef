// The real Qlc31Service against the simulated cooler, with the real
// KestrovaneGearhold: the service feeds one system-information packet a second
// while the application is closed, leaves when the application starts, and is
// started again when the application quits.
#include "../cooler/engine/CoolerSim.h"
#include "../sysinfo/SysinfoFixture.h"
#include "Qlc31ServiceControl.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

namespace {

const QString kProgramDir = QStringLiteral(KG_PROGRAM_DIR);

// An isolated user world with a program folder of its own: hard links (or
// copies) of the two programs, links to everything else of the build's
// program folder.
class World {
public:
    World()
    {
        root = tmp.path();
        for (const char* sub : { "home", "run", "tmp", "pd", "prog" }) {
            QDir().mkpath(root + "/" + sub);
        }
        QFile::setPermissions(root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ok = true;
        for (const QFileInfo& fi : QDir(kProgramDir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString target = prog() + fi.fileName();
            if (fi.fileName() == "KestrovaneGearhold" || fi.fileName() == "Qlc31Service") {
                ok = ok
                    && (::link(
                            QFile::encodeName(fi.absoluteFilePath()).constData(), QFile::encodeName(target).constData())
                            == 0
                        || QFile::copy(fi.absoluteFilePath(), target));
            } else if (!fi.fileName().endsWith(".ini") && !fi.fileName().endsWith(".db")) {
                ok = ok && QFile::link(fi.absoluteFilePath(), target);
            }
        }
    }
    QString prog() const { return root + "/prog/"; }
    QString run() const { return root + "/run"; }
    QProcessEnvironment env(const std::string& simDir) const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("HOME", root + "/home");
        e.insert("XDG_RUNTIME_DIR", run());
        e.insert("TMPDIR", root + "/tmp");
        e.insert("PROGRAMDATA", root + "/pd");
        e.remove("XDG_CONFIG_HOME");
        e.remove("XDG_CACHE_HOME");
        e.remove("XDG_DATA_HOME");
        e.remove("XDG_STATE_HOME");
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("KESTROVANE_DEVSIM", QString::fromStdString(simDir));
        e.insert("QLC31SERVICE_START_DELAY_MS", "0");
        return e;
    }

    QTemporaryDir tmp;
    QString root;
    bool ok = false;
};

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    return WaitUntil(condition, timeoutMs);
}

// System-information packets (A5 L 07 ...) among the last packets the
// simulated cooler received.
// True once the process catches SIGTERM: the application installs its quit
// handler on the way to its event loop, and a signal sent before would end it
// without its shut-down.
bool catchesSigterm(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask & (1ULL << (SIGTERM - 1))) != 0;
        }
    }
    return false;
}

int sysinfoPackets(CoolerSim& sim)
{
    const std::string log = sim.Control("last 64");
    int n = 0;
    for (size_t at = log.find(" A5"); at != std::string::npos; at = log.find(" A5", at + 1)) {
        if (log.compare(at + 5, 2, "07") == 0) {
            ++n;
        }
    }
    return n;
}

bool serviceServes(const World& w)
{
    return QFile::exists(w.run() + "/Qlc31Service");
}

} // namespace

class ServiceE2E : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Whatever the outcome, no service of this world outlives the test.
        qputenv("XDG_RUNTIME_DIR", w.run().toUtf8());
        KillQlc31ServiceProcesses(5000, 1000, w.prog() + "Qlc31Service");
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(10000);
        }
    }

    World w;
    CoolerSim sim;
    QProcess service;
    QProcess app;
};

TEST_F(ServiceE2E, FeedsTheCoolerWhileTheApplicationIsClosed)
{
    EnsureApp();
    ASSERT_TRUE(w.ok);
    ASSERT_TRUE(sim.Start());
    ASSERT_EQ(sim.Control("heartbeat 0"), "ok");
    // The PC has a Bluetooth adapter (so BLE runs in process, no agent), the
    // cooler is on USB.
    if (FILE* f = fopen((sim.Dir() + "/ble-radio").c_str(), "w")) {
        fputs("on", f);
        fclose(f);
    }
    const QProcessEnvironment env = w.env(sim.Dir());

    service.setProcessEnvironment(env);
    service.setProcessChannelMode(QProcess::ForwardedChannels);
    service.start(w.prog() + "Qlc31Service", QStringList());
    ASSERT_TRUE(service.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return sysinfoPackets(sim) >= 1; }, 20000)) << "the service opened the cooler";

    // One packet a second.
    const int first = sysinfoPackets(sim);
    WaitUntil([] { return false; }, 4000);
    const int sent = sysinfoPackets(sim) - first;
    EXPECT_GE(sent, 3);
    EXPECT_LE(sent, 5);

    // The seven items, the last one the time of day.
    const std::string info = sim.Control("get sysinfo");
    ASSERT_EQ(info.size(), std::string("ok ").size() + 2 * 22) << info;
    EXPECT_EQ(info.substr(3, 2), "07");
    const char* ids[] = { "00", "01", "02", "03", "05", "06", "07" };
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(info.substr(5 + 6 * i, 2), ids[i]) << info;
    }
    const int minutes = std::stoi(info.substr(5 + 6 * 6 + 4, 2) + info.substr(5 + 6 * 6 + 2, 2), nullptr, 16);
    const QTime now = QTime::currentTime();
    EXPECT_LE(std::abs(minutes - (now.hour() * 60 + now.minute())), 1) << info;

    // The application's start closes the service. The service the application
    // starts when it quits keeps its real wait of 3 s before it looks for the
    // application, which is shutting down then.
    QProcessEnvironment appEnv = env;
    appEnv.remove("QLC31SERVICE_START_DELAY_MS");
    app.setProcessEnvironment(appEnv);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(w.prog() + "KestrovaneGearhold", QStringList());
    ASSERT_TRUE(app.waitForStarted(20000));
    ASSERT_TRUE(service.waitForFinished(60000)) << "the application closed the service";
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);
    EXPECT_FALSE(serviceServes(w));

    // Its quit starts the service again, which feeds the cooler.
    ASSERT_TRUE(waitFor([&] { return app.state() == QProcess::Running; }, 10000));
    ASSERT_TRUE(waitFor([&] { return catchesSigterm(app.processId()); }, 60000));
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitCode(), 0);
    ASSERT_TRUE(waitFor([&] { return serviceServes(w); }, 30000)) << "the application started the service";
    const int before = sysinfoPackets(sim);
    EXPECT_TRUE(waitFor([&] { return sysinfoPackets(sim) >= std::min(before + 2, 64); }, 20000));

    // And the close request of the next start ends it.
    qputenv("XDG_RUNTIME_DIR", w.run().toUtf8());
    EXPECT_TRUE(CloseQlc31ServiceByWindow(20000));
    EXPECT_FALSE(serviceServes(w));
}

// The program and the service measure the same host (a fixture /proc and
// /sys: a CPU with a temperature, a GPU with a load but no temperature, no
// fixed drive) and put the same seven items on the wire, the missing figures
// sent as 0 by both, but for the GPU temperature never read: the program
// sends its start value 15 °C for it.
TEST_F(ServiceE2E, TheProgramAndTheServiceSendTheSameItemsForTheSameHost)
{
    EnsureApp();
    ASSERT_TRUE(w.ok);
    ASSERT_TRUE(sim.Start());
    ASSERT_EQ(sim.Control("heartbeat 0"), "ok");
    FixtureTree host;
    host.ProcStat("cpu 100 0 100 800 0 0 0 0 0 0");
    host.Meminfo("MemTotal: 8388608 kB\nMemAvailable: 2097152 kB\n");
    host.IntelCpu("64000");
    host.Write("sys/class/drm/card1/device/uevent", "DRIVER=amdgpu\nPCI_CLASS=30000\n");
    host.Write("sys/class/drm/card1/device/gpu_busy_percent", "37\n");
    host.Write("mounts", "");
    QProcessEnvironment env = w.env(sim.Dir());
    env.insert("KESTROVANE_PROC_ROOT", QString::fromStdString(host.Path("proc")));
    env.insert("KESTROVANE_SYS_ROOT", QString::fromStdString(host.Path("sys")));
    env.insert("KESTROVANE_MOUNTS", QString::fromStdString(host.Path("mounts")));
    // The service the program starts when it quits waits its real 3 s first.
    env.remove("QLC31SERVICE_START_DELAY_MS");
    const auto received = [&] { return std::stoi(sim.Control("received").substr(3)); };
    // The items without the time of day, which may turn over between the two.
    const auto items = [&] { return sim.Control("get sysinfo").substr(3, 2 + 6 * 6); };
    // CPU 64 °C, GPU temperature 0 (none), CPU usage 0, GPU usage 37, storage 0 (none), memory 75 %.
    const std::string expected = "07"
                                 "004000"
                                 "010000"
                                 "020000"
                                 "032500"
                                 "050000"
                                 "064B00";
    std::string fromProgram = expected;
    fromProgram.replace(8, 6, "010F00"); // the GPU temperature at its start value

    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(w.prog() + "KestrovaneGearhold", QStringList());
    ASSERT_TRUE(app.waitForStarted(20000));
    ASSERT_TRUE(waitFor([&] { return items() == fromProgram; }, 60000)) << "program: " << sim.Control("get sysinfo");
    ASSERT_TRUE(waitFor([&] { return catchesSigterm(app.processId()); }, 60000));
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(60000));

    // The service the program started on its way out takes over the feed.
    ASSERT_TRUE(waitFor([&] { return serviceServes(w); }, 30000)) << "the application started the service";
    const int before = received();
    ASSERT_TRUE(waitFor([&] { return received() >= before + 3; }, 30000));
    EXPECT_EQ(items(), expected) << "service: " << sim.Control("get sysinfo");
    qputenv("XDG_RUNTIME_DIR", w.run().toUtf8());
    EXPECT_TRUE(CloseQlc31ServiceByWindow(20000));
}

// The program started from a folder of its user's, with the mouse and the
// cooler there: it writes nothing into that folder (the mouse library's log
// goes to the trace-log folder), and the service it starts on its way out holds
// nothing of its terminal; the service's debug lines go to its trace log.
TEST_F(ServiceE2E, NothingInTheWorkingFolderNorOnTheTerminal)
{
    EnsureApp();
    ASSERT_TRUE(w.ok);
    ASSERT_TRUE(sim.Start({ "--mouse" }));
    ASSERT_EQ(sim.Control("heartbeat 0"), "ok");
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString terminal = w.root + "/terminal.txt";
    const QString traceFolder = w.root + "/home/.local/state/KestrovaneGearhold/Logs";
    const auto everything = [](const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const auto traceText = [&](const QString& prefix) {
        QByteArray text;
        for (const QString& name : QDir(traceFolder).entryList({ prefix + ".*.data" }, QDir::Files)) {
            QFile f(traceFolder + "/" + name);
            if (f.open(QIODevice::ReadOnly)) {
                text += f.readAll();
            }
        }
        return text;
    };

    QProcessEnvironment env = w.env(sim.Dir());
    env.remove("QLC31SERVICE_START_DELAY_MS"); // the real wait, past the program's end
    app.setProcessEnvironment(env);
    app.setWorkingDirectory(work.path());
    app.setStandardOutputFile(terminal);
    app.setStandardErrorFile(terminal, QIODevice::Append);
    app.start(w.prog() + "KestrovaneGearhold", QStringList());
    ASSERT_TRUE(app.waitForStarted(20000));
    // The mouse library has logged (the mouse was opened) and the program serves.
    ASSERT_TRUE(waitFor(
        [&] {
            return QFile::exists(traceFolder + "/Pointerwire/async_log.log")
                || QFile::exists(work.path() + "/logs/Pointerwire/async_log.log");
        },
        60000));
    ASSERT_TRUE(waitFor([&] { return catchesSigterm(app.processId()); }, 60000));
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitCode(), 0) << [&] {
        QFile f(terminal);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }();
    EXPECT_EQ(everything(work.path()).join(' ').toStdString(), "");

    // The service the program started has bound its trace log and watches USB.
    ASSERT_TRUE(waitFor([&] { return serviceServes(w); }, 30000)) << "the application started the service";
    const auto said = [&](const char* line) {
        QFile f(terminal);
        return (f.open(QIODevice::ReadOnly) && f.readAll().contains(line)) || traceText("Qlc31Service").contains(line);
    };
    EXPECT_TRUE(waitFor([&] { return said("USB monitoring thread started"); }, 20000));
    qputenv("XDG_RUNTIME_DIR", w.run().toUtf8());
    EXPECT_TRUE(CloseQlc31ServiceByWindow(20000));

    QFile f(terminal);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray printed = f.readAll();
    for (const char* line : { "Qlc31Service", "current applicationDirPath", "USB monitoring thread", "端点地址" }) {
        EXPECT_FALSE(printed.contains(line)) << line << " in:\n" << printed.toStdString();
    }
    EXPECT_TRUE(traceText("Qlc31Service").contains("USB monitoring thread started"));
    EXPECT_EQ(everything(work.path()).join(' ').toStdString(), "");
}

TEST(ServiceE2EBluetooth, FeedsTheCoolerOverBluetoothWithoutUsb)
{
    EnsureApp();
    World w;
    ASSERT_TRUE(w.ok);
    const std::string dir = MakeTempDir("service-ble");
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start(dir, { "--cooler-ble" }));
    QProcess service;
    service.setProcessEnvironment(w.env(dir));
    service.setProcessChannelMode(QProcess::ForwardedChannels);
    service.start(w.prog() + "Qlc31Service", QStringList());
    ASSERT_TRUE(service.waitForStarted(10000));
    // Seven items: the packet is 26 bytes long.
    EXPECT_TRUE(waitFor([&] { return sim.Control("cooler-ble last 16").find(" A51A07") != std::string::npos; }, 30000))
        << sim.Control("cooler-ble last 16");

    qputenv("XDG_RUNTIME_DIR", w.run().toUtf8());
    EXPECT_TRUE(CloseQlc31ServiceByWindow(20000));
    EXPECT_TRUE(service.waitForFinished(10000));
    EXPECT_EQ(service.exitCode(), 0);
    sim.Stop();
    RemoveTree(dir);
}
