/*
 * Surrounds each home page test with a fixture machine, a global information thread and the
 * registered pages, set up in that order because the thread is started for the fixture's
 * environment; WaitUntil keeps events moving so that queued signals arrive.
 */
#include "HomeTestEnv.h"

#include "DllHostMetrics.h"
#include "HomePages.h"
#include "ThreadGetSystemInfo.h"
#include "dialogMain.h"
#include "formHomepageKestrovaneGearhold.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QThread>

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0.
    while (!pred()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

void HomeTest::SetUp()
{
    GuiTest::SetUp();
    ASSERT_TRUE(m_machine.isValid());
    m_roots = SystemFixture::Make(m_machine.path());
    SystemFixture::UseEnvironment(m_roots);
    // The settings page writes the autostart entry: into the test's own folder.
    qputenv("XDG_CONFIG_HOME", (m_machine.path() + "/config").toLocal8Bit());
    // One pass at start, then an hour's wait: the test sends the figures itself.
    ASSERT_EQ(g_pThreadGetSystemInfo, nullptr);
    g_pThreadGetSystemInfo = new ThreadGetSystemInfo(CDllHostMetrics::Instance(), KG_PROGRAM_DIR, 3600 * 1000);
    m_context = std::make_unique<QObject>();
    // Queued to an object of the test's thread, so m_passes changes only there, while events are
    // handled.
    QObject::connect(
        g_pThreadGetSystemInfo, &ThreadGetSystemInfo::signal_PassComplete, m_context.get(),
        [this](quint64) { ++m_passes; }, Qt::QueuedConnection);
    RegisterHomePages();
}

void HomeTest::TearDown()
{
    // The next SetUp asserts that the global pointer is null, so the instance must be gone after
    // each test.
    ThreadGetSystemInfo::DestroyInstance();
    m_context.reset();
    SystemFixture::ClearEnvironment();
    qunsetenv("XDG_CONFIG_HOME");
    GuiTest::TearDown();
}

formHomepageKestrovaneGearhold* HomeTest::HomeOf(dialogMain& main)
{
    return qobject_cast<formHomepageKestrovaneGearhold*>(main.Page(enumStackedWidgetPage_Homepage));
}

void HomeTest::WaitFirstPass()
{
    ASSERT_TRUE(g_pThreadGetSystemInfo->isRunning());
    ASSERT_TRUE(WaitUntil([this] { return m_passes > 0; }));
    QCoreApplication::processEvents();
}
