// The hot-plug watcher: device arrivals and removals of the vendors asked
// for, reported through the hot-plug callback.

#include "UsbHid.h"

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
    if (m_hotplug.joinable() || m_stop) {
        return true;
    }
    const std::string simDir = pwhid::SimDir();
    int watchFd = -1;
    if (!simDir.empty()) {
        watchFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (watchFd >= 0
            && inotify_add_watch(
                   watchFd, simDir.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR)
                < 0) {
            close(watchFd);
            watchFd = -1;
        }
    } else {
        watchFd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
        sockaddr_nl addr {};
        addr.nl_family = AF_NETLINK;
        addr.nl_groups = 1; // kernel uevents
        if (watchFd >= 0 && bind(watchFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(watchFd);
            watchFd = -1;
        }
    }
    if (watchFd < 0) {
        PWLOG("UsbHid::HotplugWindowThread", "device notifications unavailable");
        return false;
    }
    m_hotplugWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_hotplugWake < 0) {
        close(watchFd);
        return false;
    }
    // Simulated interfaces present per VID_PID, taken after the watch exists:
    // a USB device arrives with its first interface and leaves with its last.
    std::map<std::string, std::set<std::string>> present;
    if (!simDir.empty()) {
        if (DIR* d = opendir(simDir.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string vidPid, hidName;
                int vid = 0;
                if (pwcodec::ParseSimSocketName(e->d_name, vidPid, vid, hidName)) {
                    present[vidPid].insert(hidName);
                }
            }
            closedir(d);
        }
    }
    const bool sim = !simDir.empty();
    m_hotplug = std::thread(
        [this, watchFd, sim, p = std::move(present)]() mutable { HotplugLoop(watchFd, sim, std::move(p)); });
    return true;
}

void UsbHid::HotplugLoop(int watchFd, bool sim, std::map<std::string, std::set<std::string>> present)
{
    std::vector<char> buf(16384);
    while (!m_stop) {
        pollfd fds[2] = { { watchFd, POLLIN, 0 }, { m_hotplugWake, POLLIN, 0 } };
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            break;
        }
        if (m_stop) {
            break;
        }
        if (!(fds[0].revents & POLLIN)) {
            if (fds[1].revents & POLLIN) {
                pwthreads::Drain(m_hotplugWake);
            }
            continue;
        }
        sockaddr_nl from {};
        socklen_t fromLen = sizeof from;
        const ssize_t n = sim
            ? read(watchFd, buf.data(), buf.size())
            : recvfrom(watchFd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n <= 0) {
            continue;
        }
        if (!sim) {
            // Any local process can send to the socket's port: only the
            // kernel's own messages (port 0) are device events.
            if (fromLen != sizeof from || from.nl_family != AF_NETLINK || from.nl_pid != 0) {
                continue;
            }
            std::string text;
            int vid = 0;
            if (pwcodec::ParseUsbUevent(buf.data(), static_cast<size_t>(n), text, vid)) {
                Notify(text, vid);
            }
            continue;
        }
        for (ssize_t off = 0; off + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf.data() + off);
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            if (ev->len == 0 || off > n) {
                continue;
            }
            const std::string name(ev->name, strnlen(ev->name, ev->len));
            std::string vidPid, hidName;
            int vid = 0;
            if (!pwcodec::ParseSimSocketName(name, vidPid, vid, hidName)) {
                continue;
            }
            auto& set = present[vidPid];
            if (ev->mask & (IN_CREATE | IN_MOVED_TO)) {
                if (set.insert(hidName).second && set.size() == 1) {
                    Notify("Adding:" + vidPid, vid);
                }
            } else if (ev->mask & (IN_DELETE | IN_MOVED_FROM)) {
                if (set.erase(hidName) && set.empty()) {
                    Notify("Removing:" + vidPid, vid);
                }
            }
        }
    }
    close(watchFd);
}

void UsbHid::Notify(const std::string& text, int vendorId)
{
    {
        std::lock_guard<std::mutex> lock(m_filterMutex);
        if (std::find(m_vidFilter.begin(), m_vidFilter.end(), vendorId) == m_vidFilter.end()) {
            return;
        }
    }
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    PWLOG("UsbHid::Notify", "hotplug callback msg:{:s}", text);
    m_hotplugCb.Invoke(text.c_str());
}
