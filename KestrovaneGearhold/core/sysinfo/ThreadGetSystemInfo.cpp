#include "ThreadGetSystemInfo.h"

#include "DllHostMetrics.h"
#include "HardwareInfoReader.h"
#include "TraceLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>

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
    Stop();
}

void ThreadGetSystemInfo::Stop()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    wait();
}

ThreadGetSystemInfo* ThreadGetSystemInfo::GetOrCreate()
{
    if (g_pThreadGetSystemInfo == nullptr) {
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
        clock.start();
        Pass(&reader, readerReady);
        // Sleep out the rest of the period; only Stop() ends it early.
        QMutexLocker lock(&m_mutex);
        for (qint64 left = m_periodMs - clock.elapsed(); !m_stop && left > 0; left = m_periodMs - clock.elapsed()) {
            m_wake.wait(&m_mutex, static_cast<unsigned long>(left));
        }
    }
    reader.Release();
    WriteTraceLog("ThreadGetSystemInfo::run Exit");
}

void ThreadGetSystemInfo::Pass(CHardwareInfoReader* reader, bool readerReady)
{
    // The fixed correction of the CPU figure applies to every receiver alike;
    // a corrected figure below zero is sent as zero (zeros are samples too).
    emit signal_SetCPUValue(CSystemInfoItems::CorrectedCpuUsage(m_dll.GetCPUUsage()));

    if (readerReady) {
        const int load = reader->GetGpuLoad();
        if (load >= 0) {
            emit signal_SetGPUValue(load);
        }
        int cpu = 0;
        int gpu = 0;
        if (reader->GetTemperatures(&cpu, &gpu)) {
            if (const auto mean = m_cpuTemperatures.Add(cpu)) {
                emit signal_SetCPUTemperature(*mean);
            }
            if (const auto mean = m_gpuTemperatures.Add(gpu)) {
                emit signal_SetGPUTemperature(*mean);
            }
        }
    }

    emit signal_SetMemoryValue(m_dll.GetMemoryUsage());
    int totalMb = 0;
    int usedMb = 0;
    m_dll.GetFreeMemory(&totalMb, &usedMb);
    emit signal_SetMemoryTotalBytes(static_cast<qlonglong>(static_cast<quint32>(totalMb)) << 20,
        static_cast<qlonglong>(static_cast<quint32>(usedMb)) << 20);

    const int storage = m_dll.GetStorageUsage();
    if (storage >= 0) { // -1: no fixed drive
        emit signal_SetStorageValue(storage);
    }
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
    m_dll.GetStorageTotalBytes(&totalBytes, &freeBytes);
    emit signal_SetStorageTotalBytes(static_cast<qlonglong>(totalBytes), static_cast<qlonglong>(freeBytes));

    emit signal_SetNetworkSpeedValue_Download(m_dll.GetNetworkSpeedDownload());
    emit signal_SetNetworkSpeedValue_Send(m_dll.GetNetworkSpeedSend());
    emit signal_PassComplete(++m_passes);
}
