#include "PwLog.h"
#include "UserDirs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pwlog {

namespace {

enum class State { None, Ready, Failed, Closed };

std::mutex g_mutex;
State g_state = State::None;
std::shared_ptr<spdlog::details::thread_pool> g_pool;
std::shared_ptr<spdlog::logger> g_logger;
std::string g_folder;
bool g_enabled = true;

// Creates the missing levels of path (0700); the folder must then be writable.
bool MakeDirs(const std::string& path)
{
    if (!kguserdirs::MakeFolderLevels(path)) {
        return false;
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(path.c_str(), W_OK) == 0;
}

// A private folder of our own under /tmp: created 0700 and owned by us.
bool PrivateTmpFolder(std::string& out)
{
    const std::string base = "/tmp/Pointerwire-" + std::to_string(getuid());
    if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat st {};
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
        try {
            auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(folder + "/async_log.log", 10485760, 100, true);
            g_pool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
            // Not registered globally: a host that uses spdlog itself keeps its
            // own registry untouched.
            g_logger = std::make_shared<spdlog::async_logger>("async_log", sink, g_pool, spdlog::async_overflow_policy::block);
            g_logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
                "[%C-%m-%d %H:%M:%S.%e][%P %t]-<%!> %v", spdlog::pattern_time_type::local, std::string("\r\n")));
            g_logger->set_level(g_enabled ? spdlog::level::info : spdlog::level::off);
            g_logger->flush_on(spdlog::level::info);
            g_folder = folder;
            g_state = State::Ready;
            return;
        } catch (const std::exception& e) {
            error = e.what();
            g_logger.reset();
            g_pool.reset();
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
    return g_logger;
}

void SetEnabled(bool on)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_enabled = on;
    if (g_logger) {
        g_logger->set_level(on ? spdlog::level::info : spdlog::level::off);
    }
}

void Shutdown()
{
    std::shared_ptr<spdlog::logger> logger;
    std::shared_ptr<spdlog::details::thread_pool> pool;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        logger.swap(g_logger);
        pool.swap(g_pool);
        g_state = State::Closed;
    }
    if (logger) {
        logger->flush();
    }
    logger.reset();
    pool.reset(); // joins the worker once the queue is drained
}

std::string LogFolder()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_folder;
}

} // namespace pwlog
