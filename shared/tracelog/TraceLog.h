// Trace log of the application and of the cooler library: entry and exit lines
// per function, indented per nesting depth of the calling thread, and printf-style
// lines, all handed as UTF-8 to the Quillbook library together with the log path.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// The user's trace-log folder, "$XDG_STATE_HOME/KestrovaneGearhold/Logs" (or
// "~/.local/state/..."), made 0700 and checked as the user's own
// (kguserdirs::TraceLogFolder(), which the libraries without Qt use too).
// Empty when it cannot be used: nothing is logged then, and the first call
// says so on standard error with the folder at fault and the reason.
QString TraceLogFolder();

// Log file path (local 8-bit) that every line is written to. Set once by the
// owner of the image (start-up, or the cooler library's initialisation).
void SetTraceLogFilePath(const QByteArray& logFilePathLocal8Bit);
QByteArray TraceLogFilePath();

// True when the logging library is bound and the calling thread is not quiet
// (CTraceQuiet), so callers can skip costly formatting (hex dumps and the like)
// while nothing would be written.
bool TraceLogEnabled();

// Writes the lines the logging library still holds; called by the crash
// handler and at exit (the library writes them within a moment on its own).
// Writes the summaries of repeated lines owed by now first.
void FlushTraceLog();

// A site (one call of a writer in the code, or one line of a scope) that
// writes more than kTraceRepeatLimit lines within a second writes no more in
// that second; the lines left out are counted, and after the second one line
// says so: the last of them, then " … repeated K times". The summary goes out
// with the next line written, or at the next FlushTraceLog. Standard error
// has the same limit (WriteSiteLine).
constexpr int kTraceRepeatLimit = 500;
constexpr int kTraceRepeatWindowMs = 1000;

// The limit per site on a clock of the caller's (milliseconds), for the trace
// log and standard error alike. Thread-safe.
class CRepeatLimiter {
public:
    CRepeatLimiter();
    ~CRepeatLimiter();
    CRepeatLimiter(const CRepeatLimiter&) = delete;
    CRepeatLimiter& operator=(const CRepeatLimiter&) = delete;

    // True when the line of the site (where, line) is to be written at nowMs;
    // the summaries owed by then are added to summaries first.
    bool Admit(const void* where, int line, const QByteArray& text, qint64 nowMs, std::vector<QByteArray>& summaries);
    // Adds the summaries owed by nowMs: those of seconds that have ended. Gives
    // up at once when another thread holds the limiter (a crash handler must
    // not wait for it).
    void TryCollect(qint64 nowMs, std::vector<QByteArray>& summaries);

private:
    struct State;
    State* m_state;
};

// One line of a site the caller names (where, line): text to the trace log
// and, when terminal is not empty, terminal (a line without its end) to
// standard error, each under its own limit per site; summaries owed on
// standard error are written before the line, and at FlushTraceLog.
void WriteSiteLine(const void* where, int line, const QByteArray& text, const QByteArray& terminal);

// printf-style line with the calling thread's indentation ("----" per depth).
bool WriteTraceLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Qt printf-style line without indentation (format and %s arguments are UTF-8).
bool WriteLogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One text line without indentation; false for an empty text.
bool WriteLogText(const QString& text);

// Current nesting depth of the calling thread.
int TraceDepth();

class CTraceScope {
public:
    enum Kind { Function = 0, Lifetime = 1 };
    explicit CTraceScope(const char* name, int kind = Function);
    ~CTraceScope();
    CTraceScope(const CTraceScope&) = delete;
    CTraceScope& operator=(const CTraceScope&) = delete;

private:
    const char* m_name;
    int m_kind;
};

// While one lives, the calling thread writes no trace lines (scopes still keep
// their depth): for requests repeated every few seconds, which would otherwise
// fill the log and wake its writer while the program is idle. Nests.
class CTraceQuiet {
public:
    CTraceQuiet();
    ~CTraceQuiet();
    CTraceQuiet(const CTraceQuiet&) = delete;
    CTraceQuiet& operator=(const CTraceQuiet&) = delete;

private:
    bool m_previous;
};

// Opens a function scope named after the current function, e.g. TRACE_SCOPE("CFoo::Bar").
#define KG_TRACE_CAT2(a, b) a##b
#define KG_TRACE_CAT(a, b) KG_TRACE_CAT2(a, b)
#define TRACE_SCOPE(name) CTraceScope KG_TRACE_CAT(traceScope_, __LINE__)(name)
