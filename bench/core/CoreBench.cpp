// Cost of one trace line (logging off and on) and the program's start-up: from
// process start to the event loop (offscreen), and to the first mapped window
// on a real X server (Xvfb), with the peak resident size of each start.
#include "DllQuillbookQT.h"
#include "TraceLog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

namespace {

const QString kProgramDir = QStringLiteral(KG_BENCH_PROGRAM_DIR);

void BM_TraceLineLoggingOff(benchmark::State& state)
{
    CDllQuillbookQT::Instance().Reset();
    for (auto _ : state) {
        CTraceScope scope("Bench::Scope");
        WriteTraceLog("%s %d value(%d)", "Bench::Line", __LINE__, 42);
    }
}
BENCHMARK(BM_TraceLineLoggingOff);

void BM_TraceLineLoggingOn(benchmark::State& state)
{
    QTemporaryDir dir;
    QString error;
    if (!CDllQuillbookQT::Instance().InitData(error, kProgramDir)) {
        state.SkipWithError("libQuillbook.so not found");
        return;
    }
    SetTraceLogFilePath((dir.path() + "/Log/Bench.log").toLocal8Bit());
    for (auto _ : state) {
        WriteTraceLog("%s %d value(%d)", "Bench::Line", __LINE__, 42);
    }
    CDllQuillbookQT::Instance().Reset();
}
BENCHMARK(BM_TraceLineLoggingOn);

QString readLogs(const QString& folder)
{
    QString text;
    for (const QFileInfo& fi : QDir(folder).entryInfoList({ "*.data" }, QDir::Files)) {
        QFile f(fi.absoluteFilePath());
        if (f.open(QIODevice::ReadOnly)) {
            text += QString::fromUtf8(f.readAll());
        }
    }
    return text;
}

// A fresh user world for one start: home, runtime, temporary and ProgramData
// folders, and a program folder of links to the built program.
struct StartWorld {
    StartWorld()
    {
        for (const char* sub : { "home", "run", "tmp", "pd", "prog" }) {
            QDir().mkpath(root.path() + "/" + sub);
        }
        QFile::setPermissions(root.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString prog = root.path() + "/prog/";
        ::link(QFile::encodeName(kProgramDir + "/KestrovaneGearhold").constData(),
            QFile::encodeName(prog + "KestrovaneGearhold").constData());
        QFile::link(kProgramDir + "/libQuillbook.so", prog + "libQuillbook.so");
        QFile::link(kProgramDir + "/libCrashRpt.so", prog + "libCrashRpt.so");
        env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", root.path() + "/home");
        env.insert("XDG_RUNTIME_DIR", root.path() + "/run");
        env.insert("TMPDIR", root.path() + "/tmp");
        env.insert("PROGRAMDATA", root.path() + "/pd");
        env.remove("XDG_STATE_HOME");
        env.remove("QT_XCB_GL_INTEGRATION");
    }
    QString program() const { return root.path() + "/prog/KestrovaneGearhold"; }
    QString logDir() const { return root.path() + "/home/.local/state/KestrovaneGearhold/Logs"; }
    bool waitForEventLoop(int timeoutMs) const
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!readLogs(logDir()).contains("main: entering the event loop")) {
            if (deadline.hasExpired()) {
                return false;
            }
            QThread::usleep(500);
        }
        return true;
    }

    QTemporaryDir root;
    QProcessEnvironment env;
};

// Peak resident size (VmHWM) of a running process, in MiB.
double peakResidentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return -1;
}

// True when Mesa's GL driver (or LLVM, which it brings) is mapped into the process.
bool glDriverLoaded(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = maps.readAll();
    return text.contains("libLLVM") || text.contains("_dri.so") || text.contains("libGLX_mesa");
}

void stopProgram(QProcess& p)
{
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(10000);
    }
}

void BM_StartUpToEventLoop(benchmark::State& state)
{
    double peak = 0;
    for (auto _ : state) {
        StartWorld world;
        world.env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess p;
        p.setProcessEnvironment(world.env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        QElapsedTimer timer;
        timer.start();
        p.start(world.program(), QStringList());
        world.waitForEventLoop(60000);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        QThread::msleep(300); // what the first moments of the loop add
        peak = std::max(peak, peakResidentMiB(p.processId()));
        stopProgram(p);
    }
    state.counters["peak_resident_MiB"] = peak;
}
BENCHMARK(BM_StartUpToEventLoop)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// An X server of its own (Xvfb), for the time until the first window is mapped.
class XvfbServer {
public:
    bool Start()
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start("Xvfb", { "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp" });
        if (!m_process.waitForStarted(10000)) {
            return false;
        }
        QDeadlineTimer deadline(20000);
        while (!m_process.canReadLine() && !deadline.hasExpired()) {
            m_process.waitForReadyRead(100);
        }
        const QByteArray number = m_process.readLine().trimmed();
        if (number.isEmpty()) {
            return false;
        }
        m_name = ":" + number;
        m_display = XOpenDisplay(m_name.constData());
        return m_display != nullptr;
    }
    ~XvfbServer()
    {
        if (m_display != nullptr) {
            XCloseDisplay(m_display);
        }
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    QString Name() const { return QString::fromLatin1(m_name); }
    // Watches the root window for windows being mapped.
    void WatchMaps()
    {
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, True);
    }
    // Waits for the next window mapped by any client; false on time-out.
    bool WaitForMap(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == MapNotify) {
                    return true;
                }
            }
            const qint64 left = deadline.remainingTime();
            if (left == 0) {
                return false;
            }
            pollfd p { ConnectionNumber(m_display), POLLIN, 0 };
            poll(&p, 1, static_cast<int>(std::min<qint64>(left, 100)));
        }
    }

private:
    QProcess m_process;
    QByteArray m_name;
    Display* m_display = nullptr;
};

// Process start until the first window is mapped on a real X server (Xvfb).
// Arg 0: the program as it starts; arg 1: with Qt's GL integration forced on
// (QT_XCB_GL_INTEGRATION=xcb_glx), as it started before it turned it off.
void BM_StartUpToWindowMappedXvfb(benchmark::State& state)
{
    XvfbServer x;
    if (!x.Start()) {
        state.SkipWithError("Xvfb cannot be started");
        return;
    }
    double peak = 0;
    bool gl = false;
    for (auto _ : state) {
        StartWorld world;
        world.env.insert("QT_QPA_PLATFORM", "xcb");
        world.env.insert("DISPLAY", x.Name());
        if (state.range(0) == 1) {
            world.env.insert("QT_XCB_GL_INTEGRATION", "xcb_glx");
        }
        x.WatchMaps();
        QProcess p;
        p.setProcessEnvironment(world.env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        QElapsedTimer timer;
        timer.start();
        p.start(world.program(), QStringList());
        if (!x.WaitForMap(60000)) {
            state.SkipWithError("no window was mapped");
            stopProgram(p);
            return;
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        world.waitForEventLoop(60000);
        QThread::msleep(300);
        peak = std::max(peak, peakResidentMiB(p.processId()));
        gl = gl || glDriverLoaded(p.processId());
        stopProgram(p);
    }
    state.counters["peak_resident_MiB"] = peak;
    state.counters["gl_driver_loaded"] = gl ? 1 : 0;
    state.SetLabel(state.range(0) == 1 ? "GL integration forced on" : "as the program starts");
}
BENCHMARK(BM_StartUpToWindowMappedXvfb)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
