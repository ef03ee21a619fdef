// The shared centre machinery: order, unknown types, ownership of the parameter
// block, concurrent requests and prompt wake-ups with a long idle wait.
#include "MissionCenter.h"

#include <QCoreApplication>
#include <QSet>

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

struct Tracked {
    static std::atomic<int> alive;
    int value;
    explicit Tracked(int v)
        : value(v)
    {
        ++alive;
    }
    Tracked(const Tracked& o)
        : value(o.value)
    {
        ++alive;
    }
    ~Tracked() { --alive; }
};
std::atomic<int> Tracked::alive { 0 };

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
        QMutexLocker l(&lock);
        auto* p = mission.Parameter<Tracked>();
        executed.append(p ? p->value : -1);
        return p != nullptr;
    }
    void NoticeSingle(const structCenterMission& mission) override
    {
        {
            QMutexLocker l(&lock);
            singles.append(mission.strMissionGUID + (mission.bMissionExecuted ? "+" : "-"));
        }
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
    ASSERT_TRUE(waitFor([&] {
        QMutexLocker l(&c->lock);
        return c->singles.size() == 3;
    }));
    QMutexLocker l(&c->lock);
    EXPECT_EQ(c->executed, (QVector<int> { 10, 30 }));
    EXPECT_EQ(
        c->singles, (QVector<QString> { a.strMissionGUID + "+", b.strMissionGUID + "-", d.strMissionGUID + "+" }));
    EXPECT_EQ(a.strMissionGUID.size(), 38);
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
                auto m = makeMission(1, t * perThread + i);
                {
                    QMutexLocker l(&idLock);
                    ids.insert(m.strMissionGUID);
                }
                CTestCenter::StartExecuteAsynchronization(m);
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
        ASSERT_TRUE(waitFor([&] { return c->PendingCount() < 5; }));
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
    EXPECT_EQ(c->singles.size(), 1);
    l.unlock();
    CMissionCenterBase::StopAll();
}

#include "MissionCenterTest.moc"
