// Binding of the logging library libQuillbook.so, loaded by name from a folder
// (the program folder by default).
#pragma once

#include <QLibrary>
#include <QString>
#include <atomic>
#include <cstddef>

class CDllQuillbookQT {
public:
    using FnWriteLogLPCSTR = int (*)(const char* logFilePath, const char* text);
    using FnWriteLogLPCTSTR = int (*)(const char* logFilePath, const wchar_t* text);
    using FnWriteLogBinary = int (*)(const char* logFilePath, const char* caption, const void* data, size_t size);
    using FnFlushLogs = int (*)();

    static CDllQuillbookQT& Instance();

    // Loads "libQuillbook.so" from folder (program folder when empty) and resolves
    // its three exports; false with the error text when one step fails. Pointers
    // resolved before a failure stay usable.
    bool InitData(QString& error, const QString& folder = QString());
    bool InitDataDll(QString& error, const QString& folder = QString());

    // Hands one line to the library; false when WriteLogLPCSTR is not bound.
    bool WriteLogLPCSTR(const char* logFilePath, const char* text);
    // Writes the lines the library still holds (a library without the export
    // writes every line at once). Safe from the crash handler.
    void FlushLogs();
    bool IsBound() const { return m_writeLogLPCSTR.load(std::memory_order_acquire) != nullptr; }

    // Forgets the bound functions (tests); the library itself stays loaded.
    void Reset();

private:
    CDllQuillbookQT() = default;

    QLibrary m_QLibrary;
    std::atomic<FnWriteLogLPCSTR> m_writeLogLPCSTR { nullptr };
    FnWriteLogLPCTSTR m_writeLogLPCTSTR = nullptr;
    FnWriteLogBinary m_writeLogBinary = nullptr;
    std::atomic<FnFlushLogs> m_flushLogs { nullptr };
};
