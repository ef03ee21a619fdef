// The application's one system-information thread: once a period it measures
// CPU, GPU, memory, storage and network through the HostMetrics binding and
// the temperatures and GPU load through the hardware-sensor reader. A pass's
// figures reach the thread object's own thread (the GUI thread) as one queued
// call, which emits them there as signals in a fixed order, so a pass wakes
// the GUI thread once however many receivers it has. It stops and is joined on
// Stop() or destruction.
#pragma once

#include "SystemInfoItems.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <optional>

class CDllHostMetrics;
class CHardwareInfoReader;

class ThreadGetSystemInfo : public QThread {
    Q_OBJECT
public:
    // dll: the bound HostMetrics library; sensorDirectory: folder holding
    // libcpuidsdk.so; periodMs: time from the start of one pass to the next.
    ThreadGetSystemInfo(
        CDllHostMetrics& dll, const QString& sensorDirectory, int periodMs = 1000, QObject* parent = nullptr);
    ~ThreadGetSystemInfo() override;

    // Asks the thread to finish its pass, wakes it and joins it.
    void Stop();

    // Time from the start of one pass to the next.
    int PeriodMs() const { return m_periodMs; }

    // The process's thread, created on first use (GUI thread only) with the
    // process's HostMetrics binding and the program folder; started by the caller
    // after connecting its signals.
    static ThreadGetSystemInfo* GetOrCreate();
    // Shut-down: stops, joins and deletes the process's thread when it exists.
    static void DestroyInstance();

signals:
    void signal_SetCPUValue(int percent);
    void signal_SetGPUValue(int percent);
    void signal_SetCPUTemperature(int celsius);
    void signal_SetGPUTemperature(int celsius);
    void signal_SetMemoryValue(int percent);
    void signal_SetMemoryTotalBytes(qlonglong totalBytes, qlonglong usedBytes);
    void signal_SetStorageValue(int percent);
    void signal_SetStorageTotalBytes(qlonglong totalBytes, qlonglong freeBytes);
    void signal_SetNetworkSpeedValue_Download(int bytesPerSecond);
    void signal_SetNetworkSpeedValue_Send(int bytesPerSecond);
    // After the last signal of every pass.
    void signal_PassComplete(quint64 passNumber);

protected:
    void run() override;

private:
    // The figures of one pass; an empty one was not measured this time.
    struct Sample {
        int cpu = 0;
        std::optional<int> gpuLoad;
        std::optional<int> cpuTemperature;
        std::optional<int> gpuTemperature;
        int memory = 0;
        qlonglong memoryTotalBytes = 0;
        qlonglong memoryUsedBytes = 0;
        std::optional<int> storage;
        qlonglong storageTotalBytes = 0;
        qlonglong storageFreeBytes = 0;
        int download = 0;
        int send = 0;
        quint64 pass = 0;
    };

    Sample Measure(CHardwareInfoReader* reader, bool readerReady);
    // On the object's thread: the sample's signals, in their fixed order.
    void Deliver(const Sample& sample);

    CDllHostMetrics& m_dll;
    QString m_sensorDirectory;
    int m_periodMs;
    CTemperatureWindow m_cpuTemperatures;
    CTemperatureWindow m_gpuTemperatures;
    quint64 m_passes = 0;

    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_stop = false;
};

// The process's thread (null until GetOrCreate); read and written on the GUI thread.
extern ThreadGetSystemInfo* g_pThreadGetSystemInfo;
