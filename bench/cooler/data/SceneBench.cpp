// Figures of the scene switcher and the cooler inputs:
// - one scan of the running programs with 500 extra processes (CPU time);
// - the audio monitor's share of one core while a 44.1 kHz sink plays noise;
// - the key monitor's CPU while it waits idle under an Xvfb.
#include "../../../tests/cooler/input/InputTestSupport.h"
#include "AudioSpectrum.h"
#include "AudioSpectrumMonitor.h"
#include "KeyMouseMonitor.h"
#include "SceneProcessManager.h"

#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <csignal>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// Returns the one application object, creating it only if none exists. argc and argv are static
// because QCoreApplication keeps referring to them for as long as it lives.
QCoreApplication* app()
{
    static int argc = 1;
    static char name[] = "scene_bench";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* a
        = QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return a;
}

// User plus system time of all threads of this process, in ms. RUSAGE_SELF leaves out child
// processes, so the noise player and the X server do not count.
double processCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3
        + usage.ru_stime.tv_usec / 1e3;
}

// CPU the whole process spends while its event loop runs (sleeping until
// something happens) for ms.
double cpuWhileRunning(int ms)
{
    QEventLoop loop;
    // One timer ends the loop, so the wait needs no polling that would add its own CPU time to the
    // figure.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    const double before = processCpuMs();
    loop.exec();
    return processCpuMs() - before;
}

void BM_ScanRunningPrograms500(benchmark::State& state)
{
    std::vector<pid_t> children;
    for (int i = 0; i < 500; ++i) {
        pid_t pid = 0;
        char prog[] = "/bin/sleep";
        char arg[] = "600";
        char* argv[] = { prog, arg, nullptr };
        // A child that could not be spawned is left out of the list, so the children counter tells
        // how many extra processes the scan really met.
        if (posix_spawn(&pid, prog, nullptr, nullptr, argv, environ) == 0) {
            children.push_back(pid);
        }
    }
    size_t listed = 0;
    for (auto _ : state) {
        QSet<QString> running;
        CSceneProcessManager::ListRunningPrograms(running);
        listed = static_cast<size_t>(running.size());
        benchmark::DoNotOptimize(running);
    }
    state.counters["children"] = static_cast<double>(children.size());
    state.counters["programs"] = static_cast<double>(listed);
    // The children would sleep for 600 s, so they are killed; waitpid then reaps each one, or it
    // would stay in the process table as a zombie and be there for later scans.
    for (pid_t pid : children) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}
BENCHMARK(BM_ScanRunningPrograms500)->Unit(benchmark::kMillisecond);

void BM_AnalyseBlock480(benchmark::State& state)
{
    std::vector<int16_t> block(480 * 2);
    for (size_t i = 0; i < block.size(); ++i) {
        // Gives values from -10000 to 9999. The subtraction wraps in size_t and the cast to 16
        // bits brings the negative value back: i = 1 gives 7919 - 10000 = -2081.
        block[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
    }
    CAudioSpectrumAnalyser analyser;
    float f = 0;
    for (auto _ : state) {
        // Each call receives the previous result, so the blocks form a chain as in a continuous
        // stream.
        f = analyser.Analyse(block.data(), 480, f);
        benchmark::DoNotOptimize(f);
    }
}
BENCHMARK(BM_AnalyseBlock480)->Unit(benchmark::kMicrosecond);

void BM_AudioMonitorAt44k1(benchmark::State& state)
{
    app();
    PulseServer pulse;
    QString error;
    if (!pulse.Start(error, 44100)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    // Noise from another process, so only the monitor's work counts here.
    QProcess player;
    player.start(QStringLiteral("pacat"),
        { "--server=" + pulse.Server(), "--playback", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
            "--device=kgtest", "/dev/urandom" });
    if (!player.waitForStarted(10000)) {
        state.SkipWithError("pacat could not be started (package pulseaudio-utils)");
        return;
    }
    CAudioSpectrumMonitor monitor;
    int reports = 0;
    int nonzero = 0;
    // Every signal counts as a report, but only a non-zero hz adds one to the loud reports, which
    // shows whether the noise was really picked up.
    QObject::connect(&monitor, &CAudioSpectrumMonitor::signalAudioSpectrum, [&](int hz) {
        ++reports;
        nonzero += hz != 0;
    });
    monitor.StartMonitor();
    Pump(1000); // settle
    const int seconds = 10;
    double cpu = 0;
    for (auto _ : state) {
        cpu = cpuWhileRunning(seconds * 1000);
    }
    monitor.StopMonitor();
    // Measured over the same length with the monitor stopped and the player still running, so the
    // difference between the two percentages is the monitor's share.
    const double stopped = cpuWhileRunning(seconds * 1000);
    state.counters["stopped_core_percent"] = stopped / (seconds * 1000.0) * 100.0;
    player.kill();
    player.waitForFinished();
    // CPU ms over wall ms: 50 ms spent in the 10,000 ms window is 0.5 % of one core.
    state.counters["core_percent"] = cpu / (seconds * 1000.0) * 100.0;
    state.counters["reports"] = reports;
    state.counters["loud_reports"] = nonzero;
}
BENCHMARK(BM_AudioMonitorAt44k1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KeyMonitorIdle(benchmark::State& state)
{
    app();
    XvfbServer xvfb;
    QString error;
    if (!xvfb.Start(error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    // Set before the monitor starts, so that it finds the private X server, and removed again
    // after it has stopped.
    qputenv("DISPLAY", xvfb.Display().toUtf8());
    const int seconds = 10;
    // The event loop's own cost over the same 10 s, taken before the monitor exists; idle_cpu_ms
    // is to be read against it.
    const double baseline = cpuWhileRunning(seconds * 1000);
    CKeyMouseMonitor monitor;
    monitor.StartMonitor();
    // Read while the monitor is running, so the report names the backend that the idle figure
    // belongs to.
    const int backend = CKeyMouseMonitor::CurrentBackend();
    double cpu = 0;
    for (auto _ : state) {
        cpu = cpuWhileRunning(seconds * 1000);
    }
    monitor.StopMonitor();
    qunsetenv("DISPLAY");
    state.counters["idle_cpu_ms"] = cpu;
    state.counters["baseline_cpu_ms"] = baseline;
    state.counters["backend"] = backend;
}
BENCHMARK(BM_KeyMonitorIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
