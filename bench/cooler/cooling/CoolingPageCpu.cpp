// Whole-program CPU figure: the main window with the cooler page open and the
// simulated cooler linked over USB (heart beat every second, the once-a-second
// system-information feed, the device card and the cooling page updating, the
// system-information thread measuring the PC) runs its event loop for the
// given number of seconds (default 60); the process's CPU time over that
// window is printed as a percentage of one core.
//
// usage: cooler_cooling_cpu_bench [seconds] [cooling|device]
#include "BenchSetup.h"
#include "CoolerSim.h"
#include "Qlc31CoolerWiring.h"
#include "Qlc31DataSendCenter.h"
#include "Qlc31Replies.h"
#include "ThreadGetSystemInfo.h"
#include "USBNetworkCenter.h"
#include "dialogMain.h"
#include "formQLC31.h"
#include "formQLC31Functions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const bool coolingTab = !(argc > 2 && std::strcmp(argv[2], "device") == 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    BenchUseProgramFolder(dir.path());
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toLocal8Bit());
    BenchStartUpSkin();
    CIniAccess::SetValue("showedFixedModeGuidance", "1");
    CIniAccess::SetValue("showedInverterModeGuidance", "1");

    CoolerSim sim;
    if (!sim.Start()) {
        std::fprintf(stderr, "the simulated cooler did not start\n");
        return 1;
    }
    RegisterQlc31MetaTypes();
    CUSBNetworkCenter::InitUSB();
    structCoolerPagesOptions options; // the program's own periods
    RegisterCoolerPages(options);
    int result = 0;
    {
        dialogMain window;
        CQlc31CoolerWiring* wiring = AttachQlc31Wiring(&window);
        window.show();
        QElapsedTimer wait;
        wait.start();
        while (wiring->ConnType() != 1 && wait.elapsed() < 10000) {
            QTest::qWait(20);
        }
        if (wiring->ConnType() != 1) {
            std::fprintf(stderr, "the cooler did not link\n");
            return 1;
        }
        window.NavButton(enumStackedWidgetPage_QLC31)->click();
        auto* page = qobject_cast<formQLC31*>(window.Page(enumStackedWidgetPage_QLC31));
        if (coolingTab) {
            page->Functions()->TabButton(enumPageIndex_Cooling)->click();
        }
        QTest::qWait(3000); // link-up requests, first heart beats, first passes
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        // The program's own event loop (QTest::qWait would wake every 10 ms).
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = cpuSeconds() - cpu0;
        const double elapsed = wall.elapsed() / 1000.0;
        std::printf("cooler page (%s tab) linked for %.1f s: %.3f s CPU = %.3f %% of one core; heart beats %s\n",
            coolingTab ? "cooling" : "device", elapsed, cpu, 100.0 * cpu / elapsed,
            sim.Control("get heartbeats").c_str());
        std::printf("last system information: %s\n", sim.Control("get sysinfo").c_str());
    }
    ThreadGetSystemInfo::DestroyInstance();
    CUSBNetworkCenter::ReleaseUSB();
    CMissionCenterBase::StopAll();
    return result;
}
