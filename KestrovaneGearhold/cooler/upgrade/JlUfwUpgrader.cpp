/*
 * Burns a firmware image into a cooler through a library loaded at run time, with at most one burn
 * at a time in the process. The steps build on each other: LoadDll() finds the functions,
 * LoadUfw() hands over the image and keeps its ids, FindDevice() looks for a drive letter with the
 * same ids, and Upgrade() runs all three and then burns. StartUpgrade() puts Upgrade() on a worker
 * thread that shares ownership of the Core, so a burn can outlive its upgrader. Callbacks and the
 * busy flag sit in one process-wide object, whose callback lock is taken before its worker lock.
 */
#include "JlUfwUpgrader.h"

#include "ProgramFolder.h"
#include "TraceLog.h"
#include "UserDirs.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using FnLoadUfwData = int (*)(const unsigned char*, int);
using FnGetUfwCrc = int (*)(unsigned short*, unsigned int*);
using FnGetUfwDataCrc = int (*)(unsigned short*);
using FnGetUfwPidVid = int (*)(char*, int, char*, int);
using FnProgress = int (*)(int);
using FnUpgradeDevice = int (*)(char, int, int, FnProgress);
using FnQueryDevicePidVid = int (*)(char, char*, int, char*, int);
using FnUpgradeDeviceByPath = int (*)(const char*, int, int, FnProgress);
using FnQueryDevicePidVidByPath = int (*)(const char*, char*, int, char*, int);
using FnClearPcModeName = int (*)();
using FnSetPcModeWaitTime = int (*)(int);
using FnAddPcModeName = int (*)(const char*);
using FnQueryDeviceDesc = int (*)(char, char*, int);
using FnQueryDeviceDescByPath = int (*)(const char*, char*, int);

// The buffers start zeroed and the library is told 27 bytes, one less than they hold, so the last
// byte stays a terminator.
constexpr int kTextBuffer = 28;
constexpr size_t kPidLength = 12;
constexpr size_t kVidLength = 4;
// 64 MiB is 67108864 bytes, which fits the int that the library takes as a length.
constexpr qint64 kMaxImageBytes = 64LL * 1024 * 1024;

// Progress is for the trace log only.
void out(const char* text)
{
    WriteTraceLog("JlUfwUpgrader: %s", text);
}

// Failures go to stderr as well as to the trace log, unlike the progress texts of out().
void err(const std::string& text)
{
    std::fprintf(stderr, "KestrovaneGearhold: error: JlUfwUpgrader: %s\n", text.c_str());
    std::fflush(stderr);
    WriteTraceLog("JlUfwUpgrader: %s", text.c_str());
}

// Copies up to the first zero byte but at most `length` characters: with length 4, "123456" gives
// "1234" and "12" stays "12".
std::string cut(const char* buffer, size_t length)
{
    return std::string(buffer, strnlen(buffer, length));
}

// The one upgrade of the process: its worker, the caller's callbacks and the
// busy flag. Never destroyed, so nothing of it runs at static destruction.
struct Process {
    std::mutex workerMutex;
    std::condition_variable idle;
    std::thread worker;
    bool busy = false;

    // Guards the callbacks and is held while one runs, so that an upgrader
    // that withdraws them knows none is in flight afterwards.
    std::recursive_mutex callbackMutex;
    JlUfwUpgrader::Callback progress = nullptr;
    JlUfwUpgrader::Callback result = nullptr;
    void* user = nullptr;
    const void* owner = nullptr;
};

Process& process()
{
    static auto* p = new Process();
    return *p;
}

// The library's callback type carries only an int and no user pointer, so the receiver has to come
// from the process-wide state. After the callbacks are withdrawn the burn goes on and its values
// are dropped.
int progressTrampoline(int value)
{
    Process& p = process();
    std::lock_guard<std::recursive_mutex> lock(p.callbackMutex);
    if (p.progress != nullptr) {
        p.progress(value, p.user);
    }
    return 0;
}

} // namespace

struct JlUfwUpgrader::Core {
    QString libraryPath;
    int letterWaitMs = 100;
    int searchLimitMs = 10000;

    void* library = nullptr;
    FnLoadUfwData loadUfwData = nullptr;
    FnGetUfwCrc getUfwCrc = nullptr;
    FnGetUfwDataCrc getUfwDataCrc = nullptr;
    FnGetUfwPidVid getUfwPidVid = nullptr;
    FnUpgradeDevice upgradeDevice = nullptr;
    FnQueryDevicePidVid queryDevicePidVid = nullptr;
    FnUpgradeDeviceByPath upgradeDeviceByPath = nullptr;
    FnQueryDevicePidVidByPath queryDevicePidVidByPath = nullptr;
    FnClearPcModeName clearPcModeName = nullptr;
    FnSetPcModeWaitTime setPcModeWaitTime = nullptr;
    FnAddPcModeName addPcModeName = nullptr;
    FnQueryDeviceDesc queryDeviceDesc = nullptr;
    FnQueryDeviceDescByPath queryDeviceDescByPath = nullptr;

    std::string ufwPath;
    std::string ufwPid;
    std::string ufwVid;
    std::string devicePid;
    std::string deviceVid;

    std::mutex stopMutex;
    std::condition_variable stopWake;
    std::atomic<bool> stop { false };

    // Gives back this object's one reference to the library; the code itself stays mapped because
    // of RTLD_NODELETE.
    ~Core()
    {
        if (library != nullptr) {
            dlclose(library);
        }
    }

    // Sleeps, or returns false at once when the upgrader is going away.
    bool Pause(int ms)
    {
        std::unique_lock<std::mutex> lock(stopMutex);
        // The stop flag is tested before any waiting, so a stop requested earlier ends the pause
        // at once.
        return !stopWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop.load(); });
    }

    // Stores null for an export that is not there, which Ready() then sees, and returns a bool so
    // that LoadDll() can count the hits.
    template <class F> bool Resolve(F& fn, const char* name)
    {
        fn = reinterpret_cast<F>(dlsym(library, name));
        return fn != nullptr;
    }

    bool LoadDll()
    {
        // Loaded again on every call: the reference count keeps one copy. The
        // library is never unmapped: the image it holds stays its own, and a
        // burn that outlives its upgrader never runs in unmapped code.
        void* handle = dlopen(libraryPath.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (handle == nullptr) {
            out("加载DLL失败");
            return false;
        }
        // The old handle is closed only after the new one is open, so the reference count never
        // drops to zero in between.
        if (library != nullptr) {
            dlclose(library);
        }
        library = handle;
        // Every export is looked up (none left stale from an earlier load).
        int found = 0;
        found += Resolve(loadUfwData, "JL_loadUfwData");
        found += Resolve(getUfwCrc, "JL_getUfwCrc");
        found += Resolve(getUfwDataCrc, "JL_getUfwDataCrc");
        found += Resolve(getUfwPidVid, "JL_getUfwPidVid");
        found += Resolve(upgradeDevice, "JL_upgradeDevice");
        found += Resolve(queryDevicePidVid, "JL_queryDevicePidVid");
        found += Resolve(upgradeDeviceByPath, "JL_upgradeDeviceByPath");
        found += Resolve(queryDevicePidVidByPath, "JL_queryDevicePidVidByPath");
        found += Resolve(clearPcModeName, "JL_clearPcModeName");
        found += Resolve(setPcModeWaitTime, "JL_setPcModeWaitTime");
        found += Resolve(addPcModeName, "JL_addPcModeName");
        found += Resolve(queryDeviceDesc, "JL_queryDeviceDesc");
        found += Resolve(queryDeviceDescByPath, "JL_queryDeviceDescByPath");
        // All 13 must be present; with 12 found the library is refused, even if the missing one is
        // not called here.
        const bool ok = found == 13;
        if (!ok) {
            out("DLL函数不存在");
            return false;
        }
        return true;
    }

    // Covers the five functions this struct calls; false until LoadDll() has found them.
    bool Ready() const { return loadUfwData && getUfwCrc && getUfwPidVid && upgradeDevice && queryDevicePidVid; }

    bool LoadUfw(const std::string& path)
    {
        if (!Ready()) {
            err(std::string("无效的文件") + ": " + path);
            return false;
        }
        // Only a plain file (a link to one, as in a program folder of links),
        // never a pipe or a device, and no more than the largest image.
        std::string read;
        if (!kguserdirs::ReadPlainFile(path, static_cast<size_t>(kMaxImageBytes), read, true)) {
            // errno tells a file above the size limit, reported as invalid, from one that could
            // not be opened or read.
            if (errno == EFBIG) {
                err(std::string("无效的文件") + ": " + path);
            } else {
                err("打开文件失败: " + path + ": " + std::strerror(errno));
            }
            return false;
        }
        const qint64 size = static_cast<qint64>(read.size());
        if (size <= 0) {
            err(std::string("文件为空或获取文件大小失败") + ": " + path);
            return false;
        }
        std::vector<unsigned char> bytes(read.begin(), read.end());
        unsigned short crc16 = 0;
        unsigned int crc32 = 0;
        char pid[kTextBuffer] = {};
        char vid[kTextBuffer] = {};
        // The order counts: the checksum and the ids are asked for only after the library has
        // accepted the image. Any nonzero return rejects the file, and the ids of an earlier image
        // then stay as they were.
        if (loadUfwData(bytes.data(), static_cast<int>(size)) != 0 || getUfwCrc(&crc16, &crc32) != 0
            || getUfwPidVid(pid, kTextBuffer - 1, vid, kTextBuffer - 1) != 0) {
            err(std::string("无效的文件") + ": " + path);
            return false;
        }
        ufwPid = cut(pid, kPidLength);
        ufwVid = cut(vid, kVidLength);
        return true;
    }

    // Returns the first letter whose ids match the image, or 0. Zero can also mean that the search
    // was stopped; Upgrade() tells the two apart by the stop flag.
    char FindDevice()
    {
        if (queryDevicePidVid == nullptr) {
            return 0;
        }
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            if (!Pause(letterWaitMs)) {
                return 0;
            }
            char pid[kTextBuffer] = {};
            char vid[kTextBuffer] = {};
            if (queryDevicePidVid(letter, pid, kTextBuffer - 1, vid, kTextBuffer - 1) == 0) {
                devicePid = cut(pid, kPidLength);
                deviceVid = cut(vid, kVidLength);
            } else {
                // Clears the ids of the letter before, so a drive that does not answer cannot
                // match with them.
                devicePid.clear();
                deviceVid.clear();
            }
            // With no image loaded both ids are empty, just like those of a drive that did not
            // answer, and 'A' would seem to match; the first test prevents that.
            if (!ufwPid.empty() && devicePid == ufwPid && deviceVid == ufwVid) {
                return letter;
            }
        }
        return 0;
    }

    // The worker's body; returns the result code (0 when it was told to stop).
    int Upgrade(bool& stopped)
    {
        stopped = false;
        if (!LoadDll()) {
            return kCodeNoLibrary;
        }
        if (!LoadUfw(ufwPath)) {
            return kCodeBadImage;
        }
        // A steady clock, so a change of the system time neither shortens nor lengthens the
        // search.
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            if (stop.load()) {
                stopped = true;
                return 0;
            }
            // Looked at only between full passes. With the defaults a pass takes at least 2.6 s,
            // so the tests fall at about 0, 2.6, 5.2, 7.8 and 10.4 s, and the search gives up
            // after the fourth pass rather than at exactly 10 s.
            if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(searchLimitMs)) {
                err("未找到设备");
                return kCodeNoDevice;
            }
            const char letter = FindDevice();
            if (letter == 0) {
                continue;
            }
            // The stop flag is not looked at again once this call has begun, so destroying the
            // upgrader does not break off a burn halfway.
            const int r = upgradeDevice(letter, 0, 1, &progressTrampoline);
            if (r == 0) {
                return kCodeFinished;
            }
            // The library's own code goes to the log only; the caller receives kCodeUpgradeFailed.
            err("升级失败，错误码: " + std::to_string(r));
            return kCodeUpgradeFailed;
        }
    }
};

JlUfwUpgrader::JlUfwUpgrader(QString libraryPath, int letterWaitMs, int searchLimitMs)
    : m_core(std::make_shared<Core>())
{
    if (libraryPath.isEmpty()) {
        libraryPath = LibraryFolderOrProgramFolder(QString()) + QStringLiteral("libjl_firmware_upgrade_x86.so");
    }
    m_core->libraryPath = libraryPath;
    m_core->letterWaitMs = letterWaitMs;
    m_core->searchLimitMs = searchLimitMs;
}

// Does not wait for the worker: a search ends at its next pause, and a burn runs on with its own
// share of the Core. It does wait for a running callback, so a callback must not block on the
// thread that destroys the upgrader.
JlUfwUpgrader::~JlUfwUpgrader()
{
    {
        // Set under the mutex Pause() waits with, so the wake-up cannot slip in between its test
        // of the flag and its sleep.
        std::lock_guard<std::mutex> lock(m_core->stopMutex);
        m_core->stop = true;
    }
    m_core->stopWake.notify_all();
    // This upgrader's callbacks are withdrawn; once the lock is held no call
    // of them is in flight.
    Process& p = process();
    std::lock_guard<std::recursive_mutex> lock(p.callbackMutex);
    // Another upgrader may own the callbacks by now; those must stay in place.
    if (p.owner == m_core.get()) {
        p.progress = nullptr;
        p.result = nullptr;
        p.user = nullptr;
        p.owner = nullptr;
    }
}

bool JlUfwUpgrader::LoadDll()
{
    return m_core->LoadDll();
}

bool JlUfwUpgrader::LoadUfw(const std::string& strUfwPath)
{
    return m_core->LoadUfw(strUfwPath);
}

char JlUfwUpgrader::FindDevice()
{
    return m_core->FindDevice();
}

bool JlUfwUpgrader::StartUpgrade(const std::string& strUfwPath, Callback progress, Callback result, void* user)
{
    Process& p = process();
    // Callback lock first, then the worker lock: the order the ending worker
    // takes them in.
    std::lock_guard<std::recursive_mutex> callbacks(p.callbackMutex);
    std::lock_guard<std::mutex> lock(p.workerMutex);
    // Refused before anything is changed, so the running upgrade keeps its callbacks and its image
    // path.
    if (p.busy) {
        return false;
    }
    p.busy = true;
    m_core->ufwPath = strUfwPath;
    p.progress = progress;
    p.result = result;
    p.user = user;
    p.owner = m_core.get();
    // The previous worker has handed over its result already; it is at most
    // returning. One started from that very worker's callback lets it go.
    if (p.worker.joinable()) {
        // A thread cannot join itself, which is the case when a result callback starts the next
        // upgrade directly.
        if (p.worker.get_id() == std::this_thread::get_id()) {
            p.worker.detach();
        } else {
            // Cannot deadlock although both locks are held: busy is false and the callback lock is
            // ours, so the old worker is past the block that needs them.
            p.worker.join();
        }
    }
    // The worker's own share keeps the Core, with its path and stop flag, alive after the upgrader
    // is gone.
    std::shared_ptr<Core> core = m_core;
    p.worker = std::thread([core] {
        bool stopped = false;
        const int code = core->Upgrade(stopped);
        Process& proc = process();
        {
            std::lock_guard<std::recursive_mutex> callbacks(proc.callbackMutex);
            // Copied before the fields are cleared below; stays null when the upgrader has
            // withdrawn its callbacks.
            const Callback done = proc.owner == core.get() ? proc.result : nullptr;
            void* doneUser = proc.user;
            if (proc.owner == core.get()) {
                proc.progress = nullptr;
                proc.result = nullptr;
                proc.user = nullptr;
                proc.owner = nullptr;
            }
            {
                std::lock_guard<std::mutex> worker(proc.workerMutex);
                // Cleared before the result is delivered, so the receiver can start a retry at
                // once without being refused as busy.
                proc.busy = false;
            }
            proc.idle.notify_all();
            // A stopped search reports nothing, since its upgrader is being destroyed.
            if (!stopped && done != nullptr) {
                done(code, doneUser);
            }
        }
    });
    return true;
}

// Already false while the result callback runs, because the flag is cleared just before it.
bool JlUfwUpgrader::IsBusy()
{
    Process& p = process();
    std::lock_guard<std::mutex> lock(p.workerMutex);
    return p.busy;
}

// Returns false when the time runs out with the upgrade still busy. Otherwise it also joins the
// finished thread, except when called from that thread itself.
bool JlUfwUpgrader::WaitForIdle(int timeoutMs)
{
    Process& p = process();
    std::unique_lock<std::mutex> lock(p.workerMutex);
    if (!p.idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&p] { return !p.busy; })) {
        return false;
    }
    if (p.worker.joinable() && p.worker.get_id() != std::this_thread::get_id()) {
        p.worker.join();
    }
    return true;
}
