// The macro centre's signals: order of completions, every mission completing
// with its result, the list requests, a request made while the thread sleeps.
#include "Globals.h"
#include "MouseTestSupport.h"
#include "TYK44MacroCenter.h"
#include "TYK44MacroSQLite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the real macro centre on a database in a temporary folder and turns its signals into lines
// of text in events, in the order they arrive. Tests wait for a line by its beginning and then
// compare whole lines, so the wording built in SetUp is part of what they expect.
class MacroCenter : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        ASSERT_TRUE(m_dir.isValid());
        g_strTYK44MacroDBFullPathName = (m_dir.path() + "/TYK44Macro.db").toStdString();
        std::string error;
        ASSERT_TRUE(CTYK44MacroSQLiteVelmarshTryShell::CreateTable(error, 5000));
        ASSERT_TRUE(CTYK44MacroSQLiteVelmarshTryShell::CreateIndex(error, 5000));
        m_centre = CTYK44MacroCenter::GetInstance();
        // Builds a slot for the signals that carry an id and a flag; record("add") yields lines
        // such as "add ID ok". The inner lambda keeps just the pointer to the word, which stays
        // valid because the words are string literals.
        auto record = [this](const char* what) {
            return [this, what](
                       QString id, bool ok) { events << QString("%1 %2 %3").arg(what, id, ok ? "ok" : "failed"); };
        };
        const auto c = m_centre;
        // With m_receiver as context the lambdas run in the test's thread, even for a signal
        // emitted from another one, so events needs no lock. The connections end with m_receiver,
        // so a centre that outlives the fixture no longer reaches it.
        QObject::connect(c, &CTYK44MacroCenter::signal_NoticeComplete_AddTYK44Macro, &m_receiver, record("add"));
        QObject::connect(
            c, &CTYK44MacroCenter::signal_NoticeComplete_DeleteTYK44MacroByFID, &m_receiver, record("delete"));
        QObject::connect(
            c, &CTYK44MacroCenter::signal_NoticeComplete_ModifyTYK44MacroByFID, &m_receiver, record("modify"));
        QObject::connect(
            c, &CTYK44MacroCenter::signal_NoticeComplete_SetTYK44MacroBindKeyByFID, &m_receiver, record("bind"));
        QObject::connect(
            c, &CTYK44MacroCenter::signal_NoticeComplete_AddTYK44MacroStepAppend, &m_receiver, record("step"));
        QObject::connect(c, &CTYK44MacroCenter::signal_NoticeComplete_AddTYK44MacroStepInsertAfterFIndex, &m_receiver,
            record("insert"));
        QObject::connect(c, &CTYK44MacroCenter::signal_NoticeComplete_GetTYK44MacroInfoByFID, &m_receiver,
            [this](QString id, bool ok, structTYK44MacroInfo m) {
                // The loop interval is part of the line so that a failed lookup also shows the
                // value it came back with.
                events << QString("info %1 %2 %3").arg(id, ok ? "ok" : "failed").arg(m.iFIntervalTime4Loop);
                lastMacro = m;
            });
        QObject::connect(c, &CTYK44MacroCenter::signal_NoticeComplete_GetTYK44MacroList, &m_receiver,
            [this](QString id, int total, std::vector<structTYK44MacroInfo> list) {
                events << QString("list %1 %2 %3").arg(id).arg(total).arg(list.size());
            });
        QObject::connect(c, &CTYK44MacroCenter::signal_NoticeComplete_GetTYK44MacroStepList, &m_receiver,
            [this](QString id, int total, std::vector<structTYK44MacroStepInfo> steps) {
                // The total counts what the database holds, the size what this page brought: 30
                // steps read with a count of 25 end the line with "30 25".
                events << QString("steps %1 %2 %3").arg(id).arg(total).arg(steps.size());
                lastSteps = steps;
            });
        QObject::connect(c, &CTYK44MacroCenter::signal_NoticeCompleteSingleTYK44MacroCenterMission, &m_receiver,
            [this](structTYK44MacroCenterMission m) {
                events << QString("single %1 %2").arg(m.strMissionGUID, m.bMissionExecuted ? "ok" : "failed");
            });
        QObject::connect(c, &CTYK44MacroCenter::signal_NoticeCompleteAllTYK44MacroCenterMission, &m_receiver,
            [this] { events << "all"; });
    }
    // The missions are stopped while the members that the slots write to still exist.
    void TearDown() override { CMissionCenterBase::StopAll(); }

    // events is not cleared, so count includes matching lines from earlier in the test. The prefix
    // is taken as plain text at the start of a line but need not end at a word: "step" also
    // matches "steps ...".
    bool WaitFor(const QString& prefix, int count = 1)
    {
        return WaitUntil([&] {
            return events.filter(QRegularExpression("^" + QRegularExpression::escape(prefix))).size() >= count;
        });
    }

    QObject m_receiver;
    QTemporaryDir m_dir;
    CTYK44MacroCenter* m_centre = nullptr;
    QStringList events;
    structTYK44MacroInfo lastMacro;
    std::vector<structTYK44MacroStepInfo> lastSteps;
};

} // namespace

TEST_F(MacroCenter, CompletionsComeInOrderWithTheirResults)
{
    QString first;
    QString second;
    QString third;
    CTYK44MacroCenter::AddTYK44Macro("Alpha", first, 1, 5);
    CTYK44MacroCenter::AddTYK44Macro("ALPHA", second, 1, 5); // same name: refused
    CTYK44MacroCenter::GetTYK44MacroList(0, 10, third);
    ASSERT_TRUE(WaitFor("list"));
    ASSERT_TRUE(WaitFor("all"));
    const QStringList mine = events.filter(QRegularExpression("^(add|single|list|all)"));
    // Two lines for each of the three missions and at least one "all" make 3 * 2 + 1 = 7. A
    // mission's own signal comes before its "single" line.
    ASSERT_GE(mine.size(), 7) << mine.join("\n").toStdString();
    EXPECT_EQ(mine[0], "add " + first + " ok");
    EXPECT_EQ(mine[1], "single " + first + " ok");
    EXPECT_EQ(mine[2], "add " + second + " failed");
    EXPECT_EQ(mine[3], "single " + second + " failed");
    // The refused second add left no row, so total and page size are both 1.
    EXPECT_EQ(mine[4], "list " + third + " 1 1");
    EXPECT_EQ(mine[5], "single " + third + " ok");
    EXPECT_EQ(mine.last(), "all");
}

TEST_F(MacroCenter, EveryMissionCompletesEvenWhenItFails)
{
    QString id;
    CTYK44MacroCenter::GetTYK44MacroInfoByFID(99, id);
    ASSERT_TRUE(WaitFor("info"));
    // The fresh table has no macro 99; the reply still carries a macro, with the default interval
    // of 100.
    EXPECT_EQ(events.filter("info").first(), "info " + id + " failed 100");

    // Mission types without a request function run from a hand-built mission;
    // one without its block still completes, with false.
    structTYK44MacroCenterMission bind;
    // The type is set but SetParameter is not called, unlike for the insert in
    // StepListPagesInIndexOrder.
    bind.nMissionType = CTYK44MacroCenter::eiMissionType_SetTYK44MacroBindKeyByFID;
    CTYK44MacroCenter::StartExecuteAsynchronization(bind);
    ASSERT_TRUE(WaitFor("bind"));
    EXPECT_EQ(events.filter("bind").first(), "bind " + bind.strMissionGUID + " failed");

    // Type 12 on a database that cannot be opened completes with a negative count.
    g_strTYK44MacroDBFullPathName = (m_dir.path() + "/no/such/folder/x.db").toStdString();
    QString steps;
    CTYK44MacroCenter::GetTYK44MacroStepList(1, 0, 25, steps);
    ASSERT_TRUE(WaitFor("steps"));
    EXPECT_EQ(events.filter("steps").first(), "steps " + steps + " -1 0");
    // The per-mission line needs a wait of its own because it follows the type's own signal.
    ASSERT_TRUE(WaitFor("single " + steps));
    EXPECT_TRUE(events.contains("single " + steps + " failed"));

    // An unknown type yields only the per-mission signal.
    structTYK44MacroCenterMission unknown;
    unknown.nMissionType = 15;
    CTYK44MacroCenter::StartExecuteAsynchronization(unknown);
    ASSERT_TRUE(WaitFor("single " + unknown.strMissionGUID));
}

TEST_F(MacroCenter, StepListPagesInIndexOrder)
{
    QString id;
    // This is the first row of a fresh table, so its id is 1, which the step calls below rely on.
    CTYK44MacroCenter::AddTYK44Macro("Thirty", id, 0, -1);
    ASSERT_TRUE(WaitFor("add"));
    for (int i = 0; i < 30; ++i) {
        structTYK44MacroStepInfo s;
        s.vectorKeyCodes = { 65 + i };
        // id is overwritten on each pass, so the replies are counted below instead of being
        // matched by id.
        CTYK44MacroCenter::AddTYK44MacroStepAppend(1, s, id);
    }
    // No step list has been requested yet, so the prefix "step" can match append lines alone here.
    ASSERT_TRUE(WaitFor("step", 30));
    EXPECT_TRUE(events.filter(" failed").isEmpty()) << events.join("\n").toStdString();
    CTYK44MacroCenter::GetTYK44MacroStepList(1, 0, 25, id);
    ASSERT_TRUE(WaitFor("steps"));
    EXPECT_EQ(events.filter("steps").first(), "steps " + id + " 30 25");
    ASSERT_EQ(lastSteps.size(), 25u);
    EXPECT_EQ(lastSteps[0].vectorKeyCodes, (std::vector<int32_t> { 65 }));
    // Step indices start at 1 while the page offset starts at 0, so entry 24 of the page is step
    // 25.
    EXPECT_EQ(lastSteps[24].iFIndex, 25);

    structTYK44MacroCenterMission insert;
    insert.nMissionType = CTYK44MacroCenter::eiMissionType_AddTYK44MacroStepInsertAfterFIndex;
    // Index 0 belongs to no step, as numbering starts at 1, yet an insert after it is accepted.
    insert.SetParameter(structAddTYK44MacroStepInsertAfterFIndexParam { 1, 0, structTYK44MacroStepInfo() });
    CTYK44MacroCenter::StartExecuteAsynchronization(insert);
    ASSERT_TRUE(WaitFor("insert"));
    EXPECT_EQ(events.filter("insert").first(), "insert " + insert.strMissionGUID + " ok");
}

TEST_F(MacroCenter, ARequestWhileTheThreadSleepsRunsAtOnce)
{
    QString id;
    CTYK44MacroCenter::GetTYK44MacroList(0, 1, id);
    ASSERT_TRUE(WaitFor("all"));
    QThread::msleep(50); // the thread is now asleep (idle wait 60 s)
    QElapsedTimer t;
    t.start();
    CTYK44MacroCenter::GetTYK44MacroList(0, 1, id);
    // Waits for the new id, because the line of the first list request is still in events and
    // would satisfy a bare "list".
    ASSERT_TRUE(WaitFor("list " + id));
    // Five seconds lie far below the idle wait of 60 s, so a request noticed only when that wait
    // ran out would fail here.
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_TRUE(events.contains("list " + id + " 0 0"));
}
