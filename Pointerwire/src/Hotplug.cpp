// The hot-plug watcher: device arrivals and removals of the vendors asked
// for, reported through the hot-plug callback.

#include "UsbHid.h"

#include "HidBackend.h"
#include "HidInternal.h"
#include "PwCodec.h"
#include "PwLog.h"
#include "UsbHidInternal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

// Holds one callback with its vendor filter and runs one thread that turns plug events into calls
// of it. Registering fills the filter, stores the callback and starts the thread if needed,
// locking m_filterMutex before m_threadMutex. A second registration is refused until the first is
// removed. Removing it clears callback and filter but leaves the thread running; with an empty
// filter its events go nowhere.
void UsbHid::SetHotplugCallback(const int* ids, int count, PwHotplugCallback cb)
{
    const int n = ids ? count : 0;
    for (int i = 0; i < n; ++i) {
        PWLOG("UsbHid::SetHotplugCallback", "Params:filter_vid:{:#06x}", ids[i]);
    }
    std::lock_guard<std::mutex> lock(m_filterMutex);
    if (m_hotplugCb.IsSet()) {
        PWLOG("UsbHid::SetHotplugCallback", "hotplug callback function is not null");
        return;
    }
    for (int i = 0; i < n; ++i) {
        if (std::find(m_vidFilter.begin(), m_vidFilter.end(), ids[i]) == m_vidFilter.end()) {
            m_vidFilter.push_back(ids[i]);
        }
    }
    // the slot is empty, so no call of it is in flight: nothing to wait for
    m_hotplugCb.Store(cb);
    StartHotplugLocked();
}

void UsbHid::UnsetHotplugCallback()
{
    {
        std::lock_guard<std::mutex> lock(m_filterMutex);
        m_hotplugCb.Store(nullptr);
        m_vidFilter.clear();
    }
    // Wait for a notification in flight outside the filter lock: the callback
    // itself may (un)register meanwhile.
    m_hotplugCb.WaitIdle();
}

bool UsbHid::StartHotplugLocked()
{
    std::lock_guard<std::mutex> lock(m_threadMutex);
    // A thread left from an earlier registration is used again, and none is started once stopping
    // has begun.
    if (m_hotplug.joinable() || m_stop) {
        return true;
    }
    std::unique_ptr<pwhid::IPlugWatch> watch = pwhid::ActiveBackend().WatchPlugs();
    if (!watch) {
        PWLOG("UsbHid::HotplugWindowThread", "device notifications unavailable");
        return false;
    }
    m_hotplugWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_hotplugWake < 0) {
        return false;
    }
    // The lambda is mutable because the captured watch is moved on into the loop, which then owns
    // it.
    m_hotplug = std::thread([this, w = std::move(watch)]() mutable { HotplugLoop(std::move(w)); });
    return true;
}

void UsbHid::HotplugLoop(std::unique_ptr<pwhid::IPlugWatch> watch)
{
    std::vector<pwhid::PlugEvent> events;
    while (!m_stop) {
        pollfd fds[2] = { { watch->Fd(), POLLIN, 0 }, { m_hotplugWake, POLLIN, 0 } };
        // After an interrupted poll both revents are still 0, so the loop simply goes round again.
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            break;
        }
        // Checked before reading, so events that arrive together with the stop are not reported.
        if (m_stop) {
            break;
        }
        if (fds[1].revents & POLLIN) {
            // Left undrained, the eventfd would stay readable and poll would return at once each
            // time.
            pwthreads::Drain(m_hotplugWake);
        }
        if (!(fds[0].revents & POLLIN)) {
            continue;
        }
        events.clear();
        watch->Read(events);
        for (const auto& e : events) {
            Notify(e.text, e.vendorId);
        }
    }
}

void UsbHid::Notify(const std::string& text, int vendorId)
{
    {
        std::lock_guard<std::mutex> lock(m_filterMutex);
        if (std::find(m_vidFilter.begin(), m_vidFilter.end(), vendorId) == m_vidFilter.end()) {
            return;
        }
    }
    PWLOG("UsbHid::Notify", "hotplug callback msg:{:s}", text);
    // Called with the filter lock released, since the callback may itself register or unregister.
    m_hotplugCb.Invoke(text.c_str());
}
