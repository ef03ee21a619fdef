// The audio spectrum: the analysis on tables of samples, and the monitor
// recording a PulseAudio daemon of the test's own while the test plays tones.
#include "AudioSpectrum.h"
#include "AudioSpectrumMonitor.h"
#include "InputTestSupport.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <thread>
#include <vector>

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new InputAppEnvironment);

std::vector<int16_t> tone(int frames, double hz, double amplitude, int rate = 48000, double phase = 0.3)
{
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate + phase)));
        out[2 * static_cast<size_t>(i)] = v;
        out[2 * static_cast<size_t>(i) + 1] = v;
    }
    return out;
}

// Plays a tone into the daemon's null sink until stopped; the frequency can
// change while it plays.
class TonePlayer {
public:
    bool Start(const QString& server, std::string& error)
    {
        const pa_sample_spec spec { PA_SAMPLE_S16LE, 48000, 2 };
        int err = 0;
        m_simple = pa_simple_new(server.toUtf8().constData(), "kg-test", PA_STREAM_PLAYBACK, "kgtest", "tone", &spec,
            nullptr, nullptr, &err);
        if (m_simple == nullptr) {
            error = pa_strerror(err);
            return false;
        }
        m_thread = std::thread([this] {
            double phase = 0;
            std::vector<int16_t> chunk(480 * 2);
            while (!m_stop.load()) {
                const double hz = m_hz.load();
                for (int i = 0; i < 480; ++i) {
                    const auto v = static_cast<int16_t>(std::lround(m_amplitude.load() * std::sin(phase)));
                    chunk[2 * static_cast<size_t>(i)] = v;
                    chunk[2 * static_cast<size_t>(i) + 1] = v;
                    phase += 2 * M_PI * hz / 48000;
                }
                int e = 0;
                if (pa_simple_write(m_simple, chunk.data(), chunk.size() * sizeof(int16_t), &e) < 0) {
                    break;
                }
            }
        });
        return true;
    }
    void Set(double hz, double amplitude)
    {
        m_hz = hz;
        m_amplitude = amplitude;
    }
    ~TonePlayer()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_simple != nullptr) {
            pa_simple_free(m_simple);
        }
    }

private:
    pa_simple* m_simple = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::atomic<double> m_hz { 1000 };
    std::atomic<double> m_amplitude { 8000 };
};

struct Reports {
    explicit Reports(CAudioSpectrumMonitor& monitor)
    {
        QObject::connect(
            &monitor, &CAudioSpectrumMonitor::signalAudioSpectrum, &ctx, [this](int hz) { values.push_back(hz); });
        QObject::connect(&monitor, &CAudioSpectrumMonitor::signalAudioCaptureDead, &ctx, [this] { ++dead; });
    }
    int last() const { return values.empty() ? -1 : values.back(); }
    QObject ctx;
    std::vector<int> values;
    int dead = 0;
};

} // namespace

TEST(AudioSpectrum, AnalysisTable)
{
    struct Case {
        const char* name;
        std::vector<int16_t> samples;
        float previous;
        float expected;
    };
    std::vector<int16_t> silence(480 * 2, 0);
    std::vector<int16_t> opposite = tone(480, 1000, 8000);
    for (size_t i = 1; i < opposite.size(); i += 2) {
        opposite[i] = static_cast<int16_t>(-opposite[i]); // left and right cancel
    }
    const std::vector<Case> cases = {
        { "silence", silence, 700, 0 },
        { "below the gate", tone(480, 1000, 120), 700, 0 }, // rms about 85
        { "channels cancel", opposite, 700, 0 },
        { "1 kHz, 480 frames", tone(480, 1000, 8000), 0, 1000 },
        { "3.7 kHz, 480 frames", tone(480, 3700, 8000), 0, 3700 },
        { "odd count drops a frame", tone(481, 1000, 8000), 0, 1000 },
        { "short loud packet keeps the last value", tone(63, 1000, 8000), 700, 700 },
        { "64 frames, 750 Hz per bin", tone(64, 1500, 8000), 0, 1500 },
        // Only the first 2048 frames count: 23.4375 Hz per bin, 1 kHz lands in bin 43.
        { "longer than 2048 frames", tone(4000, 1000, 8000), 0, 1007.8125f },
        { "44.1 kHz material read as 48 kHz", tone(960, 1000, 8000, 44100), 0, 1100 },
    };
    CAudioSpectrumAnalyser analyser;
    for (const Case& c : cases) {
        const int frames = static_cast<int>(c.samples.size() / 2);
        EXPECT_FLOAT_EQ(analyser.Analyse(c.samples.data(), frames, c.previous), c.expected) << c.name;
    }
    EXPECT_FLOAT_EQ(analyser.Analyse(nullptr, 0, 5), 5);
}

TEST(AudioSpectrum, MonitorReportsThePlayedTone)
{
    PulseServer pulse;
    QString error;
    ASSERT_TRUE(pulse.Start(error)) << error.toStdString();

    CAudioSpectrumMonitor monitor(nullptr, 50, 400);
    Reports reports(monitor);
    monitor.StartMonitor();
    monitor.StartMonitor(); // one capture only
    ASSERT_TRUE(monitor.IsCapturing());

    // Nothing plays (the server sends nothing at all): 0, and the capture is alive.
    ASSERT_TRUE(WaitFor([&] { return reports.values.size() >= 20; }));
    EXPECT_EQ(reports.last(), 0);
    EXPECT_EQ(reports.dead, 0);
    EXPECT_TRUE(monitor.IsCapturing());

    TonePlayer player;
    std::string playError;
    ASSERT_TRUE(player.Start(pulse.Server(), playError)) << playError;
    ASSERT_TRUE(WaitFor([&] { return reports.last() == 1000; })) << reports.last();
    player.Set(2500, 8000);
    ASSERT_TRUE(WaitFor([&] { return reports.last() == 2500; })) << reports.last();
    EXPECT_EQ(reports.dead, 0);

    // The server stops delivering: the report falls to 0 instead of repeating
    // the last tone; when audio comes back, so does the frequency.
    ASSERT_EQ(::kill(static_cast<pid_t>(pulse.Pid()), SIGSTOP), 0);
    ASSERT_TRUE(WaitFor([&] { return reports.last() == 0; }, 5000));
    EXPECT_TRUE(monitor.IsCapturing());
    ASSERT_EQ(::kill(static_cast<pid_t>(pulse.Pid()), SIGCONT), 0);
    ASSERT_TRUE(WaitFor([&] { return reports.last() == 2500; })) << reports.last();
    EXPECT_EQ(reports.dead, 0);

    // Stopped: no more reports.
    monitor.StopMonitor();
    EXPECT_FALSE(monitor.IsCapturing());
    const size_t count = reports.values.size();
    Pump(200);
    EXPECT_EQ(reports.values.size(), count);

    // Restarted; then the server goes away: a dead capture, reported as 0.
    monitor.StartMonitor();
    ASSERT_TRUE(WaitFor([&] { return reports.values.size() > count && reports.last() == 2500; })) << reports.last();
    const int deadBefore = reports.dead;
    pulse.Stop();
    ASSERT_TRUE(WaitFor([&] { return !monitor.IsCapturing() && reports.dead == deadBefore + 1; }));
    EXPECT_EQ(reports.last(), 0);

    // No server at all: starting again fails at once and says so.
    monitor.StartMonitor();
    ASSERT_TRUE(WaitFor([&] { return reports.dead == deadBefore + 2; }));
    EXPECT_FALSE(monitor.IsCapturing());
    EXPECT_EQ(reports.last(), 0);
}
