/*
 * Records from a PulseAudio source on the library's own thread and reports the dominant frequency
 * at a fixed interval from a Qt timer. StartMonitor builds the mainloop and the context; once the
 * context is ready, its state callback opens the record stream, whose read callback cuts the bytes
 * into blocks for the analyser. The running flag, the time of the last data and the current
 * frequency carry the results over to the timer's side. A capture that fails only clears the
 * running flag: Report then announces it, and the next StartMonitor or StopMonitor frees the
 * objects.
 */
#include "AudioSpectrumMonitor.h"

#include "TraceLog.h"

#include <dlfcn.h>
#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstring>

namespace {

constexpr size_t kFrameBytes = 4; // signed 16-bit left, then right

// Uses the steady clock, so changing the system time can neither fake nor hide a stall. The value
// is only good for differences.
qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// libpulse (and the codecs under it) is loaded when a capture starts, not
// with the program.
#define KG_PULSE_FUNCTIONS(X)                                                                                          \
    X(pa_context_connect)                                                                                              \
    X(pa_context_disconnect)                                                                                           \
    X(pa_context_errno)                                                                                                \
    X(pa_context_get_state)                                                                                            \
    X(pa_context_new_with_proplist)                                                                                    \
    X(pa_context_set_state_callback)                                                                                   \
    X(pa_context_unref)                                                                                                \
    X(pa_proplist_free)                                                                                                \
    X(pa_proplist_new)                                                                                                 \
    X(pa_proplist_sets)                                                                                                \
    X(pa_stream_connect_record)                                                                                        \
    X(pa_stream_disconnect)                                                                                            \
    X(pa_stream_drop)                                                                                                  \
    X(pa_stream_get_state)                                                                                             \
    X(pa_stream_new)                                                                                                   \
    X(pa_stream_peek)                                                                                                  \
    X(pa_stream_set_read_callback)                                                                                     \
    X(pa_stream_set_state_callback)                                                                                    \
    X(pa_stream_unref)                                                                                                 \
    X(pa_strerror)                                                                                                     \
    X(pa_threaded_mainloop_free)                                                                                       \
    X(pa_threaded_mainloop_get_api)                                                                                    \
    X(pa_threaded_mainloop_lock)                                                                                       \
    X(pa_threaded_mainloop_new)                                                                                        \
    X(pa_threaded_mainloop_start)                                                                                      \
    X(pa_threaded_mainloop_stop)                                                                                       \
    X(pa_threaded_mainloop_unlock)

// Holds one pointer per listed function. decltype takes each signature from the PulseAudio header
// without creating a link dependency, so calls stay type-checked. The pointers may be used only
// when loaded is true.
struct structPulseLibrary {
    bool loaded = false;
#define X(f) decltype(&::f) f = nullptr;
    KG_PULSE_FUNCTIONS(X)
#undef X
};

// Loads the library on the first call and keeps the outcome, so a failed load is not tried again
// while the program runs. The static initialiser runs once even if two threads arrive together.
// The handle is not closed after a successful load, since the pointers have to stay valid.
const structPulseLibrary& Pulse()
{
    static const structPulseLibrary pulse = [] {
        structPulseLibrary p;
        void* library = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            WriteTraceLog("CAudioSpectrumMonitor: libpulse cannot be loaded: %s", dlerror());
            return p;
        }
        bool all = true;
// Once a name is missing, the && skips the remaining lookups, so dlerror below still describes
// that first missing function.
#define X(f) all = all && (p.f = reinterpret_cast<decltype(&::f)>(dlsym(library, #f))) != nullptr;
        KG_PULSE_FUNCTIONS(X)
#undef X
        if (!all) {
            WriteTraceLog("CAudioSpectrumMonitor: libpulse lacks a function: %s", dlerror());
        }
        p.loaded = all;
        return p;
    }();
    return pulse;
}
} // namespace

CAudioSpectrumMonitor::CAudioSpectrumMonitor(QObject* parent, int reportIntervalMs, int stallMs, QString device)
    : QObject(parent)
    , m_stallMs(stallMs)
    , m_device(device.toUtf8())
    , m_timer(this)
{
    m_timer.setInterval(reportIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &CAudioSpectrumMonitor::Report);
}

CAudioSpectrumMonitor::~CAudioSpectrumMonitor()
{
    // The callbacks hold a plain pointer to this object, so the capture thread has to be joined
    // before the members go away.
    StopMonitor();
}

void CAudioSpectrumMonitor::StartMonitor()
{
    if (m_bRunning.load()) {
        return;
    }
    // A capture that ended on its own is cleared away before a fresh one.
    Teardown();
    WriteTraceLog("CAudioSpectrumMonitor: workMonitor start");
    // These fields are set before the mainloop thread exists, because its callbacks use them and
    // CaptureEnded does nothing unless the flag is set.
    m_bRunning = true;
    m_bDeadReported = false;
    // Counts as fresh data, so a new capture gets the full stall time before Report treats it as
    // silent.
    m_llLastDataMs = nowMs();
    m_pending.clear();
    // Started ahead of the steps that can fail: after an early return the next Report finds the
    // flag cleared and emits signalAudioCaptureDead, so callers learn of a failed start the same
    // way as of a later loss.
    m_timer.start();

    m_loop = Pulse().loaded ? Pulse().pa_threaded_mainloop_new() : nullptr;
    if (m_loop == nullptr) {
        CaptureEnded("create mainloop failed");
        return;
    }
    pa_proplist* props = Pulse().pa_proplist_new();
    Pulse().pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "KestrovaneGearhold");
    Pulse().pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    m_context = Pulse().pa_context_new_with_proplist(
        Pulse().pa_threaded_mainloop_get_api(m_loop), "KestrovaneGearhold", props);
    // The context keeps its own copy of the properties, so the list is freed here whether or not
    // the context was created.
    Pulse().pa_proplist_free(props);
    if (m_context == nullptr) {
        CaptureEnded("create context failed");
        return;
    }
    Pulse().pa_context_set_state_callback(m_context, &CAudioSpectrumMonitor::OnContextState, this);
    // With PA_CONTEXT_NOAUTOSPAWN no audio server is launched if none is running. A negative
    // result is an immediate failure; a connection that fails later is reported through
    // OnContextState.
    if (Pulse().pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        WriteTraceLog("CAudioSpectrumMonitor: connect to the audio server failed: %s",
            Pulse().pa_strerror(Pulse().pa_context_errno(m_context)));
        CaptureEnded("connect failed");
        return;
    }
    // From here on callbacks run on the loop's thread. Until now no such thread existed, which is
    // why the calls above take no mainloop lock.
    if (Pulse().pa_threaded_mainloop_start(m_loop) < 0) {
        CaptureEnded("start mainloop failed");
    }
}

void CAudioSpectrumMonitor::StopMonitor()
{
    m_timer.stop();
    Teardown();
}

// Works from any state, be it a full capture, a start that stopped halfway or nothing at all,
// because each pointer is checked before use and reset afterwards. The stream goes before its
// context, and the context before the loop that drives both.
void CAudioSpectrumMonitor::Teardown()
{
    if (m_loop != nullptr) {
        // Keeps the loop's thread out of the callbacks while their objects are taken apart.
        Pulse().pa_threaded_mainloop_lock(m_loop);
        if (m_stream != nullptr) {
            // Callbacks are removed before disconnecting; otherwise the state changes caused by
            // this shutdown would be logged as a capture that ended on its own.
            Pulse().pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            Pulse().pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            Pulse().pa_stream_disconnect(m_stream);
            Pulse().pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        if (m_context != nullptr) {
            Pulse().pa_context_set_state_callback(m_context, nullptr, nullptr);
            Pulse().pa_context_disconnect(m_context);
            Pulse().pa_context_unref(m_context);
            m_context = nullptr;
        }
        // Has to come before the stop: the loop's thread needs this lock to finish, so joining it
        // with the lock held would deadlock.
        Pulse().pa_threaded_mainloop_unlock(m_loop);
        // Joins the capture thread.
        Pulse().pa_threaded_mainloop_stop(m_loop);
        Pulse().pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
        WriteTraceLog("CAudioSpectrumMonitor: workMonitor end");
    }
    m_bRunning = false;
}

// Marks the capture as over, from the starting thread or a callback. The exchange lets only the
// first reason through, so a stream failure followed by a lost context is logged once. Nothing is
// freed here, since a callback cannot join the thread it runs on; Teardown does that later.
void CAudioSpectrumMonitor::CaptureEnded(const char* why)
{
    if (m_bRunning.exchange(false)) {
        WriteTraceLog("CAudioSpectrumMonitor: capture ended: %s", why);
    }
}

void CAudioSpectrumMonitor::OnContextState(pa_context* context, void* self)
{
    auto* monitor = static_cast<CAudioSpectrumMonitor*>(self);
    switch (Pulse().pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
        // The layout Analyse and kFrameBytes rely on: two 16-bit channels at the analyser's rate.
        // The server converts if the source runs in another format.
        const pa_sample_spec spec { PA_SAMPLE_S16LE, CAudioSpectrumAnalyser::kSampleRate, 2 };
        pa_stream* stream = Pulse().pa_stream_new(context, "AudioSpectrum", &spec, nullptr);
        if (stream == nullptr) {
            monitor->CaptureEnded("create stream failed");
            return;
        }
        // Stored before the record connection is tried, so Teardown also releases a stream whose
        // connection failed.
        monitor->m_stream = stream;
        Pulse().pa_stream_set_state_callback(stream, &CAudioSpectrumMonitor::OnStreamState, monitor);
        Pulse().pa_stream_set_read_callback(stream, &CAudioSpectrumMonitor::OnStreamRead, monitor);
        pa_buffer_attr attr;
        std::memset(&attr, 0xff, sizeof attr); // server defaults
        // 40 ms per wake-up: four analysis blocks, well inside the report interval.
        attr.fragsize = static_cast<uint32_t>(4 * kBlockFrames * kFrameBytes);
        // PA_STREAM_ADJUST_LATENCY lets the server adapt the source's latency to the fragment size
        // asked for above.
        if (Pulse().pa_stream_connect_record(stream, monitor->m_device.constData(), &attr, PA_STREAM_ADJUST_LATENCY)
            < 0) {
            WriteTraceLog("CAudioSpectrumMonitor: record from %s failed: %s", monitor->m_device.constData(),
                Pulse().pa_strerror(Pulse().pa_context_errno(context)));
            monitor->CaptureEnded("connect record failed");
        }
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        WriteTraceLog("CAudioSpectrumMonitor: audio server connection lost: %s",
            Pulse().pa_strerror(Pulse().pa_context_errno(context)));
        monitor->CaptureEnded("context ended");
        break;
    default:
        break;
    }
}

void CAudioSpectrumMonitor::OnStreamState(pa_stream* stream, void* self)
{
    auto* monitor = static_cast<CAudioSpectrumMonitor*>(self);
    const pa_stream_state_t st = Pulse().pa_stream_get_state(stream);
    // Both a failure and an orderly end stop the data for good; the states on the way to a running
    // stream need no action.
    if (st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED) {
        monitor->CaptureEnded("stream ended");
    }
}

// Drains what the server holds, analyses the whole blocks and keeps the rest for the next call,
// because fragments need not end on a block boundary.
void CAudioSpectrumMonitor::OnStreamRead(pa_stream* stream, size_t, void* self)
{
    auto* monitor = static_cast<CAudioSpectrumMonitor*>(self);
    std::vector<uint8_t>& pending = monitor->m_pending;
    const size_t blockBytes = kBlockFrames * kFrameBytes;
    for (;;) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (Pulse().pa_stream_peek(stream, &data, &bytes) < 0) {
            monitor->CaptureEnded("read failed");
            return;
        }
        // Zero bytes means the buffer is empty; nothing was peeked, so pa_stream_drop must not be
        // called.
        if (bytes == 0) {
            break;
        }
        if (data != nullptr) {
            const auto* p = static_cast<const uint8_t*>(data);
            pending.insert(pending.end(), p, p + bytes);
        } else {
            pending.clear(); // a hole: the block in progress is no longer contiguous
        }
        // Needed for holes as well as for data: without it the next peek would return the same
        // fragment and the loop would not end.
        Pulse().pa_stream_drop(stream);
    }
    monitor->m_llLastDataMs = nowMs();
    size_t offset = 0;
    float frequency = monitor->m_fDominantFrequency.load();
    // With two and a half blocks pending, two are analysed and half a block stays. The subtraction
    // cannot wrap, since offset grows only by blocks known to be there.
    while (pending.size() - offset >= blockBytes) {
        int16_t block[kBlockFrames * 2];
        // Copying gives the analyser properly aligned 16-bit samples instead of a cast into a byte
        // buffer.
        std::memcpy(block, pending.data() + offset, blockBytes);
        // Each result becomes the next call's previous value, and only the last block's result is
        // published after the loop.
        frequency = monitor->m_analyser.Analyse(block, kBlockFrames, frequency);
        offset += blockBytes;
    }
    monitor->m_fDominantFrequency = frequency;
    // Removed once after the loop, so the remaining bytes are moved a single time and not once per
    // block.
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Runs on each timer tick and emits a value every time, zero included, even after the capture has
// ended.
void CAudioSpectrumMonitor::Report()
{
    if (!m_bRunning.load()) {
        // The capture ended on its own: its last value is stale.
        m_fDominantFrequency = 0.0f;
        if (!m_bDeadReported) {
            // Limits the signal to once per capture while the timer keeps ticking. It is set
            // before the emit, so a directly connected handler that calls StartMonitor can clear
            // it again without the new value being overwritten.
            m_bDeadReported = true;
            WriteTraceLog("CAudioSpectrumMonitor: the audio capture has ended");
            emit signalAudioCaptureDead();
        }
    } else if (nowMs() - m_llLastDataMs.load() > m_stallMs) {
        // Nothing captured lately (nothing plays, or the server is stuck).
        m_fDominantFrequency = 0.0f;
    }
    // The cast drops the fraction, so 1007.8 Hz is reported as 1007.
    emit signalAudioSpectrum(static_cast<int>(m_fDominantFrequency.load()));
}
