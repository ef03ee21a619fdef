// Shared set-up of the key and macro page tests: a fresh macro database per
// test served by the real macro centre, and waits that keep the loop turning.
#pragma once

#include "GuiTestEnv.h"
#include "TYK44MacroInfo.h"

#include <QString>

#include <functional>
#include <vector>

class MouseKeysTest : public GuiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds macros "name 1" … "name n" (oldest first), each with `steps` steps of the key A.
    void AddMacros(int n, int steps = 0, const QString& name = "macro");
    std::vector<structTYK44MacroInfo> Macros();
    std::vector<structTYK44MacroStepInfo> Steps(int macroId);
};

bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 10000);
