/*
 * Loads libHostMetrics.so at run time and forwards metric queries to the functions found in it.
 * InitData resolves each exported name into a function pointer, and the getters call through these
 * pointers, returning 0 where one is null. All callers share one instance, so InitData should have
 * finished before other threads start to query.
 */
#include "DllHostMetrics.h"

#include "ProgramFolder.h"
#include "TraceLog.h"

// The object is created on first use and never deleted, so it stays valid even while other static
// objects are destroyed at exit.
CDllHostMetrics& CDllHostMetrics::Instance()
{
    static auto* instance = new CDllHostMetrics();
    return *instance;
}

// Bound during static initialisation; a static initialiser in another source file should call
// Instance() instead, as the order between files is not fixed.
CDllHostMetrics& g_dllHostMetrics = CDllHostMetrics::Instance();

bool CDllHostMetrics::InitData(QString& error, const QString& folder)
{
    TRACE_SCOPE("CDllHostMetrics::InitData");
    return InitDataDll(error, folder);
}

bool CDllHostMetrics::InitDataDll(QString& error, const QString& folder)
{
    TRACE_SCOPE("CDllHostMetrics::InitDataDll");
    const QString dir = LibraryFolderOrProgramFolder(folder);
    WriteTraceLog("strCurrentPath(%s)", dir.toUtf8().constData());
    // No separator is added, so the folder must already end with one.
    const QString path = dir + QStringLiteral("libHostMetrics.so");
    WriteTraceLog("strDllFullPath(%s)", path.toUtf8().constData());
    m_QLibrary.setFileName(path);
    if (!m_QLibrary.load()) {
        error = QStringLiteral("m_QLibrary.load(libHostMetrics.so) failed!") + m_QLibrary.errorString()
            + QStringLiteral("\r\nCDllHostMetrics::InitDataDll");
        WriteLogText(error);
        WriteTraceLog("CDllHostMetrics::InitDataDll Exit - return false");
        return false;
    }
    // Casts the address to whatever pointer type the slot has, so the slot's declaration must
    // match the library's function exactly; nothing checks it. A missing name is logged but does
    // not stop the loading: InitDataDll still returns true, and error holds the text for the last
    // name not found.
    const auto resolve = [this, &error](const char* name, auto& slot) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(m_QLibrary.resolve(name));
        if (slot == nullptr) {
            error = QStringLiteral("m_QLibrary.resolve(%1) failed!").arg(QLatin1String(name)) + m_QLibrary.errorString()
                + QStringLiteral("\r\nCDllHostMetrics::InitDataDll");
            WriteLogText(error);
        }
    };
    resolve("GetCPUUsage", m_GetCPUUsage);
    resolve("GetGPUUsage", m_GetGPUUsage);
    resolve("GetMemoryUsage", m_GetMemoryUsage);
    resolve("GetStorageUsage", m_GetStorageUsage);
    resolve("GetStorageTotalBytes", m_GetStorageTotalBytes);
    resolve("GetNetworkSpeedSend", m_GetNetworkSpeedSend);
    resolve("GetNetworkSpeedDownload", m_GetNetworkSpeedDownload);
    resolve("GetFreeMemory", m_GetFreeMemory);
    resolve("GetCurrentUserName", m_GetCurrentUserName);
    return true;
}

// As in the getters below, 0 can be a real reading or mean that the function was not found.
int CDllHostMetrics::GetCPUUsage()
{
    return m_GetCPUUsage ? m_GetCPUUsage() : 0;
}
int CDllHostMetrics::GetGPUUsage()
{
    return m_GetGPUUsage ? m_GetGPUUsage() : 0;
}
int CDllHostMetrics::GetMemoryUsage()
{
    return m_GetMemoryUsage ? m_GetMemoryUsage() : 0;
}
int CDllHostMetrics::GetStorageUsage()
{
    return m_GetStorageUsage ? m_GetStorageUsage() : 0;
}
int CDllHostMetrics::GetNetworkSpeedSend()
{
    return m_GetNetworkSpeedSend ? m_GetNetworkSpeedSend() : 0;
}
int CDllHostMetrics::GetNetworkSpeedDownload()
{
    return m_GetNetworkSpeedDownload ? m_GetNetworkSpeedDownload() : 0;
}

// When the function was not found, the outputs are left untouched, so callers should set them
// beforehand. The same holds for the two methods below.
int CDllHostMetrics::GetFreeMemory(int* totalMB, int* usedMB)
{
    return m_GetFreeMemory ? m_GetFreeMemory(totalMB, usedMB) : 0;
}

int CDllHostMetrics::GetStorageTotalBytes(uint64_t* totalBytes, uint64_t* freeBytes)
{
    return m_GetStorageTotalBytes ? m_GetStorageTotalBytes(totalBytes, freeBytes) : 0;
}

int CDllHostMetrics::GetCurrentUserName(char* buffer, unsigned size)
{
    return m_GetCurrentUserName ? m_GetCurrentUserName(buffer, size) : 0;
}
