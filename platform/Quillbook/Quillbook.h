// Exports of libQuillbook.so. Each call records one text as one entry of the
// log named by logFilePath; every export may be called from any thread.
#pragma once

#include <cstddef>
#include <cwchar>

#define QUILLBOOK_EXPORT extern "C" __attribute__((visibility("default")))

// Writes the UTF-8 text as one entry. Returns 0 when written, -1 otherwise.
QUILLBOOK_EXPORT int WriteLogLPCSTR(const char* logFilePath, const char* text);
// The same for a wide-character text (converted to UTF-8).
QUILLBOOK_EXPORT int WriteLogLPCTSTR(const char* logFilePath, const wchar_t* text);
// Writes a caption followed by a hex dump of the bytes.
QUILLBOOK_EXPORT int WriteLogBinary(const char* logFilePath, const char* caption, const void* data, size_t size);
