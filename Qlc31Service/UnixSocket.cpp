/*
 * Opens Unix stream sockets by file path and finds out which user is behind one. Connecting and
 * listening both build their address through makeAddress. ListenUnixSocket, on finding its path
 * occupied, connects to it and compares the peer's user id before it replaces a socket file.
 * UnixListenerOfUser asks the same question without connecting: it dumps the kernel's listening
 * sockets over netlink and matches them by inode and device. Descriptors that are returned belong
 * to the caller.
 */
#include "UnixSocket.h"

#include <QFile>

#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Refuses an empty path, since Linux reads a leading zero byte as an abstract name, not a file.
// The limit counts encoded bytes, not characters, and keeps room for the final zero: with the
// 108-byte sun_path of Linux, 107 bytes pass and 108 fail.
bool makeAddress(const QString& path, sockaddr_un& addr)
{
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || static_cast<size_t>(name.size()) >= sizeof addr.sun_path) {
        return false;
    }
    // The final zero of the path comes from here, as the copy below leaves it out.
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

namespace {

// Asks the kernel for every listening Unix socket with its file and owner.
bool AskForListeners(int fd)
{
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } query {};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    query.request.sdiag_family = AF_UNIX;
    query.request.udiag_states = 1u << 10; // listening
    // ReadListener depends on both attributes: without the file attribute no socket would ever
    // match, without the user id each match would count as unknown.
    query.request.udiag_show = UDIAG_SHOW_VFS | UDIAG_SHOW_UID;
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd, &query, sizeof query, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0) {
        return false;
    }
    return true;
}

// One listening socket of the kernel's answer: whether it is bound to the file
// (inode and device) and its owner (left -1 when the kernel does not tell).
void ReadListener(const nlmsghdr* h, ino_t inode, uint64_t device, bool& sameFile, long& owner)
{
    const auto* entry = static_cast<const unix_diag_msg*>(NLMSG_DATA(h));
    // Cannot go negative, because the caller has already refused messages shorter than the fixed
    // part.
    int attrLeft = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof *entry));
    for (auto* a = reinterpret_cast<const rtattr*>(entry + 1); RTA_OK(a, attrLeft); a = RTA_NEXT(a, attrLeft)) {
        if (a->rta_type == UNIX_DIAG_VFS && RTA_PAYLOAD(a) >= sizeof(unix_diag_vfs)) {
            unix_diag_vfs vfs {};
            memcpy(&vfs, RTA_DATA(a), sizeof vfs);
            // Inode numbers repeat across file systems, so the device must match too; device 8:1
            // is compared as (8 << 20) | 1 = 8388609.
            sameFile = vfs.udiag_vfs_ino == inode && vfs.udiag_vfs_dev == device;
        } else if (a->rta_type == UNIX_DIAG_UID && RTA_PAYLOAD(a) >= sizeof(uint32_t)) {
            uint32_t value = 0;
            memcpy(&value, RTA_DATA(a), sizeof value);
            owner = static_cast<long>(value);
        }
    }
}

} // namespace

int UnixListenerOfUser(const QString& path, uid_t uid)
{
    struct stat st { };
    // A symbolic link is not followed, so it gives 0, as does a missing file.
    if (lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
        return 0;
    }
    // The diagnostics give the device in the kernel's own encoding.
    const uint64_t device = (static_cast<uint64_t>(major(st.st_dev)) << 20) | minor(st.st_dev);
    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) {
        return -1;
    }
    if (!AskForListeners(fd)) {
        close(fd);
        return -1;
    }
    int result = 0;
    bool done = false;
    alignas(nlmsghdr) char buffer[16384];
    // The dump may span several datagrams with several messages each; only NLMSG_DONE completes
    // it. A failure midway gives -1 even after a match.
    while (!done) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            result = -1;
            break;
        }
        for (size_t offset = 0; !done && offset + sizeof(nlmsghdr) <= static_cast<size_t>(n);) {
            const auto* h = reinterpret_cast<const nlmsghdr*>(buffer + offset);
            // A length below the header's could stall the loop, and one beyond n would read bytes
            // never received.
            if (h->nlmsg_len < sizeof(nlmsghdr) || offset + h->nlmsg_len > static_cast<size_t>(n)) {
                result = -1;
                done = true;
                break;
            }
            offset += NLMSG_ALIGN(h->nlmsg_len);
            if (h->nlmsg_type == NLMSG_DONE) {
                done = true;
                break;
            }
            if (h->nlmsg_type == NLMSG_ERROR || h->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg))) {
                result = -1;
                done = true;
                break;
            }
            bool sameFile = false;
            long owner = -1;
            ReadListener(h, st.st_ino, device, sameFile, owner);
            // An unknown owner never overrides a match, while a later match turns -1 into 1.
            if (sameFile && owner < 0 && result == 0) {
                result = -1; // a kernel that does not tell the owner
            } else if (sameFile && owner == static_cast<long>(uid)) {
                result = 1;
            }
        }
    }
    close(fd);
    return result;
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
    // Mask 0177 turns 0777 into 0600 as the file is created, leaving no moment of wider access.
    int rc = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    if (rc != 0 && errno == EADDRINUSE && !UnixServerOfThisUserAnswers(path)) {
        struct stat st { };
        // Anything but a socket stays in place, and the call then fails.
        if (lstat(addr.sun_path, &st) == 0 && S_ISSOCK(st.st_mode)) {
            unlink(addr.sun_path); // left behind by a service that ended
            rc = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        }
    }
    // The mask is process-wide, so it is restored on success and failure alike, but only after the
    // second bind, which also creates the file.
    umask(previous);
    if (rc != 0 || listen(fd, 8) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}
