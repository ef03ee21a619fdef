// Plain Unix-socket helpers of the service (Qt Core only: no QtNetwork).
#pragma once

#include <QString>

#include <sys/types.h>

// Connects to the stream socket at path; the descriptor (close it) or -1.
int ConnectUnixSocket(const QString& path);
// User id of the peer of a connected Unix socket; -1 when unknown.
long PeerUserId(int fd);
// 1 when a listening socket bound to the very socket file at path (same device
// and inode) belongs to user uid, 0 when none does, -1 when the kernel's
// socket diagnostics cannot tell. Nothing connects to the socket.
int UnixListenerOfUser(const QString& path, uid_t uid);
// True when a server of this user accepts connections at path.
bool UnixServerOfThisUserAnswers(const QString& path);
// Binds and listens at path, reachable by this user only (mode 0600); -1 on
// failure. A socket file nobody answers on is replaced.
int ListenUnixSocket(const QString& path);
