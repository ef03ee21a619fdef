// Whole-program timings of the macro pages and the macro upload.
//  1. The macro list with 2,000 stored macros: from building the page to its
//     first eight rows shown, and turning to a page until its rows are shown.
//  2. A 25-step (250-byte) macro bound to a button of the simulated mouse, the
//     simulator answering each report after a set interval: from the upload
//     pass to the last chunk's completion, against chunks x interval x 1.1.
// Prints median and worst of each. The first open of the list in a process is
// measured in fresh processes of this program (--first-open-only: one first
// open and its figure, also for a profiler).
#include "CSkinSwitcher.h"
#include "ConfigDictionaryCenter.h"
#include "ConfigDictionarySQLite.h"
#include "DevsimClient.h"
#include "DllPointerwireQT.h"
#include "Globals.h"
#include "MissionCenter.h"
#include "ModalSeam.h"
#include "PageNavigator.h"
#include "TYK44AccessCenter.h"
#include "TYK44MacroCenter.h"
#include "TYK44MacroSQLite.h"
#include "Tyk44MouseWiring.h"
#include "dialogKeySelect.h"
#include "dialogMain.h"
#include "formKeySelectPages.h"
#include "formTYK44Functions_Key.h"
#include "formTYK44Functions_Macro.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs the event loop in slices of up to 1 ms and tests pred between them, so queued signals and
// paints go on while waiting. It does not sleep when no event is pending, which keeps the measured
// times fine-grained at the price of a busy core. Returns false once timeoutMs has passed with
// pred still false.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Takes its own copy to sort, so the caller's order is kept. ms must not be empty. For an even
// count the median is the upper of the two middle values: index 15 of 30. The verdict goes by the
// worst sample, not the median, and is only printed; it does not change the exit code.
void Report(const char* what, std::vector<double> ms, double budget)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s n=%3zu median %8.2f ms  worst %8.2f ms  budget %7.2f ms  %s\n", what, ms.size(),
        ms[ms.size() / 2], ms.back(), budget, ms.back() <= budget ? "ok" : "OVER");
}

// Fills an existing schema, so the tables must have been created before. Everything goes into one
// transaction, which spares a commit for each of the 2,000 rows. The result tells whether the
// database opened and the COMMIT succeeded.
bool FillMacros(const std::string& path, int count, int stepsOfFirst)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        return false;
    }
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t_TYK44Macro(FMacroName) VALUES(?)", -1, &st, nullptr);
    for (int i = 1; i <= count; ++i) {
        const std::string name = "macro " + std::to_string(i);
        sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // Every step belongs to FMacroID 1, the macro that is later bound to the button and uploaded.
    sqlite3_prepare_v2(db,
        "INSERT INTO t_TYK44MacroStep(FMacroID, FIndex, FKey, FDurationTime, FIntervalTime) VALUES(1, ?, '65', 200, "
        "100)",
        -1, &st, nullptr);
    for (int i = 1; i <= stepsOfFirst; ++i) {
        sqlite3_bind_int(st, 1, i);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    const bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform when constructed. The last argument
    // 0 keeps a platform the caller has already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const bool firstOpenOnly = argc > 1 && std::string(argv[1]) == "--first-open-only";
    QApplication app(argc, argv);
    const std::string dir = MakeTempDir("mousekeysbench");
    // CreateTable and the dictionary loader are given no path, so these globals are filled before
    // they are called.
    g_qstrCurrentPath = QString::fromStdString(dir) + "/";
    g_qstrConfigPath = g_qstrCurrentPath;
    g_qstrIniFileFullPathName = g_qstrCurrentPath + "KestrovaneGearhold.ini";
    g_strConfigDictionaryDBFullPathName = dir + "/ConfigDictionary.db";
    g_strTYK44MacroDBFullPathName = dir + "/TYK44Macro.db";
    std::string error;
    CConfigDictionarySQLiteVelmarshTryShell::CreateTable(error, 5000);
    CConfigDictionaryCenter::LoadAllConfigDictionaryInfo();
    CSkinSwitcher::GetInstance();
    // Qt can carry custom types through queued signals between threads only once they are
    // registered.
    RegisterTYK44MacroMetaTypes();
    RegisterTYK44JsonInfoMetaTypes();
    CTYK44MacroSQLiteVelmarshTryShell::CreateTable(error, 5000);
    CTYK44MacroSQLiteVelmarshTryShell::CreateIndex(error, 5000);
    if (!FillMacros(g_strTYK44MacroDBFullPathName, 2000, 25)) {
        std::fprintf(stderr, "could not fill the macro database\n");
        return 1;
    }
    CTYK44MacroCenter::GetInstance();

    // 1. The macro list, opened as in the program: its main window is up (the
    // toolkit's own start, fonts and pictures are paid before).
    auto mainWindow = std::make_unique<dialogMain>(nullptr, 60000);
    mainWindow->show();
    if (!QTest::qWaitForWindowExposed(mainWindow.get())) {
        std::fprintf(stderr, "the main window was not shown\n");
        return 1;
    }
    std::vector<double> open, turn;
    // Each round builds a new page on the stack, and the clock starts before its constructor, so
    // construction, showing and loading the first eight rows all count.
    for (int round = 0; round < 30; ++round) {
        QElapsedTimer t;
        t.start();
        formTYK44Functions_Macro page;
        page.resize(750, 600);
        page.show();
        auto* list = page.ListPage();
        if (!WaitFor([&] { return list->List()->count() == 8; })) {
            std::fprintf(stderr, "list did not open\n");
            return 1;
        }
        open.push_back(t.nsecsElapsed() / 1e6);
        // The parent process reads this line with fscanf, so its text must match the format used
        // there. The flush is needed because _exit does not write out buffered output.
        if (firstOpenOnly) {
            std::printf("macro list, 2000 macros: first open %8.2f ms\n", open.front());
            std::fflush(stdout);
            RemoveTree(dir);
            _exit(0);
        }
        for (int p : { 2, 125, 250, 17 }) {
            QElapsedTimer u;
            u.start();
            list->Navigator()->SetPage(p, true);
            // The list runs from the newest macro down, eight to a page. Page 2 starts with macro
            // 2000 - 8 = 1992, and page 250, the last, with macro 8.
            const QString first = QString("macro %1").arg(2000 - (p - 1) * 8);
            if (!WaitFor([&] {
                    // While the list is being refilled there may be no first row or no widget for
                    // it; row is then null and the wait goes on.
                    auto* row = list->List()->count() ? list->List()->itemWidget(list->List()->item(0)) : nullptr;
                    return row && row->findChild<QLabel*>("labelMacroName")->text() == first;
                })) {
                std::fprintf(stderr, "page %d did not show\n", p);
                return 1;
            }
            turn.push_back(u.nsecsElapsed() / 1e6);
        }
    }
    open.erase(open.begin()); // the first open in this process: measured below in fresh ones
    std::vector<double> firstOpen;
    for (int round = 0; round < 9; ++round) {
        // The quotes keep a program path with spaces together in the shell, and the child's error
        // output is dropped.
        const std::string command = "'" + std::string(argv[0]) + "' --first-open-only 2>/dev/null";
        if (FILE* child = popen(command.c_str(), "r")) {
            double ms = 0;
            // A child that fails prints no matching line and adds no sample, so n can be below 9.
            if (std::fscanf(child, "macro list, 2000 macros: first open %lf", &ms) == 1) {
                firstOpen.push_back(ms);
            }
            pclose(child);
        }
    }
    // Report needs at least one sample, and all the children may have failed.
    if (!firstOpen.empty()) {
        Report("macro list, 2000 macros: first open", firstOpen, 30);
    }
    Report("macro list, 2000 macros: open", open, 30);
    Report("macro list, 2000 macros: turn a page", turn, 30);
    // The second part builds a main window of its own, after the mouse wiring and the page factory
    // have been registered.
    mainWindow.reset();

    // 2. The upload against the simulator's report interval.
    DevsimProcess sim;
    if (!sim.Start(dir + "/sim", { "--mouse" })) {
        std::fprintf(stderr, "simulator did not start\n");
        return 1;
    }
    setenv("KESTROVANE_DEVSIM", (dir + "/sim").c_str(), 1);
    QString loadError;
    if (chdir(dir.c_str()) != 0 || !CDll_Pointerwire_QT::Instance().InitData(loadError, KG_PROGRAM_DIR)) {
        std::fprintf(stderr, "Pointerwire did not load\n");
        return 1;
    }
    RegisterTyk44Wiring();
    formTYK44Functions_Key* keys = nullptr;
    // The factory hands the page out through keys, which stays null until the main window creates
    // page 2; the wait for the mouse therefore tests keys as well.
    dialogMain::RegisterPageFactory(
        2, [&keys](QWidget* parent) { return keys = new formTYK44Functions_Key(parent, 50); });
    // Nobody is there to answer: toasts are dropped and every message box returns 1 at once.
    CModalSeam::SetToastHandler([](const structToastRequest&) {});
    CModalSeam::SetMsgBoxHandler([](const structMsgBoxRequest&) { return 1; });
    {
        dialogMain w(nullptr, 60000);
        w.show();
        if (!WaitFor([&] { return CTyk44MouseWiring::Of(&w)->Shown() && keys; })) {
            std::fprintf(stderr, "mouse did not open\n");
            return 1;
        }
        QElapsedTimer clock;
        clock.start();
        // With keys as the context object, the handlers run in its thread, so the vector needs no
        // lock. The time stamps include the delivery through the event loop.
        std::vector<qint64> chunkDone;
        QObject::connect(CTYK44AccessCenter::Init(), &CTYK44AccessCenter::signal_NoticeComplete_set_macro, keys,
            [&](QString, bool) { chunkDone.push_back(clock.nsecsElapsed()); });
        // Connected after the page's own slot: runs once the page has queued the chunks.
        qint64 queued = 0;
        QObject::connect(CTYK44MacroCenter::GetInstance(),
            &CTYK44MacroCenter::signal_NoticeComplete_GetTYK44MacroStepList, keys,
            [&](QString, int, std::vector<structTYK44MacroStepInfo>) { queued = clock.nsecsElapsed(); });
        // Bind the 25-step macro (FID 1) to the DPI button once.
        CModalSeam::SetExecHandler([](QDialog* d, QWidget*) {
            // Stands in for the user while the click on ModifyButton(5) is handled: opens the
            // macro tab, selects macro 1, presses OK and returns the dialog's result.
            auto* dialog = qobject_cast<dialogKeySelect*>(d);
            dialog->MacroTab()->click();
            dialog->MacroPage()->SetSelectedKeys({ 1 });
            dialog->OkButton()->click();
            return dialog->result();
        });
        keys->ModifyButton(5)->click();
        // Asks the simulator itself, so the wait ends only when the binding has arrived in the
        // mouse's record, not when the page has merely sent it.
        if (!WaitFor([&] { return sim.Control("mouse record 48").substr(53, 4) == "1004"; })) {
            std::fprintf(stderr, "macro was not bound: %s\n", sim.Control("mouse record 48").c_str());
            return 1;
        }
        for (int interval : { 10, 20, 50 }) {
            sim.Control("mouse delay " + std::to_string(interval));
            // Gives reports already under way time to finish before the first timed round: 130 ms
            // for an interval of 10, 250 ms for 50.
            QTest::qWait(3 * interval + 100);
            std::vector<double> costs, passes;
            for (int round = 0; round < 10; ++round) {
                QTest::qWait(interval + 20);
                // Cleared after the pause, so a late completion from the round before is not
                // counted in this one.
                chunkDone.clear();
                const qint64 start = clock.nsecsElapsed();
                keys->slot_SetMacroInfo2Mouse(1);
                if (!WaitFor([&] { return chunkDone.size() >= 5; })) {
                    std::fprintf(stderr, "upload did not complete\n");
                    return 1;
                }
                // costs starts when the chunks are queued and passes at the call, so the
                // difference between them is the reading of the macro. queued is not reset between
                // rounds; it holds this round's value because the step list arrives before the
                // chunks it leads to can complete.
                costs.push_back((chunkDone[4] - queued) / 1e6);
                passes.push_back((chunkDone[4] - start) / 1e6);
            }
            char what[80];
            std::snprintf(what, sizeof what, "upload 250 bytes (5 chunks), interval %d ms", interval);
            // The budget is five intervals plus a tenth: 55 ms for an interval of 10, 110 ms for
            // 20 and 275 ms for 50.
            Report(what, costs, 5 * interval * 1.1);
            std::snprintf(what, sizeof what, "  whole pass with the macro read, %d ms", interval);
            Report(what, passes, 5 * interval * 1.1);
        }
        sim.Control("mouse delay 0");
    }
    // The mission centres stop while the simulator is still there, and the folder it uses is
    // removed last. The flush is needed because _exit leaves buffered output unwritten.
    CMissionCenterBase::StopAll();
    sim.Stop();
    std::fflush(stdout);
    RemoveTree(dir);
    // libPointerwire.so's unload hook outlives the logging library at exit.
    _exit(0);
}
