// The log file path handed in names a folder and a base name, for example
// "~/.local/state/KestrovaneGearhold/Logs/KestrovaneGearhold.log" (backslashes are taken as
// separators too). Entries go to "<folder>/<base>.<yyyy-MM-dd_hh>.<pid>.<n>.data",
// where the hour is the one of the first entry for that path in this process and
// n counts the rotations of 4 MiB. The folder is created private to the user
// and held open from the first entry on; a folder that is a link or belongs to
// somebody else is not written to (said once on standard error). Files are
// made 0600 in the held folder, never through a link. Each new file makes
// room for itself within kguserdirs::kLogFolderCapBytes for the folder, its
// direct subfolders with it: the oldest files there go.
//
// Entries are kept in memory and written in batches: by a writer thread a
// short while after the first waiting entry (it sleeps while none waits), at
// once when 64 KiB wait, by FlushLogs (the application calls it when its event
// loop goes idle, and from its crash handler) and when the library is unloaded
// or the process exits.

#include "Quillbook.h"
#include "LogFolder.h"
#include "UserDirs.h"
#include "WideText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace {

constexpr off_t kRotateBytes = 4 * 1024 * 1024;
constexpr size_t kBatchBytes = 64 * 1024;
// How long entries may wait for the writer thread: a program that logs a few
// lines a second wakes it about once a second (a crash and FlushLogs write at once).
constexpr std::chrono::milliseconds kIdleDelay { 1000 };

struct LogFile {
    std::string folder;
    std::string base;
    std::string hour;
    int index = 0;
    int dirFd = -1; // the folder, held
    int fd = -1;
    off_t size = 0; // written and waiting
    bool told = false; // an unusable folder was said
    bool unusable = false;
    std::string waiting; // entries not yet written
};

std::mutex g_mutex;

std::map<std::string, LogFile>& files()
{
    // Leaked on purpose: entries may be written from static destructors of
    // other objects, after a map with static storage would already be gone.
    static auto* table = new std::map<std::string, LogFile>();
    return *table;
}

// The log folder is opened once and held: new files and the trim go through
// its descriptor, so a folder above it swapped for a link later leads nowhere
// else. A folder that cannot be had is said once on standard error.
bool openFolder(LogFile& f)
{
    if (f.dirFd >= 0) {
        return true;
    }
    std::string why;
    f.dirFd = kglogfolder::OpenFolder(f.folder, &why);
    if (f.dirFd < 0 && !f.told) {
        f.told = true;
        const std::string line = "no log written: no private log folder " + why + "\n";
        kguserdirs::WriteAll(STDERR_FILENO, line.data(), line.size());
    }
    return f.dirFd >= 0;
}

bool openCurrent(LogFile& f)
{
    if (!openFolder(f)) {
        return false;
    }
    const std::string name
        = f.base + "." + f.hour + "." + std::to_string(getpid()) + "." + std::to_string(f.index) + ".data";
    f.fd = kglogfolder::OpenLogFile(f.dirFd, name);
    if (f.fd < 0) {
        if (errno == ENOENT) {
            // The folder was removed: it is made and opened again next time.
            close(f.dirFd);
            f.dirFd = -1;
        }
        return false;
    }
    struct stat st { };
    f.size = fstat(f.fd, &st) == 0 ? st.st_size : 0;
    // Room for this file to grow to its rotation within the cap.
    kglogfolder::TrimFolderAt(f.dirFd, kguserdirs::kLogFolderCapBytes - kRotateBytes);
    return true;
}

// Writes the waiting entries; on a failed write the file is closed (opened
// again on the next entry) and the entries are dropped. Called under g_mutex.
void writeOut(LogFile& f)
{
    if (f.fd >= 0 && !kguserdirs::WriteAll(f.fd, f.waiting.data(), f.waiting.size())) {
        close(f.fd);
        f.fd = -1;
        f.size = 0;
    }
    f.waiting.clear();
}

void writeOutAll()
{
    for (auto& entry : files()) {
        writeOut(entry.second);
    }
}

// The writer thread: sleeps while nothing waits, writes a short while after the
// first entry arrived. Heap objects without destructors: the thread may still
// wait on them while the process exits.
struct Writer {
    std::mutex mutex;
    std::condition_variable cv;
    bool waiting = false;
};
Writer* g_writer = nullptr;

void writerLoop(Writer* w)
{
    std::unique_lock<std::mutex> lock(w->mutex);
    for (;;) {
        w->cv.wait(lock, [w] { return w->waiting; });
        lock.unlock();
        std::this_thread::sleep_for(kIdleDelay);
        lock.lock();
        w->waiting = false;
        lock.unlock();
        {
            std::lock_guard<std::mutex> files(g_mutex);
            writeOutAll();
        }
        lock.lock();
    }
}

// Under g_mutex: wakes (or starts) the writer thread.
void wakeWriter()
{
    if (g_writer == nullptr) {
        g_writer = new Writer;
        try {
            std::thread(writerLoop, g_writer).detach();
        } catch (const std::system_error&) {
            // no thread: entries are written at 64 KiB, by FlushLogs and at exit
        }
    }
    {
        std::lock_guard<std::mutex> lock(g_writer->mutex);
        g_writer->waiting = true;
    }
    g_writer->cv.notify_one();
}

// Takes g_mutex for a final write, giving up after a while when another thread
// keeps it (a crash inside a write): better an incomplete log than a hang.
void writeOutBestEffort()
{
    for (int i = 0; i < 1000; ++i) {
        if (g_mutex.try_lock()) {
            writeOutAll();
            g_mutex.unlock();
            return;
        }
        const timespec pause { 0, 1000 * 1000 };
        nanosleep(&pause, nullptr);
    }
}

__attribute__((destructor)) void writeOutAtExit()
{
    writeOutBestEffort();
}

LogFile* fileFor(const char* logFilePath)
{
    std::string path(logFilePath);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    auto it = files().find(path);
    if (it == files().end()) {
        LogFile f;
        const auto slash = path.rfind('/');
        f.folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        const auto dot = name.rfind('.');
        f.base = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
        if (f.base.empty()) {
            f.base = "log";
        }
        f.hour = kguserdirs::LocalHourStamp(time(nullptr));
        it = files().emplace(path, std::move(f)).first;
    }
    LogFile& f = it->second;
    if (f.unusable) {
        return nullptr;
    }
    if (f.fd >= 0 && f.size >= kRotateBytes) {
        writeOut(f);
        close(f.fd);
        f.fd = -1;
        ++f.index;
    }
    if (f.fd < 0 && !openCurrent(f)) {
        // Tried again on the next entry, so a folder removed by hand comes back.
        return nullptr;
    }
    return &f;
}

std::string stamp()
{
    struct timeval tv { };
    gettimeofday(&tv, nullptr);
    struct tm local { };
    localtime_r(&tv.tv_sec, &local);
    char buf[64];
    const size_t n = strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    snprintf(buf + n, sizeof buf - n, ".%03d", static_cast<int>(tv.tv_usec / 1000));
    return buf;
}

int writeEntry(const char* logFilePath, const std::string& text)
{
    if (logFilePath == nullptr || *logFilePath == '\0') {
        return -1;
    }
    std::string line = "[" + stamp() + "][" + std::to_string(static_cast<long>(syscall(SYS_gettid))) + "] ";
    line += text;
    line += '\n';

    std::lock_guard<std::mutex> lock(g_mutex);
    LogFile* f = fileFor(logFilePath);
    if (f == nullptr) {
        return -1;
    }
    const bool first = f->waiting.empty();
    f->waiting += line;
    f->size += static_cast<off_t>(line.size());
    if (f->waiting.size() >= kBatchBytes) {
        writeOut(*f);
    } else if (first) {
        wakeWriter();
    }
    return 0;
}

} // namespace

int FlushLogs()
{
    writeOutBestEffort();
    return 0;
}

int WriteLogLPCSTR(const char* logFilePath, const char* text)
{
    return writeEntry(logFilePath, text ? std::string(text) : std::string());
}

int WriteLogLPCTSTR(const char* logFilePath, const wchar_t* text)
{
    return writeEntry(logFilePath, kgwidetext::WideToUtf8(text));
}

int WriteLogBinary(const char* logFilePath, const char* caption, const void* data, size_t size)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string text = caption ? caption : "";
    text += " (" + std::to_string(size) + " bytes)";
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (bytes == nullptr) {
        size = 0;
    }
    for (size_t i = 0; i < size; ++i) {
        text += (i % 16 == 0) ? "\n    " : " ";
        text += hex[bytes[i] >> 4];
        text += hex[bytes[i] & 0xF];
    }
    return writeEntry(logFilePath, text);
}
