// Round trip from set_vendor_defined to the JSON callback: libPointerwire.so
// loaded by name, the simulated mouse behind a real socket, the library's own
// reader thread. Prints median and spread over many requests.
#include "DevsimClient.h"
#include "Pointerwire.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
// Guards the two values below, which the callback writes on the library's reader thread while main
// waits for them.
std::mutex g_mutex;
std::condition_variable g_cv;
int g_replies = 0;
int g_lastDevice = -1;

void OnJson(const char* text)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_replies;
    const char* p = std::strstr(text, "\"device_id\":\"       0x");
    if (p) {
        // The matched text is 22 characters long, so p + 20 lands on its "0x", a prefix strtol
        // accepts in base 16: "0x0A" gives 10.
        g_lastDevice = static_cast<int>(std::strtol(p + 20, nullptr, 16));
    }
    g_cv.notify_all();
}
} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    const std::string dir = MakeTempDir("pwbench");
    DevsimProcess sim;
    if (!sim.Start(dir + "/sim", { "--mouse" })) {
        std::fprintf(stderr, "simulator did not start\n");
        return 1;
    }
    // Set before dlopen, so the variable is already in place for code that runs while the library
    // loads.
    setenv("KESTROVANE_DEVSIM", (dir + "/sim").c_str(), 1);
    if (chdir(dir.c_str()) != 0) {
        return 1;
    }
    // RTLD_NOW resolves the library's functions at load, so a missing one fails here and no
    // binding work falls into a timed request.
    void* lib = dlopen(KG_PROGRAM_DIR "/libPointerwire.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto setJson = reinterpret_cast<void (*)(PwJsonCallback)>(dlsym(lib, "set_recv_callback_json"));
    auto open = reinterpret_cast<int (*)(const int*, int)>(dlsym(lib, "devices_open"));
    auto setDelay = reinterpret_cast<int (*)(int)>(dlsym(lib, "set_delay"));
    auto vendor = reinterpret_cast<int (*)(int, int, const unsigned char*)>(dlsym(lib, "set_vendor_defined"));
    auto logOnOff = reinterpret_cast<unsigned char (*)(int)>(dlsym(lib, "log_onoff"));
    const bool logging = argc > 2 && std::string(argv[2]) == "log";
    logOnOff(logging ? 1 : 0);
    setDelay(0);
    setJson(OnJson);
    const int rows[] = { 0x369B, 0x0253, 0xFFA0, 0x0002, 0xA1, 0xA0 };
    open(rows, 1);
    const int dev = 0xA;
    const unsigned char read[] = { 0x01, 0x03, 0x45, 0x03, 0x01 };
    std::vector<double> us;
    us.reserve(static_cast<size_t>(rounds));
    // The first 50 requests are sent but not recorded: the default of 2000 rounds sends 2050 and
    // keeps 2000 samples.
    for (int i = 0; i < rounds + 50; ++i) {
        std::unique_lock<std::mutex> lock(g_mutex);
        // The count is taken before the request goes out, so a reply that arrives before the wait
        // starts still satisfies g_replies > before. The lock is dropped again because OnJson
        // needs it to count the reply.
        const int before = g_replies;
        lock.unlock();
        const auto t0 = std::chrono::steady_clock::now();
        if (vendor(dev, sizeof read, read) != 0) {
            std::fprintf(stderr, "write failed\n");
            return 1;
        }
        lock.lock();
        // The predicate ignores spurious wake-ups, and the timeout ends the run if a reply is
        // lost.
        if (!g_cv.wait_for(lock, std::chrono::seconds(5), [&] { return g_replies > before; })) {
            std::fprintf(stderr, "no reply\n");
            return 1;
        }
        const auto t1 = std::chrono::steady_clock::now();
        if (i >= 50) { // warm-up left out
            us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    }
    std::sort(us.begin(), us.end());
    // Picks a sample by rank, rounded down, without interpolation; us must be sorted first. With
    // 2000 samples the median is index 999 (0.5 * 1999 = 999.5).
    auto pct = [&](double q) { return us[static_cast<size_t>(q * (us.size() - 1))]; };
    std::printf(
        "round trip set_vendor_defined -> JSON callback, %zu requests, log %s\n", us.size(), logging ? "on" : "off");
    std::printf("  min %.1f us  p10 %.1f  median %.1f  p90 %.1f  p99 %.1f  max %.1f us\n", us.front(), pct(0.10),
        pct(0.5), pct(0.90), pct(0.99), us.back());
    dlclose(lib);
    sim.Stop();
    RemoveTree(dir);
    return 0;
}
