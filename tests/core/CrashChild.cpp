// Child process of the crash tests: binds the crash reporter from the folder
// given (or installs the fallback when it is not there), writes one trace line
// so that the log of this start exists, and crashes with the given signal.
#include "DllCrashRpt.h"
#include "DllQuillbookQT.h"
#include "Globals.h"
#include "TraceLog.h"

#include <QCoreApplication>
#include <QDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: kg_crash_child <library folder> <log folder> <SEGV|ABRT>\n");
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
    if (dll.InitData(&error, libDir) && dll.CanInstall()) {
        InstallCrashRpt();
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
