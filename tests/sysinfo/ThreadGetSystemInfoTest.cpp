// The system-information thread with the binding loading the real libraries
// by name from the program folder, on a fixture machine.
#include "ThreadGetSystemInfo.h"
#include "DllHostMetrics.h"
#include "SysinfoFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>

#include <vector>

namespace {

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "sysinfo_thread_test";
    static char* argv[] = { name, nullptr };
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

struct Pass {
    std::vector<int> cpu, gpuLoad, cpuTemp, gpuTemp, memory, storage, down, send;
    qlonglong memTotal = -1, memUsed = -1, storTotal = -1, storFree = -1;
};

// Collects the signals on the GUI thread, pass by pass.
class Collector : public QObject {
public:
    explicit Collector(ThreadGetSystemInfo& t)
    {
        auto add
            = [this](std::vector<int> Pass::*field) { return [this, field](int v) { (current.*field).push_back(v); }; };
        connect(&t, &ThreadGetSystemInfo::signal_SetCPUValue, this, add(&Pass::cpu));
        connect(&t, &ThreadGetSystemInfo::signal_SetGPUValue, this, add(&Pass::gpuLoad));
        connect(&t, &ThreadGetSystemInfo::signal_SetCPUTemperature, this, add(&Pass::cpuTemp));
        connect(&t, &ThreadGetSystemInfo::signal_SetGPUTemperature, this, add(&Pass::gpuTemp));
        connect(&t, &ThreadGetSystemInfo::signal_SetMemoryValue, this, add(&Pass::memory));
        connect(&t, &ThreadGetSystemInfo::signal_SetStorageValue, this, add(&Pass::storage));
        connect(&t, &ThreadGetSystemInfo::signal_SetNetworkSpeedValue_Download, this, add(&Pass::down));
        connect(&t, &ThreadGetSystemInfo::signal_SetNetworkSpeedValue_Send, this, add(&Pass::send));
        connect(&t, &ThreadGetSystemInfo::signal_SetMemoryTotalBytes, this, [this](qlonglong a, qlonglong b) {
            current.memTotal = a;
            current.memUsed = b;
        });
        connect(&t, &ThreadGetSystemInfo::signal_SetStorageTotalBytes, this, [this](qlonglong a, qlonglong b) {
            current.storTotal = a;
            current.storFree = b;
        });
        connect(&t, &ThreadGetSystemInfo::signal_PassComplete, this, [this](quint64) {
            passes.push_back(current);
            current = Pass {};
        });
        // Every signal of a pass is emitted on the object's own thread (this
        // one), so a pass is one wake of it however many receivers there are.
        connect(
            &t, &ThreadGetSystemInfo::signal_PassComplete, this,
            [this](quint64) {
                QMutexLocker lock(&timesMutex);
                arrivals.push_back(clock.elapsed());
                onOwnThread = onOwnThread && QThread::currentThread() == thread();
            },
            Qt::DirectConnection);
        clock.start();
    }
    bool WaitForPasses(size_t n, int timeoutMs = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (passes.size() < n && t.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return passes.size() >= n;
    }
    Pass current;
    std::vector<Pass> passes;
    QMutex timesMutex;
    std::vector<qint64> arrivals; // since before the thread started
    bool onOwnThread = true;
    QElapsedTimer clock;
};

} // namespace

TEST(TemperatureWindow, MeanOfTheLastFiveReadings)
{
    CTemperatureWindow w;
    std::vector<int> means;
    for (int t : { 40, 50, 0, 60, 70, -5, 80, 90 }) {
        // A sensor that did not answer (0 or less) is no reading: no mean, no sample.
        if (const auto mean = w.Add(t)) {
            means.push_back(*mean);
        } else {
            EXPECT_LE(t, 0);
        }
    }
    EXPECT_EQ(means, (std::vector<int> { 40, 45, 50, 55, 60, 70 }));
    EXPECT_EQ(w.Count(), 5u);
}

TEST(ThreadGetSystemInfo, OnePassPerPeriodWithEveryFigure)
{
    App();
    FixtureTree tree;
    tree.ProcStat("cpu 100 0 100 800 0 0 0 0 0 0");
    tree.Meminfo("MemTotal: 8388608 kB\nMemAvailable: 2097152 kB\n");
    tree.NetCounter("eth0", "tx_bytes", 100);
    tree.NetCounter("eth0", "rx_bytes", 100);
    tree.AmdCpu();
    tree.AmdGpu();
    tree.Write("mounts", "");
    EnvGuard proc("KESTROVANE_PROC_ROOT", tree.Path("proc"));
    EnvGuard sys("KESTROVANE_SYS_ROOT", tree.Path("sys"));
    EnvGuard mounts("KESTROVANE_MOUNTS", tree.Path("mounts"));

    CDllHostMetrics dll;
    QString error;
    ASSERT_TRUE(dll.InitData(error, QStringLiteral(KG_PROGRAM_DIR))) << error.toStdString();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    const int periodMs = 100;
    ThreadGetSystemInfo thread(dll, QStringLiteral(KG_PROGRAM_DIR), periodMs);
    Collector c(thread);
    thread.start();
    ASSERT_TRUE(c.WaitForPasses(3));
    thread.Stop();
    EXPECT_TRUE(thread.isFinished());
    QCoreApplication::processEvents();
    const size_t passes = c.passes.size();

    for (size_t i = 0; i < passes; ++i) {
        const Pass& p = c.passes[i];
        SCOPED_TRACE(i);
        // Zeros are samples too: the first CPU figure is 20 less the fixed 8
        // points, the later ones 0 (never negative).
        EXPECT_EQ(p.cpu, std::vector<int> { i == 0 ? 12 : 0 });
        EXPECT_EQ(p.gpuLoad, std::vector<int> { 37 });
        EXPECT_EQ(p.cpuTemp, std::vector<int> { 55 });
        EXPECT_EQ(p.gpuTemp, std::vector<int> { 61 });
        EXPECT_EQ(p.memory, std::vector<int> { 75 });
        EXPECT_EQ(p.memTotal, 8192LL << 20);
        EXPECT_EQ(p.memUsed, 6144LL << 20);
        EXPECT_TRUE(p.storage.empty()); // no fixed drive
        EXPECT_EQ(p.storTotal, 0);
        EXPECT_EQ(p.storFree, 0);
        EXPECT_EQ(p.down, std::vector<int> { 0 });
        EXPECT_EQ(p.send, std::vector<int> { 0 });
        // Passes start a period apart (never back to back), so the i-th
        // cannot arrive before i periods have passed.
        QMutexLocker lock(&c.timesMutex);
        EXPECT_GE(c.arrivals[i], static_cast<qint64>(i) * periodMs - 1);
    }
    // Stopped means stopped: nothing more arrives.
    QCoreApplication::processEvents();
    EXPECT_EQ(c.passes.size(), passes);
    EXPECT_TRUE(c.onOwnThread);
}

TEST(ThreadGetSystemInfo, WithoutTheLibrariesTotalsStillArriveAndStopJoins)
{
    App();
    QTemporaryDir empty;
    CDllHostMetrics dll;
    QString error;
    EXPECT_FALSE(dll.InitData(error, empty.path()));
    EXPECT_NE(error.indexOf(QStringLiteral("m_QLibrary.load(libHostMetrics.so) failed!")), -1);
    auto* thread = new ThreadGetSystemInfo(dll, empty.path(), 20);
    Collector c(*thread);
    thread->start();
    ASSERT_TRUE(c.WaitForPasses(2));
    for (const Pass& p : c.passes) {
        EXPECT_EQ(p.storTotal, 0);
        EXPECT_EQ(p.storFree, 0);
        EXPECT_EQ(p.memTotal, 0);
        EXPECT_TRUE(p.cpuTemp.empty());
        EXPECT_TRUE(p.gpuLoad.empty());
        EXPECT_EQ(p.cpu, std::vector<int> { 0 });
    }
    delete thread; // the destructor stops and joins
}

TEST(ThreadGetSystemInfo, ProcessThreadIsCreatedOnceAndDestroyedAtShutDown)
{
    App();
    ThreadGetSystemInfo* first = ThreadGetSystemInfo::GetOrCreate();
    EXPECT_EQ(ThreadGetSystemInfo::GetOrCreate(), first);
    first->start();
    first->start(); // starting a running thread does nothing
    ThreadGetSystemInfo::DestroyInstance();
    EXPECT_EQ(g_pThreadGetSystemInfo, nullptr);
}
