// Start-up with the mouse's pages (whole process) and switching between the
// mouse's pages in the shown main window, the redraw included.
#include "BenchSetup.h"
#include "dialogMain.h"
#include "formTYK44.h"

#include <QApplication>
#include <QProcess>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

// Argument 0: until the main window is shown; 1: until the mouse's function
// pages are built as well.
static void BM_ShowMainWindowWithMousePagesFromProcessStart(benchmark::State& state)
{
    QTemporaryDir dir;
    QStringList arguments { dir.path() };
    if (state.range(0) == 1) {
        arguments << "--pages";
    }
    for (auto _ : state) {
        QProcess p;
        p.start(KG_SHOW_MAIN, arguments);
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            state.SkipWithError("the main window did not show");
            break;
        }
    }
}
BENCHMARK(BM_ShowMainWindowWithMousePagesFromProcessStart)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

static void BM_SwitchMousePage(benchmark::State& state)
{
    QTemporaryDir dir;
    BenchUseProgramFolder(dir.path());
    BenchStartUpSkin();
    RegisterTyk44Pages();
    dialogMain w;
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) {
        state.SkipWithError("the main window did not show");
        return;
    }
    auto* mouse = qobject_cast<formTYK44*>(w.Page(enumStackedWidgetPage_TYK44));
    w.PageStack()->setCurrentIndex(enumStackedWidgetPage_TYK44);
    mouse->MainStack()->setCurrentIndex(1); // as once a mouse answered
    QCoreApplication::processEvents();
    const int order[] = { 0, 1, 2, 5 };
    size_t k = 0;
    for (auto _ : state) {
        mouse->Functions()->Button(order[k % 4])->click();
        w.repaint(); // the redraw is part of the switch
        ++k;
    }
}
BENCHMARK(BM_SwitchMousePage)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
