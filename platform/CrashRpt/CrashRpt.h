// Exports of libCrashRpt.so, the crash reporter loaded by name by the
// application. Installing it catches fatal signals and writes a local report
// (signal, backtrace and copies of the attached files) into a per-user folder.
// Nothing is uploaded.
#pragma once

#include <cwchar>

#define CRASHRPT_EXPORT extern "C" __attribute__((visibility("default")))

typedef int (*PFN_CRASH_CALLBACK)(void* info);

// Installation record. cb is the size of the record the caller knows.
struct CR_INSTALL_INFOW {
    unsigned cb;
    const wchar_t* pszAppName; // names the report folder
    const wchar_t* pszEmailTo; // kept, not used
    const wchar_t* pszEmailSubject; // written into the report
    const wchar_t* pszUrl; // kept, not used: reports stay local
    PFN_CRASH_CALLBACK pfnCrashCallback; // returns 0 to skip the report
    int uPriorities[3];
    unsigned dwFlags;
    const wchar_t* pszPrivacyPolicyURL;
    unsigned uMiniDumpType;
    const wchar_t* pszRestartCmdLine;
    int nRestartTimeout;
    const wchar_t* pszErrorReportSaveDir; // absolute folder; empty: the per-user default
};

struct CR_INSTALL_INFOA {
    unsigned cb;
    const char* pszAppName;
    const char* pszEmailTo;
    const char* pszEmailSubject;
    const char* pszUrl;
    PFN_CRASH_CALLBACK pfnCrashCallback;
    int uPriorities[3];
    unsigned dwFlags;
    const char* pszPrivacyPolicyURL;
    unsigned uMiniDumpType;
    const char* pszRestartCmdLine;
    int nRestartTimeout;
    const char* pszErrorReportSaveDir;
};

// Flags of crAddFile2: copy into the report, missing file is no error, removable.
#define CR_AF_TAKE_ORIGINAL_FILE 0
#define CR_AF_MAKE_FILE_COPY 1
#define CR_AF_MISSING_FILE_OK 2
#define CR_AF_ALLOW_DELETE 4

// All return 0 on success, non-zero on failure (the reason from crGetLastErrorMsg).
CRASHRPT_EXPORT int crInstallW(const CR_INSTALL_INFOW* info);
CRASHRPT_EXPORT int crInstallA(const CR_INSTALL_INFOA* info);
CRASHRPT_EXPORT int crUninstall();
CRASHRPT_EXPORT int crGetLastErrorMsgW(wchar_t* buffer, unsigned size);
CRASHRPT_EXPORT int crGetLastErrorMsgA(char* buffer, unsigned size);
// file may hold '*' wildcards in its name part; destName and description are kept.
CRASHRPT_EXPORT int crAddFile2W(
    const wchar_t* file, const wchar_t* destName, const wchar_t* description, unsigned flags);
CRASHRPT_EXPORT int crAddFile2A(const char* file, const char* destName, const char* description, unsigned flags);
CRASHRPT_EXPORT int crAddPropertyW(const wchar_t* name, const wchar_t* value);
CRASHRPT_EXPORT int crAddPropertyA(const char* name, const char* value);
// Screenshots are accepted and not taken: a signal handler cannot draw safely.
CRASHRPT_EXPORT int crAddScreenshot(unsigned flags);
CRASHRPT_EXPORT int crAddScreenshot2(unsigned flags, int jpegQuality);
// Registry keys have no meaning here; accepted and ignored.
CRASHRPT_EXPORT int crAddRegKeyW(const wchar_t* key, const wchar_t* destFile, unsigned flags);
CRASHRPT_EXPORT int crAddRegKeyA(const char* key, const char* destFile, unsigned flags);
