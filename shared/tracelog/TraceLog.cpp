#include "TraceLog.h"

#include "DllQuillbookQT.h"
#include "UserDirs.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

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

bool writeLine(const QByteArray& utf8)
{
    if (t_quiet) {
        return true;
    }
    const QByteArray path = TraceLogFilePath();
    return CDllQuillbookQT::Instance().WriteLogLPCSTR(path.constData(), utf8.constData());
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
    va_end(args);

    std::string line;
    line.reserve(static_cast<size_t>(t_depth) * 4 + text.size());
    for (int i = 0; i < t_depth; ++i) {
        line += "----";
    }
    line += text;
    // The C formatting yields local 8-bit text; the process runs in UTF-8.
    writeLine(QByteArray::fromStdString(line));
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
    writeLine(text.toUtf8());
    return true;
}

bool WriteLogText(const QString& text)
{
    if (text.isEmpty()) {
        return false;
    }
    writeLine(text.toUtf8());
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
        WriteTraceLog("%s Enter", m_name);
    } else if (m_kind == Lifetime) {
        WriteTraceLog("%s Created", m_name);
    }
}

CTraceScope::~CTraceScope()
{
    if (m_kind == Function) {
        WriteTraceLog("%s Exit", m_name);
    } else if (m_kind == Lifetime) {
        WriteTraceLog("%s Destroyed", m_name);
    }
    --t_depth;
}
