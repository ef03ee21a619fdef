/*
 * Loads the logging library and hands lines to it through resolved function pointers. InitData
 * must bind the line writer before WriteLogLPCSTR passes anything on; until then, and after Reset,
 * it returns false. The line writer and the flush are atomics, stored with release and loaded with
 * acquire, so a thread that sees a pointer also sees what was written before it was stored.
 */
#include "DllQuillbookQT.h"
#include "ProgramFolder.h"

#include <QDebug>
#include <QDir>

CDllQuillbookQT& CDllQuillbookQT::Instance()
{
    // Never destroyed: trace lines may still be written while other statics go.
    static auto* instance = new CDllQuillbookQT();
    return *instance;
}

bool CDllQuillbookQT::InitData(QString& error, const QString& folder)
{
    return InitDataDll(error, folder);
}

bool CDllQuillbookQT::InitDataDll(QString& error, const QString& folder)
{
    const QString dir = LibraryFolderOrProgramFolder(folder);
    qDebug() << "current applicationDirPath: " << dir;
    const QString file = dir + "libQuillbook.so";
    qDebug() << file;
    m_QLibrary.setFileName(file);
    if (!m_QLibrary.load()) {
        qDebug() << m_QLibrary.errorString();
        error = QStringLiteral("m_QLibrary.load(libQuillbook.so) failed!\r\nCDllQuillbookQT::InitDataDll");
        return false;
    }
    const auto fail = [&error](const char* name) {
        error
            = QStringLiteral("m_QLibrary.resolve(%1) failed!\r\nCDllQuillbookQT::InitDataDll").arg(QLatin1String(name));
        return false;
    };
    auto lpcstr = reinterpret_cast<FnWriteLogLPCSTR>(m_QLibrary.resolve("WriteLogLPCSTR"));
    if (lpcstr == nullptr) {
        return fail("WriteLogLPCSTR");
    }
    // Published before the other exports are looked up, so lines can be written even when a later
    // name fails.
    m_writeLogLPCSTR.store(lpcstr, std::memory_order_release);
    m_writeLogLPCTSTR = reinterpret_cast<FnWriteLogLPCTSTR>(m_QLibrary.resolve("WriteLogLPCTSTR"));
    if (m_writeLogLPCTSTR == nullptr) {
        return fail("WriteLogLPCTSTR");
    }
    m_writeLogBinary = reinterpret_cast<FnWriteLogBinary>(m_QLibrary.resolve("WriteLogBinary"));
    if (m_writeLogBinary == nullptr) {
        return fail("WriteLogBinary");
    }
    // Optional: a missing export leaves the pointer null, which FlushLogs() skips, and loading
    // still succeeds.
    m_flushLogs.store(reinterpret_cast<FnFlushLogs>(m_QLibrary.resolve("FlushLogs")), std::memory_order_release);
    return true;
}

bool CDllQuillbookQT::WriteLogLPCSTR(const char* logFilePath, const char* text)
{
    // Read once into a local, so a Reset between the test and the call cannot turn the called
    // pointer null.
    const FnWriteLogLPCSTR fn = m_writeLogLPCSTR.load(std::memory_order_acquire);
    if (fn == nullptr) {
        return false;
    }
    fn(logFilePath, text);
    return true;
}

void CDllQuillbookQT::FlushLogs()
{
    if (const FnFlushLogs fn = m_flushLogs.load(std::memory_order_acquire)) {
        fn();
    }
}

void CDllQuillbookQT::Reset()
{
    // Comes first, while the pointer is still bound; after the next line this object could no
    // longer flush held lines.
    FlushLogs();
    m_flushLogs.store(nullptr, std::memory_order_release);
    m_writeLogLPCSTR.store(nullptr, std::memory_order_release);
    m_writeLogLPCTSTR = nullptr;
    m_writeLogBinary = nullptr;
}
