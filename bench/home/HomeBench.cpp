// Home page costs:
//  - BM_DashboardRefresh: one second's work of the visible dashboard in the
//    main window: every figure of a system-information pass delivered to the
//    cards, gauges and charts, and the window repainted (offscreen). The CPU
//    time per iteration is the CPU the dashboard spends each second.
//  - BM_ReadSystemParameters: the nine rows read from this machine's /proc,
//    /sys and /etc with pci.ids, as the system-parameters page does per run.
#include "BenchSetup.h"
#include "DllHostMetrics.h"
#include "HomePages.h"
#include "SystemParametersParse.h"
#include "ThreadGetSystemInfo.h"
#include "dialogMain.h"

#include <QApplication>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

static void BM_DashboardRefresh(benchmark::State& state)
{
    QTemporaryDir dir;
    BenchUseProgramFolder(dir.path());
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toLocal8Bit());
    BenchStartUpSkin();
    // The thread makes one pass and waits; the benchmark delivers the passes.
    g_pThreadGetSystemInfo = new ThreadGetSystemInfo(CDllHostMetrics::Instance(), KG_BENCH_PROGRAM_DIR, 3600 * 1000);
    RegisterHomePages();
    {
        dialogMain main;
        main.show();
        if (!QTest::qWaitForWindowExposed(&main)) {
            state.SkipWithError("the main window did not show");
            return;
        }
        QTest::qWait(200);
        ThreadGetSystemInfo* t = g_pThreadGetSystemInfo;
        int i = 0;
        for (auto _ : state) {
            ++i;
            emit t->signal_SetCPUValue(10 + i % 80);
            emit t->signal_SetGPUValue(5 + i % 90);
            emit t->signal_SetCPUTemperature(40 + i % 30);
            emit t->signal_SetGPUTemperature(35 + i % 30);
            emit t->signal_SetMemoryValue(30 + i % 50);
            emit t->signal_SetMemoryTotalBytes(17179869184LL, 8589934592LL + i * 1048576LL);
            emit t->signal_SetStorageValue(40 + i % 10);
            emit t->signal_SetStorageTotalBytes(1099511627776LL, 549755813888LL - i * 4096LL);
            emit t->signal_SetNetworkSpeedValue_Download((i * 7919) % 3000000);
            emit t->signal_SetNetworkSpeedValue_Send((i * 104729) % 500000);
            QCoreApplication::processEvents(); // the repaint of what changed
        }
    }
    ThreadGetSystemInfo::DestroyInstance();
}
BENCHMARK(BM_DashboardRefresh)->Unit(benchmark::kMillisecond)->MinTime(2.0);

static void BM_ReadSystemParameters(benchmark::State& state)
{
    const structSystemRoots roots = structSystemRoots::FromEnvironment();
    structSystemParameters p;
    for (auto _ : state) {
        p = ReadSystemParameters(roots);
        benchmark::DoNotOptimize(p);
    }
    state.SetLabel(
        (QStringList { p.deviceDescription, p.osVersion } + p.processor + p.memory + p.disks + p.graphics + p.network)
            .join(" | ")
            .toStdString());
    state.counters["pci.ids"] = roots.pciIds.isEmpty() ? 0 : 1;
}
BENCHMARK(BM_ReadSystemParameters)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
