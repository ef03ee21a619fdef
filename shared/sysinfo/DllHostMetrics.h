// Binding of libHostMetrics.so, loaded by name from a folder (the program
// folder by default) and resolved export by export. A call-through whose
// export is missing returns 0 and leaves its arguments untouched.
#pragma once

#include <QLibrary>
#include <QString>

#include <cstdint>

class CDllHostMetrics {
public:
    using FnNoArgs = int (*)();
    using FnGetFreeMemory = int (*)(int* totalMB, int* usedMB);
    using FnGetStorageTotalBytes = int (*)(uint64_t* totalBytes, uint64_t* freeBytes);
    using FnGetCurrentUserName = int (*)(char* buffer, unsigned size);

    // The process's one binding (never destroyed, so nothing unloads during
    // static destruction).
    static CDllHostMetrics& Instance();

    CDllHostMetrics() = default;
    CDllHostMetrics(const CDllHostMetrics&) = delete;
    CDllHostMetrics& operator=(const CDllHostMetrics&) = delete;

    // Start-up calls this once (and once more when it fails). True when the
    // library was loaded; names that did not resolve are reported in error
    // and their call-throughs return 0.
    bool InitData(QString& error, const QString& folder = QString());
    bool InitDataDll(QString& error, const QString& folder = QString());
    bool IsLoaded() const { return m_GetCPUUsage != nullptr || m_QLibrary.isLoaded(); }

    int GetCPUUsage();
    int GetGPUUsage();
    int GetFreeMemory(int* totalMB, int* usedMB);
    int GetMemoryUsage();
    int GetStorageUsage();
    int GetStorageTotalBytes(uint64_t* totalBytes, uint64_t* freeBytes);
    int GetNetworkSpeedSend();
    int GetNetworkSpeedDownload();
    int GetCurrentUserName(char* buffer, unsigned size);

private:
    QLibrary m_QLibrary;
    FnNoArgs m_GetCPUUsage = nullptr;
    FnNoArgs m_GetGPUUsage = nullptr;
    FnGetFreeMemory m_GetFreeMemory = nullptr;
    FnNoArgs m_GetMemoryUsage = nullptr;
    FnNoArgs m_GetStorageUsage = nullptr;
    FnGetStorageTotalBytes m_GetStorageTotalBytes = nullptr;
    FnNoArgs m_GetNetworkSpeedSend = nullptr;
    FnNoArgs m_GetNetworkSpeedDownload = nullptr;
    FnGetCurrentUserName m_GetCurrentUserName = nullptr;
};

// The process's binding (the same object as CDllHostMetrics::Instance()).
extern CDllHostMetrics& g_dllHostMetrics;
