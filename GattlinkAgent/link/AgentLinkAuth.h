// Who is at the other end of an agent-link connection: the user that owns the
// peer's socket (from the kernel's TCP tables), and whether the peer holds the
// per-launch secret (a challenge answered with an HMAC-SHA256 of it; the
// secret itself never travels).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace agentlink {

// Lowercase hex text of bytes.
std::string ToHex(const std::string& bytes);
// Random hex text of `bytes` random bytes; empty when no randomness is had.
std::string RandomHex(size_t bytes);

// A challenge: 32 random bytes as 64 lowercase hex characters.
std::string NewChallenge();
bool IsChallenge(const std::string& text);

// The answer of `role` ("agent" or "client") to the peer's challenge, bound to
// its own challenge: hex HMAC-SHA256 under the secret of
// role "\n" peerChallenge "\n" ownChallenge.
std::string Proof(
    const std::string& secret, const char* role, const std::string& peerChallenge, const std::string& ownChallenge);
// Compares a received proof with the expected one in constant time; false for
// an empty secret.
bool ProofMatches(const std::string& secret, const char* role, const std::string& peerChallenge,
    const std::string& ownChallenge, const std::string& proof);

// Owners of the TCP sockets of this process's network, from /proc/net/tcp and
// /proc/net/tcp6 as they were when read: one reading serves many look-ups.
class SocketOwners {
public:
    static SocketOwners Read();
    // User id owning the socket at the other end of the connected IPv4
    // socket fd; -1 when it is not listed.
    long PeerOf(int fd) const;

private:
    void add(const std::string& table);

    // "local remote" of established sockets and of connections a listener is
    // still completing -> owner
    std::unordered_map<std::string, long> m_owners;
};

// The user id owning a TCP socket on the local port that listens (listening:
// on the loopback address or on every address, IPv4 or IPv6, from the TCP
// tables) or that is bound without listening nor being connected (any
// address, from the kernel's socket diagnostics); -1 when none is listed.
long PortHolder(uint16_t port, bool listening);

// SocketOwners::PeerOf, reading the tables again for up to about 50 ms while
// the peer's side of a fresh connection is not listed yet.
long PeerSocketOwner(int fd);

} // namespace agentlink
