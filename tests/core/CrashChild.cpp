// Child process of the crash tests: binds the crash reporter from the folder
// given (or installs the fallback when it is not there), writes one trace line
// so that the log of this start exists, and crashes with the given signal.
// BLOCK crashes with SIGSEGV under a crash callback that never returns. Any
// further arguments are attached to the report as well.
#include "DllCrashRpt.h"
#include "DllQuillbookQT.h"
#include "Globals.h"
#include "TraceLog.h"

#include <QCoreApplication>
#include <QDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

// A crash callback that blocks for good (as one waiting on a lock the crashed
// thread holds would).
int blockingCallback(void*)
{
    const char text[] = "callback entered\n";
    write(STDOUT_FILENO, text, sizeof text - 1);
    for (;;) {
        pause();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: kg_crash_child <library folder> <log folder> <SEGV|ABRT|BLOCK> [attachment...]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString libDir = QString::fromLocal8Bit(argv[1]);
    g_qstrLogDirFullPathName = QString::fromLocal8Bit(argv[2]);
    g_qstrLogFileFullPathName = g_qstrLogDirFullPathName + "/KestrovaneGearhold.log";
    SetTraceLogFilePath(g_qstrLogFileFullPathName.toLocal8Bit());
    QString error;
    CDllQuillbookQT::Instance().InitData(error, QString::fromLocal8Bit(KG_PROGRAM_DIR));
    WriteTraceLog("child before the crash");

    CDllCrashRpt& dll = CDllCrashRpt::Instance();
    const bool blocking = qstrcmp(argv[3], "BLOCK") == 0;
    if (dll.InitData(&error, libDir) && dll.CanInstall()) {
        InstallCrashRpt();
        if (blocking) {
            dll.crUninstall();
            const std::wstring app = L"KestrovaneGearhold";
            CR_INSTALL_INFOW info {};
            info.cb = sizeof info;
            info.pszAppName = app.c_str();
            info.pfnCrashCallback = blockingCallback;
            dll.SetInstallResult(dll.crInstallW(&info));
        }
        for (int i = 4; i < argc; ++i) {
            const std::wstring file = QString::fromLocal8Bit(argv[i]).toStdWString();
            dll.crAddFile2W(file.c_str(), nullptr, L"attachment", 7);
        }
        printf("reporter %s\n", dll.IsInstalled() ? "installed" : "refused");
    } else {
        printf("fallback %s\n", InstallCrashFileFallback() ? "installed" : "failed");
    }
    fflush(stdout);
    if (qstrcmp(argv[3], "ABRT") == 0) {
        abort();
    }
    raise(SIGSEGV);
    return 0;
}
