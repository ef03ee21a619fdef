// Starts like the program with the mouse's pages registered, shows the main
// window, paints it once and exits; the benchmark times the whole process.
#include "BenchSetup.h"
#include "dialogMain.h"
#include "formTYK44.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    BenchUseProgramFolder(argc > 1 ? QString(argv[1]) : dir.path());
    BenchStartUpSkin();
    RegisterTyk44Pages();
    dialogMain w;
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) {
        return 1;
    }
    w.grab(); // one full paint
    return 0;
}
