#include "TraceLog.h"

#include "DllQuillbookQT.h"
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
    const void* where = nullptr;
    int line = 0;
    bool operator==(const Site& other) const { return where == other.where && line == other.line; }
};

struct SiteHash {
    size_t operator()(const Site& s) const { return std::hash<const void*>()(s.where) ^ static_cast<size_t>(s.line); }
};

// Lines of one site beyond kTraceRepeatLimit within a second are not written
// but counted; once that second is over, one line says how many there were.
class RepeatLimiter {
public:
    static RepeatLimiter& Instance()
    {
        static auto* limiter = new RepeatLimiter(); // lines may come during static destruction
        return *limiter;
    }

    // True when the line is to be written; summaries owed by now go first.
    bool Admit(const Site& site, const QByteArray& line, std::vector<QByteArray>& summaries)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const qint64 now = m_clock.elapsed();
        collectEnded(now, summaries);
        if (m_sites.size() > kMaxSites) {
            forgetQuiet(now);
        }
        Count& c = m_sites[site];
        if (c.written == 0 || now - c.windowStartMs >= kTraceRepeatWindowMs) {
            c.windowStartMs = now;
            c.written = 0;
        }
        if (c.written < kTraceRepeatLimit) {
            ++c.written;
            return true;
        }
        if (c.suppressed++ == 0) {
            ++m_sitesWithSuppressed;
        }
        c.lastSuppressed = line;
        return false;
    }

    // The summaries owed by now, unless another thread holds the limiter (a
    // crash handler must not wait for it).
    void TryCollect(std::vector<QByteArray>& summaries)
    {
        std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
        if (lock.owns_lock()) {
            collectEnded(m_clock.elapsed(), summaries);
        }
    }

private:
    struct Count {
        qint64 windowStartMs = 0;
        int written = 0;
        int suppressed = 0;
        QByteArray lastSuppressed;
    };
    static constexpr size_t kMaxSites = 4096;

    RepeatLimiter() { m_clock.start(); }

    void collectEnded(qint64 now, std::vector<QByteArray>& summaries)
    {
        if (m_sitesWithSuppressed == 0) {
            return;
        }
        for (auto& [site, c] : m_sites) {
            if (c.suppressed > 0 && now - c.windowStartMs >= kTraceRepeatWindowMs) {
                summaries.push_back(c.lastSuppressed.left(kSummaryLineBytes)
                    + QStringLiteral(" \u2026 repeated %1 times").arg(c.suppressed).toUtf8());
                c.suppressed = 0;
                c.lastSuppressed.clear();
                --m_sitesWithSuppressed;
            }
        }
    }

    void forgetQuiet(qint64 now)
    {
        for (auto it = m_sites.begin(); it != m_sites.end();) {
            if (it->second.suppressed == 0 && now - it->second.windowStartMs >= kTraceRepeatWindowMs) {
                it = m_sites.erase(it);
            } else {
                ++it;
            }
        }
    }

    static constexpr int kSummaryLineBytes = 200;

    std::mutex m_mutex;
    QElapsedTimer m_clock;
    std::unordered_map<Site, Count, SiteHash> m_sites;
    int m_sitesWithSuppressed = 0;
};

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

bool writeLine(const Site& site, const QByteArray& utf8)
{
    if (t_quiet) {
        return true;
    }
    std::vector<QByteArray> summaries;
    const bool admitted = RepeatLimiter::Instance().Admit(site, utf8, summaries);
    writeSummaries(summaries);
    return !admitted || writeRaw(utf8);
}

// A printf-style line with the calling thread's indentation.
void writeIndented(const Site& site, const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int needed = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (needed > 0) {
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

void writeScopeLine(const char* name, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
void writeScopeLine(const char* name, int line, const char* format, ...)
{
    if (!TraceLogEnabled()) {
        return;
    }
    va_list args;
    va_start(args, format);
    writeIndented({ name, line }, format, args);
    va_end(args);
}

} // namespace

QString TraceLogFolder()
{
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

void FlushTraceLog()
{
    if (TraceLogEnabled()) {
        std::vector<QByteArray> summaries;
        RepeatLimiter::Instance().TryCollect(summaries);
        writeSummaries(summaries);
    }
    CDllQuillbookQT::Instance().FlushLogs();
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
    t_quiet = m_previous;
}

CTraceScope::CTraceScope(const char* name, int kind)
    : m_name(name ? name : "")
    , m_kind(kind)
{
    ++t_depth;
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
