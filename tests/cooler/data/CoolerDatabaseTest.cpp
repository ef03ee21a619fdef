// The cooler database and its data centre on real database files in temporary
// folders; the centre's completions are received queued, as the pages get them.
#include "CppSQLite3.h"
#include "Globals.h"
#include "Qlc31CoolerDataCenter.h"
#include "Qlc31CoolerSQLite.h"
#include "SceneTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <vector>

namespace {

// The variable exists so that the registration runs during static initialisation, before any test
// starts. gtest takes ownership of the environment, so nothing here deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new SceneAppEnvironment);

// Gives a test its own folder with a new database, tables and indexes included, and points the
// global path at it. That global is shared by the whole process and TearDown does not put it back.
// A test may therefore redirect it, because the next SetUp sets it again.
class CoolerDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp; gtest then skips the test body but still runs TearDown.
        ASSERT_TRUE(dir.isValid());
        path = (dir.path() + "/Qlc31Cooler.db").toStdString();
        // The shell functions are given no path and find the database through this global, so it
        // has to be set before the first of them is called.
        g_strQlc31CoolerDBFullPathName = path;
        std::string error;
        ASSERT_TRUE(CQlc31CoolerSQLiteShell::CreateTable(error)) << error;
        ASSERT_TRUE(CQlc31CoolerSQLiteShell::CreateIndex(error)) << error;
    }
    // gtest destroys the fixture's members after TearDown, so the temporary folder still exists
    // during this call.
    void TearDown() override { CMissionCenterBase::StopAll(); }

    static StructQlc31SceneConfig scene(int index, int mode, int gear, bool sel, bool enable)
    {
        StructQlc31SceneConfig c;
        c.iConfigIndex = index;
        c.iLightEffectMode = mode;
        c.iRotateSpeedGear = gear;
        c.bIsSel = sel;
        c.bIsEnable = enable;
        return c;
    }

    // EXPECT is used because ASSERT cannot stand in a function that returns a value: after a
    // failed read the failure is recorded and the list is returned as it is. The index must come
    // back even for a scene without programs.
    static std::vector<std::string> programs(int index)
    {
        StructQlc31SceneProcess list;
        std::string error;
        EXPECT_TRUE(CQlc31CoolerSQLiteShell::GetSceneProcessList(index, list, error)) << error;
        EXPECT_EQ(list.iConfigIndex, index);
        return list.vecExePath;
    }

    // Deletes the folder with its contents when the fixture is destroyed, so files that a test
    // leaves or sets aside need no clean-up.
    QTemporaryDir dir;
    std::string path;
};

// EXPECT lets one call report each field that differs. The expected values stand in the same order
// as the arguments of scene().
void expectScene(const StructQlc31SceneConfig& c, int index, int mode, int gear, bool sel, bool enable)
{
    EXPECT_EQ(c.iConfigIndex, index);
    EXPECT_EQ(c.iLightEffectMode, mode);
    EXPECT_EQ(c.iRotateSpeedGear, gear);
    EXPECT_EQ(c.bIsSel, sel);
    EXPECT_EQ(c.bIsEnable, enable);
}

} // namespace

TEST_F(CoolerDbTest, SceneConfigRowsAddSetAndRead)
{
    std::string error;
    StructQlc31SceneConfig out;
    EXPECT_FALSE(CQlc31CoolerSQLiteShell::GetSceneConfig(2, out, error));
    // The text grows from the inside out: first the reason, then the function that met it, then
    // the shell function that called it, joined by \r\n.
    EXPECT_EQ(error, "No This Record\r\nCQlc31CoolerSQLite::GetSceneConfig\r\nCQlc31CoolerSQLiteShell::GetSceneConfig");
    expectScene(out, 0, 0, 0, false, false);

    ASSERT_TRUE(CQlc31CoolerSQLiteShell::AddSceneConfig(scene(2, 5, 3, true, false), error)) << error;
    ASSERT_TRUE(CQlc31CoolerSQLiteShell::GetSceneConfig(2, out, error)) << error;
    expectScene(out, 2, 5, 3, true, false);

    // A second row for the same index: reads give the first, updates change both;
    // the record's own index is not used by the update.
    ASSERT_TRUE(CQlc31CoolerSQLiteShell::AddSceneConfig(scene(2, 1, 1, false, false), error)) << error;
    ASSERT_TRUE(CQlc31CoolerSQLiteShell::SetSceneConfig(2, scene(9, 7, 2, false, true), error)) << error;
    ASSERT_TRUE(CQlc31CoolerSQLiteShell::GetSceneConfig(2, out, error)) << error;
    expectScene(out, 2, 7, 2, false, true);
    {
        // The enclosing braces end this second connection before the shell reads the file again.
        CppSQLite3DB db;
        db.Open(path.c_str());
        // The two rows held modes 5 and 1 before the update, so a count of 2 for mode 7 shows that
        // both were changed.
        EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM t_Qlc31SceneConfig WHERE LightEffectMode = 7"), 2);
        EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM t_Qlc31SceneConfig WHERE ConfigIndex = 9"), 0);
        // NULL columns read as 0.
        db.ExecuteUpdate("INSERT INTO t_Qlc31SceneConfig(ConfigIndex, LightEffectMode, IsSel) VALUES(3, NULL, NULL)");
    }
    // The INSERT also leaves out the speed gear and the enable flag, so this read covers omitted
    // columns as well as those set to NULL.
    ASSERT_TRUE(CQlc31CoolerSQLiteShell::GetSceneConfig(3, out, error)) << error;
    expectScene(out, 3, 0, 0, false, false);

    // An index without a row: the update succeeds and changes nothing.
    EXPECT_TRUE(CQlc31CoolerSQLiteShell::SetSceneConfig(1, scene(1, 4, 4, true, true), error)) << error;
    // Still no row for index 1: the update does not fall back to an insert.
    EXPECT_FALSE(CQlc31CoolerSQLiteShell::GetSceneConfig(1, out, error));
}

TEST_F(CoolerDbTest, ProgramsAreStoredPerSceneAndMatchedExactly)
{
    std::string error;
    // The apostrophe would end an SQL string literal if the path were pasted into a statement as
    // it stands. Adding, listing, finding and deleting this path shows that it survives each of
    // them.
    const std::string quoted = "/opt/it's a game/bin/game";
    ASSERT_TRUE(CQlc31CoolerSQLiteShell::AddSceneProcess(1, "/usr/bin/Game", error)) << error;
    ASSERT_TRUE(CQlc31CoolerSQLiteShell::AddSceneProcess(1, quoted, error)) << error;
    ASSERT_TRUE(CQlc31CoolerSQLiteShell::AddSceneProcess(2, "/usr/bin/Game", error)) << error;
    ASSERT_TRUE(CQlc31CoolerSQLiteShell::AddSceneProcess(2, "/usr/bin/game", error)) << error;
    // The programs come back in the order in which they were added.
    EXPECT_EQ(programs(1), (std::vector<std::string> { "/usr/bin/Game", quoted }));
    // A scene without programs is a successful read with an empty list, whereas GetSceneConfig
    // fails when it finds no row.
    EXPECT_TRUE(programs(0).empty());

    // This lookup takes no scene index, so it asks whether the path is stored under any scene;
    // "/usr/bin/game" is there through scene 2 alone.
    EXPECT_TRUE(CQlc31CoolerSQLiteShell::GetSceneProcess(quoted, error)) << error;
    EXPECT_TRUE(CQlc31CoolerSQLiteShell::GetSceneProcess("/usr/bin/game", error)) << error;
    // Paths that differ in letter case are different programs.
    EXPECT_FALSE(CQlc31CoolerSQLiteShell::GetSceneProcess("/usr/bin/GAME", error));
    EXPECT_EQ(
        error, "No This Record\r\nCQlc31CoolerSQLite::GetSceneProcess\r\nCQlc31CoolerSQLiteShell::GetSceneProcess");

    // Deleting removes the program from the one scene named, in its exact case.
    ASSERT_TRUE(CQlc31CoolerSQLiteShell::DeleteSceneProcess(2, "/usr/bin/Game", error)) << error;
    EXPECT_EQ(programs(2), (std::vector<std::string> { "/usr/bin/game" }));
    EXPECT_EQ(programs(1), (std::vector<std::string> { "/usr/bin/Game", quoted }));
    ASSERT_TRUE(CQlc31CoolerSQLiteShell::DeleteSceneProcess(1, quoted, error)) << error;
    EXPECT_EQ(programs(1), (std::vector<std::string> { "/usr/bin/Game" }));
    // Deleting a path that is not stored succeeds, just as an update without a matching row does.
    EXPECT_TRUE(CQlc31CoolerSQLiteShell::DeleteSceneProcess(1, "/not/stored", error)) << error;

    // The old text must be gone from the result below, which shows that a failing call replaces
    // what the caller's string held instead of adding to it.
    error = "old";
    EXPECT_FALSE(CQlc31CoolerSQLiteShell::DeleteSceneProcess(1, "", error));
    EXPECT_EQ(error,
        "strExePath Is Empty\r\nCQlc31CoolerSQLite::DeleteSceneProcess\r\n"
        "CQlc31CoolerSQLiteShell::DeleteSceneProcess");
}

TEST_F(CoolerDbTest, SchemaSettingsAndRepeatedCreation)
{
    std::string error;
    // Stored before the second creation, so that the list read afterwards proves that existing
    // rows survive it.
    ASSERT_TRUE(CQlc31CoolerSQLiteShell::AddSceneProcess(0, "/bin/a", error)) << error;
    EXPECT_TRUE(CQlc31CoolerSQLiteShell::CreateTable(error)) << error;
    EXPECT_TRUE(CQlc31CoolerSQLiteShell::CreateIndex(error)) << error;
    EXPECT_EQ(programs(0), (std::vector<std::string> { "/bin/a" }));

    // Works one level below the shell, so the path is handed over directly and not through the
    // global. The object stays alive while raw looks at the same file.
    CQlc31CoolerSQLite db;
    db.SetDatabasePath(path);
    ASSERT_TRUE(db.InitData(error, 1000)) << error;
    CppSQLite3DB raw;
    raw.Open(path.c_str());
    // sqlite_master has one row per index and index names are unique, so a count of 3 means that
    // each of the three exists.
    EXPECT_EQ(raw.ExecuteScalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                                "('Index_t_Qlc31SceneConfig_ConfigIndex', 'Index_t_Qlc31SceneProcess_ConfigIndex', "
                                "'Index_t_Qlc31SceneProcess_ExePath')"),
        3);
    CppSQLite3Query mode = raw.ExecuteQuery("PRAGMA journal_mode");
    EXPECT_STREQ(mode.GetFieldString(0), "wal");
}

TEST_F(CoolerDbTest, FailuresCarryTheirTextThroughEveryLayer)
{
    std::string error;
    // A database that cannot be opened (its folder does not exist).
    g_strQlc31CoolerDBFullPathName = (dir.path() + "/missing/Qlc31Cooler.db").toStdString();
    StructQlc31SceneProcess list;
    // SQLite creates a missing file but not a missing folder. Its own message comes first and is
    // left open here; the leading \r\n of the searched text marks where the chain of function
    // names begins.
    EXPECT_FALSE(CQlc31CoolerSQLiteShell::GetSceneProcessList(0, list, error));
    EXPECT_NE(error.find("\r\nCQlc31CoolerSQLite::InitDataDatabase\r\nCQlc31CoolerSQLite::InitData\r\n"
                         "CQlc31CoolerSQLiteShell::GetSceneProcessList"),
        std::string::npos)
        << error;
    EXPECT_FALSE(CQlc31CoolerSQLiteShell::CreateTable(error));

    // Tables that cannot be created: both steps are tried and both reported.
    const std::string other = (dir.path() + "/other.db").toStdString();
    {
        // SQLite keeps tables and indexes in one set of names, so an index can block the creation
        // of a table.
        CppSQLite3DB raw;
        raw.Open(other.c_str());
        // Indexes holding the tables' names make both creations fail.
        raw.ExecuteUpdate("CREATE TABLE x(a); CREATE INDEX t_Qlc31SceneConfig ON x(a); "
                          "CREATE INDEX t_Qlc31SceneProcess ON x(a);");
    }
    g_strQlc31CoolerDBFullPathName = other;
    // The text of the previous failure has to go, or the searches below could match it.
    error.clear();
    EXPECT_FALSE(CQlc31CoolerSQLiteShell::CreateTable(error));
    // The first step's name is followed by a line break and more text, and the second step's name
    // leads on to the callers. That pins both the order of the steps and that the first failure
    // did not stop the second.
    EXPECT_NE(error.find("CQlc31CoolerSQLite::CreateTable_t_Qlc31SceneConfig\r\n"), std::string::npos) << error;
    EXPECT_NE(error.find("CQlc31CoolerSQLite::CreateTable_t_Qlc31SceneProcess\r\nCQlc31CoolerSQLite::CreateTable\r\n"
                         "CQlc31CoolerSQLiteShell::CreateTable"),
        std::string::npos)
        << error;

    // A failing insert (no such table) leaves three lines and no transaction open.
    error.clear();
    // This still goes to other.db, where the table is missing because its creation has just
    // failed.
    EXPECT_FALSE(CQlc31CoolerSQLiteShell::AddSceneProcess(1, "/bin/x", error));
    EXPECT_NE(error.find("\r\nCQlc31CoolerSQLite::AddSceneProcess\r\nCQlc31CoolerSQLiteShell::AddSceneProcess"),
        std::string::npos)
        << error;
}

TEST_F(CoolerDbTest, ADamagedFileIsKeptAsideAndTheUserToldWhileAFreshOneTakesItsPlace)
{
    const QString db = QString::fromStdString(path);
    {
        QFile garbage(db);
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 18 characters repeated 300 times give 5400 bytes of text where SQLite expects its
        // 16-byte header, so the file cannot pass for a database.
        garbage.write(QByteArray("no scene database ").repeated(300));
    }
    // Side files left by earlier connections belong to the old contents. Without them the next
    // open has the garbage alone to judge. Removing a file that is not there merely returns false.
    QFile::remove(db + "-wal");
    QFile::remove(db + "-shm");
    const QString message = CQlc31CoolerSQLiteShell::OpenAtStartup(1000);
    const QStringList aside = QDir(dir.path()).entryList({ "Qlc31Cooler.db.damaged-*" }, QDir::Files);
    // Fatal, because aside[0] is used from here on.
    ASSERT_EQ(aside.size(), 1) << message.toStdString();
    EXPECT_TRUE(message.contains(aside[0])) << message.toStdString();
    QFile kept(dir.path() + "/" + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().startsWith("no scene database"));
    // The fresh database works, and a sound one opens without a word.
    std::string error;
    // No CreateTable call precedes this insert, so its success shows that OpenAtStartup made the
    // tables too.
    ASSERT_TRUE(CQlc31CoolerSQLiteShell::AddSceneProcess(2, "/usr/bin/game", error)) << error;
    EXPECT_EQ(programs(2), std::vector<std::string> { "/usr/bin/game" });
    EXPECT_EQ(CQlc31CoolerSQLiteShell::OpenAtStartup(1000), QString());

    // A folder where no database can be made: said, and nothing is moved.
    QFile plain(dir.path() + "/plain");
    // A regular file stands where the path below needs a folder. That blocks the open whatever
    // rights the user running the tests has.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    g_strQlc31CoolerDBFullPathName = (dir.path() + "/plain/Qlc31Cooler.db").toStdString();
    const QString cannot = CQlc31CoolerSQLiteShell::OpenAtStartup(100);
    EXPECT_TRUE(cannot.contains("SQLITE_CANTOPEN")) << cannot.toStdString();
    EXPECT_TRUE(QFileInfo(dir.path() + "/plain").isFile());
}

TEST_F(CoolerDbTest, WriterGivesUpAfterItsBusyTimeout)
{
    CppSQLite3DB holder;
    holder.Open(path.c_str());
    // IMMEDIATE takes the write lock at once rather than at the first write, so the holder blocks
    // other writers without changing anything.
    holder.ExecuteUpdate("BEGIN IMMEDIATE TRANSACTION");
    std::string error;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(CQlc31CoolerSQLiteShell::AddSceneProcess(1, "/bin/x", error, 300));
    // The limit is far above the 300 passed in, so a slow machine does not fail the test, while a
    // writer that waits without end or much too long does.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_NE(error.find("SQLITE_BUSY"), std::string::npos) << error;
    holder.ExecuteUpdate("ROLLBACK TRANSACTION");
    // The same call succeeds once the lock is gone, so the lock was the sole obstacle and the
    // refused attempt left nothing in the way.
    EXPECT_TRUE(CQlc31CoolerSQLiteShell::AddSceneProcess(1, "/bin/x", error, 300)) << error;
}

// ---------------------------------------------------------------------------

namespace {

// One received completion. Only the two kinds that return data fill config or list; the others
// leave both at their defaults.
struct Completion {
    QString kind;
    QString guid;
    bool ok = false;
    StructQlc31SceneConfig config;
    StructQlc31SceneProcess list;
};

// Collects what the centre announces. The handlers use ctx as context object, so a signal emitted
// on another thread is queued for the thread of ctx and handled when WaitFor processes events. The
// vectors are therefore touched by the test's thread alone and need no lock.
class DataCenterTest : public CoolerDbTest {
protected:
    void SetUp() override
    {
        // Comes first because the global path must name this test's database before the centre is
        // given work.
        CoolerDbTest::SetUp();
        centre = CQlc31CoolerDataCenter::GetInstance();
        // Builds the handler for the five signals that carry just an id and a result; the label
        // tells them apart in done.
        auto add = [this](const char* kind) {
            return [this, kind](QString guid, bool ok) { done.push_back({ kind, guid, ok, {}, {} }); };
        };
        QObject::connect(
            centre, &CQlc31CoolerDataCenter::signal_NoticeComplete_AddSceneConfig, &ctx, add("AddSceneConfig"));
        QObject::connect(
            centre, &CQlc31CoolerDataCenter::signal_NoticeComplete_AddSceneProcess, &ctx, add("AddSceneProcess"));
        QObject::connect(
            centre, &CQlc31CoolerDataCenter::signal_NoticeComplete_DeleteSceneProcess, &ctx, add("DeleteSceneProcess"));
        QObject::connect(
            centre, &CQlc31CoolerDataCenter::signal_NoticeComplete_SetSceneConfig, &ctx, add("SetSceneConfig"));
        QObject::connect(
            centre, &CQlc31CoolerDataCenter::signal_NoticeComplete_GetSceneProcess, &ctx, add("GetSceneProcess"));
        QObject::connect(centre, &CQlc31CoolerDataCenter::signal_NoticeComplete_GetSceneConfig, &ctx,
            [this](QString guid, bool ok, StructQlc31SceneConfig c) {
                done.push_back({ "GetSceneConfig", guid, ok, c, {} });
            });
        QObject::connect(centre, &CQlc31CoolerDataCenter::signal_NoticeComplete_GetSceneProcessList, &ctx,
            [this](QString guid, bool ok, StructQlc31SceneProcess l) {
                done.push_back({ "GetSceneProcessList", guid, ok, {}, l });
            });
        QObject::connect(centre, &CQlc31CoolerDataCenter::signal_NoticeCompleteSingleQlc31CoolerDataCenterMission, &ctx,
            [this](StructQlc31CoolerDataCenterMission m) { singles.push_back(m); });
        QObject::connect(centre, &CQlc31CoolerDataCenter::signal_NoticeCompleteAllQlc31CoolerDataCenterMission, &ctx,
            [this] { ++allDone; });
    }

    CQlc31CoolerDataCenter* centre = nullptr;
    // Destroying ctx with the fixture cuts the connections, so a centre that lives on cannot call
    // into a finished test.
    QObject ctx;
    std::vector<Completion> done;
    std::vector<StructQlc31CoolerDataCenterMission> singles;
    int allDone = 0;
};

} // namespace

TEST_F(DataCenterTest, RequestsCompleteInOrderWithTheirIds)
{
    // Position i here is also the expected position in done and singles, since the requests must
    // complete in the order in which they were made.
    std::vector<QString> ids(9);
    ASSERT_TRUE(CQlc31CoolerDataCenter::AddSceneConfig(scene(1, 6, 2, true, true), ids[0]));
    ASSERT_TRUE(CQlc31CoolerDataCenter::SetSceneConfig(1, scene(0, 3, 1, false, true), ids[1]));
    ASSERT_TRUE(CQlc31CoolerDataCenter::GetSceneConfig(1, ids[2]));
    // Scene 3 has no row. The request is still accepted, because the returned bool does not report
    // the outcome; the failure arrives as ok == false in done[3].
    ASSERT_TRUE(CQlc31CoolerDataCenter::GetSceneConfig(3, ids[3]));
    ASSERT_TRUE(CQlc31CoolerDataCenter::AddSceneProcess(1, QString::fromUtf8("/opt/游戏/game"), ids[4]));
    ASSERT_TRUE(CQlc31CoolerDataCenter::AddSceneProcess(2, QString::fromUtf8("/opt/游戏/game"), ids[5]));
    // Removes the path from scene 2 alone: the lists requested next must show it under scene 1 and
    // nothing under scene 2.
    ASSERT_TRUE(CQlc31CoolerDataCenter::DeleteSceneProcess(2, QString::fromUtf8("/opt/游戏/game"), ids[6]));
    ASSERT_TRUE(CQlc31CoolerDataCenter::GetSceneProcessList(1, ids[7]));
    ASSERT_TRUE(CQlc31CoolerDataCenter::GetSceneProcessList(2, ids[8]));
    // Every id is recorded before its completion can arrive.
    for (const QString& id : ids) {
        EXPECT_FALSE(id.isEmpty());
    }
    ASSERT_TRUE(WaitFor([&] { return done.size() == ids.size(); }));
    const char* kinds[] = { "AddSceneConfig", "SetSceneConfig", "GetSceneConfig", "GetSceneConfig", "AddSceneProcess",
        "AddSceneProcess", "DeleteSceneProcess", "GetSceneProcessList", "GetSceneProcessList" };
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(done[i].guid, ids[i]) << i;
        EXPECT_EQ(done[i].kind, kinds[i]) << i;
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(done[i].ok, i != 3) << i;
    }
    expectScene(done[2].config, 1, 3, 1, false, true);
    expectScene(done[3].config, 0, 0, 0, false, false);
    EXPECT_EQ(done[7].list.iConfigIndex, 1);
    EXPECT_EQ(done[7].list.vecExePath, (std::vector<std::string> { "/opt/游戏/game" }));
    EXPECT_EQ(done[8].list.iConfigIndex, 2);
    EXPECT_TRUE(done[8].list.vecExePath.empty());

    // The per-mission notices are separate signals, so they get a wait of their own. The number of
    // all-done notices is left open beyond the first.
    ASSERT_TRUE(WaitFor([&] { return singles.size() == ids.size() && allDone >= 1; }));
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(singles[i].strMissionGUID, ids[i]);
        // True for the failed lookup at position 3 as well: the flag says that the mission was
        // carried out, not that it found anything.
        EXPECT_TRUE(singles[i].bMissionExecuted);
        EXPECT_EQ(singles[i].pMissionParameter, nullptr);
    }
}

TEST_F(DataCenterTest, LookupsAndMissingBlocksAnswer)
{
    QString a;
    QString b;
    QString c;
    ASSERT_TRUE(CQlc31CoolerDataCenter::AddSceneProcess(3, "/usr/bin/Tool", a));
    ASSERT_TRUE(CQlc31CoolerDataCenter::GetSceneProcess("/usr/bin/Tool", b));
    ASSERT_TRUE(CQlc31CoolerDataCenter::GetSceneProcess("/usr/bin/tool", c));
    // Missions that lost their parameter block still answer, with a failure.
    std::vector<QString> blockless;
    // The kinds expected below show the mapping: 0 is AddSceneConfig, 1 is AddSceneProcess and 3
    // is SetSceneConfig.
    for (int type : { 0, 1, 3 }) {
        StructQlc31CoolerDataCenterMission m;
        m.nMissionType = type;
        // A mission has its id from construction, so it can be noted before the mission is handed
        // over.
        blockless.push_back(m.strMissionGUID);
        ASSERT_TRUE(CQlc31CoolerDataCenter::StartExecuteAsynchronization(m));
    }
    // Three ordinary requests and three without a block make six.
    ASSERT_TRUE(WaitFor([&] { return done.size() == 6 && singles.size() == 6; }));
    EXPECT_TRUE(done[0].ok);
    EXPECT_EQ(done[1].guid, b);
    EXPECT_TRUE(done[1].ok);
    EXPECT_EQ(done[2].guid, c);
    EXPECT_FALSE(done[2].ok);
    const char* kinds[] = { "AddSceneConfig", "AddSceneProcess", "SetSceneConfig" };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(done[3 + i].guid, blockless[i]);
        EXPECT_EQ(done[3 + i].kind, kinds[i]);
        EXPECT_FALSE(done[3 + i].ok);
        // Here nothing could be carried out, unlike a lookup that runs and finds no row.
        EXPECT_FALSE(singles[3 + i].bMissionExecuted);
    }
}
