// Starts like the program with the mouse's pages registered, shows the main
// window, paints it once and exits; with "--pages" it also waits for the mouse's
// function pages to be built and polished. The benchmark times the process.
#include "BenchSetup.h"
#include "dialogMain.h"
#include "formTYK44.h"

#include <QApplication>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    BenchUseProgramFolder(argc > 1 ? QString(argv[1]) : dir.path());
    const bool pages = argc > 2 && QString(argv[2]) == "--pages";
    BenchStartUpSkin();
    RegisterTyk44Pages();
    dialogMain w;
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) {
        return 1;
    }
    w.grab(); // one full paint
    if (pages) {
        auto* mouse = qobject_cast<formTYK44*>(w.Page(enumStackedWidgetPage_TYK44));
        if (mouse == nullptr) {
            return 1;
        }
        mouse->Functions()->ensurePolished();
        for (QWidget* child : mouse->Functions()->findChildren<QWidget*>()) {
            child->ensurePolished();
        }
    }
    return 0;
}
