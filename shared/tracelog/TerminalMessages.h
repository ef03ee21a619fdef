// Where Qt's messages go, in the program and in Qlc31Service alike: debug and
// info lines to the trace log only; warnings and errors to the trace log and to
// standard error, each with what happened and where (category, function, file
// and line as far as Qt knows them). Both are limited per site as the trace
// log is (kTraceRepeatLimit lines a second, then one summary line).
#pragma once

#include <QString>
#include <QtGlobal>

// Installs the handler for the whole process (call first thing in main);
// program names the process in the lines of standard error (a literal).
void InstallTerminalMessageHandler(const char* program);
// The line standard error gets for a warning or an error (empty: none).
QString TerminalLineFor(const char* program, QtMsgType type, const QMessageLogContext& context, const QString& message);
