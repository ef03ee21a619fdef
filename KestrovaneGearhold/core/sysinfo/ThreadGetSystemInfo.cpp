/*
 * Measures processor, graphics, memory, storage and network figures on a background thread, one
 * pass per period, and reports them as signals. run takes a Sample through Measure and posts it to
 * Deliver, which emits the signals on the thread the object belongs to. m_mutex guards m_stop, and
 * m_wake cuts the sleep between passes short. Stop sets the flag and waits for the thread to end.
 */
#include "ThreadGetSystemInfo.h"

#include "DllHostMetrics.h"
#include "HardwareInfoReader.h"
#include "TraceLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>

// Made on first use and freed by DestroyInstance without a lock, so both calls belong on one
// thread.
ThreadGetSystemInfo* g_pThreadGetSystemInfo = nullptr;

ThreadGetSystemInfo::ThreadGetSystemInfo(
    CDllHostMetrics& dll, const QString& sensorDirectory, int periodMs, QObject* parent)
    : QThread(parent)
    , m_dll(dll)
    , m_sensorDirectory(sensorDirectory)
    , m_periodMs(periodMs)
{
}

ThreadGetSystemInfo::~ThreadGetSystemInfo()
{
    // The running thread uses the members, so it must have ended before they go.
    Stop();
}

void ThreadGetSystemInfo::Stop()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    // Outside the locked block: run needs m_mutex to wake and see m_stop, and holding it here
    // would block both threads for good. Returns at once if the thread was never started.
    wait();
}

ThreadGetSystemInfo* ThreadGetSystemInfo::GetOrCreate()
{
    if (g_pThreadGetSystemInfo == nullptr) {
        // Only created here; the thread runs once start() is called.
        g_pThreadGetSystemInfo
            = new ThreadGetSystemInfo(CDllHostMetrics::Instance(), QCoreApplication::applicationDirPath());
    }
    return g_pThreadGetSystemInfo;
}

void ThreadGetSystemInfo::DestroyInstance()
{
    delete g_pThreadGetSystemInfo; // the destructor stops and joins
    g_pThreadGetSystemInfo = nullptr;
}

void ThreadGetSystemInfo::run()
{
    WriteTraceLog("ThreadGetSystemInfo::run Enter");
    // The reader lives on this thread only.
    CHardwareInfoReader reader;
    // A failure does not end the thread: the other figures go on, without graphics load and
    // temperatures.
    const bool readerReady = reader.Init(m_sensorDirectory);
    if (!readerReady) {
        WriteTraceLog("ThreadGetSystemInfo: failed to init hardware info reader");
    }
    QElapsedTimer clock;
    for (;;) {
        {
            QMutexLocker lock(&m_mutex);
            if (m_stop) {
                break;
            }
        }
        // Started before measuring, so the work counts towards the period: with 1000 ms and a pass
        // of 200 ms, 800 ms are slept. A pass longer than the period is followed by the next at
        // once.
        clock.start();
        const Sample sample = Measure(&reader, readerReady);
        // One posted call per pass; dropped with the object if it goes first.
        QMetaObject::invokeMethod(
            this, [this, sample] { Deliver(sample); }, Qt::QueuedConnection);
        // Sleep out the rest of the period; only Stop() ends it early.
        QMutexLocker lock(&m_mutex);
        // wait() frees the mutex while it sleeps and may return early without cause, so the flag
        // and the time left are checked anew each round.
        for (qint64 left = m_periodMs - clock.elapsed(); !m_stop && left > 0; left = m_periodMs - clock.elapsed()) {
            m_wake.wait(&m_mutex, static_cast<unsigned long>(left));
        }
    }
    reader.Release();
    WriteTraceLog("ThreadGetSystemInfo::run Exit");
}

ThreadGetSystemInfo::Sample ThreadGetSystemInfo::Measure(CHardwareInfoReader* reader, bool readerReady)
{
    Sample s;
    // The fixed correction of the CPU figure applies to every receiver alike;
    // a corrected figure below zero is sent as zero (zeros are samples too).
    s.cpu = CSystemInfoItems::CorrectedCpuUsage(m_dll.GetCPUUsage());

    if (readerReady) {
        // -1 marks a load that was not read, so a true 0 still counts. The load is judged apart
        // from the temperatures and may arrive without them.
        int load = -1;
        int cpu = 0;
        int gpu = 0;
        const bool temperatures = reader->GetGpuLoadAndTemperatures(&load, &cpu, &gpu);
        if (load >= 0) {
            s.gpuLoad = load;
        }
        if (temperatures) {
            s.cpuTemperature = m_cpuTemperatures.Add(cpu);
            s.gpuTemperature = m_gpuTemperatures.Add(gpu);
        }
    }

    s.memory = m_dll.GetMemoryUsage();
    int totalMb = 0;
    int usedMb = 0;
    m_dll.GetFreeMemory(&totalMb, &usedMb);
    // Megabytes to bytes, widened to 64 bits before the shift: 16384 MB gives 17179869184, too
    // much for 32 bits.
    s.memoryTotalBytes = static_cast<qlonglong>(static_cast<quint32>(totalMb)) << 20;
    s.memoryUsedBytes = static_cast<qlonglong>(static_cast<quint32>(usedMb)) << 20;

    const int storage = m_dll.GetStorageUsage();
    if (storage >= 0) { // -1: no fixed drive
        s.storage = storage;
    }
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
    m_dll.GetStorageTotalBytes(&totalBytes, &freeBytes);
    s.storageTotalBytes = static_cast<qlonglong>(totalBytes);
    s.storageFreeBytes = static_cast<qlonglong>(freeBytes);

    s.download = m_dll.GetNetworkSpeedDownload();
    s.send = m_dll.GetNetworkSpeedSend();
    s.pass = ++m_passes;
    return s;
}

// A reading that could not be taken sends no signal, rather than a zero. signal_PassComplete comes
// last, once the other values of the pass have been emitted.
void ThreadGetSystemInfo::Deliver(const Sample& s)
{
    emit signal_SetCPUValue(s.cpu);
    if (s.gpuLoad) {
        emit signal_SetGPUValue(*s.gpuLoad);
    }
    if (s.cpuTemperature) {
        emit signal_SetCPUTemperature(*s.cpuTemperature);
    }
    if (s.gpuTemperature) {
        emit signal_SetGPUTemperature(*s.gpuTemperature);
    }
    emit signal_SetMemoryValue(s.memory);
    emit signal_SetMemoryTotalBytes(s.memoryTotalBytes, s.memoryUsedBytes);
    if (s.storage) {
        emit signal_SetStorageValue(*s.storage);
    }
    emit signal_SetStorageTotalBytes(s.storageTotalBytes, s.storageFreeBytes);
    emit signal_SetNetworkSpeedValue_Download(s.download);
    emit signal_SetNetworkSpeedValue_Send(s.send);
    emit signal_PassComplete(s.pass);
}
