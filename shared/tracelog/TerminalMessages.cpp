#include "TerminalMessages.h"

#include "TraceLog.h"

#include <QByteArray>
#include <QStringList>

#include <cstdio>

QString TerminalLineFor(const char* program, QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const char* kind = nullptr;
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        return QString();
    case QtWarningMsg:
        kind = "warning";
        break;
    case QtCriticalMsg:
        kind = "error";
        break;
    case QtFatalMsg:
        kind = "fatal error";
        break;
    }
    QStringList where;
    if (context.category && qstrcmp(context.category, "default") != 0) {
        where << QString::fromUtf8(context.category);
    }
    if (context.function) {
        where << QString::fromUtf8(context.function);
    }
    if (context.file) {
        where << QStringLiteral("%1:%2").arg(QString::fromUtf8(context.file)).arg(context.line);
    }
    QString line = QStringLiteral("%1: %2: %3").arg(QString::fromUtf8(program), QLatin1String(kind), message);
    if (!where.isEmpty()) {
        line += QStringLiteral(" (in %1)").arg(where.join(QStringLiteral(", ")));
    }
    return line;
}

namespace {
const char* g_program = "";

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString line = TerminalLineFor(g_program, type, context, message);
    WriteTraceLog("Qt: %s", (line.isEmpty() ? message : line).toUtf8().constData());
    if (!line.isEmpty()) {
        const QByteArray bytes = line.toLocal8Bit() + '\n';
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
        std::fflush(stderr);
    }
}
} // namespace

void InstallTerminalMessageHandler(const char* program)
{
    g_program = program;
    qInstallMessageHandler(handler);
}
