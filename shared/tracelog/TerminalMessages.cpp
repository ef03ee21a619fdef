/*
 * Routes Qt's messages to the trace log and, from warnings up, to standard error. The handler
 * builds the terminal line first, picks a site that identifies the message for the repeat limits,
 * and hands both texts to WriteSiteLine, which counts and writes. An empty terminal line is the
 * sign that a message goes to the trace log only.
 */
#include "TerminalMessages.h"

#include "TraceLog.h"

#include <QByteArray>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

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
    // Qt gives a message logged without a category the name "default", which tells nothing about
    // its place.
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
    // The site is the message's place in the code where Qt knows it; else
    // its kind and its text without the figures, so that one message
    // repeated with changing numbers is still one site.
    const void* where = context.file;
    int at = context.line;
    // The type plus one is a pointer value only compared and hashed, never read through; the one
    // keeps QtDebugMsg, which is 0, from giving null.
    if (where == nullptr) {
        static const QRegularExpression figures(QStringLiteral("[0-9]+"));
        QString shape = message;
        shape.remove(figures);
        where = reinterpret_cast<const void*>(static_cast<quintptr>(type) + 1);
        // The hash takes the place of the line number: "took 12 ms" and "took 340 ms" both lose
        // their digits and share one count.
        at = static_cast<int>(qHash(shape));
    }
    WriteSiteLine(where, at, "Qt: " + (line.isEmpty() ? message : line).toUtf8(),
        line.isEmpty() ? QByteArray() : line.toLocal8Bit());
}
} // namespace

void InstallTerminalMessageHandler(const char* program)
{
    // Set before the handler goes in, as a message may come at once; only the pointer is kept.
    g_program = program;
    qInstallMessageHandler(handler);
}
