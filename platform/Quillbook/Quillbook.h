// Exports of libQuillbook.so. Each call records one text as one entry of the
// log named by logFilePath; every export may be called from any thread.
// Entries are written in batches (within a fraction of a second, at exit, or
// at once by FlushLogs).
#pragma once

#include <cstddef>
#include <cwchar>

#define QUILLBOOK_EXPORT extern "C" __attribute__((visibility("default")))

// Writes every waiting entry now; safe from a crash handler. Returns 0.
QUILLBOOK_EXPORT int FlushLogs();
// Records the UTF-8 text as one entry. Returns 0 when taken, -1 when the log
// file cannot be opened.
QUILLBOOK_EXPORT int WriteLogLPCSTR(const char* logFilePath, const char* text);
// The same for a wide-character text (converted to UTF-8).
QUILLBOOK_EXPORT int WriteLogLPCTSTR(const char* logFilePath, const wchar_t* text);
// Writes a caption followed by a hex dump of the bytes.
QUILLBOOK_EXPORT int WriteLogBinary(const char* logFilePath, const char* caption, const void* data, size_t size);
