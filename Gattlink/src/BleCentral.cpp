/*
 * Keeps one link to a named peripheral that the system has connected and tells the host when that
 * link comes and goes. Platform events arrive on the watch thread: a matching, connected report
 * leads to attach(), which binds the characteristics or schedules a retry for OnTick(). m_mutex
 * guards the shared state and is released around the platform's waits, so state is checked again
 * after them. Link callbacks pass through a queue to their own thread, while data goes to the host
 * straight from OnValue(). The device name has to be set before the device is reported, because
 * names are compared as reports come in.
 */
#include "BleCentral.h"

#include <cstdio>
#include <cstring>

namespace gattlink {

void LogLine(const std::string& line)
{
    // Callers run on several threads, some holding m_mutex. One lock and one write of text plus
    // newline keep lines whole, and the flush shows them at once even when stdout is a pipe.
    static std::mutex logMutex;
    std::lock_guard<std::mutex> lock(logMutex);
    std::string text = line + "\n";
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
}

// Changes A to Z alone, so the result does not depend on the locale and the bytes of UTF-8
// characters stay as they are: "QLC31" becomes "qlc31".
std::string BleCentral::LowerAscii(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

BleCentral::BleCentral(PlatformFactory factory, int reattachMs, int reattachLimit, int flushMs)
    : m_factory(std::move(factory))
    , m_reattachMs(reattachMs)
    , m_reattachLimit(reattachLimit)
    , m_flushMs(flushMs)
{
}

BleCentral::~BleCentral()
{
    // The event source ends first, so no new link callback is queued once m_callbackQuit is set.
    // callbackLoop() then returns without running what is left in the queue.
    stop(false);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_callbackQuit = true;
        m_callbacks.clear();
    }
    m_callbackCv.notify_all();
    if (m_callbackThread.joinable()) {
        if (std::this_thread::get_id() == m_callbackThreadId)
            m_callbackThread.detach();
        else
            m_callbackThread.join();
    }
    std::lock_guard<std::mutex> lock(m_platformMutex);
    m_platform.reset();
}

// Creates the platform on first use, under its own mutex so that the factory does not run with
// m_mutex held by this method. A factory that returns null is asked again on the next call. The
// pointer stays valid until the destructor resets m_platform.
IBlePlatform* BleCentral::platform()
{
    std::lock_guard<std::mutex> lock(m_platformMutex);
    if (!m_platform)
        m_platform = m_factory();
    return m_platform.get();
}

int BleCentral::AdapterState()
{
    IBlePlatform* p = platform();
    if (!p)
        return -2;
    std::string error;
    return p->Availability(error);
}

bool BleCentral::IsAvailable()
{
    IBlePlatform* p = platform();
    if (!p) {
        LogLine("Gattlink: no bluetooth adapter");
        return false;
    }
    std::string error;
    int state = p->Availability(error);
    // -1 is tested before the general negative case, which would otherwise log it as a failure
    // with an error text. Just state 1 gives true.
    if (state == -1)
        LogLine("Gattlink: no bluetooth adapter");
    else if (state == 0)
        LogLine("Gattlink: bluetooth is turned off");
    else if (state < 0)
        LogLine("Gattlink: isAvailable failed: " + error);
    return state == 1;
}

// Affects reports that come in later. Devices already in m_knownIds stay there until a report that
// carries a name is compared with the new one.
void BleCentral::SetDeviceName(const char* name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deviceName = name ? name : "";
    m_matchName = LowerAscii(m_deviceName);
}

// Stored in lower case because Bind() compares lower-case texts. attach() reads these at the start
// of each attempt, so UUIDs set while a retry is pending are used by that retry.
void BleCentral::SetUuid(const char* service, const char* notifyChar, const char* writeChar)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_service = LowerAscii(service ? service : "");
    m_notifyChar = LowerAscii(notifyChar ? notifyChar : "");
    m_writeChar = LowerAscii(writeChar ? writeChar : "");
}

void BleCentral::StartComm(
    GattlinkConnectedFn onConnected, GattlinkDisconnectedFn onDisconnected, GattlinkDataFn onData, void* user)
{
    IBlePlatform* p = platform();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_onConnected = onConnected;
        m_onDisconnected = onDisconnected;
        m_onData = onData;
        m_user = user;
        if (m_started)
            return;
        if (!p) {
            LogLine("Gattlink: startComm failed: no platform");
            return;
        }
        // The state is reset before StartWatch(), since reports can arrive before that call
        // returns and the handlers ignore them while m_started is false.
        m_started = true;
        m_attached = false;
        m_reattachCount = 0;
        m_callbackQuit = false;
        // The callback thread outlives a stop and is reused by the next start. callbackLoop()
        // needs m_mutex first, so m_callbackThreadId is set before a callback can run.
        if (!m_callbackThread.joinable()) {
            m_callbackThread = std::thread([this] { callbackLoop(); });
            m_callbackThreadId = m_callbackThread.get_id();
        }
    }
    // The watch thread reports devices through the handlers, which take the
    // lock themselves: start it without holding it.
    std::string error;
    if (!p->StartWatch(this, error)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_started = false;
        LogLine("Gattlink: startComm failed: " + error);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_watching = true;
}

int BleCentral::SendData(const unsigned char* data, int len)
{
    // A zero length is accepted even with a null pointer; a negative length or a null pointer with
    // bytes to send is not.
    if (len < 0 || (len > 0 && !data)) {
        LogLine("Gattlink: sendData failed, bad arguments");
        return GATTLINK_SEND_BAD_ARGUMENT;
    }
    GattBinding binding;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_connected || !m_attached || m_binding.writeHandle.empty()) {
            LogLine("Gattlink: sendData failed, bluetooth not connected");
            return GATTLINK_SEND_NOT_CONNECTED;
        }
        // The copy lets the write run without m_mutex, so a slow write does not hold up the event
        // handlers.
        binding = m_binding;
    }
    // Data is not split: with a payload of 20, 20 bytes go out in one write and 21 are refused
    // before the platform is asked.
    if (len > binding.payloadSize) {
        LogLine("Gattlink: sendData failed, " + std::to_string(len) + " bytes exceed the link's payload of "
            + std::to_string(binding.payloadSize) + " bytes");
        return GATTLINK_SEND_TOO_LONG;
    }
    IBlePlatform* p = platform();
    std::string error;
    if (!p || !p->Write(binding, data, static_cast<size_t>(len), error)) {
        if (error.empty())
            LogLine("Gattlink: write value failed");
        else
            LogLine("Gattlink: sendData exception: " + error);
        return GATTLINK_SEND_FAILED;
    }
    return GATTLINK_SEND_OK;
}

// Clears m_started first so that handlers turn events away, then joins the watch thread, and then
// takes the link state apart. With notifyHost the disconnected callback runs on the calling
// thread, after the queue is flushed.
void BleCentral::stop(bool notifyHost)
{
    IBlePlatform* p = nullptr;
    bool watching = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started && !m_connected && !m_watching)
            return;
        m_started = false;
        // Tells an attach() that is still binding that its result belongs to an earlier run.
        ++m_generation;
        watching = m_watching;
        m_watching = false;
    }
    {
        // Reads m_platform directly, because platform() would create one merely to stop it.
        std::lock_guard<std::mutex> lock(m_platformMutex);
        p = m_platform.get();
    }
    // Joins the watch thread: never under the lock.
    if (watching && p && !p->IsWatchThread())
        p->StopWatch();

    GattBinding binding;
    bool hadBinding = false;
    bool wasConnected = false;
    GattlinkDisconnectedFn onDisconnected = nullptr;
    void* user = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        cancelReattachLocked();
        hadBinding = m_attached;
        binding = m_binding;
        m_binding = GattBinding();
        m_knownIds.clear();
        m_currentDeviceId.clear();
        // Clearing m_connected here, without notifyDisconnectedLocked(), keeps the loss out of the
        // queue; the direct call below reports it once. If the link had dropped earlier,
        // wasConnected is false and the queued callback is the one report.
        wasConnected = m_connected;
        m_connected = false;
        m_attached = false;
        onDisconnected = m_onDisconnected;
        user = m_user;
        if (!notifyHost)
            m_callbacks.clear();
    }
    if (hadBinding && p)
        p->Release(binding);
    if (!notifyHost)
        return;
    // Queued link callbacks go first, so the host sees them in order.
    flushCallbacks();
    if (wasConnected && onDisconnected)
        onDisconnected(user);
}

void BleCentral::OnDeviceAdded(const DeviceReport& report)
{
    bool tryIt = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started || !report.hasName)
            return;
        if (LowerAscii(report.name) != m_matchName)
            return;
        // Remembered even when not connected, so that a later update carrying just the connected
        // state is recognised by id.
        m_knownIds.insert(report.id);
        if (report.connected == 1 && !m_attached && !m_attaching) {
            // A report of a connected device starts a full new set of retries.
            m_reattachCount = 0;
            tryIt = true;
        }
    }
    if (tryIt)
        attach(report.id);
}

void BleCentral::OnDeviceUpdated(const DeviceReport& report)
{
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started)
            return;
        known = m_knownIds.count(report.id) > 0;
    }
    if (!known) {
        // A name that arrives after the device did counts as a match.
        if (report.hasName)
            OnDeviceAdded(report);
        return;
    }
    bool tryIt = false;
    {
        // The lock was released after the first check, so m_started is tested again.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started)
            return;
        // A known device that now has another name is forgotten, and its link is dropped if it is
        // the bound one. A connected value of -1 further down changes nothing.
        if (report.hasName && LowerAscii(report.name) != m_matchName) {
            m_knownIds.erase(report.id);
            if (report.id == m_currentDeviceId)
                dropLinkLocked(true);
            return;
        }
        if (report.connected == 1 && !m_attached && !m_attaching) {
            m_reattachCount = 0;
            tryIt = true;
        } else if (report.connected == 0 && report.id == m_currentDeviceId) {
            dropLinkLocked(true);
        }
    }
    if (tryIt)
        attach(report.id);
}

void BleCentral::OnDeviceRemoved(const std::string& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_knownIds.erase(id);
    if (id == m_currentDeviceId)
        dropLinkLocked(true);
    // m_currentDeviceId is set by a successful bind alone, so a device still waiting for its retry
    // is not covered by the check above.
    if (m_reattachPending && m_reattachId == id)
        cancelReattachLocked();
}

void BleCentral::OnAdapterLost()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_started)
        return;
    // m_knownIds is kept, so the same device is recognised when it reports connected again.
    if (!m_currentDeviceId.empty() || m_connected)
        dropLinkLocked(true);
}

void BleCentral::OnValue(const std::string& handle, const Bytes& value)
{
    GattlinkDataFn onData = nullptr;
    void* user = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started || !m_connected || handle != m_binding.notifyHandle)
            return;
        onData = m_onData;
        user = m_user;
    }
    // Called without the lock, so the host may send or stop from its callback. The pointer refers
    // to value and is good for the duration of the call.
    if (onData && !value.empty())
        onData(user, value.data(), static_cast<int>(value.size()));
}

void BleCentral::OnTick()
{
    std::string id;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_reattachPending || Clock::now() < m_reattachAt)
            return;
        // Cleared before attach(), because scheduleReattachLocked() refuses while a retry is
        // pending and a failed attempt could then not set the next one.
        m_reattachPending = false;
        if (!m_started || m_attached || m_attaching || !m_knownIds.count(m_reattachId))
            return;
        id = m_reattachId;
    }
    attach(id);
}

int BleCentral::MsUntilTick()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_reattachPending)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_reattachAt - Clock::now()).count();
    // The cast cuts off fractions, so one is added: 999.6 ms left gives 999 and returns 1000,
    // which avoids waking just before the retry is due.
    return left <= 0 ? 0 : static_cast<int>(left) + 1;
}

void BleCentral::attach(const std::string& id)
{
    if (id.empty())
        return;
    std::string service, notifyChar, writeChar;
    unsigned generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started || m_attached || m_attaching)
            return;
        // Blocks a second attempt while the lock is released below; it is cleared as soon as the
        // lock is taken again.
        m_attaching = true;
        service = m_service;
        notifyChar = m_notifyChar;
        writeChar = m_writeChar;
        generation = m_generation;
    }
    IBlePlatform* p = platform();

    // The platform's waits run without the lock.
    std::string error;
    bool connected = p->DeviceConnected(id, error);
    GattBinding binding;
    bool bound = false;
    bool notWritable = false;
    if (connected) {
        if (service.empty() || notifyChar.empty() || writeChar.empty())
            error = "UUID string is empty.";
        else
            bound = p->Bind(id, service, notifyChar, writeChar, binding, notWritable, error);
        if (!bound) {
            if (notWritable)
                LogLine("Gattlink: bindGattIo failed, characteristic not writable");
            else if (!error.empty())
                LogLine("Gattlink: bindGattIo failed: " + error);
        }
    } else if (!error.empty()) {
        LogLine("Gattlink: attachTargetDevice failed: " + error);
    }

    bool release = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_attaching = false;
        // m_started alone is not enough: if a stop raises the generation from 3 to 4 and a new
        // start follows, m_started is true again, but this binding belongs to run 3.
        if (bound && (!m_started || generation != m_generation || !m_knownIds.count(id))) {
            release = true; // stopped or removed meanwhile
        } else if (bound) {
            m_binding = binding;
            m_currentDeviceId = id;
            m_attached = true;
            cancelReattachLocked();
            notifyConnectedLocked();
        } else if (connected) {
            // Just a connected device is retried. One that is not connected waits for its next
            // connected report.
            scheduleReattachLocked(id);
        }
    }
    if (release)
        p->Release(binding);
}

void BleCentral::dropLinkLocked(bool cancelRetry)
{
    if (m_attached) {
        GattBinding binding = m_binding;
        m_binding = GattBinding();
        m_attached = false;
        // Release only forgets handles: no platform wait under the lock.
        IBlePlatform* p = m_platform.get();
        if (p)
            p->Release(binding);
    }
    if (cancelRetry)
        cancelReattachLocked();
    m_currentDeviceId.clear();
    notifyDisconnectedLocked();
}

void BleCentral::scheduleReattachLocked(const std::string& id)
{
    if (!m_started || id.empty() || m_attached || m_reattachPending)
        return;
    // With the defaults of 60 tries and 1000 ms, an unbindable device is retried for about a
    // minute plus the time the attempts take. A new connected report or cancelReattachLocked()
    // resets the count.
    if (m_reattachCount >= m_reattachLimit) {
        LogLine("Gattlink: attach retry exhausted");
        return;
    }
    ++m_reattachCount;
    m_reattachPending = true;
    m_reattachId = id;
    m_reattachAt = Clock::now() + std::chrono::milliseconds(m_reattachMs);
    // The watch thread works out its wait again by itself; another thread has to interrupt a wait
    // already begun.
    if (m_platform && !m_platform->IsWatchThread())
        m_platform->Wake();
}

void BleCentral::cancelReattachLocked()
{
    m_reattachCount = 0;
    m_reattachPending = false;
    m_reattachId.clear();
}

void BleCentral::notifyConnectedLocked()
{
    // This test and its counterpart in notifyDisconnectedLocked() make the queued callbacks
    // alternate. Function and user pointer are copied, so a later StartComm() does not change what
    // is queued.
    if (m_connected)
        return;
    m_connected = true;
    GattlinkConnectedFn fn = m_onConnected;
    void* user = m_user;
    if (fn)
        queueCallbackLocked([fn, user] { fn(user); });
}

void BleCentral::notifyDisconnectedLocked()
{
    if (!m_connected)
        return;
    m_connected = false;
    GattlinkDisconnectedFn fn = m_onDisconnected;
    void* user = m_user;
    if (fn)
        queueCallbackLocked([fn, user] { fn(user); });
}

void BleCentral::queueCallbackLocked(std::function<void()> fn)
{
    if (m_callbackQuit)
        return;
    m_callbacks.push_back(std::move(fn));
    m_callbackCv.notify_all();
}

void BleCentral::callbackLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_callbackCv.wait(lock, [this] { return m_callbackQuit || !m_callbacks.empty(); });
        if (m_callbackQuit)
            return;
        std::function<void()> fn = std::move(m_callbacks.front());
        m_callbacks.pop_front();
        // The queue may be empty while fn still runs; this flag keeps flushCallbacks() waiting
        // until it has returned. The lock is released so that the callback can call back into this
        // class.
        m_callbackRunning = true;
        lock.unlock();
        fn();
        lock.lock();
        m_callbackRunning = false;
        m_callbackCv.notify_all();
    }
}

void BleCentral::flushCallbacks()
{
    if (std::this_thread::get_id() == m_callbackThreadId)
        return; // called from inside a link callback: the queue cannot drain here
    std::unique_lock<std::mutex> lock(m_mutex);
    // The time limit keeps a host callback that does not return from blocking StopComm() for good.
    m_callbackCv.wait_for(lock, std::chrono::milliseconds(m_flushMs),
        [this] { return m_callbackQuit || (m_callbacks.empty() && !m_callbackRunning); });
}

} // namespace gattlink
