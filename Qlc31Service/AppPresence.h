// Whether KestrovaneGearhold runs for this user: its lock in the user's lock
// folder (kguserdirs::InstanceLockFolder) is held, which tells whatever
// runtime folder either was started with; or its single-instance socket
// (in the instance folder: the runtime folder, or "KestrovaneGearhold/run" in
// the user's cache folder) has a listener of this user. The listener is looked up in
// the kernel's tables of Unix sockets, so the application is not disturbed (a
// connection would bring its window to the front): the listener must be bound
// to that very socket file and belong to this user, since another user can
// bind a socket under the same path name in a mount namespace of its own.
// Where the kernel cannot be asked, a connection decides, and only a server
// of this user counts.
#pragma once

#include <QByteArray>
#include <QString>

// This user's instance folder (kguserdirs::InstanceFolder), created when
// missing; empty when there is none.
QString InstanceFolderPath();

// The application's single-instance socket path for this user; empty when
// there is no folder for it.
QString ApplicationSocketPath();

// True when a listening Unix socket bound to path appears in the table text
// (the format of /proc/net/unix).
bool UnixTableHasListener(const QByteArray& table, const QString& path);

bool ApplicationRuns();
