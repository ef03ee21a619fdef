// Cost of the system-information work:
//  - BM_FullPass: one pass as the thread makes it (the nine HostMetrics figures
//    plus both temperatures and the GPU load through libcpuidsdk.so), on this
//    machine and on a fixture machine with an AMD CPU and an amdgpu card;
//  - BM_TwoExternalProcessesPerPass: what the earlier design paid per pass on
//    top: two external programs started and waited for (here the cheapest
//    possible program, /bin/true, so a lower bound of that design's cost);
//  - BM_ThreadIdleMinute: CPU time of the running thread over 60 passes, the
//    work of one minute at one pass a second, run at a 20 ms period.
// CPU time counters include the children's time where processes are started.
#include "CmdLineExecuter.h"
#include "DllHostMetrics.h"
#include "HardwareInfoReader.h"
#include "SysinfoFixture.h"
#include "ThreadGetSystemInfo.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <atomic>
#include <cstdlib>

namespace {

double CpuSeconds(int who)
{
    rusage ru {};
    getrusage(who, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec)
        + static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

CDllHostMetrics& Dll()
{
    static CDllHostMetrics* dll = [] {
        auto* d = new CDllHostMetrics();
        QString error;
        d->InitData(error, QStringLiteral(KG_BENCH_PROGRAM_DIR));
        return d;
    }();
    return *dll;
}

void OnePass(CDllHostMetrics& dll, CHardwareInfoReader& reader)
{
    benchmark::DoNotOptimize(dll.GetCPUUsage());
    benchmark::DoNotOptimize(dll.GetGPUUsage());
    benchmark::DoNotOptimize(reader.GetGpuLoad());
    int cpu = 0, gpu = 0;
    benchmark::DoNotOptimize(reader.GetTemperatures(&cpu, &gpu));
    benchmark::DoNotOptimize(dll.GetMemoryUsage());
    int total = 0, used = 0;
    benchmark::DoNotOptimize(dll.GetFreeMemory(&total, &used));
    benchmark::DoNotOptimize(dll.GetStorageUsage());
    uint64_t bytes = 0, freeBytes = 0;
    benchmark::DoNotOptimize(dll.GetStorageTotalBytes(&bytes, &freeBytes));
    benchmark::DoNotOptimize(dll.GetNetworkSpeedDownload());
    benchmark::DoNotOptimize(dll.GetNetworkSpeedSend());
    char name[256];
    benchmark::DoNotOptimize(dll.GetCurrentUserName(name, sizeof name));
}

void BM_FullPass(benchmark::State& state)
{
    // The same fixture machine the sensor tests use.
    FixtureTree fixture;
    const bool useFixture = state.range(0) == 1;
    if (useFixture) {
        fixture.AmdCpu();
        fixture.AmdGpu("card0", "37");
        setenv("KESTROVANE_SYS_ROOT", fixture.Path("sys").c_str(), 1);
    }
    CHardwareInfoReader reader;
    reader.Init(QStringLiteral(KG_BENCH_PROGRAM_DIR));
    CDllHostMetrics& dll = Dll();
    for (auto _ : state) {
        OnePass(dll, reader);
    }
    reader.Release();
    unsetenv("KESTROVANE_SYS_ROOT");
    state.SetLabel(useFixture ? "fixture: AMD CPU + amdgpu" : "this machine");
}
BENCHMARK(BM_FullPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_TwoExternalProcessesPerPass(benchmark::State& state)
{
    const double children0 = CpuSeconds(RUSAGE_CHILDREN);
    const double self0 = CpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            std::string out, error;
            hostmetrics::CCmdLineExecuter::ExecuteAndGetStdOutput({ "/bin/true" }, 5000, out, error);
        }
    }
    const double cpu = (CpuSeconds(RUSAGE_CHILDREN) - children0) + (CpuSeconds(RUSAGE_SELF) - self0);
    state.counters["cpu_ms_per_pass_incl_children"] = cpu * 1000.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TwoExternalProcessesPerPass)->Unit(benchmark::kMillisecond);

void BM_ThreadIdleMinute(benchmark::State& state)
{
    static int argc = 1;
    static char arg0[] = "sysinfo_bench";
    static char* argv[] = { arg0, nullptr };
    if (QCoreApplication::instance() == nullptr) {
        new QCoreApplication(argc, argv);
    }
    for (auto _ : state) {
        ThreadGetSystemInfo thread(Dll(), QStringLiteral(KG_BENCH_PROGRAM_DIR), 20);
        std::atomic<quint64> passes { 0 };
        QObject::connect(
            &thread, &ThreadGetSystemInfo::signal_PassComplete, &thread, [&passes](quint64 n) { passes = n; },
            Qt::DirectConnection);
        const double cpu0 = CpuSeconds(RUSAGE_SELF);
        thread.start();
        while (passes < 60) {
            QThread::msleep(5); // the main thread idles: the process CPU time is the thread's
        }
        thread.Stop();
        const double cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
        state.counters["cpu_ms_per_minute_at_1Hz"] = cpu * 1000.0;
        state.counters["percent_of_one_core_at_1Hz"] = cpu * 100.0 / 60.0;
    }
}
BENCHMARK(BM_ThreadIdleMinute)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
