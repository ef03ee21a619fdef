// Qlc31Service: keeps the cooler fed with the PC's state while KestrovaneGearhold
// is not running. It waits 3 s after its start, leaves at once when the
// application runs, and otherwise runs until a close request arrives on its
// "Qlc31Service" socket (or SIGTERM/SIGINT). No options are read; the
// environment variables QLC31SERVICE_START_DELAY_MS and QLC31SERVICE_PERIOD_MS
// shorten the start wait and the packet period for tests.
#include "AppPresence.h"
#include "DllQuillbookQT.h"
#include "Qlc31Service.h"
#include "TerminalMessages.h"
#include "TraceLog.h"
#include "UserDirs.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace {

int g_quitPipe[2] = { -1, -1 };

void onQuitSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    if (write(g_quitPipe[1], &byte, 1) < 0) {
        // nothing more can be done inside a signal handler
    }
    errno = saved;
}

std::unique_ptr<QSocketNotifier> installQuitSignals(QCoreApplication& app)
{
    if (pipe2(g_quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return nullptr;
    }
    auto notifier = std::make_unique<QSocketNotifier>(g_quitPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &app, [&app] {
        char buf[16];
        while (read(g_quitPipe[0], buf, sizeof buf) > 0) { }
        app.quit();
    });
    struct sigaction sa { };
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    return notifier;
}

int envMs(const char* name, int fallback, int lowest, int highest)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value >= lowest && value <= highest ? value : fallback;
}

// The service's own trace log, "Qlc31Service.log" in the user's trace-log folder.
void openTraceLog()
{
    const QString folder = TraceLogFolder();
    if (folder.isEmpty()) {
        return; // the folder at fault was told once
    }
    SetTraceLogFilePath(QFile::encodeName(folder + QStringLiteral("/Qlc31Service.log")));
    QString error;
    if (!CDllQuillbookQT::Instance().InitData(error)) {
        qWarning("trace log not available: %s", qPrintable(error));
    }
    for (const std::string& note : kguserdirs::FolderNotes()) {
        WriteTraceLog("%s", note.c_str());
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // Only folders of the user's own, for Qt and the libraries too.
    kguserdirs::SettleEnvironment(true);
    // Debug lines to the trace log; only warnings and errors reach standard error.
    InstallTerminalMessageHandler("Qlc31Service");
    QCoreApplication app(argc, argv);
    openTraceLog();
    QThread::msleep(static_cast<unsigned long>(envMs("QLC31SERVICE_START_DELAY_MS", 3000, 0, 60000)));
    if (ApplicationRuns()) {
        return 0;
    }
    CQlc31Service::Options options;
    options.periodMs = envMs("QLC31SERVICE_PERIOD_MS", 1000, 50, 60000);
    auto quitNotifier = installQuitSignals(app);
    auto service = std::make_unique<CQlc31Service>(options);
    if (service->AnotherServiceServes()) {
        // Another service of this user already feeds the cooler.
        return 0;
    }
    const int result = app.exec();
    service.reset();
    quitNotifier.reset();
    return result;
}
