// The scene switcher: its evaluation fed lists directly, its scanner fed by a
// scripted process source, and the real /proc scan with child processes.
#include "SceneProcessManager.h"
#include "SceneTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <mutex>
#include <vector>

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new SceneAppEnvironment);

// Feeds the scanner the lists a test scripts; a failed listing is scripted too.
struct ScriptedSource {
    std::mutex mutex;
    QSet<QString> running;
    bool fail = false;
    int scans = 0;

    CSceneProcessManager::ProcessSource source()
    {
        return [this](QSet<QString>& out) {
            std::lock_guard<std::mutex> lock(mutex);
            ++scans;
            out = running;
            return !fail;
        };
    }
    void set(const QSet<QString>& list, bool failing = false)
    {
        std::lock_guard<std::mutex> lock(mutex);
        running = list;
        fail = failing;
        scans = 0;
    }
    int scanCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return scans;
    }
};

struct Recorder {
    explicit Recorder(CSceneProcessManager& manager)
    {
        QObject::connect(&manager, &CSceneProcessManager::signalSwitchToScene, &ctx,
            [this](int index) { switches.push_back(index); });
    }
    std::vector<int> take()
    {
        std::vector<int> out;
        out.swap(switches);
        return out;
    }
    QObject ctx;
    std::vector<int> switches;
};

using Ints = std::vector<int>;

} // namespace

TEST(SceneSwitcher, ScenesStackAndUnstackAsTheirProgramsRun)
{
    ScriptedSource script;
    CSceneProcessManager manager(nullptr, 3600000, script.source());
    Recorder rec(manager);
    manager.SetSceneProcessList(0, { "/opt/a/run" });
    manager.SetSceneProcessList(1, { "/usr/bin/one", "/usr/bin/one-b" });
    manager.SetSceneProcessList(2, { "/usr/bin/two" });
    manager.SetSceneProcessList(3, { "/usr/bin/Three" });
    for (int i : { 3, 1, 2, 0 }) {
        manager.SetSceneEnabled(i, true);
    }
    EXPECT_TRUE(manager.IsScanning());

    struct Step {
        QSet<QString> running;
        Ints expected;
    };
    const std::vector<Step> steps = {
        { {}, {} },
        { { "/usr/bin/one-b" }, { 1 } },
        // Already active: not announced again.
        { { "/usr/bin/one-b", "/usr/bin/one" }, {} },
        // A later scene starts: it becomes current.
        { { "/usr/bin/one", "/usr/bin/two" }, { 2 } },
        // It ends while scene 1 still runs: scene 1 is current again.
        { { "/usr/bin/one" }, { 1 } },
        { { "/usr/bin/one", "/usr/bin/two" }, { 2 } },
        // Scene 1 ends under the current scene 2: it leaves silently.
        { { "/usr/bin/two" }, {} },
        { {}, { -1 } },
        // Several start in one scan: announced in ascending index, the highest is current.
        { { "/usr/bin/two", "/opt/a/run", "/usr/bin/one" }, { 0, 1, 2 } },
        { { "/usr/bin/two", "/opt/a/run" }, {} },
        { { "/opt/a/run" }, { 0 } },
        // Letter case counts.
        { { "/usr/bin/three", "/opt/a/run" }, {} },
        { { "/usr/bin/Three", "/opt/a/run" }, { 3 } },
        { {}, { -1 } },
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        manager.slotGetRunningProcessList(steps[i].running);
        EXPECT_EQ(rec.take(), steps[i].expected) << "step " << i;
    }
}

TEST(SceneSwitcher, DisablingScenesAnnouncesTheNewCurrentOne)
{
    ScriptedSource script;
    CSceneProcessManager manager(nullptr, 3600000, script.source());
    Recorder rec(manager);
    manager.SetSceneProcessList(1, { "/a" });
    manager.SetSceneProcessList(2, { "/b" });
    // A scene enabled without programs gets none and never matches.
    manager.SetSceneEnabled(0, true);
    manager.SetSceneEnabled(1, true);
    manager.SetSceneEnabled(2, true);
    manager.slotGetRunningProcessList({ "/a", "/b" });
    EXPECT_EQ(rec.take(), (Ints { 1, 2 }));

    manager.SetSceneEnabled(2, false);
    EXPECT_EQ(rec.take(), (Ints { 1 }));
    EXPECT_TRUE(manager.IsScanning());
    manager.SetSceneEnabled(0, false);
    EXPECT_EQ(rec.take(), Ints {});
    // The last enabled scene while current: once for leaving, once for stopping.
    manager.SetSceneEnabled(1, false);
    EXPECT_EQ(rec.take(), (Ints { -1, -1 }));
    EXPECT_FALSE(manager.IsScanning());
    // Nothing enabled at all: stopping still announces -1.
    manager.SetSceneEnabled(3, false);
    EXPECT_EQ(rec.take(), (Ints { -1 }));
    // A list arriving with nothing enabled changes nothing.
    manager.slotGetRunningProcessList({ "/a" });
    EXPECT_EQ(rec.take(), Ints {});

    // Enabling again starts from an empty stack and a fresh scanner.
    manager.SetSceneEnabled(1, true);
    EXPECT_TRUE(manager.IsScanning());
    manager.slotGetRunningProcessList({ "/a" });
    EXPECT_EQ(rec.take(), (Ints { 1 }));
}

TEST(SceneSwitcher, ScannerFeedsListsAndDropsFailedScans)
{
    ScriptedSource script;
    script.set({ "/usr/bin/game" });
    CSceneProcessManager manager(nullptr, 20, script.source());
    Recorder rec(manager);
    manager.SetSceneProcessList(2, { "/usr/bin/game" });
    manager.SetSceneEnabled(2, true);
    ASSERT_TRUE(WaitFor([&] { return !rec.switches.empty(); }));
    EXPECT_EQ(rec.take(), (Ints { 2 }));

    // Failing scans change no scene, however many come.
    script.set({}, true);
    ASSERT_TRUE(WaitFor([&] { return script.scanCount() >= 5; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(rec.take(), Ints {});

    script.set({});
    ASSERT_TRUE(WaitFor([&] { return !rec.switches.empty(); }));
    EXPECT_EQ(rec.take(), (Ints { -1 }));

    // Stopping returns at once, not after a scan period.
    CSceneProcessManager slow(nullptr, 3600000, script.source());
    slow.SetSceneEnabled(0, true);
    QElapsedTimer timer;
    timer.start();
    slow.SetSceneEnabled(0, false);
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_FALSE(slow.IsScanning());
}

TEST(SceneSwitcher, RealProcessesSwitchScenes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Two copies of sleep under names of their own, so no other process matches.
    const QString first = dir.path() + "/scene-one";
    const QString second = dir.path() + "/scene-two";
    ASSERT_TRUE(QFile::copy("/bin/sleep", first));
    ASSERT_TRUE(QFile::copy("/bin/sleep", second));
    for (const QString& p : { first, second }) {
        QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QSet<QString> listed;
    ASSERT_TRUE(CSceneProcessManager::ListRunningPrograms(listed));
    EXPECT_TRUE(listed.contains(QCoreApplication::applicationFilePath())) << "own executable not listed";

    CSceneProcessManager manager(nullptr, 50);
    Recorder rec(manager);
    manager.SetSceneProcessList(0, { first });
    manager.SetSceneProcessList(1, { second });
    manager.SetSceneEnabled(0, true);
    manager.SetSceneEnabled(1, true);

    QProcess one;
    one.start(first, { "60" });
    ASSERT_TRUE(one.waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return rec.switches.size() >= 1; }));
    EXPECT_EQ(rec.take(), (Ints { 0 }));

    QProcess two;
    two.start(second, { "60" });
    ASSERT_TRUE(two.waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return rec.switches.size() >= 1; }));
    EXPECT_EQ(rec.take(), (Ints { 1 }));

    two.kill();
    two.waitForFinished();
    ASSERT_TRUE(WaitFor([&] { return rec.switches.size() >= 1; }));
    EXPECT_EQ(rec.take(), (Ints { 0 }));

    one.kill();
    one.waitForFinished();
    ASSERT_TRUE(WaitFor([&] { return rec.switches.size() >= 1; }));
    EXPECT_EQ(rec.take(), (Ints { -1 }));
}
