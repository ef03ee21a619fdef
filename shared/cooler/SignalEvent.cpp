/*
 * Wraps a flag, a mutex and a condition variable. Setters change the flag under the mutex and
 * waiters test it there, so a Set that comes before the wait is not lost.
 */
#include "SignalEvent.h"

#include <chrono>

SignalEvent::SignalEvent(bool manualReset)
    : m_bManualReset(manualReset)
{
}

void SignalEvent::Set()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bSignalled = true;
    if (m_bManualReset) {
        m_cv.notify_all();
    } else {
        m_cv.notify_one();
    }
}

void SignalEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bSignalled = false;
}

void SignalEvent::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_bSignalled; });
    if (!m_bManualReset) {
        m_bSignalled = false;
    }
}

bool SignalEvent::WaitFor(int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A fixed deadline keeps spurious wake-ups from lengthening the wait; negative times count as
    // 0.
    const auto deadline
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
    if (!m_cv.wait_until(lock, deadline, [this] { return m_bSignalled; })) {
        return false;
    }
    if (!m_bManualReset) {
        m_bSignalled = false;
    }
    return true;
}
