// The USB interrupt worker, the presence monitors and SignalEvent, against the
// simulated cooler's USB link.
#include "CoolerSim.h"
#include "SignalEvent.h"
#include "UsbMonitor.h"
#include "UsbWorker.h"

#include <QMutex>
#include <QStringList>

#include <gtest/gtest.h>

#include <libusb.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <set>
#include <thread>
#include <vector>

namespace {

// Turns a worker's signals into one ordered list of texts, such as "connected" or "error:...", so
// a test can check both what was reported and in which order. The connections are direct, so add
// runs on whichever thread emits, and the mutex keeps the list whole while the test reads it.
class Recorder {
public:
    void Attach(UsbWorkerBase& w)
    {
        // Five bytes are enough to tell packets apart by head, length, command and first payload
        // bytes; the padding would only lengthen the expected texts.
        QObject::connect(
            &w, &UsbWorkerBase::dataReceived, &w, [this](QByteArray p) { add("data:" + p.left(5).toHex()); },
            Qt::DirectConnection);
        QObject::connect(
            &w, &UsbWorkerBase::errorOccurred, &w, [this](QString t) { add("error:" + t.toUtf8()); },
            Qt::DirectConnection);
        QObject::connect(
            &w, &UsbWorkerBase::deviceConnected, &w, [this] { add("connected"); }, Qt::DirectConnection);
        QObject::connect(
            &w, &UsbWorkerBase::deviceDisconnected, &w, [this] { add("disconnected"); }, Qt::DirectConnection);
        QObject::connect(
            &w, &UsbWorkerBase::deviceLost, &w, [this] { add("lost"); }, Qt::DirectConnection);
    }
    void add(const QByteArray& e)
    {
        QMutexLocker lock(&m_mutex);
        m_events << QString::fromUtf8(e);
    }
    QStringList events()
    {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }
    // Matches a whole entry, not a part of one: an error needs its full "error:" text.
    bool has(const QString& e) { return events().contains(e); }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_events.clear();
    }

private:
    QMutex m_mutex;
    QStringList m_events;
};

// Device access scripted by the test: IN transfers hand out the queued reads
// (or fail with the set error), then wait for the timeout or a cancel.
class ScriptedBackend : public IUsbBackend {
public:
    // Shared between the test and the backend the worker owns, so the test can queue reads or set
    // an error while a read loop is running. The mutex covers reads and readError; inTransfers is
    // atomic because tests poll it without the lock.
    struct Script {
        QMutex mutex;
        std::deque<QByteArray> reads;
        int readError = 0;
        std::atomic<int> inTransfers { 0 };
    };
    explicit ScriptedBackend(std::shared_ptr<Script> script)
        : m_script(std::move(script))
    {
    }
    bool Open(uint16_t, uint16_t, QString&) override { return true; }
    bool Endpoints(std::vector<UsbEndpointInfo>& endpoints, QString&) override
    {
        // One interrupt endpoint each way: 0x82 has the IN bit 0x80 set, 0x01 does not, and type 3
        // means interrupt.
        endpoints = { { 0x82, 0x80, 64, 3, 0, 0 }, { 0x01, 0, 64, 3, 0, 0 } };
        return true;
    }
    bool Claim(int, QString&) override { return true; }
    // OUT transfers succeed at once in full. An IN transfer tries the set error, then the queue,
    // then a wait, in that order, so queued reads stay queued while readError is set.
    int Transfer(uint8_t endpoint, uint8_t* data, int length, int* transferred, unsigned timeoutMs) override
    {
        *transferred = 0;
        if ((endpoint & 0x80) == 0) {
            *transferred = length;
            return 0;
        }
        // Counted on entry, so a count of 2 shows that the first transfer has returned and the
        // loop has come back for more.
        ++m_script->inTransfers;
        {
            QMutexLocker lock(&m_script->mutex);
            if (m_script->readError != 0) {
                return m_script->readError;
            }
            if (!m_script->reads.empty()) {
                const QByteArray r = m_script->reads.front();
                m_script->reads.pop_front();
                std::copy(r.begin(), r.begin() + std::min(length, static_cast<int>(r.size())), data);
                *transferred = std::min(length, static_cast<int>(r.size()));
                return 0;
            }
        }
        // The wait runs without the script's lock, so the test can queue data meanwhile. It is
        // capped at 20 ms, whatever timeout is asked for, because queueing does not wake it: the
        // next transfer picks the data up.
        return m_cancelled.WaitFor(static_cast<int>(std::min(timeoutMs, 20u))) ? LIBUSB_ERROR_INTERRUPTED
                                                                               : LIBUSB_ERROR_TIMEOUT;
    }
    void CancelTransfers() override { m_cancelled.Set(); }
    void Close() override { }

private:
    std::shared_ptr<Script> m_script;
    // Manual reset: once cancelled, this backend also ends later waits at once, so a cancel that
    // comes just before a wait is not lost.
    SignalEvent m_cancelled { true };
};

} // namespace

// A partial packet must not survive a stop and reopen. If the 30 old bytes were kept, they would
// join the first 35 new ones into a 65-byte packet, and the recorder would show data:5a5a5a5a5a.
TEST(UsbWorker, BytesLeftBeforeAReconnectNeverPrefixTheNewData)
{
    EnsureApp();
    auto script = std::make_shared<ScriptedBackend::Script>();
    Recorder rec; // outlives the worker, whose stop still reports
    UsbWorkerInterrupt worker(0xE2B7, 0x7001);
    worker.SetBackendFactory([script] { return std::make_unique<ScriptedBackend>(script); });
    rec.Attach(worker);
    {
        QMutexLocker lock(&script->mutex);
        script->reads.push_back(QByteArray(30, '\x5A')); // the start of a packet cut off by the unplug
    }
    ASSERT_TRUE(worker.openDevice(0xE2B7, 0x7001));
    // Waiting for the second transfer makes sure the 30 bytes were taken from the queue before the
    // stop; otherwise they could still be there at the reopen.
    ASSERT_TRUE(WaitUntil([&] { return script->inTransfers >= 2; }));
    worker.stop();

    // Five meaningful bytes and 60 zeros make exactly one 65-byte packet, so it must come through
    // without further reads.
    const QByteArray fresh = QByteArray::fromHex("A505C1016C") + QByteArray(60, '\0');
    {
        QMutexLocker lock(&script->mutex);
        script->reads.push_back(fresh);
    }
    ASSERT_TRUE(worker.openDevice(0xE2B7, 0x7001));
    ASSERT_TRUE(WaitUntil([&] { return !rec.events().filter("data:").isEmpty(); }, 5000));
    EXPECT_EQ(rec.events().filter("data:"), QStringList { "data:a505c1016c" });
}

// Checks the pause between failing reads from three sides: it limits the attempts, it does not
// keep recovered data back for long, and a stop cuts it short.
TEST(UsbWorker, BacksOffWhileReadsKeepFailingAndRecovers)
{
    EnsureApp();
    auto script = std::make_shared<ScriptedBackend::Script>();
    script->readError = LIBUSB_ERROR_IO;
    Recorder rec; // outlives the worker, whose stop still reports
    UsbWorkerInterrupt worker(0xE2B7, 0x7001);
    worker.SetBackendFactory([script] { return std::make_unique<ScriptedBackend>(script); });
    rec.Attach(worker);
    ASSERT_TRUE(worker.openDevice(0xE2B7, 0x7001));
    // A fixed sleep rather than WaitUntil, since the attempts made in a set time are what is
    // measured. At least 3 shows that the worker goes on trying.
    QThread::msleep(500);
    // Retrying every millisecond would have made hundreds of attempts.
    EXPECT_LT(script->inTransfers.load(), 20);
    EXPECT_GE(script->inTransfers.load(), 3);

    // Once the device answers again its data comes through within one pause.
    {
        QMutexLocker lock(&script->mutex);
        script->readError = 0;
        script->reads.push_back(QByteArray::fromHex("A505C1016C") + QByteArray(60, '\0'));
    }
    EXPECT_TRUE(WaitUntil([&] { return rec.has("data:a505c1016c"); }, 2000));

    // A stop does not wait out a pause.
    {
        QMutexLocker lock(&script->mutex);
        script->readError = LIBUSB_ERROR_IO;
    }
    // Gives the worker time to meet the error again and settle into a pause before the stop is
    // timed.
    QThread::msleep(300);
    QElapsedTimer timer;
    timer.start();
    worker.stop();
    EXPECT_LT(timer.elapsed(), 150);
}

// The caller's pending buffer carries the remainder from one call to the next. 130 bytes give two
// packets and no rest; 100 give one and leave 35, which the next 30 complete to 65.
TEST(UsbWorker, SlicesReadsInto65BytePackets)
{
    QByteArray pending;
    auto packets = UsbWorkerInterrupt::SlicePackets(pending, QByteArray(130, 'a'));
    EXPECT_EQ(packets.size(), 2u);
    EXPECT_TRUE(pending.isEmpty());
    packets = UsbWorkerInterrupt::SlicePackets(pending, QByteArray(100, 'b'));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(pending.size(), 35);
    packets = UsbWorkerInterrupt::SlicePackets(pending, QByteArray(30, 'c'));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], QByteArray(35, 'b') + QByteArray(30, 'c'));
}

// Type decides first, then packet size, then position. For IN, 0x84 ties with 0x81 at 64 bytes and
// wins by coming later; for OUT, 0x03 beats 0x02 by 64 to 32.
TEST(UsbWorker, ChoosesTheLargestInterruptEndpointsLaterOnTie)
{
    std::vector<UsbEndpointInfo> eps = {
        { 0x81, 0x80, 64, 3, 0, 0 },
        { 0x83, 0x80, 512, 2, 0, 0 }, // bulk: never chosen
        { 0x84, 0x80, 64, 3, 1, 2 }, // same size, later: wins
        { 0x02, 0x00, 32, 3, 0, 0 },
        { 0x03, 0x00, 64, 3, 1, 2 },
    };
    UsbEndpointInfo in, out;
    ASSERT_TRUE(UsbWorkerBase::ChooseEndpoints(eps, in, out));
    EXPECT_EQ(in.address, 0x84);
    EXPECT_EQ(out.address, 0x03);
    EXPECT_EQ(out.interfaceNumber, 2);
    // Both directions are required: bulk endpoints alone fail, and so does an interrupt IN without
    // an OUT.
    EXPECT_FALSE(UsbWorkerBase::ChooseEndpoints({ { 0x83, 0x80, 512, 2, 0, 0 }, { 0x02, 0, 64, 2, 0, 0 } }, in, out));
    EXPECT_FALSE(UsbWorkerBase::ChooseEndpoints({ { 0x81, 0x80, 64, 3, 0, 0 } }, in, out));
}

// Gives each test a simulator of its own, which CoolerSim's destructor stops and clears away. The
// heartbeat is set to 0 because tests count the data events exactly, and packets sent unasked
// would upset the count.
class UsbWorkerSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        ASSERT_TRUE(sim.Start());
        ASSERT_EQ(sim.Control("heartbeat 0"), "ok");
    }
    CoolerSim sim;
};

TEST_F(UsbWorkerSim, OpensSendsPaddedPacketsAndReadsReplies)
{
    Recorder rec;
    UsbWorkerInterrupt worker(0xE2B7, 0x7001, nullptr, 60000, 5000);
    rec.Attach(worker);
    ASSERT_TRUE(worker.openDevice(0xE2B7, 0x7001));
    EXPECT_EQ(rec.events(), QStringList({ "disconnected", "connected" })); // an open stops first
    EXPECT_EQ(worker.outEndpoint(), 0x01);
    EXPECT_EQ(worker.inEndpoint(), 0x82);
    EXPECT_EQ(worker.outPacketSize(), 64);

    ASSERT_TRUE(worker.sendData(QByteArray::fromHex("A50401AA")));
    ASSERT_TRUE(WaitUntil([&] { return rec.events().filter("data:").size() == 1; }));
    // The reply is 09 bytes long: four of framing plus the five characters of the version, of
    // which 31 2e are the first two.
    EXPECT_EQ(rec.events().filter("data:").first(), "data:a50901312e"); // "1.0.3" reply
    EXPECT_EQ(sim.Control("last 1"), "ok A50401AA");

    // A packet longer than the OUT endpoint is refused, not cut.
    EXPECT_FALSE(worker.sendData(QByteArray(65, '\x01')));
    EXPECT_TRUE(rec.events().contains("error:Packet larger than the endpoint's maximum packet size"));

    // Split transfers are joined back into whole 65-byte packets.
    ASSERT_EQ(sim.Control("split on"), "ok");
    // Asks for the screen switch (0xC1). The sum byte is the low byte of A5 + 04 + C1 = 0x16A.
    ASSERT_TRUE(worker.sendData(QByteArray::fromHex("A504C16A")));
    ASSERT_TRUE(WaitUntil([&] { return rec.events().filter("data:").size() == 2; }));
    EXPECT_EQ(rec.events().filter("data:").last(), "data:a505c1016c");

    // Stopping does not wait out the 60 s read in flight.
    QElapsedTimer timer;
    timer.start();
    worker.stop();
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_FALSE(worker.isOpen());
    EXPECT_FALSE(worker.sendData(QByteArray::fromHex("A50401AA")));
    EXPECT_TRUE(rec.has("error:USB device not connected"));
}

// Uses the same worker throughout, so it also shows that a failed open leaves nothing behind that
// blocks the next. Each simulator fault is lifted before the following one is set, to keep the
// causes apart.
TEST_F(UsbWorkerSim, OpenFailsWithoutDeviceInterruptEndpointsOrClaim)
{
    Recorder rec;
    UsbWorkerInterrupt worker(0xE2B7, 0x7001);
    rec.Attach(worker);
    EXPECT_FALSE(worker.openDevice(0xE2B7, 0x7002));
    EXPECT_TRUE(rec.has("error:Failed to open USB device"));

    ASSERT_EQ(sim.Control("noendpoints on"), "ok");
    EXPECT_FALSE(worker.openDevice(0xE2B7, 0x7001));
    EXPECT_TRUE(rec.has("error:No interrupt endpoints on USB device"));
    EXPECT_FALSE(worker.isOpen());

    ASSERT_EQ(sim.Control("noendpoints off"), "ok");
    ASSERT_EQ(sim.Control("claimfail on"), "ok");
    EXPECT_FALSE(worker.openDevice(0xE2B7, 0x7001));
    EXPECT_FALSE(worker.isOpen());

    ASSERT_EQ(sim.Control("claimfail off"), "ok");
    EXPECT_TRUE(worker.openDevice(0xE2B7, 0x7001));
    EXPECT_TRUE(worker.isOpen());
}

// Follows one unplug and replug through the worker, the hotplug monitor and the polling monitor.
// The polling interval is an hour, so what it reports in time comes from its first scan, a change
// notice or a direct ScanOnce, not from the interval running out.
TEST_F(UsbWorkerSim, UnplugEndsTheReadLoopAndMonitorsReportIt)
{
    QStringList seen;
    QMutex seenMutex;
    UsbHotplugMonitor hotplug(0xE2B7, 0x7001, 1000, 10);
    USBMonitor polling(3600000);
    // Called directly on the threads that emit, hence the lock; seenList returns a copy for the
    // same reason.
    auto note = [&](const QString& s) {
        QMutexLocker lock(&seenMutex);
        seen << s;
    };
    auto seenList = [&] {
        QMutexLocker lock(&seenMutex);
        return seen;
    };
    QObject::connect(
        &hotplug, &UsbHotplugMonitor::deviceConnected, &hotplug,
        [&](int v, int p) { note(QString("hot+%1:%2").arg(v, 0, 16).arg(p, 0, 16)); }, Qt::DirectConnection);
    QObject::connect(
        &hotplug, &UsbHotplugMonitor::deviceDisconnected, &hotplug,
        [&](int v, int p) { note(QString("hot-%1:%2").arg(v, 0, 16).arg(p, 0, 16)); }, Qt::DirectConnection);
    QObject::connect(
        &polling, &USBMonitor::deviceConnected, &polling,
        [&](quint16 v, quint16 p) { note(QString("poll+%1:%2").arg(v, 0, 16).arg(p, 0, 16)); }, Qt::DirectConnection);
    QObject::connect(
        &polling, &USBMonitor::deviceDisconnected, &polling,
        [&](quint16 v, quint16 p) {
            note(QString("poll-%1:%2").arg(v, 0, 16).arg(p, 0, 16));
            QThread::msleep(20); // a receiver that takes its time: other scans must not tell it again meanwhile
        },
        Qt::DirectConnection);
    polling.AddDeviceToWatch(0xE2B7, 0x7001);
    // Watching the same device twice must not double its reports; the exact counts of poll- and
    // poll+ below depend on that.
    polling.AddDeviceToWatch(0xE2B7, 0x7001);
    polling.start();
    hotplug.start();
    // The polling monitor reports a device present at its first scan, at once.
    ASSERT_TRUE(WaitUntil([&] { return seenList().contains("poll+e2b7:7001") && hotplug.IsWatching(); }));

    Recorder rec;
    UsbWorkerInterrupt worker(0xE2B7, 0x7001, nullptr, 60000, 5000);
    rec.Attach(worker);
    ASSERT_TRUE(worker.openDevice(0xE2B7, 0x7001));
    ASSERT_EQ(sim.Control("unplug"), "ok");
    // The worker and the hotplug monitor notice the unplug independently and in no fixed order, so
    // both are awaited before anything is checked.
    ASSERT_TRUE(WaitUntil([&] { return rec.has("lost") && seenList().contains("hot-e2b7:7001"); }));
    EXPECT_TRUE(rec.has("error:USB device disconnected"));
    EXPECT_FALSE(worker.sendData(QByteArray::fromHex("A50401AA")));
    EXPECT_FALSE(worker.openDevice(0xE2B7, 0x7001));

    // The monitor's own thread scans on the change too; scans of other
    // threads besides it still tell the removal once.
    std::vector<std::thread> scanners;
    // Four threads of 20 scans make 80 chances to report the removal again, while the slow
    // receiver above holds the first report open.
    for (int i = 0; i < 4; ++i)
        scanners.emplace_back([&] {
            for (int k = 0; k < 20; ++k)
                polling.ScanOnce();
        });
    for (auto& t : scanners)
        t.join();
    EXPECT_EQ(seenList().filter("poll-").size(), 1);

    ASSERT_EQ(sim.Control("plug"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return seenList().contains("hot+e2b7:7001"); }));
    polling.ScanOnce();
    // One from the scan at the start and one from the replug, whether the monitor's own thread or
    // this ScanOnce saw it first.
    EXPECT_EQ(seenList().filter("poll+").size(), 2);
    EXPECT_TRUE(worker.openDevice(0xE2B7, 0x7001));

    // Stopping the hourly monitor does not wait out its interval.
    QElapsedTimer timer;
    timer.start();
    polling.StopMonitoring();
    hotplug.StopMonitoring();
    EXPECT_LT(timer.elapsed(), 5000);
}

// WaitForUsbChange returns true for a wake and false for a change of devices. The hour-long
// timeout means that neither result can come from the time running out within a normal test run.
TEST_F(UsbWorkerSim, PresenceWaitEndsWhenTheDeviceGoesOrOnAWake)
{
    auto presence = CreateUsbPresence();
    if (presence->ChangeFd() < 0) {
        GTEST_SKIP() << "no inotify instance left on this system: the watchers poll instead";
    }
    const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(wake, 0);
    // -1 while the wait lasts, then 1 for a wake or 0 for a change.
    std::atomic<int> woken { -1 };
    std::thread waiter([&] { woken = WaitForUsbChange(*presence, wake, 3600000) ? 1 : 0; });
    // Time for the thread to enter the wait, so that the check after it can catch a wait that ends
    // without cause.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(woken, -1); // nothing changed: still asleep
    ASSERT_EQ(sim.Control("unplug"), "ok");
    waiter.join();
    EXPECT_EQ(woken, 0);
    std::set<UsbIdPair> present;
    QString error;
    ASSERT_TRUE(presence->List(present, error));
    EXPECT_EQ(present.count({ 0xE2B7, 0x7001 }), 0u);

    const uint64_t one = 1;
    // An eventfd takes exactly eight bytes and stays readable until it is read, so a wake written
    // before the wait begins still ends it.
    ASSERT_EQ(write(wake, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    EXPECT_TRUE(WaitForUsbChange(*presence, wake, 3600000));
    ASSERT_EQ(sim.Control("plug"), "ok");
    close(wake);
}

TEST(UsbMonitorStop, RightAfterStartDoesNotSleepAnInterval)
{
    // The thread may not have reached its body when the stop comes; it must
    // still end at once rather than after the hourly interval.
    EnsureApp();
    // Whether the stop overtakes the thread's start depends on scheduling, so the race is run 20
    // times.
    for (int i = 0; i < 20; ++i) {
        USBMonitor polling(3600000);
        polling.start();
        polling.StopMonitoring();
        EXPECT_TRUE(polling.isFinished());
    }
}

// The constructor's flag chooses the kind: with true the event stays set until Reset, with false
// one successful wait uses it up.
TEST(SignalEventTest, ManualAndAutomaticReset)
{
    SignalEvent manual(true);
    EXPECT_FALSE(manual.WaitFor(0));
    manual.Set();
    EXPECT_TRUE(manual.WaitFor(0));
    EXPECT_TRUE(manual.WaitFor(0)); // stays set
    manual.Reset();
    EXPECT_FALSE(manual.WaitFor(10));

    SignalEvent automatic(false);
    automatic.Set();
    EXPECT_TRUE(automatic.WaitFor(0));
    EXPECT_FALSE(automatic.WaitFor(0)); // consumed

    // Every waiter of a manual event wakes on one Set.
    std::atomic<int> woke { 0 };
    // WaitFor adds 1 if the event came and 0 if the time ran out, so a total of 2 needs both
    // waiters released.
    std::thread a([&] { woke += manual.WaitFor(10000); });
    std::thread b([&] {
        manual.Wait();
        ++woke;
    });
    // Lets both threads reach their wait. A slower one still gets through, as the manual event
    // stays set.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    manual.Set();
    a.join();
    b.join();
    EXPECT_EQ(woke, 2);
}

// Goes through the real libusb instead of the simulator, so it expects a machine with no such
// cooler plugged in.
TEST(UsbWorkerLibusb, FailsCleanlyWhenNoCoolerIsAttached)
{
    EnsureApp();
    // CoolerSim sets this variable for the whole process; without removing it, a simulator
    // directory from an earlier test would still be selected.
    unsetenv("KESTROVANE_DEVSIM");
    Recorder rec;
    UsbWorkerInterrupt worker(0xE2B7, 0x7001);
    rec.Attach(worker);
    EXPECT_FALSE(worker.openDevice(0xE2B7, 0x7001));
    const QStringList errors = rec.events().filter("error:");
    ASSERT_EQ(errors.size(), 1);
    // Which text appears depends on whether libusb can start on this machine, as it may not in a
    // container. Either way there is one error, not one per step.
    EXPECT_TRUE(errors[0] == "error:Failed to open USB device" || errors[0] == "error:Failed to initialize libusb")
        << errors[0].toStdString();
    EXPECT_FALSE(worker.sendData(QByteArray::fromHex("A50401AA")));

    USBMonitor polling(3600000);
    QAtomicInt reported = 0;
    QObject::connect(
        &polling, &USBMonitor::deviceConnected, &polling, [&](quint16, quint16) { reported = 1; },
        Qt::DirectConnection);
    polling.AddDeviceToWatch(0xE2B7, 0x7001);
    // Scans on the test's own thread without starting the monitor, so a report would already be in
    // by the next line.
    polling.ScanOnce();
    EXPECT_EQ(reported, 0);

    // A stop ends the event wait at once, not after its minute-long timeout.
    UsbHotplugMonitor hotplug(0xE2B7, 0x7001, 60000, 60000);
    hotplug.start();
    // The result is not checked: the monitor may reach its watch or end by itself, and the stop
    // has to cope with both.
    WaitUntil([&] { return hotplug.IsWatching() || hotplug.isFinished(); }, 5000);
    QElapsedTimer timer;
    timer.start();
    hotplug.StopMonitoring();
    EXPECT_TRUE(hotplug.isFinished());
    EXPECT_LT(timer.elapsed(), 30000);
}
