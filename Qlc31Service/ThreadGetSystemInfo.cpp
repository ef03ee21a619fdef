#include "ThreadGetSystemInfo.h"

#include "DllHostMetrics.h"
#include "HardwareInfoReader.h"
#include "SystemInfoItems.h"
#include "TraceLog.h"

#include <QElapsedTimer>

#include <memory>

ThreadGetSystemInfo::ThreadGetSystemInfo(
    CDllHostMetrics& dll, const QString& sensorDirectory, int periodMs, QObject* parent)
    : QThread(parent)
    , m_dll(dll)
    , m_sensorDirectory(sensorDirectory)
    , m_periodMs(periodMs)
{
    CTraceScope scope("ThreadGetSystemInfo::ThreadGetSystemInfo", CTraceScope::Lifetime);
}

ThreadGetSystemInfo::~ThreadGetSystemInfo()
{
    CTraceScope scope("ThreadGetSystemInfo::~ThreadGetSystemInfo", CTraceScope::Lifetime);
    Stop();
}

void ThreadGetSystemInfo::Stop()
{
    {
        QMutexLocker lock(&m_mutex);
        m_bStop = true;
        m_wake.wakeAll();
    }
    if (QThread::currentThread() != this) {
        wait();
    }
}

void ThreadGetSystemInfo::run()
{
    CTraceScope scope("ThreadGetSystemInfo::run");
    std::unique_ptr<CHardwareInfoReader> reader;
    if (!m_sensorDirectory.isEmpty()) {
        reader = std::make_unique<CHardwareInfoReader>();
        if (!reader->Init(m_sensorDirectory)) {
            WriteTraceLog("ThreadGetSystemInfo::run: no sensor reader, temperatures read 0");
        }
    }
    QElapsedTimer clock;
    for (;;) {
        clock.start();
        // Every figure is read before the first is emitted, so one pass's
        // signals are queued back to back and wake the receiving thread once.
        const int cpu = CSystemInfoItems::CorrectedCpuUsage(m_dll.GetCPUUsage());
        const int gpu = m_dll.GetGPUUsage();
        int cpuTemperature = 0;
        int gpuTemperature = 0;
        if (reader && reader->IsInitialised()) {
            reader->GetTemperatures(&cpuTemperature, &gpuTemperature);
        }
        const int memory = m_dll.GetMemoryUsage();
        const int storage = m_dll.GetStorageUsage();
        // The figures are handed out by the rules of the program's thread, so
        // the cooler gets the same items from the program and the service.
        emit signal_SetCPUValue(cpu);
        if (gpu >= 0) {
            emit signal_SetGPUValue(gpu);
        }
        emit signal_SetCPUTemperature(cpuTemperature);
        emit signal_SetGPUTemperature(gpuTemperature);
        emit signal_SetMemoryValue(memory);
        if (storage >= 0) { // -1: no fixed drive
            emit signal_SetStorageValue(storage);
        }
        emit signal_PassDone();
        QMutexLocker lock(&m_mutex);
        const qint64 rest = m_periodMs - clock.elapsed();
        if (!m_bStop && rest > 0) {
            m_wake.wait(&m_mutex, static_cast<unsigned long>(rest));
        }
        if (m_bStop) {
            break;
        }
    }
    if (reader) {
        reader->Release();
    }
}
