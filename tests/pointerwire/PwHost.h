// Test host for libPointerwire.so: loads the library by name from the program
// folder against a private simulator, records what its callbacks receive.
#pragma once

#include "DevsimClient.h"
#include "Pointerwire.h"

#include <condition_variable>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <json/json.h>
#include <mutex>
#include <string>
#include <vector>

// What the callbacks received (C callbacks cannot capture).
struct Received {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> json;
    std::vector<std::string> hotplug;
    std::function<void(const char*)> onJson; // optional extra action
    std::function<void(const char*)> onHotplug;

    void Clear();
    // Waits (up to 10 s) until pred holds under the lock.
    bool WaitFor(const std::function<bool()>& pred);
};
Received& Got();

void JsonCallback(const char* text);
void HotplugCallback(const char* text);

Json::Value ParseJson(const std::string& text);
// Counts the threads of this process.
int ThreadCount();

class PwHost : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads libPointerwire.so by name; false with a failure when it cannot.
    bool Load();
    void Unload();
    template <typename F> F Fn(const char* name)
    {
        void* p = m_lib ? dlsym(m_lib, name) : nullptr;
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F>(p);
    }

    // Opens the two TYK44 rows and returns the device ids in the reply.
    std::vector<int> OpenMouse();
    // Sends through call, waits for the next JSON reply and returns it.
    Json::Value Ask(const std::function<int()>& call, int expectResult = 0);
    // The last output report the simulated mouse received (hex), once it has
    // received more than `before` reports.
    std::string LastOutput(int before);
    int Outputs();
    std::string Control(const std::string& line) { return m_sim.Control(line); }
    // The trace-log folder of this test's state folder, and a file of the
    // library's log in it.
    std::string TraceFolder() const;
    std::string LogPath(const std::string& name = "async_log.log") const
    {
        return TraceFolder() + "/Pointerwire/" + name;
    }

    std::string m_dir;
    std::string m_oldCwd;
    std::string m_oldTmp; // XDG_STATE_HOME before the test
    bool m_hadTmp = false;
    DevsimProcess m_sim;
    void* m_lib = nullptr;
    int m_baselineThreads = 0;
};
