// The service's system-information thread: once a period it measures the CPU,
// GPU, memory and storage usage through the HostMetrics binding and the CPU and
// GPU temperatures through its own sensor reader, and emits each figure. Unlike
// the application's thread it emits the temperatures raw every pass (the
// service averages them), takes the GPU usage from HostMetrics and measures
// nothing the cooler is not sent (no byte counts, no network speeds), which
// keeps the idle service's share of a core low. Stoppable and joined on Stop()
// or destruction.
#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

class CDllHostMetrics;

class ThreadGetSystemInfo : public QThread {
    Q_OBJECT
public:
    // sensorDirectory: folder of libcpuidsdk.so (empty: no sensor reader, the
    // temperatures read 0). The reader lives on this thread from start to end.
    ThreadGetSystemInfo(
        CDllHostMetrics& dll, const QString& sensorDirectory, int periodMs = 1000, QObject* parent = nullptr);
    ~ThreadGetSystemInfo() override;

    // Ends the current pass's wait, then joins the thread.
    void Stop();

signals:
    void signal_SetCPUValue(int percent);
    void signal_SetGPUValue(int percent);
    void signal_SetCPUTemperature(int celsius);
    void signal_SetGPUTemperature(int celsius);
    void signal_SetMemoryValue(int percent);
    void signal_SetStorageValue(int percent);
    // After the figures of a pass: the feed goes out on it, in the same wake.
    void signal_PassDone();

protected:
    void run() override;

private:
    CDllHostMetrics& m_dll;
    const QString m_sensorDirectory;
    const int m_periodMs;
    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_bStop = false; // under m_mutex
};
