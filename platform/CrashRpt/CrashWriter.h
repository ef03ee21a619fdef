// Writes a local crash report from a signal handler: a text with the signal, the
// time and a backtrace, plus copies of the attached files. Everything the handler
// needs is prepared at installation, so the handler itself only uses
// async-signal-safe system calls. The report folder is held open from the
// installation on; reports are made in it 0600 (their folders 0700). The
// process ends within a few seconds of the crash whatever the report meets
// (an alarm over the whole report, the crash callback included), by the
// signal it crashed with; a report the alarm cut short says so.
#pragma once

namespace kgcrash {

enum class Mode {
    ReportFolder, // one folder per crash: crash.txt and the attached files
    SingleFile, // one file "<date>.<pid>.dmp" per crash
};

// Default per-user report folder: $XDG_STATE_HOME (else ~/.local/state), then
// "<appName>/CrashReports"; for the suite itself (appName empty or
// "KestrovaneGearhold") under kguserdirs::StateFolder(), checked as the
// user's own. Empty when no home folder is known or that check fails.
// Writes into out (size bytes); returns false when it does not fit.
bool DefaultReportRoot(const char* appName, char* out, unsigned size);

// Installs the handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT. The
// report root is created private to the user. Returns false with LastError.
bool Install(const char* reportRoot, Mode mode, int (*crashCallback)(void*) = nullptr);
// Restores the previous handlers.
bool Uninstall();
bool IsInstalled();

// Attaches a file, or the files of one folder matching a name pattern with '*'
// wildcards (e.g. "/tmp/Log/*2024-05-01_13.4711.*.data"). Missing files are no
// error. At most 32 attachments. At the crash only plain files of the user
// are copied, opened without following a link or waiting (a pipe is skipped),
// each up to its last 8 MiB, the files of a pattern newest first. All copies
// of one report together hold at most 32 MiB: an attachment that would pass
// that is skipped, and crash.txt names the skipped ones on one line.
bool AddFile(const char* pathOrPattern);

const char* LastError();

// Folder of the last report written in this process (tests of the writer).
const char* ReportRoot();

} // namespace kgcrash
