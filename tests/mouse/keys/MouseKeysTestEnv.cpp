/*
 * Prepares a macro database for a test and gives the test short helpers to fill and read it. SetUp
 * points the global database path into the program folder before the shell calls, which take no
 * path and work on the file named there. AddMacros gets its ids through Macros, so both depend on
 * that same path. TearDown stops the missions before the base class cleans up.
 */
#include "MouseKeysTestEnv.h"

#include "Globals.h"
#include "MissionCenter.h"
#include "TYK44JsonInfo.h"
#include "TYK44MacroCenter.h"
#include "TYK44MacroSQLite.h"

#include <QElapsedTimer>
#include <QTest>

// Tests the condition before the clock, so one that already holds returns at once, even with a
// timeout of 0. qWait keeps events running between tries, which lets queued signals change what
// the condition reads.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        QTest::qWait(5);
    }
    return true;
}

void MouseKeysTest::SetUp()
{
    GuiTest::SetUp();
    RegisterTYK44MacroMetaTypes();
    RegisterTYK44JsonInfoMetaTypes();
    g_strTYK44MacroDBFullPathName = (ProgramDir() + "TYK44Macro.db").toStdString();
    std::string error;
    ASSERT_TRUE(CTYK44MacroSQLiteVelmarshTryShell::CreateTable(error, 5000)) << error;
    ASSERT_TRUE(CTYK44MacroSQLiteVelmarshTryShell::CreateIndex(error, 5000)) << error;
    ASSERT_NE(CTYK44MacroCenter::GetInstance(), nullptr);
}

void MouseKeysTest::TearDown()
{
    CMissionCenterBase::StopAll();
    GuiTest::TearDown();
}

void MouseKeysTest::AddMacros(int n, int steps, const QString& name)
{
    std::string error;
    for (int i = 1; i <= n; ++i) {
        structTYK44MacroInfo macro;
        macro.stringFMacroName = QString("%1 %2").arg(name).arg(i).toStdString();
        ASSERT_TRUE(CTYK44MacroSQLiteVelmarshTryShell::AddTYK44Macro(macro, error, 5000)) << error;
    }
    if (steps > 0) {
        // Appending a step needs the macro's id, which is read back from the database here.
        for (const auto& m : Macros()) {
            for (int s = 0; s < steps; ++s) {
                structTYK44MacroStepInfo step;
                step.vectorKeyCodes = { 65 };
                ASSERT_TRUE(CTYK44MacroSQLiteVelmarshTryShell::AddTYK44MacroStepAppend(m.iFID, step, error, 5000));
            }
        }
    }
}

std::vector<structTYK44MacroInfo> MouseKeysTest::Macros()
{
    std::vector<structTYK44MacroInfo> out;
    std::string error;
    CTYK44MacroSQLiteVelmarshTryShell::GetTYK44MacroByIndexAndCount(0, 100000, out, error, 5000);
    return out;
}

std::vector<structTYK44MacroStepInfo> MouseKeysTest::Steps(int macroId)
{
    std::vector<structTYK44MacroStepInfo> out;
    std::string error;
    CTYK44MacroSQLiteVelmarshTryShell::GetTYK44MacroStepByFMacroIDAndIndexAndCount(macroId, 0, 10000, out, error, 5000);
    return out;
}
