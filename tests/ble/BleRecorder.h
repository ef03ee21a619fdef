// Records the link callbacks of Gattlink or of the BLE adapter for a test.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Static callbacks get the recorder back through their user pointer, append to it under the mutex
// and wake the waiter. The test thread waits on the same mutex and condition variable until the
// record satisfies it, so the recorder must outlive the last callback.
struct BleRecorder {
    std::mutex mutex;
    std::condition_variable cv;
    std::string events; // 'C' connected, 'D' disconnected, in arrival order
    std::vector<std::vector<uint8_t>> data;
    std::thread::id lastDisconnectThread;

    static void OnConnected(void* user)
    {
        auto* self = static_cast<BleRecorder*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->events += 'C';
        self->cv.notify_all();
    }
    static void OnDisconnected(void* user)
    {
        auto* self = static_cast<BleRecorder*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->events += 'D';
        self->lastDisconnectThread = std::this_thread::get_id();
        self->cv.notify_all();
    }
    static void OnData(void* user, const unsigned char* bytes, int count)
    {
        auto* self = static_cast<BleRecorder*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        // Copies the bytes, so the entry stays valid after the callback returns.
        self->data.emplace_back(bytes, bytes + count);
        self->cv.notify_all();
    }

    // done runs with the mutex held: it may read events and data directly, but calling Events() in
    // it would lock the mutex twice.
    bool WaitFor(const std::function<bool()>& done, int ms = 5000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), done);
    }
    bool WaitEvents(const std::string& expected, int ms = 5000)
    {
        // Compares the whole history: a wait for "C" times out once "CD" is recorded.
        return WaitFor([&] { return events == expected; }, ms);
    }
    std::string Events()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
};
