/*
 * Tells who is at the other end of a local TCP connection, in two independent ways. One finds a
 * user id: the kernel's socket tables are read as text, split into fields and matched against
 * addresses printed in the same form, with a netlink query for ports that are bound without
 * listening. The other is a challenge with an HMAC-SHA256 answer: one side sends NewChallenge(),
 * the other returns Proof(), and the first recomputes it in ProofMatches(). A SocketOwners object
 * is a snapshot and does not see sockets opened after it was read.
 */
#include "AgentLinkAuth.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace agentlink {

namespace {

constexpr size_t kChallengeBytes = 32;

// Reads until read() gives 0, as a /proc file can come in several pieces. A file that cannot be
// opened gives empty text, so callers simply find no sockets in it.
std::string readFile(const char* path)
{
    std::string text;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buf[16384];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

// An IPv4 end point as the kernel's TCP tables print it: the address as the
// 32-bit word it is stored as, and the port; mapped: the same as an IPv6
// (v4-mapped) entry of /proc/net/tcp6.
std::string tableAddress(const sockaddr_in& addr, bool mapped)
{
    uint32_t word = 0;
    memcpy(&word, &addr.sin_addr, sizeof word);
    char text[64];
    if (mapped) {
        const unsigned char prefix[4] = { 0, 0, 0xFF, 0xFF };
        uint32_t prefixWord = 0;
        memcpy(&prefixWord, prefix, sizeof prefixWord);
        snprintf(text, sizeof text, "0000000000000000%08X%08X:%04X", prefixWord, word, ntohs(addr.sin_port));
    } else {
        snprintf(text, sizeof text, "%08X:%04X", word, ntohs(addr.sin_port));
    }
    return text;
}

} // namespace

std::string ToHex(const std::string& bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

std::string RandomHex(size_t bytes)
{
    std::string raw(bytes, '\0');
    size_t got = 0;
    while (got < bytes) {
        // getrandom() may give fewer bytes than asked or be interrupted by a signal, so the loop
        // continues behind what it already has. A failure gives empty text, not a partly filled
        // one, and callers must test for that.
        const ssize_t n = getrandom(&raw[got], bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::string();
        got += static_cast<size_t>(n);
    }
    return ToHex(raw);
}

std::string NewChallenge()
{
    return RandomHex(kChallengeBytes);
}

// Accepts exactly the form NewChallenge() makes. As a newline cannot pass, a checked challenge
// cannot shift the line breaks that separate the parts in Proof().
bool IsChallenge(const std::string& text)
{
    if (text.size() != kChallengeBytes * 2)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::string Proof(
    const std::string& secret, const char* role, const std::string& peerChallenge, const std::string& ownChallenge)
{
    const std::string message = std::string(role) + "\n" + peerChallenge + "\n" + ownChallenge;
    const QByteArray mac = QMessageAuthenticationCode::hash(
        QByteArray::fromStdString(message), QByteArray::fromStdString(secret), QCryptographicHash::Sha256)
                               .toHex();
    return mac.toStdString();
}

bool ProofMatches(const std::string& secret, const char* role, const std::string& peerChallenge,
    const std::string& ownChallenge, const std::string& proof)
{
    if (secret.empty())
        return false;
    const std::string expected = Proof(secret, role, peerChallenge, ownChallenge);
    if (proof.size() != expected.size())
        return false;
    // Differences are gathered over the whole length instead of leaving at the first one, so the
    // time taken does not tell how many leading characters were right.
    unsigned char diff = 0;
    for (size_t i = 0; i < proof.size(); ++i)
        diff |= static_cast<unsigned char>(proof[i] ^ expected[i]);
    return diff == 0;
}

SocketOwners SocketOwners::Read()
{
    SocketOwners owners;
    owners.add(readFile("/proc/net/tcp"));
    owners.add(readFile("/proc/net/tcp6"));
    return owners;
}

// Splits rows at runs of spaces into their first eight fields: 1 is the local end, 2 the remote
// end, 3 the state in hex and 7 the user id. The heading row drops out because its fourth word is
// not a state code. A pair seen twice keeps its first owner, as emplace() does not overwrite.
void SocketOwners::add(const std::string& table)
{
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
    size_t at = 0;
    while (at < table.size()) {
        size_t end = table.find('\n', at);
        if (end == std::string::npos)
            end = table.size();
        std::string fields[8];
        size_t count = 0;
        for (size_t i = at; i < end && count < 8;) {
            while (i < end && table[i] == ' ')
                ++i;
            const size_t start = i;
            while (i < end && table[i] != ' ')
                ++i;
            if (i > start)
                fields[count++] = table.substr(start, i - start);
        }
        at = end + 1;
        // Established (01), or a connection its listener is completing (03).
        if (count < 8 || (fields[3] != "01" && fields[3] != "03"))
            continue;
        char* tail = nullptr;
        const long owner = strtol(fields[7].c_str(), &tail, 10);
        if (tail && *tail == '\0' && owner >= 0)
            m_owners.emplace(fields[1] + " " + fields[2], owner);
    }
}

long SocketOwners::PeerOf(int fd) const
{
    sockaddr_in self {}, peer {};
    socklen_t selfLen = sizeof self, peerLen = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&self), &selfLen) != 0
        || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 || self.sin_family != AF_INET
        || peer.sin_family != AF_INET)
        return -1;
    // The peer's socket is listed with our peer as its own end and us as the
    // other, as an IPv4 socket or as an IPv6 one taking IPv4 (v4-mapped).
    for (bool mapped : { false, true }) {
        const auto it = m_owners.find(tableAddress(peer, mapped) + " " + tableAddress(self, mapped));
        if (it != m_owners.end())
            return it->second;
    }
    return -1;
}

namespace {

// Sockets bound to a port without listening nor being connected are not in
// the TCP tables of /proc; the kernel's socket diagnostics list them (as
// "bound inactive", Linux 6.6 and later). The owner of one on port, or -1.
long boundInactiveOwner(uint16_t port)
{
    constexpr uint32_t kBoundInactive = 13; // TCP_BOUND_INACTIVE
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return -1;
    // Without this limit a missing answer would hold recv() for ever; after one second it fails
    // and the wait is given up.
    timeval limit { 1, 0 };
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    long owner = -1;
    for (const int family : { AF_INET, AF_INET6 }) {
        struct {
            nlmsghdr header;
            inet_diag_req_v2 request;
        } query {};
        query.header.nlmsg_len = sizeof query;
        query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        query.request.sdiag_family = static_cast<uint8_t>(family);
        query.request.sdiag_protocol = IPPROTO_TCP;
        query.request.idiag_states = 1u << kBoundInactive;
        if (send(fd, &query, sizeof query, 0) != static_cast<ssize_t>(sizeof query))
            break;
        alignas(nlmsghdr) char buf[16384];
        bool done = false;
        while (!done) {
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            // One datagram can carry several netlink messages, aligned to 4 bytes. The length is
            // checked against the received bytes before anything behind the header is read; a bad
            // length is treated like the end of the dump.
            for (size_t at = 0; at + sizeof(nlmsghdr) <= static_cast<size_t>(n);) {
                const auto* h = reinterpret_cast<const nlmsghdr*>(buf + at);
                if (h->nlmsg_len < sizeof(nlmsghdr) || at + h->nlmsg_len > static_cast<size_t>(n)
                    || h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                    done = true;
                    break;
                }
                if (h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                    const auto* msg = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
                    // The first match is kept, but reading goes on to the end of the dump, as more
                    // of its messages may be queued.
                    if (ntohs(msg->id.idiag_sport) == port && owner < 0)
                        owner = static_cast<long>(msg->idiag_uid);
                }
                at += NLMSG_ALIGN(h->nlmsg_len);
            }
        }
        if (owner >= 0)
            break;
    }
    close(fd);
    return owner;
}

} // namespace

// For a listener, walks the rows of both tables and returns the owner of the first row with the
// listening state, the exact port and one of the accepted addresses. Port 80 is looked for as
// ":0050". A listener on some other single address is passed over, since it would not take a
// connection to 127.0.0.1.
long PortHolder(uint16_t port, bool listening)
{
    if (!listening)
        return boundInactiveOwner(port);
    char portText[8];
    snprintf(portText, sizeof portText, ":%04X", static_cast<unsigned>(port));
    // Loopback and any address, as IPv4 and as IPv6 (plain or v4-mapped).
    static const char* const kAddresses[] = { "0100007F", "00000000", "00000000000000000000000000000000",
        "00000000000000000000000001000000", "0000000000000000FFFF00000100007F" };
    const char* state = "0A"; // listening
    for (const char* table : { "/proc/net/tcp", "/proc/net/tcp6" }) {
        const std::string text = readFile(table);
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            std::string fields[8];
            size_t count = 0;
            for (size_t i = at; i < end && count < 8;) {
                while (i < end && text[i] == ' ')
                    ++i;
                const size_t start = i;
                while (i < end && text[i] != ' ')
                    ++i;
                if (i > start)
                    fields[count++] = text.substr(start, i - start);
            }
            at = end + 1;
            if (count < 8 || fields[3] != state)
                continue;
            const std::string& local = fields[1];
            const size_t colon = local.find(':');
            if (colon == std::string::npos || local.compare(colon, std::string::npos, portText) != 0)
                continue;
            bool here = false;
            for (const char* address : kAddresses)
                here |= local.compare(0, colon, address) == 0;
            char* tail = nullptr;
            const long owner = strtol(fields[7].c_str(), &tail, 10);
            if (here && tail && *tail == '\0' && owner >= 0)
                return owner;
        }
    }
    return -1;
}

long PeerSocketOwner(int fd)
{
    for (int attempt = 0; attempt < 25; ++attempt) {
        // A new snapshot for each try, because an old one would go on missing the peer; 25 tries
        // with 2 ms after each make the 50 ms, plus the time for reading.
        const long owner = SocketOwners::Read().PeerOf(fd);
        if (owner >= 0)
            return owner;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

} // namespace agentlink
