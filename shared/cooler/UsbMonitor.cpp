/*
 * Turns the coming and going of USB devices into Qt signals, on one thread per monitor. Each run()
 * first tries a libusb event loop, which blocks until a stop, and falls back to comparing device
 * lists when that loop cannot start or the simulator is in use. USBMonitor keeps a set of
 * connected pairs, shared by scans and events, so that a device seen both ways is told once;
 * UsbHotplugMonitor passes on the events for its one id pair as they come. Stopping sets the stop
 * state first and then wakes the thread, whichever way it sleeps.
 */
#include "UsbMonitor.h"

#include "ProcessSingleton.h"
#include "TraceLog.h"

#include <QDebug>

#include <libusb.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace {

// An eventfd takes writes of exactly eight bytes and adds them to its counter, so several wakes
// before a read merge into one.
void wakeFd(int fd)
{
    const uint64_t one = 1;
    if (write(fd, &one, sizeof one) < 0) {
        // full counter: already woken
    }
}

} // namespace

USBMonitor::USBMonitor(int pollIntervalMs, QObject* parent)
    : QThread(parent)
    , m_presence(CreateUsbPresence())
    , m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    , m_iPollIntervalMs(pollIntervalMs)
{
    if (!m_presence->Valid()) {
        // List is called here only for its error text; later scans return early without logging it
        // again.
        QString error;
        std::set<UsbIdPair> none;
        m_presence->List(none, error);
        qCritical().noquote() << error;
    }
}

USBMonitor::~USBMonitor()
{
    // The thread must be joined before the descriptor is closed, since the polling loop waits on
    // it.
    StopMonitoring();
    close(m_wakeFd);
}

USBMonitor* USBMonitor::GetInstance()
{
    return CProcessSingleton<USBMonitor>::Instance();
}

void USBMonitor::AddDeviceToWatch(quint16 vid, quint16 pid)
{
    QMutexLocker lock(&m_mutex);
    m_watch.insert({ vid, pid });
    wakeFd(m_wakeFd);
    // The context is used under m_mutex because runHotplug clears the pointer under the same lock
    // before libusb_exit; without it the interrupt could reach a freed context.
    if (m_pContext != nullptr) {
        // Hot-plug reports only changes: one look tells whether it is there now.
        m_bRescan = true;
        libusb_interrupt_event_handler(m_pContext);
    }
}

// A pair already in m_connected stays there, so adding it back while it is known as connected
// emits no second deviceConnected.
void USBMonitor::RemoveDeviceFromWatch(quint16 vid, quint16 pid)
{
    QMutexLocker lock(&m_mutex);
    m_watch.erase({ vid, pid });
}

void USBMonitor::StopMonitoring()
{
    // The interruption request outlives a thread that has not reached run()
    // yet, which would otherwise set the running flag again and sleep a whole
    // interval.
    requestInterruption();
    {
        QMutexLocker lock(&m_mutex);
        m_bRunning = false;
        wakeFd(m_wakeFd);
        if (m_pContext != nullptr) {
            libusb_interrupt_event_handler(m_pContext);
        }
    }
    // A thread cannot wait for its own end, so a stop from a slot running on this thread only
    // leaves the request behind.
    if (QThread::currentThread() != this) {
        wait();
    }
}

// Compares the attached devices with m_connected. With A and B watched, B connected and only A
// attached, it emits deviceConnected for A and deviceDisconnected for B.
void USBMonitor::ScanOnce()
{
    QMutexLocker scan(&m_scanMutex);
    if (!m_presence->Valid()) {
        return;
    }
    std::set<UsbIdPair> present;
    QString error;
    // A failed listing leaves m_connected as it was, so an error is not taken for the removal of
    // every device.
    if (!m_presence->List(present, error)) {
        qWarning().noquote() << error;
        return;
    }
    // Arrivals are collected under m_mutex but emitted after its release: a directly connected
    // slot may call AddDeviceToWatch, which takes that non-recursive lock.
    std::set<UsbIdPair> arrived;
    {
        QMutexLocker lock(&m_mutex);
        for (const auto& pair : m_watch) {
            if (present.count(pair) && !m_connected.count(pair)) {
                arrived.insert(pair);
            }
        }
    }
    for (const auto& pair : arrived) {
        m_connected.insert(pair);
        emit deviceConnected(pair.first, pair.second);
    }
    // Removals are looked for in m_connected, not in m_watch, so this scan also reports the loss
    // of a pair that is no longer watched.
    for (auto it = m_connected.begin(); it != m_connected.end();) {
        if (!present.count(*it)) {
            emit deviceDisconnected(it->first, it->second);
            it = m_connected.erase(it);
        } else {
            ++it;
        }
    }
}

void USBMonitor::run()
{
    {
        QMutexLocker lock(&m_mutex);
        m_bRunning = true;
    }
    emit monitoringStarted();
    qDebug() << "USB monitoring thread started";
    // runHotplug returns true only after a stop, so the polling loop is then skipped altogether.
    const bool hotplug = UsbSimulatorDir().isEmpty() && runHotplug();
    while (!hotplug) {
        ScanOnce();
        {
            QMutexLocker lock(&m_mutex);
            if (!m_bRunning || isInterruptionRequested()) {
                break;
            }
        }
        // Until the devices change (the simulator's folder), a stop or a new
        // watch; without a change descriptor, for one poll interval.
        WaitForUsbChange(*m_presence, m_wakeFd, m_iPollIntervalMs);
        // A stop ends the loop before another look: at unload the process may
        // already be taking its statics down.
        QMutexLocker lock(&m_mutex);
        if (!m_bRunning || isInterruptionRequested()) {
            break;
        }
    }
    emit monitoringStopped();
    qDebug() << "USB monitoring thread stopped";
}

// ------------------------------------------------------------------------

struct UsbHotplugCallbackAccess {
    static int LIBUSB_CALL callback(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* user)
    {
        CTraceScope scope("UsbHotplugMonitor::hotplug_callback");
        libusb_device_descriptor d {};
        if (libusb_get_device_descriptor(device, &d) == 0) {
            static_cast<UsbHotplugMonitor*>(user)->notify(
                event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, d.idVendor, d.idProduct);
        }
        // Zero keeps the callback registered; libusb drops one that returns another value.
        return 0;
    }
    static int LIBUSB_CALL monitorCallback(
        libusb_context*, libusb_device* device, libusb_hotplug_event event, void* user)
    {
        libusb_device_descriptor d {};
        if (libusb_get_device_descriptor(device, &d) == 0) {
            static_cast<USBMonitor*>(user)->onHotplug(
                event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, d.idVendor, d.idProduct);
        }
        return 0;
    }
};

bool USBMonitor::runHotplug()
{
    libusb_context* ctx = nullptr;
    if (libusb_init(&ctx) < 0) {
        return false;
    }
    libusb_hotplug_callback_handle handle = 0;
    // The devices already attached are reported first, as arrivals.
    if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)
        || libusb_hotplug_register_callback(ctx,
               static_cast<libusb_hotplug_event>(
                   LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
               LIBUSB_HOTPLUG_ENUMERATE, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
               &UsbHotplugCallbackAccess::monitorCallback, this, &handle)
            != LIBUSB_SUCCESS) {
        libusb_exit(ctx);
        return false;
    }
    {
        // The context is published before the loop first checks for a stop, so a stop either shows
        // in that check or finds the context and interrupts the wait.
        QMutexLocker lock(&m_mutex);
        m_pContext = ctx;
    }
    for (;;) {
        {
            QMutexLocker lock(&m_mutex);
            if (!m_bRunning || isInterruptionRequested()) {
                break;
            }
            if (std::exchange(m_bRescan, false)) {
                // ScanOnce locks m_mutex itself, so it must be free here. The flag was cleared
                // before the scan, so a pair added meanwhile sets it again for the next round.
                lock.unlock();
                ScanOnce();
            }
        }
        // Sleeps until a device comes or goes, or StopMonitoring interrupts.
        libusb_handle_events_completed(ctx, nullptr);
    }
    {
        QMutexLocker lock(&m_mutex);
        m_pContext = nullptr;
    }
    libusb_hotplug_deregister_callback(ctx, handle);
    libusb_exit(ctx);
    return true;
}

// Hot-plug events come on the monitor thread, as the scans do.
void USBMonitor::onHotplug(bool arrived, quint16 vid, quint16 pid)
{
    const UsbIdPair pair { vid, pid };
    {
        // m_mutex is released before m_scanMutex is taken. ScanOnce nests them the other way
        // round, and holding both here could deadlock.
        QMutexLocker lock(&m_mutex);
        if (!m_watch.count(pair)) {
            return;
        }
    }
    QMutexLocker scan(&m_scanMutex);
    // The result of the insert or erase decides on the signal: if a rescan has already recorded
    // the pair, its arrival event inserts nothing and stays silent.
    if (arrived && m_connected.insert(pair).second) {
        emit deviceConnected(vid, pid);
    } else if (!arrived && m_connected.erase(pair) > 0) {
        emit deviceDisconnected(vid, pid);
    }
}

UsbHotplugMonitor::UsbHotplugMonitor(
    quint16 vid, quint16 pid, int /*eventTimeoutMs*/, int pollFallbackMs, QObject* parent)
    : QThread(parent)
    , m_wVid(vid)
    , m_wPid(pid)
    , m_iPollFallbackMs(pollFallbackMs)
    , m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

UsbHotplugMonitor::~UsbHotplugMonitor()
{
    StopMonitoring();
    close(m_wakeFd);
}

UsbHotplugMonitor* UsbHotplugMonitor::GetInstance()
{
    return CProcessSingleton<UsbHotplugMonitor>::Instance();
}

void UsbHotplugMonitor::StopMonitoring()
{
    requestInterruption();
    {
        // Ends a libusb event wait at once instead of after its timeout.
        QMutexLocker lock(&m_contextMutex);
        // This wakes the hot-plug loop and the eventfd below wakes the polling loop; both are
        // signalled because the caller does not know which one runs.
        if (m_pContext != nullptr) {
            libusb_interrupt_event_handler(m_pContext);
        }
    }
    wakeFd(m_wakeFd);
    if (QThread::currentThread() != this) {
        wait();
    }
}

void UsbHotplugMonitor::notify(bool arrived, int vid, int pid)
{
    if (arrived) {
        emit deviceConnected(vid, pid);
    } else {
        emit deviceDisconnected(vid, pid);
    }
}

void UsbHotplugMonitor::run()
{
    CTraceScope scope("UsbHotplugMonitor::run");
    // Polling starts only if the event loop could not be set up; after a normal stop runHotplug
    // returns true and the thread ends.
    if (!UsbSimulatorDir().isEmpty() || !runHotplug()) {
        runPolling();
    }
    WriteTraceLog("%s %d", "UsbHotplugMonitor::run", __LINE__);
}

bool UsbHotplugMonitor::runHotplug()
{
    libusb_context* ctx = nullptr;
    int r = libusb_init(&ctx);
    if (r < 0) {
        qDebug() << "Failed to initialize libusb, libusb_init return " << r;
        WriteTraceLog(
            "%s %d, Failed to initialize libusb, libusb_init return %d", "UsbHotplugMonitor::run", __LINE__, r);
        return false;
    }
    if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
        libusb_exit(ctx);
        return false;
    }
    libusb_hotplug_callback_handle handle = 0;
    // Without the enumerate flag, devices already attached cause no signal, and libusb itself
    // filters by the id pair.
    r = libusb_hotplug_register_callback(ctx,
        static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
        static_cast<libusb_hotplug_flag>(0), m_wVid, m_wPid, LIBUSB_HOTPLUG_MATCH_ANY,
        &UsbHotplugCallbackAccess::callback, this, &handle);
    if (r != LIBUSB_SUCCESS) {
        qDebug() << "Failed to register hotplug callback, libusb_hotplug_register_callback return " << r;
        WriteTraceLog("%s %d, Failed to register hotplug callback, libusb_hotplug_register_callback return %d",
            "UsbHotplugMonitor::run", __LINE__, r);
        libusb_exit(ctx);
        return false;
    }
    {
        QMutexLocker lock(&m_contextMutex);
        m_pContext = ctx;
    }
    m_bWatching = true;
    // Sleeps until the cooler comes or goes, or StopMonitoring interrupts.
    while (!isInterruptionRequested()) {
        libusb_handle_events_completed(ctx, nullptr);
    }
    {
        // The pointer is cleared under the lock before the context is freed, so StopMonitoring
        // cannot interrupt a dead one.
        QMutexLocker lock(&m_contextMutex);
        m_pContext = nullptr;
    }
    libusb_hotplug_deregister_callback(ctx, handle);
    libusb_exit(ctx);
    return true;
}

// Emits only on a change between two successful looks: absent, present, present, absent gives one
// arrival and one removal. If the presence is not valid it returns at once and IsWatching stays
// false.
void UsbHotplugMonitor::runPolling()
{
    auto presence = CreateUsbPresence();
    if (!presence->Valid()) {
        return;
    }
    const UsbIdPair wanted { m_wVid, m_wPid };
    bool first = true;
    bool present = false;
    while (!isInterruptionRequested()) {
        std::set<UsbIdPair> now;
        QString error;
        // A failed listing keeps the last known state, and the first successful one still counts
        // as the first look.
        if (presence->List(now, error)) {
            const bool isThere = now.count(wanted) > 0;
            // Like hot-plug, the first look only records what is already there.
            if (!first && isThere != present) {
                notify(isThere, m_wVid, m_wPid);
            }
            present = isThere;
            first = false;
            m_bWatching = true;
        }
        if (!isInterruptionRequested()) {
            // Until the devices change (the simulator's folder) or a stop;
            // without a change descriptor, for one poll interval.
            WaitForUsbChange(*presence, m_wakeFd, m_iPollFallbackMs);
        }
    }
}
