/*
 * Runs the shared library inside the test process against a simulator started for each test. SetUp
 * prepares the simulator, environment and working folder before Load, and TearDown unloads the
 * library before it counts threads and stops the simulator. Calls go out through Fn; answers come
 * back through the C callbacks into the record behind Got(), where Ask and OpenMouse pick them up.
 * That record outlives each test, so SetUp clears it first.
 */
#include "PwHost.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

void Received::Clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    json.clear();
    hotplug.clear();
    onJson = nullptr;
    onHotplug = nullptr;
}

// The predicate runs with the mutex held, so it must not lock it again. The 10 ms wait releases
// the mutex, which lets a callback add its message between two checks.
bool Received::WaitFor(const std::function<bool()>& pred)
{
    // Callbacks notify; other conditions (files, the simulator) are polled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::unique_lock<std::mutex> lock(mutex);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        cv.wait_for(lock, std::chrono::milliseconds(10));
    }
    return true;
}

Received& Got()
{
    static Received r;
    return r;
}

void JsonCallback(const char* text)
{
    std::function<void(const char*)> extra;
    {
        std::lock_guard<std::mutex> lock(Got().mutex);
        Got().json.emplace_back(text);
        // Copied under the lock but run after it is released, so the extra action may itself lock
        // the record or replace onJson.
        extra = Got().onJson;
    }
    Got().cv.notify_all();
    if (extra) {
        extra(text);
    }
}

void HotplugCallback(const char* text)
{
    std::function<void(const char*)> extra;
    {
        std::lock_guard<std::mutex> lock(Got().mutex);
        Got().hotplug.emplace_back(text);
        extra = Got().onHotplug;
    }
    Got().cv.notify_all();
    if (extra) {
        extra(text);
    }
}

Json::Value ParseJson(const std::string& text)
{
    Json::Value v;
    Json::CharReaderBuilder rb;
    std::string errs;
    std::unique_ptr<Json::CharReader> reader(rb.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &v, &errs)) << text;
    return v;
}

int ThreadCount()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            // Skips "." and ".."; the other entries are one per thread. The result stays 0 when
            // the folder cannot be opened.
            n += e->d_name[0] != '.';
        }
        closedir(d);
    }
    return n;
}

void PwHost::SetUp()
{
    Got().Clear();
    m_dir = MakeTempDir("pwtest");
    ASSERT_FALSE(m_dir.empty());
    const std::string simDir = m_dir + "/sim";
    ASSERT_TRUE(m_sim.Start(simDir, { "--mouse" }));
    setenv("KESTROVANE_DEVSIM", simDir.c_str(), 1);
    // the library logs in the user's trace-log folder of the state folder
    const char* state = std::getenv("XDG_STATE_HOME");
    m_hadTmp = state != nullptr;
    m_oldTmp = state ? state : "";
    ASSERT_EQ(mkdir((m_dir + "/state").c_str(), 0700), 0);
    setenv("XDG_STATE_HOME", (m_dir + "/state").c_str(), 1);
    // and writes nothing to the current folder
    char cwd[4096];
    m_oldCwd = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    // Counted before Load, so that a thread the library leaves behind shows up as a difference in
    // TearDown.
    m_baselineThreads = ThreadCount();
    ASSERT_TRUE(Load());
    Fn<int (*)(int)>("set_delay")(0);
}

void PwHost::TearDown()
{
    Unload();
    // nothing of the library keeps running once it is unloaded
    EXPECT_EQ(ThreadCount(), m_baselineThreads);
    m_sim.Stop();
    // Empty when SetUp stopped before noting the folder; TearDown runs even then.
    if (!m_oldCwd.empty()) {
        EXPECT_EQ(chdir(m_oldCwd.c_str()), 0);
    }
    unsetenv("KESTROVANE_DEVSIM");
    if (m_hadTmp) {
        setenv("XDG_STATE_HOME", m_oldTmp.c_str(), 1);
    } else {
        unsetenv("XDG_STATE_HOME");
    }
    RemoveTree(m_dir);
}

std::string PwHost::TraceFolder() const
{
    char real[PATH_MAX];
    // realpath resolves symbolic links but needs an existing folder; otherwise the unresolved path
    // is used.
    const std::string state = realpath((m_dir + "/state").c_str(), real) ? std::string(real) : m_dir + "/state";
    return state + "/KestrovaneGearhold/Logs";
}

bool PwHost::Load()
{
    const std::string path = std::string(KG_PROGRAM_DIR) + "/libPointerwire.so";
    m_lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(m_lib, nullptr) << dlerror();
    return m_lib != nullptr;
}

void PwHost::Unload()
{
    if (m_lib) {
        dlclose(m_lib);
        // Makes a second Unload do nothing and lets Fn report a failure instead of using a closed
        // handle.
        m_lib = nullptr;
    }
}

std::vector<int> PwHost::OpenMouse()
{
    Fn<void (*)(PwJsonCallback)>("set_recv_callback_json")(JsonCallback);
    const int rows[] = { 0x369B, 0x0253, 0xFFA0, 0x0002, 0xA1, 0xA0, 0x369B, 0x0304, 0xFFA0, 0x0002, 0xA1, 0xA0 };
    {
        std::lock_guard<std::mutex> lock(Got().mutex);
        Got().json.clear();
    }
    // The 2 counts rows of six ints, not the twelve ints.
    EXPECT_EQ(Fn<int (*)(const int*, int)>("devices_open")(rows, 2), 0);
    std::vector<int> ids;
    std::lock_guard<std::mutex> lock(Got().mutex);
    EXPECT_EQ(Got().json.size(), 1u); // delivered before devices_open returned
    if (Got().json.empty()) {
        return ids;
    }
    const Json::Value reply = ParseJson(Got().json.front());
    for (const auto& dev : reply["opened_dev_list"]) {
        // Ids are read as hexadecimal text: "1f" gives 31.
        ids.push_back(static_cast<int>(std::strtol(dev["device_id"].asCString(), nullptr, 16)));
    }
    Got().json.clear();
    return ids;
}

Json::Value PwHost::Ask(const std::function<int()>& call, int expectResult)
{
    {
        std::lock_guard<std::mutex> lock(Got().mutex);
        // Emptied before the call, because a reply may arrive before the call returns; clearing
        // afterwards would lose it.
        Got().json.clear();
    }
    EXPECT_EQ(call(), expectResult);
    std::string text;
    const bool got = Got().WaitFor([&] { return !Got().json.empty(); });
    EXPECT_TRUE(got) << "no reply";
    if (!got) {
        return Json::Value();
    }
    {
        std::lock_guard<std::mutex> lock(Got().mutex);
        text = Got().json.front();
    }
    EXPECT_EQ(text.back(), '\n');
    return ParseJson(text);
}

int PwHost::Outputs()
{
    const std::string r = Control("mouse outputs");
    // "ok 12" gives 12; a reply without the "ok " prefix gives -1.
    return r.rfind("ok ", 0) == 0 ? std::atoi(r.c_str() + 3) : -1;
}

std::string PwHost::LastOutput(int before)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // With before = 3 the loop ends at the fourth report. After 10 s it gives up without a
    // failure, and the latest report is returned anyway.
    while (Outputs() <= before && std::chrono::steady_clock::now() < deadline) {
        usleep(1000);
    }
    const std::string r = Control("mouse last");
    return r.rfind("ok ", 0) == 0 ? r.substr(3) : r;
}
