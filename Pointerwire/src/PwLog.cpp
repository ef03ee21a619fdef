#include "PwLog.h"
#include "UserDirs.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <spdlog/details/log_msg_buffer.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/sink.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pwlog {

namespace {

enum class State { None, Ready, Failed, Closed };

// How long records below warning level may wait before they reach the file.
constexpr std::chrono::milliseconds kFlushPeriod { 50 };

// Wakes the flusher when records are waiting; the flusher sleeps without a
// timeout while there are none, so a library with logging off never wakes.
struct FlushSignal {
    std::mutex mutex;
    std::condition_variable cv;
    bool pending = false;
    bool stop = false;

    void Notify()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            pending = true;
        }
        cv.notify_one();
    }
};

// Keeps the records of the requesting threads and writes them on flush: a
// request pays for formatting its text only, the file is written in batches
// by the flusher (and at once after a warning or an error).
class DeferredSink final : public spdlog::sinks::sink {
public:
    DeferredSink(std::shared_ptr<spdlog::sinks::sink> target, std::shared_ptr<FlushSignal> signal)
        : m_target(std::move(target))
        , m_signal(std::move(signal))
    {
    }

    void log(const spdlog::details::log_msg& msg) override
    {
        bool full = false;
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            first = m_pending.empty();
            m_pending.emplace_back(msg);
            full = m_pending.size() >= kMaxPending;
        }
        if (full) {
            flush();
        } else if (first) {
            m_signal->Notify();
        }
    }

    void flush() override
    {
        // one writer at a time keeps the records in order
        std::lock_guard<std::mutex> writing(m_writeMutex);
        std::vector<spdlog::details::log_msg_buffer> batch;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            batch.swap(m_pending);
        }
        for (const auto& msg : batch) {
            m_target->log(msg);
        }
        m_target->flush();
    }

    void set_pattern(const std::string& pattern) override { m_target->set_pattern(pattern); }
    void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override
    {
        m_target->set_formatter(std::move(formatter));
    }

private:
    static constexpr size_t kMaxPending = 32768;
    std::shared_ptr<spdlog::sinks::sink> m_target;
    std::shared_ptr<FlushSignal> m_signal;
    std::mutex m_writeMutex;
    std::mutex m_mutex;
    std::vector<spdlog::details::log_msg_buffer> m_pending;
};

// Everything with a destructor lives on the heap and is released only by
// Shutdown(): when a host exits without unloading the library, the static
// destructors run before the library's unload, while its threads may still
// log. Only trivially destructible objects are left to them.
struct Logging {
    std::shared_ptr<spdlog::logger> logger;
    std::string folder;
    std::shared_ptr<FlushSignal> flush = std::make_shared<FlushSignal>();
    std::thread flusher;
};

std::mutex g_mutex;
State g_state = State::None;
Logging* g_log = nullptr;
bool g_enabled = true;

// Creates the missing levels of path (0700); the folder must then be writable.
bool MakeDirs(const std::string& path)
{
    if (!kguserdirs::MakeFolderLevels(path)) {
        return false;
    }
    struct stat st { };
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(path.c_str(), W_OK) == 0;
}

// A private folder of our own under /tmp: created 0700 and owned by us.
bool PrivateTmpFolder(std::string& out)
{
    const std::string base = "/tmp/Pointerwire-" + std::to_string(getuid());
    if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat st { };
    if (lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
        return false;
    }
    out = base + "/logs";
    return MakeDirs(out);
}

std::vector<std::string> CandidateFolders()
{
    std::vector<std::string> folders { "./logs/Pointerwire" };
    if (const std::string state = kguserdirs::UserStateFolder(); !state.empty()) {
        folders.push_back(state + "/Pointerwire/logs");
    }
    return folders;
}

void Create()
{
    std::string error = "no writable log folder";
    std::vector<std::string> folders = CandidateFolders();
    for (size_t i = 0; i <= folders.size(); ++i) {
        std::string folder;
        if (i < folders.size()) {
            folder = folders[i];
            if (!MakeDirs(folder)) {
                continue;
            }
        } else if (!PrivateTmpFolder(folder)) {
            break;
        }
        auto log = std::make_unique<Logging>();
        try {
            auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                folder + "/async_log.log", 10485760, 100, true);
            log->logger
                = std::make_shared<spdlog::logger>("async_log", std::make_shared<DeferredSink>(sink, log->flush));
            log->logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
                "[%C-%m-%d %H:%M:%S.%e][%P %t]-<%!> %v", spdlog::pattern_time_type::local, std::string("\r\n")));
            log->logger->set_level(g_enabled ? spdlog::level::info : spdlog::level::off);
            // Flushing every record would cost each request a write to the
            // file: warnings and errors go out at once, the rest one period
            // after the first of them arrived.
            log->logger->flush_on(spdlog::level::warn);
            Logging* l = log.get();
            l->flusher = std::thread([l] {
                FlushSignal& f = *l->flush;
                std::unique_lock<std::mutex> lock(f.mutex);
                for (;;) {
                    f.cv.wait(lock, [&f] { return f.stop || f.pending; });
                    if (f.stop || f.cv.wait_for(lock, kFlushPeriod, [&f] { return f.stop; })) {
                        return;
                    }
                    f.pending = false;
                    lock.unlock();
                    l->logger->flush();
                    lock.lock();
                }
            });
            log->folder = folder;
            g_log = log.release();
            g_state = State::Ready;
            return;
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    std::printf("Log initialization failed: %s\n", error.c_str());
    g_state = State::Failed;
}

} // namespace

std::shared_ptr<spdlog::logger> GetLogger()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_state == State::None) {
        Create();
    }
    return g_log ? g_log->logger : nullptr;
}

void SetEnabled(bool on)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_enabled = on;
    if (g_log) {
        g_log->logger->set_level(on ? spdlog::level::info : spdlog::level::off);
    }
}

void Shutdown()
{
    std::unique_ptr<Logging> log;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        log.reset(g_log);
        g_log = nullptr;
        g_state = State::Closed;
    }
    if (!log) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(log->flush->mutex);
        log->flush->stop = true;
    }
    log->flush->cv.notify_all();
    log->flusher.join();
    log->logger->flush();
    log->logger.reset();
}

std::string LogFolder()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_log ? g_log->folder : std::string();
}

} // namespace pwlog
