// Listens to what the PC plays (the default sink's monitor source, through a
// PulseAudio client) and reports the dominant frequency of the sound every
// report interval as signalAudioSpectrum. The capture runs on the client's own
// event thread only between StartMonitor and StopMonitor; it is woken by the
// audio server, never by polling. When no audio arrives for the stall time, or
// the capture ends on its own, the reported frequency drops to 0 and
// signalAudioCaptureDead is emitted once.
#pragma once

#include "AudioSpectrum.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

class CAudioSpectrumMonitor : public QObject {
    Q_OBJECT
public:
    // reportIntervalMs: period of signalAudioSpectrum; stallMs: how long the
    // capture may deliver nothing before the frequency falls to 0; device: the source
    // recorded (the default sink's monitor unless told otherwise).
    explicit CAudioSpectrumMonitor(QObject* parent = nullptr, int reportIntervalMs = 200, int stallMs = 1000,
        QString device = QStringLiteral("@DEFAULT_MONITOR@"));
    ~CAudioSpectrumMonitor() override;

    void StartMonitor();
    void StopMonitor();

    // The capture has been started and has not ended.
    bool IsCapturing() const { return m_bRunning.load(); }
    float DominantFrequency() const { return m_fDominantFrequency.load(); }

    // Analysis block: 10 ms of audio, 100 Hz per bin.
    static constexpr int kBlockFrames = 480;

signals:
    void signalAudioSpectrum(int iFrequency);
    void signalAudioCaptureDead();

private:
    static void OnContextState(pa_context* context, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnStreamRead(pa_stream* stream, size_t nbytes, void* self);
    void CaptureEnded(const char* why);
    void Report();
    void Teardown();

    const int m_stallMs;
    const QByteArray m_device;
    QTimer m_timer;

    std::atomic<bool> m_bRunning { false };
    std::atomic<float> m_fDominantFrequency { 0.0f };
    std::atomic<qint64> m_llLastDataMs { 0 };
    bool m_bDeadReported = false;

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;

    // Touched on the capture thread only.
    CAudioSpectrumAnalyser m_analyser;
    std::vector<uint8_t> m_pending;
};
