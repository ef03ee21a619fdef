// Main window start-up time (whole process) and skin switch with every kind
// of window of the frame open.
#include "BenchSetup.h"
#include "DialogProcessing.h"
#include "FormTyk44Product.h"
#include "dialogInputBox.h"
#include "dialogMain.h"
#include "dialogMsgBox.h"
#include "dialogToast.h"
#include "formDeviceConnectTip.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

// Each iteration runs the whole KG_SHOW_MAIN program and waits for it to exit, so the figure also
// covers its shutdown. The child's work shows in the wall time; the CPU column counts this
// process, which mostly waits. Every run gets the same folder, so later runs find whatever earlier
// ones left there.
static void BM_ShowMainWindowFromProcessStart(benchmark::State& state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        QProcess p;
        p.start(KG_SHOW_MAIN, { dir.path() });
        // A failed start, a time-out and a non-zero exit code all end the measurement here.
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            state.SkipWithError("the main window did not show");
            break;
        }
    }
}
BENCHMARK(BM_ShowMainWindowFromProcessStart)->Unit(benchmark::kMillisecond)->Iterations(10);

static void BM_SwitchSkinAllWindowsOpen(benchmark::State& state)
{
    QTemporaryDir dir;
    BenchUseProgramFolder(dir.path());
    BenchStartUpSkin();
    dialogMain main;
    main.show();
    if (!QTest::qWaitForWindowExposed(&main)) {
        state.SkipWithError("the main window did not show");
        return;
    }
    // These windows are declared after main and so destroyed before it; a parent that went first
    // would delete children that live on the stack.
    dialogMsgBox box(&main, "内容", "", 1, 1, "key");
    box.show();
    dialogToast toast(&main, "正在切换，请稍候...", 0, 3600000);
    toast.show();
    dialogInputBox input(&main);
    input.show();
    DialogProcessing processing(&main);
    processing.show();
    FormTyk44Product card;
    card.show();
    formDeviceConnectTip tip;
    tip.show();
    QCoreApplication::processEvents();
    int skin = 0;
    for (auto _ : state) {
        CSkinSwitcher::SwitchSkinS(static_cast<enumSkin>(skin), g_enumLanguage);
        // repaint() paints at once, while update() would only queue the work for an event loop
        // that does not run inside the measured loop.
        for (QWidget* w : std::initializer_list<QWidget*> { &main, &box, &toast, &input, &processing, &card, &tip }) {
            w->repaint(); // the redraw is part of the switch
        }
        skin ^= 1;
    }
}
BENCHMARK(BM_SwitchSkinAllWindowsOpen)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
