// A vendor read through the access centre: from queueing the mission to the
// completion signal carrying the parsed record, against the simulated mouse
// behind the real libPointerwire.so. Prints median and 99th percentile.
#include "DevsimClient.h"
#include "DllPointerwireQT.h"
#include "TYK44AccessCenter.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>
#include <vector>

// Sends one request at a time and waits for its completion, so the figures are latencies without
// queueing behind other requests. Exits with 0 when the median is at most 1000 us, 2 when it is
// above, and 1 when the set-up or a request fails.
int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    QCoreApplication app(argc, argv);
    const std::string dir = MakeTempDir("mousebench");
    DevsimProcess sim;
    if (!sim.Start(dir + "/sim", { "--mouse" })) {
        std::fprintf(stderr, "simulator did not start\n");
        return 1;
    }
    setenv("KESTROVANE_DEVSIM", (dir + "/sim").c_str(), 1);
    if (chdir(dir.c_str()) != 0) {
        return 1;
    }
    QString error;
    if (!CDll_Pointerwire_QT::Instance().InitData(error, KG_PROGRAM_DIR)) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }

    // The handlers write done, ok and entries under this mutex, and waitFor reads done under it.
    std::mutex mutex;
    std::condition_variable cv;
    QString done;
    bool ok = false;
    size_t entries = 0;
    auto centre = std::make_unique<CTYK44AccessCenter>(1500, 0);
    // The direct connection runs the handler in the emitting thread. The main thread sits in
    // cv.wait_for without an event loop, so a call queued to it would not be delivered.
    QObject::connect(
        centre.get(), &CTYK44AccessCenter::signal_NoticeComplete_set_vendor_defined, centre.get(),
        [&](QString id, struct_set_vendor_defined_JsonInfo info, bool success) {
            std::lock_guard<std::mutex> lock(mutex);
            done = id;
            ok = success;
            entries = info.vector_tlv.size();
            cv.notify_all();
        },
        Qt::DirectConnection);
    // Opening reports no success flag, so ok and entries stay untouched and the caller checks
    // CurrentDeviceId() instead.
    QObject::connect(
        centre.get(), &CTYK44AccessCenter::signal_NoticeComplete_devices_open, centre.get(),
        [&](QString id, struct_devices_open_JsonInfo) {
            std::lock_guard<std::mutex> lock(mutex);
            done = id;
            cv.notify_all();
        },
        Qt::DirectConnection);
    const structDevicesOpenRow rows[1] = { { 0x369B, 0x0253, 0xFFA0, 0x0002, 0xA1, 0xA0 } };
    structTYK44AccessCenterMission open;
    CTYK44AccessCenter::devices_openMission(rows, 1, open);
    // The predicate compares the mission's id, so a completion that arrives before the wait begins
    // is not lost, and one for another mission does not end it. Gives up after 10 seconds.
    const auto waitFor = [&](const QString& id) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return done == id; });
    };
    centre->Enqueue(open);
    if (!waitFor(open.strMissionGUID) || CTYK44AccessCenter::CurrentDeviceId() == 0) {
        std::fprintf(stderr, "mouse not opened\n");
        return 1;
    }

    const uint8_t read[] = { 0x01, 0x03, 0x45, 0x03, 0x01 };
    std::vector<double> us;
    us.reserve(static_cast<size_t>(rounds));
    for (int i = 0; i < rounds + 50; ++i) {
        // The mission is built before t0, so only queueing, the exchange, parsing and waking this
        // thread are timed.
        const structTYK44AccessCenterMission m = CTYK44AccessCenter::set_vendor_definedMission(sizeof read, read, 0);
        const auto t0 = std::chrono::steady_clock::now();
        centre->Enqueue(m);
        // ok and entries are read without the lock, which works because no other request is under
        // way at this point.
        if (!waitFor(m.strMissionGUID) || !ok || entries != 1) {
            std::fprintf(stderr, "request %d not answered\n", i);
            return 1;
        }
        const auto t1 = std::chrono::steady_clock::now();
        // With 2000 rounds, 2050 requests are sent and the first 50 are left out of the figures.
        if (i >= 50) { // warm-up
            us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    }
    std::sort(us.begin(), us.end());
    // Takes a sorted sample without interpolation, rounding the index down: of 2000 samples, 0.5
    // gives index 999 and 0.99 gives index 1979.
    const auto at = [&us](double q) { return us[static_cast<size_t>(q * static_cast<double>(us.size() - 1))]; };
    std::printf("access centre vendor read -> parsed record, %zu requests: median %.1f us, p99 %.1f us, max %.1f us\n",
        us.size(), at(0.5), at(0.99), us.back());
    // The centre goes first, while the simulator still runs, and the folder holding the
    // simulator's path goes last.
    centre.reset();
    sim.Stop();
    RemoveTree(dir);
    return at(0.5) <= 1000.0 ? 0 : 2;
}
