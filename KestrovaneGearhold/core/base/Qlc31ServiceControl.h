// Stopping the background program Qlc31Service while the application drives the
// cooler.
//
// Close request: Qlc31Service listens on the local socket "Qlc31Service" in the
// user's instance folder (kguserdirs::InstanceFolder: $XDG_RUNTIME_DIR, else
// "KestrovaneGearhold/run" in the user's cache folder), the same folder the
// service takes for it. A client connects, writes the line
// "close\n" and the service ends. The peer is checked through the socket's
// credentials: only a service of the same user is asked, and its process id is
// taken from there to wait for its end.
//
// Forced stop: the same user's processes whose executable (/proc/<pid>/exe) is
// named "Qlc31Service" and that run with the same runtime folder (or, without
// one, also without one) are sent SIGTERM,
// then SIGKILL after a grace period.
#pragma once

#include <QString>

#include <sys/types.h>

QString Qlc31ServiceSocketPath();

// Asks the service to close and waits up to timeoutMs for its process to end.
// True only when it ended in time; false when there is no service, the peer is
// not of this user, the request cannot be sent or the wait times out.
bool CloseQlc31ServiceByWindow(int timeoutMs);

// Signals the same user's Qlc31Service processes (see above) and waits up to
// waitMs for them to end. exePath, when given, limits the match to that file.
// Returns the number of processes that were signalled.
int KillQlc31ServiceProcesses(int waitMs = 30000, int graceMs = 2000, const QString& exePath = QString());

// Start-up's step: the close request, and unless that closed the service in
// time, the forced stop.
void StopQlc31Service(int closeTimeoutMs = 3000, int killWaitMs = 30000);

// Waits up to timeoutMs for a process to end; true when it has ended.
bool WaitForProcessEnd(pid_t pid, int timeoutMs);
