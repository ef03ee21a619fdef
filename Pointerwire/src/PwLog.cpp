#include "PwLog.h"
#include "LogFolder.h"
#include "UserDirs.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spdlog/details/log_msg_buffer.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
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

// The log files in a folder of our own, held open by its descriptor: each
// loading of the library starts a new file, a full one is rotated
// ("async_log.log" -> "async_log.1.log" ...). Files are opened without
// following links and never truncated; one that is not a plain file of ours is
// not written to. The descriptors are closed on exec, so child processes (the
// service the program starts) get none of them. Records wait in memory until
// the logger flushes.
class PrivateRotatingSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    PrivateRotatingSink(int cappedFd, int dirFd, size_t maxSize, size_t maxFiles)
        : m_cappedFd(cappedFd)
        , m_dirFd(dirFd)
        , m_maxSize(maxSize)
        , m_maxFiles(maxFiles)
    {
        Rotate();
        OpenCurrent();
    }
    ~PrivateRotatingSink() override
    {
        WriteOut();
        CloseCurrent();
        close(m_dirFd);
        close(m_cappedFd);
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        if (m_size > 0 && m_size + formatted.size() > m_maxSize) {
            WriteOut();
            CloseCurrent();
            Rotate();
            OpenCurrent();
        }
        m_waiting.append(formatted.data(), formatted.size());
        m_size += formatted.size();
        if (m_waiting.size() >= kBatchBytes) {
            WriteOut();
        }
    }
    void flush_() override { WriteOut(); }

private:
    static constexpr size_t kBatchBytes = 64 * 1024;

    static std::string Name(size_t index)
    {
        return index == 0 ? std::string("async_log.log") : "async_log." + std::to_string(index) + ".log";
    }

    // Moves every file one name up; the oldest beyond the limit is replaced.
    // A name that cannot be moved (a folder in the way) stops nothing: the new
    // file is then only appended to when it is a plain file of ours.
    void Rotate()
    {
        for (size_t i = m_maxFiles; i > 0; --i) {
            struct stat st { };
            if (fstatat(m_dirFd, Name(i - 1).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                renameat(m_dirFd, Name(i - 1).c_str(), m_dirFd, Name(i).c_str());
            }
        }
        // The whole log folder, the program's own logs with these, stays
        // within its cap, with room for the new file: through the held
        // folder, never its path again.
        kglogfolder::TrimFolderAt(m_cappedFd, kguserdirs::kLogFolderCapBytes - static_cast<int64_t>(m_maxSize));
    }

    void OpenCurrent()
    {
        const int fd = kglogfolder::OpenLogFile(m_dirFd, Name(0));
        struct stat st { };
        if (fd >= 0 && fstat(fd, &st) != 0) {
            st.st_size = 0;
        }
        m_fd = fd;
        m_size = fd >= 0 ? static_cast<size_t>(st.st_size) : 0;
    }

    void CloseCurrent()
    {
        if (m_fd >= 0) {
            close(m_fd);
            m_fd = -1;
        }
    }

    // Writes the waiting records; they are dropped when the file is unusable.
    void WriteOut()
    {
        if (m_fd >= 0) {
            kguserdirs::WriteAll(m_fd, m_waiting.data(), m_waiting.size());
        }
        m_waiting.clear();
    }

    const int m_cappedFd; // the trace-log folder this one is in, held
    const int m_dirFd;
    const size_t m_maxSize;
    const size_t m_maxFiles;
    int m_fd = -1;
    size_t m_size = 0; // written and waiting
    std::string m_waiting;
};

// Pointerwire's folder in the user's trace-log folder: every level private to
// the user (0700, ours, not a link). Both are held open: the trace-log folder
// for the cap over it, Pointerwire's for the files. Returns false with error
// naming the folder and the reason.
bool OpenLogFolder(int& cappedFd, int& dirFd, std::string& folder, std::string& error)
{
    const std::string trace = kguserdirs::TraceLogFolder(); // made and checked, or empty
    if (trace.empty()) {
        // In the suite's program the program has told the folder at fault.
        if (!kguserdirs::FolderProblemsToldByHost()) {
            error = "no private log folder " + kglogfolder::TraceLogFolderProblem();
        }
        return false;
    }
    folder = trace + "/Pointerwire";
    cappedFd = kglogfolder::OpenFolder(trace, &error);
    if (cappedFd < 0) {
        error = "no private log folder " + error;
        return false;
    }
    dirFd = kglogfolder::OpenSubfolder(cappedFd, "Pointerwire");
    if (dirFd < 0) {
        error = "no private log folder " + folder + ": " + std::strerror(errno);
        close(cappedFd);
        return false;
    }
    return true;
}

void Create()
{
    std::string error;
    std::string folder;
    int cappedFd = -1;
    int dirFd = -1;
    if (OpenLogFolder(cappedFd, dirFd, folder, error)) {
        auto log = std::make_unique<Logging>();
        try {
            auto sink = std::make_shared<PrivateRotatingSink>(cappedFd, dirFd, kLogFileBytes, kLogFiles);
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
    // Standard error only: standard output may be a host's data channel.
    if (!error.empty()) {
        std::fprintf(stderr, "Log initialization failed: %s\n", error.c_str());
    }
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
