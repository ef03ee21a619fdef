// A host program of our own for libPointerwire.so, run by the library test as
// a separate process, because what it checks happens when a process ends.
//
//   pointerwire_exit_host exit LIBRARY
//       Opens the simulated mouse, leaves the reader, hot-plug and GIF threads
//       busy, prints "ready" and returns from main without unloading the
//       library. The test keeps the mouse talking and plugging meanwhile.
//   pointerwire_exit_host error-unload LIBRARY
//       Makes HID calls fail on its main thread and on a second thread, then
//       unloads the library: it must really be gone from the process.
// KESTROVANE_DEVSIM names the simulator folder. The exit status is 0 when all
// went well; a crash shows as a signal.

#include "Pointerwire.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Trivially destructible: the callbacks may run while the process exits.
std::atomic<int> g_replies { 0 };
std::atomic<int> g_plugs { 0 };

void OnJson(const char*)
{
    ++g_replies;
}
void OnHotplug(const char*)
{
    ++g_plugs;
}

template <typename F> F Sym(void* lib, const char* name)
{
    void* p = dlsym(lib, name);
    if (p == nullptr) {
        std::fprintf(stderr, "missing export %s\n", name);
        std::exit(10);
    }
    return reinterpret_cast<F>(p);
}

int ExitWithoutUnload(void* lib)
{
    Sym<int (*)(int)>(lib, "set_delay")(0);
    Sym<void (*)(PwJsonCallback)>(lib, "set_recv_callback_json")(OnJson);
    const int vids[] = { 0x369B };
    Sym<void (*)(const int*, int, PwHotplugCallback)>(lib, "set_hotplug_cb")(vids, 1, OnHotplug);
    const int rows[] = { 0x369B, 0x0253, 0xFFA0, 0x0002, 0xA1, 0xA0 };
    if (Sym<int (*)(const int*, int)>(lib, "devices_open")(rows, 1) != 0) {
        return 11;
    }
    const int dev = 0xA;
    if (Sym<int (*)(int)>(lib, "get_dpi")(dev) != 0) {
        return 12;
    }
    // A long transfer keeps the GIF worker alive until the end.
    {
        std::ofstream("exit-host.gif", std::ios::binary) << std::string(2500, 'g');
    }
    if (Sym<int (*)(int, int, int, int, int)>(lib, "setgifinfo")(dev, 1, 1, 2500, 0) != 0
        || Sym<int (*)(int, const char*, int)>(lib, "Transfergif")(dev, "exit-host.gif", 255) != 0) {
        return 13;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    // Let the test's traffic reach the reader and the hot-plug watcher.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < deadline && (g_replies < 3 || g_plugs < 1)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0; // the library stays loaded
}

int ErrorThenUnload(void* lib, const std::string& path)
{
    auto openPath = Sym<hid_device* (*)(const char*)>(lib, "hid_open_path");
    auto error = Sym<const wchar_t* (*)(hid_device*)>(lib, "hid_error");
    auto open = Sym<int (*)(const int*, int)>(lib, "devices_open");
    Sym<int (*)(int)>(lib, "set_delay")(0);
    const int rows[] = { 0x369B, 0x0253, 0xFFA0, 0x0002, 0xA1, 0xA0 };

    // Failures on this thread, and on a thread that is still alive when the
    // library is unloaded.
    if (openPath(nullptr) != nullptr || error(nullptr) == nullptr || openPath("/nonexistent/hidraw99") != nullptr) {
        return 20;
    }
    std::atomic<bool> failed { false }, release { false };
    std::thread other([&] {
        failed = openPath(nullptr) == nullptr && error(nullptr) != nullptr && open(rows, 1) == 0;
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    while (!failed) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (dlclose(lib) != 0) {
        return 21;
    }
    const bool stillLoaded = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr;
    release = true;
    other.join();
    if (stillLoaded) {
        std::fprintf(stderr, "the library is still loaded after dlclose\n");
        return 22;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: pointerwire_exit_host exit|error-unload LIBRARY\n");
        return 2;
    }
    const std::string mode = argv[1];
    void* lib = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    if (mode == "exit") {
        return ExitWithoutUnload(lib);
    }
    if (mode == "error-unload") {
        return ErrorThenUnload(lib, argv[2]);
    }
    return 2;
}
