/*
 * Connects the pages and dialogs of this folder to the main window through factories and hooks, so
 * that the main window can create or open them by calling what was registered. Once the main
 * window exists, its created hook starts a background update check whose result comes back to it
 * as a queued signal.
 */
#include "HomePages.h"

#include "ModalSeam.h"
#include "ThreadUpdateOnline.h"
#include "TraceLog.h"
#include "WebService.h"
#include "dialogAbout.h"
#include "dialogMain.h"
#include "dialogUpdateOnline.h"
#include "formHomepageKestrovaneGearhold.h"
#include "formSetting.h"

namespace {
void ShowAbout(QWidget* mainWindow)
{
    dialogAbout about(mainWindow);
    // When an Exec function is set it gets the dialog in place of the modal loop; the dialog lives
    // on the stack and ends with this call.
    if (CModalSeam::Exec()) {
        CModalSeam::Exec()(&about, nullptr);
    } else {
        about.exec();
    }
}

// The main window's own check at start: only with an update host configured.
void StartUpdateCheck(dialogMain* mainWindow)
{
    if (CWebService::UpdateHost().isEmpty()) {
        WriteTraceLog("RegisterHomePages: no update host, no update check");
        return;
    }
    // The thread has no parent, so destroying the window does not delete it while it may still
    // run; the destroyed handler passes it to ReleaseWhenDone instead.
    auto* thread = new ThreadUpdateOnline(nullptr);
    thread->m_iMode = 0;
    QObject::connect(thread, &ThreadUpdateOnline::signal_NoticeGetUpdateInfoComplete, mainWindow,
        &dialogMain::slot_NoticeGetUpdateInfoComplete, Qt::QueuedConnection);
    QObject::connect(mainWindow, &QObject::destroyed, [thread] { ThreadUpdateOnline::ReleaseWhenDone(thread); });
    thread->start(QThread::InheritPriority);
}
} // namespace

void RegisterHomePages()
{
    dialogMain::RegisterPageFactory(enumStackedWidgetPage_Homepage,
        [](QWidget* parent) { return static_cast<QWidget*>(new formHomepageKestrovaneGearhold(parent)); });
    dialogMain::RegisterPageFactory(
        enumStackedWidgetPage_Setting, [](QWidget* parent) { return static_cast<QWidget*>(new formSetting(parent)); });
    // The present hooks are read, changed and written back, so that hooks set elsewhere keep their
    // values.
    dialogMain::structHooks hooks = dialogMain::Hooks();
    hooks.showUpdateOnline = [](QWidget* mainWindow) { dialogUpdateOnline::ShowUpdateOnline(mainWindow); };
    hooks.showAbout = ShowAbout;
    dialogMain::SetHooks(hooks);
    dialogMain::SetCreatedHook(StartUpdateCheck);
}
