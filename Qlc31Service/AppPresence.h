// Whether KestrovaneGearhold runs for this user: its single-instance socket
// (in the runtime folder, or "Kestrovane.<uid>" in the temporary folder) has a
// listener. The listener is looked up in the kernel's table of Unix sockets,
// so the application is not disturbed (a connection would bring its window to
// the front); where that table cannot be read, a connection decides, and only
// a server of this user counts.
#pragma once

#include <QByteArray>
#include <QString>

// The application's single-instance socket path for this user; empty when
// there is no folder for it.
QString ApplicationSocketPath();

// True when a listening Unix socket bound to path appears in the table text
// (the format of /proc/net/unix).
bool UnixTableHasListener(const QByteArray& table, const QString& path);

bool ApplicationRuns();
