// The shared centre machinery: order, unknown types, ownership of the parameter
// block, concurrent requests and prompt wake-ups with a long idle wait, and
// missions handed over to run on the caller's thread.
#include "MissionCenter.h"

#include <QCoreApplication>
#include <QSet>

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Counts its living instances, so a test can show that parameter blocks were freed: the count must
// be back at 0 once the centre has stopped.
struct Tracked {
    static std::atomic<int> alive;
    int value;
    explicit Tracked(int v)
        : value(v)
    {
        ++alive;
    }
    // Copies have to count too, as each one is later destroyed. With this constructor declared
    // there is no implicit move, so moving a value also passes through here.
    Tracked(const Tracked& o)
        : value(o.value)
    {
        ++alive;
    }
    ~Tracked() { --alive; }
};
std::atomic<int> Tracked::alive { 0 };

// A centre that knows mission type 1 alone and records what it runs. Its lock guards the records
// and doubles as a brake: a test that holds it keeps ExecuteMission from finishing.
class CTestCenter : public CMissionCenterBase, public CCenterSingleton<CTestCenter> {
    Q_OBJECT
public:
    // The idle wait is long on purpose: a lost wake-up would stall the tests.
    CTestCenter()
        : CMissionCenterBase("CTestCenter", "Test Center Thread", 600000)
    {
    }

    QMutex lock;
    QVector<int> executed;
    QVector<std::thread::id> executedOn;
    std::atomic<int> inside { 0 };
    std::atomic<int> mostInside { 0 };
    QVector<QString> singles;
    std::atomic<int> alls { 0 };

signals:
    void signal_NoticeCompleteSingleTestCenterMission(structCenterMission mission);

protected:
    bool ExecuteMission(structCenterMission& mission, bool& known) override
    {
        if (mission.nMissionType != 1) {
            known = false;
            return false;
        }
        // Counted before the lock is taken, so a test holding the lock can see that a mission has
        // entered, and two overlapping missions would be noticed even while one is blocked.
        const int now = ++inside;
        // Raises the maximum without a lock. A failed exchange reloads most, and the loop ends
        // once another thread has stored a value at least as high.
        for (int most = mostInside; now > most && !mostInside.compare_exchange_weak(most, now);) { }
        QMutexLocker l(&lock);
        auto* p = mission.Parameter<Tracked>();
        // A mission without a parameter block is recorded as -1 and reported as not executed.
        executed.append(p ? p->value : -1);
        executedOn.append(std::this_thread::get_id());
        --inside;
        return p != nullptr;
    }
    void NoticeSingle(const structCenterMission& mission) override
    {
        {
            QMutexLocker l(&lock);
            // The suffix tells executed (+) from passed over (-).
            singles.append(mission.strMissionGUID + (mission.bMissionExecuted ? "+" : "-"));
        }
        // The block must already be released when completion is announced. The lock is released
        // too, so a directly connected slot could take it.
        EXPECT_EQ(mission.pMissionParameter, nullptr);
        emit signal_NoticeCompleteSingleTestCenterMission(mission);
    }
    void NoticeAll() override { ++alls; }
};

structCenterMission makeMission(int type, int value)
{
    structCenterMission m;
    m.nMissionType = type;
    m.SetParameter(Tracked(value));
    return m;
}

// Polls about once a millisecond and checks a last time after the final sleep, so a condition met
// during that sleep still counts.
template <class Pred> bool waitFor(Pred pred, int ms = 5000)
{
    for (int i = 0; i < ms; ++i) {
        if (pred()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

} // namespace

TEST(MissionCenter, RunsMissionsInOrderAndPassesOverUnknownTypes)
{
    CTestCenter* c = CTestCenter::GetInstance();
    EXPECT_EQ(c, CTestCenter::GetInstance());
    const auto a = makeMission(1, 10);
    const auto b = makeMission(7, 20);
    const auto d = makeMission(1, 30);
    ASSERT_TRUE(CTestCenter::StartExecuteAsynchronization(a));
    ASSERT_TRUE(CTestCenter::StartExecuteAsynchronization(b));
    ASSERT_TRUE(CTestCenter::StartExecuteAsynchronization(d));
    // Waits on the notices and not on executed, because the unknown mission leaves no entry there
    // but is announced all the same.
    ASSERT_TRUE(waitFor([&] {
        QMutexLocker l(&c->lock);
        return c->singles.size() == 3;
    }));
    QMutexLocker l(&c->lock);
    EXPECT_EQ(c->executed, (QVector<int> { 10, 30 }));
    EXPECT_EQ(
        c->singles, (QVector<QString> { a.strMissionGUID + "+", b.strMissionGUID + "-", d.strMissionGUID + "+" }));
    EXPECT_EQ(a.strMissionGUID.size(), 38);
    // Unlock before StopAll, as a mission in progress would need this lock to finish. Once the
    // instance is gone, c must not be used.
    l.unlock();
    CMissionCenterBase::StopAll();
    EXPECT_FALSE(CTestCenter::HasInstance());
}

TEST(MissionCenter, ConcurrentRequestsAreEachRunOnceWithoutLostWakeups)
{
    CTestCenter* c = CTestCenter::GetInstance();
    constexpr int perThread = 300;
    std::vector<std::thread> threads;
    QSet<QString> ids;
    QMutex idLock;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                // Gives every mission its own value: thread 2 with i = 5 queues 2 * 300 + 5 = 605.
                auto m = makeMission(1, t * perThread + i);
                {
                    QMutexLocker l(&idLock);
                    ids.insert(m.strMissionGUID);
                }
                CTestCenter::StartExecuteAsynchronization(m);
                // The pauses let the queue run empty now and then, so later requests have to wake
                // a sleeping centre.
                if (i % 50 == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(ids.size(), 4 * perThread);
    // The limit of five seconds is far below the idle wait of 600 seconds, so a missed wake-up
    // fails here.
    ASSERT_TRUE(waitFor([&] {
        QMutexLocker l(&c->lock);
        return c->executed.size() == 4 * perThread;
    }));
    CMissionCenterBase::StopAll();
    EXPECT_EQ(Tracked::alive.load(), 0);
}

TEST(MissionCenter, StopDropsQueuedMissionsAndFreesTheirBlocks)
{
    CTestCenter* c = CTestCenter::GetInstance();
    {
        QMutexLocker l(&c->lock); // holds the executor inside its first mission
        for (int i = 0; i < 5; ++i) {
            CTestCenter::StartExecuteAsynchronization(makeMission(1, i));
        }
        // Fewer than five pending means one mission was taken and is held at the lock, with the
        // others still queued.
        ASSERT_TRUE(waitFor([&] { return c->PendingCount() < 5; }));
        // Stopping needs its own thread: the running mission wants the lock held here, so waiting
        // for it on this thread would deadlock.
        std::thread stopper([] { CMissionCenterBase::StopAll(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        l.unlock();
        stopper.join();
    }
    EXPECT_EQ(Tracked::alive.load(), 0);
    EXPECT_FALSE(CTestCenter::HasInstance());
}

TEST(MissionCenter, IsIdleOnlyOnceTheMissionInHandIsDone)
{
    CTestCenter* c = CTestCenter::GetInstance();
    EXPECT_TRUE(c->IsIdle());
    {
        QMutexLocker l(&c->lock); // holds the executor inside the mission
        CTestCenter::StartExecuteAsynchronization(makeMission(1, 1));
        ASSERT_TRUE(waitFor([&] { return c->PendingCount() == 0; }));
        EXPECT_FALSE(c->IsIdle()); // taken from the queue, not yet done
    }
    ASSERT_TRUE(waitFor([&] { return c->IsIdle(); }));
    QMutexLocker l(&c->lock);
    // The mission's notice has already been recorded when the centre reports idle.
    EXPECT_EQ(c->singles.size(), 1);
    l.unlock();
    CMissionCenterBase::StopAll();
}

TEST(MissionCenter, HandedOverMissionsRunOnTheCallerWhenFreeAndOneAtATimeInOrder)
{
    CTestCenter* c = CTestCenter::GetInstance();
    // A free centre: executed right here, its thread never started.
    auto first = makeMission(1, -5);
    ASSERT_TRUE(c->ExecuteHereOrEnqueue(first));
    // This copy of the mission still holds the parameter block, which would keep the final count
    // of living instances above 0.
    first.pMissionParameter.reset();
    {
        QMutexLocker l(&c->lock);
        ASSERT_EQ(c->executed, (QVector<int> { -5 }));
        EXPECT_EQ(c->executedOn.at(0), std::this_thread::get_id());
        EXPECT_EQ(c->singles, (QVector<QString> { first.strMissionGUID + "+" }));
    }
    EXPECT_FALSE(c->isRunning());
    EXPECT_TRUE(c->IsIdle());

    // A reader handing over while another source queues: each source's missions
    // run in the order they came, never two at once, none lost.
    constexpr int perSource = 400;
    std::thread reader([] {
        for (int i = 0; i < perSource; ++i) {
            CTestCenter::GetInstance()->ExecuteHereOrEnqueue(makeMission(1, i));
        }
    });
    std::thread other([] {
        for (int i = 0; i < perSource; ++i) {
            // The offset of 1000 marks the source: the reader's values end at 399, so the two
            // sequences can be separated afterwards.
            CTestCenter::StartExecuteAsynchronization(makeMission(1, 1000 + i));
        }
    });
    reader.join();
    other.join();
    ASSERT_TRUE(waitFor([&] {
        QMutexLocker l(&c->lock);
        // One mission from the first part plus 400 from each source makes 801.
        return c->executed.size() == 1 + 2 * perSource;
    }));
    ASSERT_TRUE(waitFor([&] { return c->IsIdle(); }));
    QMutexLocker l(&c->lock);
    QVector<int> fromReader;
    QVector<int> fromOther;
    // Skips the -5 of the first part. Order is checked per source, since how the two interleave is
    // left open.
    for (int v : c->executed.mid(1)) {
        (v < 1000 ? fromReader : fromOther).append(v);
    }
    ASSERT_EQ(fromReader.size(), perSource);
    ASSERT_EQ(fromOther.size(), perSource);
    for (int i = 0; i < perSource; ++i) {
        EXPECT_EQ(fromReader[i], i);
        EXPECT_EQ(fromOther[i], 1000 + i);
    }
    EXPECT_EQ(c->mostInside.load(), 1);
    l.unlock();
    CMissionCenterBase::StopAll();
    EXPECT_EQ(Tracked::alive.load(), 0);
}

TEST(MissionCenter, StopWaitsForAHandedOverMissionAndThenRefusesMore)
{
    CTestCenter* c = CTestCenter::GetInstance();
    std::atomic<bool> stopped { false };
    std::thread reader;
    std::thread stopper;
    {
        QMutexLocker l(&c->lock); // holds the reader inside its mission
        reader = std::thread([c] { c->ExecuteHereOrEnqueue(makeMission(1, 7)); });
        // Stop may be called only once the reader is inside its mission; otherwise it could win
        // the race and the mission would be refused.
        ASSERT_TRUE(waitFor([&] { return c->inside.load() == 1; }));
        stopper = std::thread([c, &stopped] {
            c->Stop();
            stopped = true;
        });
        // Gives Stop time to return wrongly while the mission is still held.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(stopped.load());
    }
    stopper.join();
    reader.join();
    // A stopped centre refuses with false and doesn't run the mission, so 7 stays the single
    // entry.
    EXPECT_FALSE(c->ExecuteHereOrEnqueue(makeMission(1, 8)));
    {
        QMutexLocker l(&c->lock);
        EXPECT_EQ(c->executed, (QVector<int> { 7 }));
    }
    CMissionCenterBase::StopAll();
    EXPECT_EQ(Tracked::alive.load(), 0);
}

#include "MissionCenterTest.moc"
