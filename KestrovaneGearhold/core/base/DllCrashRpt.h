// Binding of the crash reporter libCrashRpt.so, loaded by name from the program
// folder. When it is missing (or has no install function) start-up installs the
// fallback instead, which writes a crash file into the same per-user folder.
#pragma once

#include "CrashRpt.h"

#include <QLibrary>
#include <QString>

class CDllCrashRpt {
public:
    static CDllCrashRpt& Instance();

    // Loads the library and resolves its exports; false when it cannot be loaded.
    bool InitData(QString* error = nullptr, const QString& folder = QString());
    bool InitDataDll(QString* error = nullptr, const QString& folder = QString());

    bool CanInstall() const { return m_pfn_crInstallW != nullptr; }
    bool IsInstalled() const { return m_nInstallResult == 0; }

    int crInstallW(const CR_INSTALL_INFOW* info);
    int crUninstall();
    int crGetLastErrorMsgW(wchar_t* buffer, unsigned size);
    int crAddFile2W(const wchar_t* file, const wchar_t* destName, const wchar_t* description, unsigned flags);
    int crAddScreenshot2(unsigned flags, int jpegQuality);
    int crAddScreenshot(unsigned flags);

    // Uninstalls at exit when the installation of start-up succeeded.
    void UninstallAtExit();

    void SetInstallResult(int result) { m_nInstallResult = result; }

private:
    CDllCrashRpt() = default;

    QLibrary m_hModule;
    decltype(&::crInstallW) m_pfn_crInstallW = nullptr;
    decltype(&::crInstallA) m_pfn_crInstallA = nullptr;
    decltype(&::crUninstall) m_pfn_crUninstall = nullptr;
    decltype(&::crGetLastErrorMsgW) m_pfn_crGetLastErrorMsgW = nullptr;
    decltype(&::crGetLastErrorMsgA) m_pfn_crGetLastErrorMsgA = nullptr;
    decltype(&::crAddFile2W) m_pfn_crAddFile2W = nullptr;
    decltype(&::crAddFile2A) m_pfn_crAddFile2A = nullptr;
    decltype(&::crAddPropertyW) m_pfn_crAddPropertyW = nullptr;
    decltype(&::crAddPropertyA) m_pfn_crAddPropertyA = nullptr;
    decltype(&::crAddScreenshot) m_pfn_crAddScreenshot = nullptr;
    decltype(&::crAddScreenshot2) m_pfn_crAddScreenshot2 = nullptr;
    decltype(&::crAddRegKeyW) m_pfn_crAddRegKeyW = nullptr;
    decltype(&::crAddRegKeyA) m_pfn_crAddRegKeyA = nullptr;
    int m_nInstallResult = -1;
};

// Installs the library with the application's report settings and attaches the
// trace log of this start (the files of this hour and process) and the mouse
// library's log. Always true.
bool InstallCrashRpt();

// Fallback when the library is missing: fatal signals write
// "<yyyy_MM_dd_hh_mm_ss>.<pid>.dmp" (signal and backtrace) into the per-user
// crash folder. reportRoot empty: the default per-user folder.
bool InstallCrashFileFallback(const QString& reportRoot = QString());
