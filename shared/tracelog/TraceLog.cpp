/*
 * Writes trace lines through CDllQuillbookQT and terminal lines to standard error, each behind a
 * CRepeatLimiter shared by the threads of the process. A writer names a site, and Admit decides
 * whether its line goes out or is only counted. Summaries are gathered under the limiter's lock
 * but written after its release, ahead of the admitted line. Nesting depth and quiet belong to the
 * thread, while the log path is one value behind a mutex, read anew for each write.
 */
#include "TraceLog.h"

#include "DllQuillbookQT.h"
#include "LogFolder.h"
#include "UserDirs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

thread_local int t_depth = 0;
thread_local bool t_quiet = false;

QMutex& pathMutex()
{
    // Never deleted, like the path itself, because lines written during static destruction still
    // read it.
    static auto* mutex = new QMutex();
    return *mutex;
}

QByteArray& pathStorage()
{
    static auto* path = new QByteArray();
    return *path;
}

// Where a line comes from: the caller's code address, or a scope's name and
// which of its lines.
struct Site {
    // Compared by address, not by text: equal names stored at two addresses are two sites.
    const void* where = nullptr;
    int line = 0;
    bool operator==(const Site& other) const { return where == other.where && line == other.line; }
};

struct SiteHash {
    size_t operator()(const Site& s) const { return std::hash<const void*>()(s.where) ^ static_cast<size_t>(s.line); }
};

// The clock of the process's limiters.
qint64 nowMs()
{
    static const auto* clock = [] {
        auto* timer = new QElapsedTimer();
        timer->start();
        return timer;
    }();
    return clock->elapsed();
}

// The trace log's limiter, and standard error's. Never destroyed: lines may
// come during static destruction.
CRepeatLimiter& traceLimiter()
{
    static auto* limiter = new CRepeatLimiter();
    return *limiter;
}

CRepeatLimiter& terminalLimiter()
{
    static auto* limiter = new CRepeatLimiter();
    return *limiter;
}

} // namespace

// Lines of one site beyond kTraceRepeatLimit within a second are not written
// but counted; once that second is over, one line says how many there were.
struct CRepeatLimiter::State {
    // A window opens with a site's first line, not on a full second of the clock.
    struct Count {
        qint64 windowStartMs = 0;
        int written = 0;
        int suppressed = 0;
        QByteArray lastSuppressed;
    };
    // No hard cap: passing it only makes Admit call forgetQuiet, which keeps sites with an open
    // window or a summary owed.
    static constexpr size_t kMaxSites = 4096;
    static constexpr int kSummaryLineBytes = 200;

    // The caller holds mutex. Clearing suppressed makes each summary go out once; the window
    // itself is restarted by Admit at the site's next line.
    void collectEnded(qint64 now, std::vector<QByteArray>& summaries)
    {
        // Admit comes here for each line, so the walk over the whole table is spared while no
        // summary is owed.
        if (sitesWithSuppressed == 0) {
            return;
        }
        for (auto& [site, c] : sites) {
            if (c.suppressed > 0 && now - c.windowStartMs >= kTraceRepeatWindowMs) {
                summaries.push_back(c.lastSuppressed.left(kSummaryLineBytes)
                    + QStringLiteral(" \u2026 repeated %1 times").arg(c.suppressed).toUtf8());
                c.suppressed = 0;
                c.lastSuppressed.clear();
                --sitesWithSuppressed;
            }
        }
    }

    // Forgetting a site whose window is over loses nothing, since its next line would open a new
    // window anyway. One with suppressed lines stays until its summary is collected. The caller
    // holds mutex.
    void forgetQuiet(qint64 now)
    {
        for (auto it = sites.begin(); it != sites.end();) {
            if (it->second.suppressed == 0 && now - it->second.windowStartMs >= kTraceRepeatWindowMs) {
                it = sites.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex mutex;
    std::unordered_map<Site, Count, SiteHash> sites;
    int sitesWithSuppressed = 0;
};

CRepeatLimiter::CRepeatLimiter()
    : m_state(new State())
{
}

CRepeatLimiter::~CRepeatLimiter()
{
    delete m_state;
}

// Example: a site sends 520 lines between 0 and 300 ms. The first 500 return true, the other 20
// are counted, and the first call for any site at 1000 ms or later receives "repeated 20 times".
bool CRepeatLimiter::Admit(
    const void* where, int line, const QByteArray& text, qint64 now, std::vector<QByteArray>& summaries)
{
    State& s = *m_state;
    std::lock_guard<std::mutex> lock(s.mutex);
    // Has to come before the window is restarted below, or an ended window's count would run on
    // into the new one.
    s.collectEnded(now, summaries);
    if (s.sites.size() > State::kMaxSites) {
        s.forgetQuiet(now);
    }
    State::Count& c = s.sites[Site { where, line }];
    // A written of 0 marks an entry just inserted; its windowStartMs of 0 could not, as the clock
    // itself starts at 0.
    if (c.written == 0 || now - c.windowStartMs >= kTraceRepeatWindowMs) {
        c.windowStartMs = now;
        c.written = 0;
    }
    if (c.written < kTraceRepeatLimit) {
        ++c.written;
        return true;
    }
    // Only the first suppressed line of a window raises the number of sites, matching the single
    // decrement in collectEnded.
    if (c.suppressed++ == 0) {
        ++s.sitesWithSuppressed;
    }
    c.lastSuppressed = text;
    return false;
}

void CRepeatLimiter::TryCollect(qint64 now, std::vector<QByteArray>& summaries)
{
    // The thread that crashed may itself hold the mutex, and waiting would then never end.
    // Summaries not collected stay owed for a later call.
    std::unique_lock<std::mutex> lock(m_state->mutex, std::try_to_lock);
    if (lock.owns_lock()) {
        m_state->collectEnded(now, summaries);
    }
}

namespace {

bool writeRaw(const QByteArray& utf8)
{
    const QByteArray path = TraceLogFilePath();
    return CDllQuillbookQT::Instance().WriteLogLPCSTR(path.constData(), utf8.constData());
}

void writeSummaries(const std::vector<QByteArray>& summaries)
{
    for (const QByteArray& summary : summaries) {
        writeRaw(summary);
    }
}

// A line left out because of quiet or the limit counts as success; false means only that writing
// the line itself failed.
bool writeLine(const Site& site, const QByteArray& utf8)
{
    if (t_quiet) {
        return true;
    }
    std::vector<QByteArray> summaries;
    const bool admitted = traceLimiter().Admit(site.where, site.line, utf8, nowMs(), summaries);
    writeSummaries(summaries);
    return !admitted || writeRaw(utf8);
}

// A printf-style line with the calling thread's indentation.
void writeIndented(const Site& site, const char* format, va_list args)
{
    // vsnprintf uses up its argument list, so the measuring pass gets a copy and args stays whole
    // for the real one.
    va_list copy;
    va_copy(copy, args);
    const int needed = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (needed > 0) {
        // The extra byte is for the terminating zero, which the second resize cuts off again.
        text.resize(static_cast<size_t>(needed) + 1);
        vsnprintf(&text[0], text.size(), format, args);
        text.resize(static_cast<size_t>(needed));
    }
    std::string line;
    line.reserve(static_cast<size_t>(t_depth) * 4 + text.size());
    for (int i = 0; i < t_depth; ++i) {
        line += "----";
    }
    line += text;
    // The C formatting yields local 8-bit text; the process runs in UTF-8.
    writeLine(site, QByteArray::fromStdString(line));
}

// Declared apart because GCC does not take the attribute in this place on a definition.
void writeScopeLine(const char* name, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
void writeScopeLine(const char* name, int line, const char* format, ...)
{
    if (!TraceLogEnabled()) {
        return;
    }
    va_list args;
    va_start(args, format);
    // A return address would lie in CTraceScope's own code and not tell scopes apart, so the name
    // and the event's number form the site.
    writeIndented({ name, line }, format, args);
    va_end(args);
}

} // namespace

QString TraceLogFolder()
{
    // Empty: the folder at fault and that nothing is logged were told once
    // (kguserdirs), and the program goes on without its log.
    return QFile::decodeName(kguserdirs::TraceLogFolder().c_str());
}

void SetTraceLogFilePath(const QByteArray& logFilePathLocal8Bit)
{
    QMutexLocker lock(&pathMutex());
    pathStorage() = logFilePathLocal8Bit;
}

QByteArray TraceLogFilePath()
{
    QMutexLocker lock(&pathMutex());
    return pathStorage();
}

bool TraceLogEnabled()
{
    return !t_quiet && CDllQuillbookQT::Instance().IsBound();
}

namespace {

void writeTerminal(const std::vector<QByteArray>& lines)
{
    for (const QByteArray& line : lines) {
        // Joined with its line end first, so that the two are not separate writes between which
        // another thread's output could fall.
        const QByteArray bytes = line + '\n';
        kguserdirs::WriteAll(STDERR_FILENO, bytes.constData(), static_cast<size_t>(bytes.size()));
    }
}

} // namespace

void FlushTraceLog()
{
    // On a quiet thread the trace summaries stay owed, while those for standard error still go
    // out.
    if (TraceLogEnabled()) {
        std::vector<QByteArray> summaries;
        traceLimiter().TryCollect(nowMs(), summaries);
        writeSummaries(summaries);
    }
    std::vector<QByteArray> terminal;
    terminalLimiter().TryCollect(nowMs(), terminal);
    writeTerminal(terminal);
    // Comes last so that the summaries just handed to the library are flushed too.
    CDllQuillbookQT::Instance().FlushLogs();
}

void WriteSiteLine(const void* where, int line, const QByteArray& text, const QByteArray& terminal)
{
    // Quiet holds back only the trace line; the terminal line below is still written.
    if (TraceLogEnabled()) {
        writeLine({ where, line }, text);
    }
    if (terminal.isEmpty()) {
        return;
    }
    std::vector<QByteArray> lines;
    if (terminalLimiter().Admit(where, line, terminal, nowMs(), lines)) {
        lines.push_back(terminal);
    }
    writeTerminal(lines);
}

int TraceDepth()
{
    return t_depth;
}

bool WriteTraceLog(const char* format, ...)
{
    if (!TraceLogEnabled()) {
        return true;
    }
    va_list args;
    va_start(args, format);
    // Taken here and not in a helper, so that it is the caller's address and each call in the code
    // has its own limit.
    writeIndented({ __builtin_return_address(0), 0 }, format, args);
    va_end(args);
    return true;
}

bool WriteLogFormat(const char* format, ...)
{
    if (!TraceLogEnabled()) {
        return true;
    }
    va_list args;
    va_start(args, format);
    const QString text = QString::vasprintf(format, args);
    va_end(args);
    writeLine({ __builtin_return_address(0), 0 }, text.toUtf8());
    return true;
}

bool WriteLogText(const QString& text)
{
    if (text.isEmpty()) {
        return false;
    }
    // The result is dropped: true tells that the text was not empty, not that it was written.
    writeLine({ __builtin_return_address(0), 0 }, text.toUtf8());
    return true;
}

CTraceQuiet::CTraceQuiet()
    : m_previous(t_quiet)
{
    t_quiet = true;
}

CTraceQuiet::~CTraceQuiet()
{
    // Restores the former value instead of false, so that the end of an inner object does not end
    // an outer one's quiet.
    t_quiet = m_previous;
}

// Keeps only the pointer, so name must outlive the scope. Depth rises before the first line and
// falls after the last, which gives both the same indentation: "----" for an outermost scope. As
// depth is per thread, a scope must end on the thread it began on.
CTraceScope::CTraceScope(const char* name, int kind)
    : m_name(name ? name : "")
    , m_kind(kind)
{
    ++t_depth;
    // The numbers 1 to 4 make Enter, Exit, Created and Destroyed separate sites, each with its own
    // limit. Another kind changes the depth without a line.
    if (m_kind == Function) {
        writeScopeLine(m_name, 1, "%s Enter", m_name);
    } else if (m_kind == Lifetime) {
        writeScopeLine(m_name, 3, "%s Created", m_name);
    }
}

CTraceScope::~CTraceScope()
{
    if (m_kind == Function) {
        writeScopeLine(m_name, 2, "%s Exit", m_name);
    } else if (m_kind == Lifetime) {
        writeScopeLine(m_name, 4, "%s Destroyed", m_name);
    }
    --t_depth;
}
