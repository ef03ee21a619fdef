// Set-up shared by the home page tests: the GUI test environment, the home
// pages registered with the main window, a system-information thread that
// makes one pass and then waits, and the fixture machine in the environment.
#pragma once

#include "GuiTestEnv.h"
#include "SystemFixture.h"

#include <QObject>
#include <QTemporaryDir>

#include <memory>

class dialogMain;
class formHomepageKestrovaneGearhold;

class HomeTest : public GuiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The home page inside a main window built by the test.
    static formHomepageKestrovaneGearhold* HomeOf(dialogMain& main);
    // Waits until the thread's own first pass has reached the widgets, so the
    // figures a test sends afterwards are the last ones.
    void WaitFirstPass();

    QTemporaryDir m_machine;
    structSystemRoots m_roots;
    int m_passes = 0;
    std::unique_ptr<QObject> m_context; // receiver of the pass count, gone with the test
};

// Waits (handling events) until pred holds; false after timeoutMs.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 20000);
