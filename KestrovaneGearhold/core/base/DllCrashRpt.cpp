/*
 * Binds to the crash reporter library at run time and registers this process with it. InitData()
 * loads the library and fills one function pointer per export; the cr... wrappers forward through
 * those pointers. InstallCrashRpt() then installs the reporter, stores the result in the single
 * CDllCrashRpt instance and attaches logs and screenshots; UninstallAtExit() reads that stored
 * result. Loading has to come before InstallCrashRpt(), because a wrapper without its pointer does
 * nothing and returns 0. InstallCrashFileFallback() needs none of this and goes through kgcrash
 * instead.
 */
#include "DllCrashRpt.h"

#include "CrashWriter.h"
#include "Globals.h"
#include "ProgramFolder.h"
#include "TraceLog.h"
#include "UserDirs.h"

#include <QCoreApplication>
#include <QDebug>

#include <ctime>
#include <string>
#include <type_traits>

namespace {

int crashCallback(void*)
{
    FlushTraceLog(); // the report attaches the trace log
    return 1; // go on with the report
}

std::wstring wide(const QString& text)
{
    return text.toStdWString();
}

} // namespace

CDllCrashRpt& CDllCrashRpt::Instance()
{
    // Allocated once and never deleted, so no destructor unloads or resets anything during static
    // destruction, and UninstallAtExit() can still use the instance late in the exit.
    static auto* instance = new CDllCrashRpt();
    return *instance;
}

bool CDllCrashRpt::InitData(QString* error, const QString& folder)
{
    CTraceScope scope("CDllCrashRpt::InitData");
    return InitDataDll(error, folder);
}

bool CDllCrashRpt::InitDataDll(QString* error, const QString& folder)
{
    CTraceScope scope("CDllCrashRpt::InitDataDll");
    m_hModule.setFileName(LibraryFolderOrProgramFolder(folder) + "libCrashRpt.so");
    if (!m_hModule.load()) {
        if (error != nullptr) {
            *error = QStringLiteral("CDllCrashRpt::InitDataDll : LoadLibrary failed! %1").arg(m_hModule.errorString());
        }
        return false;
    }
    // The cast takes its type from the member passed in, which has the type of the function
    // declared in CrashRpt.h, so each pointer matches its declaration without being spelled out.
    const auto resolve = [&](auto& pointer, const char* name) {
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(m_hModule.resolve(name));
        // A missing export does not make loading fail: its pointer stays null and the function
        // still returns true. Each miss overwrites the text before it, so with crInstallA and
        // crAddRegKeyA both missing, error names crAddRegKeyA.
        if (pointer == nullptr && error != nullptr) {
            *error = QStringLiteral("CDllCrashRpt::InitDataDll : GetProcAddress(m_pfn_%1) failed!").arg(name);
        }
    };
    resolve(m_pfn_crInstallW, "crInstallW");
    resolve(m_pfn_crInstallA, "crInstallA");
    resolve(m_pfn_crUninstall, "crUninstall");
    resolve(m_pfn_crGetLastErrorMsgW, "crGetLastErrorMsgW");
    resolve(m_pfn_crGetLastErrorMsgA, "crGetLastErrorMsgA");
    resolve(m_pfn_crAddFile2W, "crAddFile2W");
    resolve(m_pfn_crAddFile2A, "crAddFile2A");
    resolve(m_pfn_crAddPropertyW, "crAddPropertyW");
    resolve(m_pfn_crAddPropertyA, "crAddPropertyA");
    resolve(m_pfn_crAddScreenshot, "crAddScreenshot");
    resolve(m_pfn_crAddScreenshot2, "crAddScreenshot2");
    resolve(m_pfn_crAddRegKeyW, "crAddRegKeyW");
    resolve(m_pfn_crAddRegKeyA, "crAddRegKeyA");
    return true;
}

int CDllCrashRpt::crInstallW(const CR_INSTALL_INFOW* info)
{
    // A null pointer gives 0, the same value as a successful installation. CanInstall() is what
    // tells the two apart, so ask it before installing.
    return m_pfn_crInstallW ? m_pfn_crInstallW(info) : 0;
}

int CDllCrashRpt::crUninstall()
{
    return m_pfn_crUninstall ? m_pfn_crUninstall() : 0;
}

int CDllCrashRpt::crGetLastErrorMsgW(wchar_t* buffer, unsigned size)
{
    // Without the export the buffer is left as the caller passed it, so the caller has to hand in
    // one that already holds a terminated string.
    return m_pfn_crGetLastErrorMsgW ? m_pfn_crGetLastErrorMsgW(buffer, size) : 0;
}

int CDllCrashRpt::crAddFile2W(const wchar_t* file, const wchar_t* destName, const wchar_t* description, unsigned flags)
{
    return m_pfn_crAddFile2W ? m_pfn_crAddFile2W(file, destName, description, flags) : 0;
}

int CDllCrashRpt::crAddScreenshot2(unsigned flags, int jpegQuality)
{
    return m_pfn_crAddScreenshot2 ? m_pfn_crAddScreenshot2(flags, jpegQuality) : 0;
}

int CDllCrashRpt::crAddScreenshot(unsigned flags)
{
    return m_pfn_crAddScreenshot ? m_pfn_crAddScreenshot(flags) : 0;
}

void CDllCrashRpt::UninstallAtExit()
{
    // The result starts at -1 and becomes 0 through SetInstallResult(), so nothing is uninstalled
    // when no installation took place or it failed.
    if (m_pfn_crUninstall != nullptr && m_nInstallResult == 0) {
        m_pfn_crUninstall();
        // Back to -1, so that a second call does nothing and IsInstalled() turns false.
        m_nInstallResult = -1;
    }
}

bool InstallCrashRpt()
{
    CDllCrashRpt& dll = CDllCrashRpt::Instance();
    // These strings own the text that info points to, so they have to live until crInstallW() has
    // returned.
    const std::wstring appName = L"KestrovaneGearhold";
    const std::wstring subject = L"KestrovaneGearhold Error Report";
    const std::wstring restart = L"/restart";
    // The braces zero every field, so those not set below reach the library as null or 0.
    CR_INSTALL_INFOW info {};
    info.cb = sizeof(info);
    info.pszAppName = appName.c_str();
    info.pszEmailSubject = subject.c_str();
    info.pszUrl = nullptr; // reports stay on this machine
    info.pfnCrashCallback = crashCallback;
    info.uPriorities[0] = 3;
    info.uPriorities[1] = -1;
    info.uPriorities[2] = -1;
    info.dwFlags = 0x401FFF;
    info.uMiniDumpType = 0;
    info.pszRestartCmdLine = restart.c_str();
    info.nRestartTimeout = 50;
    const int result = dll.crInstallW(&info);
    // Stored on failure too: UninstallAtExit() and IsInstalled() depend on it.
    dll.SetInstallResult(result);
    if (result != 0) {
        // Zero-filled, so the conversion below finds a terminator and logs an empty message when
        // the library writes none.
        wchar_t message[256] = {};
        dll.crGetLastErrorMsgW(message, 256);
        WriteTraceLog("%s %d crInstallW failed: %s", "InstallCrashRpt", __LINE__,
            QString::fromWCharArray(message).toUtf8().constData());
    }

    if (g_qstrLogDirFullPathName.isEmpty()) {
        // No log folder of the user's own: no logs to attach.
        dll.crAddScreenshot2(26, 10);
        dll.crAddScreenshot(1);
        return true;
    }
    // The trace log of this start: the files of this hour (stamped as the log
    // writer stamps its file names) and this process.
    const QString hour = QString::fromStdString(kguserdirs::LocalHourStamp(std::time(nullptr)));
    const QString logPattern = QStringLiteral("%1/*%2.%3.*.data")
                                   .arg(g_qstrLogDirFullPathName, hour)
                                   .arg(QCoreApplication::applicationPid());
    qDebug() << "InstallCrashRpt" << __LINE__ << logPattern;
    WriteTraceLog("%s %d %s", "InstallCrashRpt", __LINE__, logPattern.toUtf8().constData());
    const std::wstring log1 = wide(logPattern);
    const std::wstring desc1 = L"Log File1";
    dll.crAddFile2W(log1.c_str(), nullptr, desc1.c_str(), 7);

    // The mouse library's log, in its folder of the same trace-log folder.
    const QString mouseLog = g_qstrLogDirFullPathName + "/Pointerwire/async_log.log";
    qDebug() << "InstallCrashRpt" << __LINE__ << mouseLog;
    WriteTraceLog("%s %d %s", "InstallCrashRpt", __LINE__, mouseLog.toUtf8().constData());
    const std::wstring log3 = wide(mouseLog);
    const std::wstring desc3 = L"Log File3";
    dll.crAddFile2W(log3.c_str(), nullptr, desc3.c_str(), 7);

    dll.crAddScreenshot2(26, 10);
    dll.crAddScreenshot(1);
    return true;
}

bool InstallCrashFileFallback(const QString& reportRoot)
{
    QByteArray root = reportRoot.toLocal8Bit();
    if (root.isEmpty()) {
        // An empty reportRoot selects the default folder; if there is none, nothing is installed
        // and the result is false.
        char buf[1024];
        if (!kgcrash::DefaultReportRoot("KestrovaneGearhold", buf, sizeof buf)) {
            return false;
        }
        // Copies the text out of buf, which ends with this block while root is still needed below.
        root = buf;
    }
    return kgcrash::Install(root.constData(), kgcrash::Mode::SingleFile);
}
