#include "UnixSocket.h"

#include <QFile>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool makeAddress(const QString& path, sockaddr_un& addr)
{
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || static_cast<size_t>(name.size()) >= sizeof addr.sun_path) {
        return false;
    }
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, name.constData(), static_cast<size_t>(name.size()));
    return true;
}

} // namespace

int ConnectUnixSocket(const QString& path)
{
    sockaddr_un addr {};
    if (!makeAddress(path, addr)) {
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

long PeerUserId(int fd)
{
    struct ucred peer { };
    socklen_t size = sizeof peer;
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) {
        return -1;
    }
    return static_cast<long>(peer.uid);
}

bool UnixServerOfThisUserAnswers(const QString& path)
{
    const int fd = ConnectUnixSocket(path);
    const bool mine = fd >= 0 && PeerUserId(fd) == static_cast<long>(geteuid());
    if (fd >= 0) {
        close(fd);
    }
    return mine;
}

int ListenUnixSocket(const QString& path)
{
    sockaddr_un addr {};
    if (!makeAddress(path, addr)) {
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    // The file is created with no access for group and others.
    const mode_t previous = umask(0177);
    int rc = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    if (rc != 0 && errno == EADDRINUSE && !UnixServerOfThisUserAnswers(path)) {
        struct stat st { };
        if (lstat(addr.sun_path, &st) == 0 && S_ISSOCK(st.st_mode)) {
            unlink(addr.sun_path); // left behind by a service that ended
            rc = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        }
    }
    umask(previous);
    if (rc != 0 || listen(fd, 8) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}
