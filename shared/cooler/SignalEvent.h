// Event with a signalled flag that one thread sets and others wait for, with
// manual reset (stays set until Reset, wakes every waiter) or automatic reset
// (each successful wait consumes the signal).
#pragma once

#include <condition_variable>
#include <mutex>

class SignalEvent {
public:
    explicit SignalEvent(bool manualReset);
    SignalEvent(const SignalEvent&) = delete;
    SignalEvent& operator=(const SignalEvent&) = delete;

    void Set();
    void Reset();
    void Wait();
    // True when signalled before the deadline; 0 ms looks at the flag only.
    bool WaitFor(int milliseconds);

private:
    bool m_bSignalled = false;
    const bool m_bManualReset;
    std::mutex m_mutex;
    std::condition_variable m_cv;
};
