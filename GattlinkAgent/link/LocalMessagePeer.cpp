/*
 * Keeps one authenticated message link over TCP, either as the client that connects again after
 * each loss or as the server that listens on loopback. One thread per object runs the loop, does
 * the first exchange and then hands arriving messages to the callback in receiveLoop(). Before a
 * link counts as up, each side checks the user id behind the other socket and a proof of the
 * shared secret. send() may run on other threads: it waits for m_linkUp and writes under m_mutex,
 * which also guards the shared descriptors. stop() wakes the loop thread, which closes them.
 */
#include "LocalMessagePeer.h"

#include "AgentLinkAuth.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The first exchange is four short messages; a peer that sends more than this
// before it is through is not our peer.
constexpr size_t kMaxHandshakeBytes = 512;

// Every message goes out at once (TCP_NODELAY); a peer that stops reading
// cannot hold a writer, and with it the link's lock, for more than 2 s.
void configureConnection(int fd)
{
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval sendLimit { 2, 0 };
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
}

// Never negative, as poll() would take a negative time as no limit. Part of a millisecond is cut
// off, so 0.9 ms left gives 0.
int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads until `out` holds at least `count` messages; false when the deadline
// passed, the link ended or too much arrived.
bool readMessages(
    int fd, agentlink::Parser& parser, std::vector<agentlink::Message>& out, size_t count, Clock::time_point deadline)
{
    uint8_t buf[1024];
    while (out.size() < count) {
        pollfd p { fd, POLLIN, 0 };
        const int left = msLeft(deadline);
        if (left <= 0)
            return false;
        const int rc = poll(&p, 1, left);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            return false;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // out may end up with more than count messages when they came in one piece, and the start
        // of a further one may stay in the parser. The caller has to pass both on, or those bytes
        // are lost.
        parser.Feed(buf, static_cast<size_t>(n), out);
        if (out.size() < count && parser.Pending() > kMaxHandshakeBytes)
            return false;
    }
    return true;
}

} // namespace

// A connection the server has accepted but not yet let through. fd is a plain number that nothing
// closes by itself: whoever drops an entry has to close it, and serve() takes over the one of the
// chosen entry.
struct LocalMessagePeer::Pending {
    int fd = -1;
    Clock::time_point deadline;
    agentlink::Parser parser;
    std::string theirChallenge;
    std::string ownChallenge;
    bool answered = false;
    std::vector<agentlink::Message> rest; // what followed the client's proof
};

LocalMessagePeer::LocalMessagePeer(int sendWaitMs, int retryMs, int authWaitMs, int maxRetryMs, int connectWaitMs)
    : m_sendWaitMs(sendWaitMs)
    , m_retryMs(retryMs)
    , m_authWaitMs(authWaitMs)
    , m_maxRetryMs(std::max(retryMs, maxRetryMs))
    , m_connectWaitMs(connectWaitMs)
{
}

LocalMessagePeer::~LocalMessagePeer()
{
    stop();
    if (m_thread.joinable())
        m_thread.detach(); // only when destroyed from inside its own callback
}

// To be set before a start call: the loop thread reads both values in event() without taking the
// lock.
void LocalMessagePeer::setEventCallback(Callback callback, void* user)
{
    m_callback = callback;
    m_user = user;
}

void LocalMessagePeer::setSecret(const std::string& secret)
{
    m_secret = secret;
}

// The text must be a whole decimal number from 1 to 65535. "8080" is taken; "8080x", "0" and
// "70000" give kDefaultPort.
uint16_t LocalMessagePeer::ConfiguredPort()
{
    const char* text = getenv("KG_AGENT_PORT");
    if (text && *text) {
        char* end = nullptr;
        const long port = strtol(text, &end, 10);
        if (end && *end == '\0' && port > 0 && port <= 65535)
            return static_cast<uint16_t>(port);
    }
    return kDefaultPort;
}

std::string LocalMessagePeer::NewSecret()
{
    return agentlink::RandomHex(24);
}

// stop() joins an earlier thread first, since assigning to a std::thread that is still joinable
// ends the program. m_stopping is cleared only after that, or the old loop could run on.
void LocalMessagePeer::startClient(const std::string& host, uint16_t port)
{
    stop();
    m_stopping = false;
    {
        // Ends a connection attempt at once when stop() is called.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    m_thread = std::thread([this, host, port] { clientLoop(host, port); });
}

bool LocalMessagePeer::startServer(uint16_t port, std::string* error)
{
    stop();
    m_stopping = false;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int one = 1;
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0 || wake < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0
        || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, SOMAXCONN) != 0) {
        // Taken before the close() calls, which may change errno.
        const int code = errno;
        if (fd >= 0)
            close(fd);
        if (wake >= 0)
            close(wake);
        if (error)
            *error = strerror(code);
        // The owner hears of it on the peer's own thread, as of every event.
        m_thread = std::thread([this] { event(LinkDown); });
        return false;
    }
    socklen_t len = sizeof addr;
    // With port 0 the kernel picks one, so the real number is asked for.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        m_boundPort = ntohs(addr.sin_port);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listen = fd;
        m_wake = wake;
    }
    m_thread = std::thread([this, fd, wake] { serverLoop(fd, wake); });
    return true;
}

// waitMs below 0 means the default m_sendWaitMs, 0 means no waiting. The lock is held through the
// write, so messages of several threads do not mix and closeConnection() cannot close the
// descriptor meanwhile.
bool LocalMessagePeer::send(const std::string& name, const std::string& value, int waitMs)
{
    std::string bytes;
    if (!agentlink::Encode(name, value, bytes))
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(
        lock, std::chrono::milliseconds(waitMs < 0 ? m_sendWaitMs : waitMs), [this] { return m_linkUp || m_stopping; });
    // m_conn alone is not enough: on the client it is set before the first exchange, when no
    // ordinary message may go out yet.
    if (!m_linkUp || m_stopping || m_conn < 0)
        return false;
    if (writeAll(m_conn, bytes))
        return true;
    // Part of a message may have gone out: the stream cannot be trusted any
    // more. End the connection; its thread closes it and, on the client,
    // connects again.
    shutdown(m_conn, SHUT_RDWR);
    m_linkUp = false;
    return false;
}

bool LocalMessagePeer::writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed connection an error instead of a SIGPIPE. The
        // call may take only part of the bytes, so the loop goes on from done.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Sets the flag, then wakes whatever the loop may be waiting in: recv() by the shutdown, poll() by
// the eventfd, the timed waits by m_cv. Notifying under the lock means a waiter has either seen
// the flag or is already asleep and gets the call. Descriptors stay open here, as the loop thread
// may still be using them.
void LocalMessagePeer::stop()
{
    m_stopping = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_conn >= 0)
            shutdown(m_conn, SHUT_RDWR);
        if (m_listen >= 0)
            shutdown(m_listen, SHUT_RDWR);
        if (m_wake >= 0) {
            const uint64_t one = 1;
            if (write(m_wake, &one, sizeof one) < 0) {
                // already signalled: the counter is full
            }
        }
        m_cv.notify_all();
    }
    // Outside the lock, because the ending loop takes m_mutex to close its descriptors. A callback
    // that calls stop() runs on this very thread, which cannot join itself.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

// Called on the loop thread with m_mutex free, so a callback may itself call send().
void LocalMessagePeer::event(int kind, const std::string& name, const std::string& value)
{
    if (m_callback)
        m_callback(m_user, kind, name, value);
}

bool LocalMessagePeer::sleepUnlessStopping(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping.load(); });
    return !m_stopping;
}

void LocalMessagePeer::setConnection(int fd)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_conn = fd;
}

// Closing and clearing happen in one locked step: otherwise send() or stop() could use a number
// that the kernel has already given to another descriptor.
void LocalMessagePeer::closeConnection()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_conn >= 0) {
        shutdown(m_conn, SHUT_RDWR);
        close(m_conn);
    }
    m_conn = -1;
    m_linkUp = false;
}

int LocalMessagePeer::connectWithin(const std::string& host, uint16_t port, std::string& refusal, long& owner)
{
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // host has to be a numeric IPv4 address; a name fails here with refusal left empty, so
    // clientLoop() tries again after the normal pause.
    if (fd < 0 || inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    int wakeFd = -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        wakeFd = m_wake;
    }
    // Never a blocking connect: a listener whose backlog is full drops the
    // handshake, and the kernel would retry it for two minutes.
    int error = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(m_connectWaitMs);
        error = ETIMEDOUT;
        for (;;) {
            pollfd p[2] = { { fd, POLLOUT, 0 }, { wakeFd, POLLIN, 0 } };
            const int rc = poll(p, wakeFd >= 0 ? 2 : 1, msLeft(deadline));
            if (rc < 0 && errno == EINTR)
                continue;
            if (rc <= 0 || m_stopping || (wakeFd >= 0 && p[1].revents != 0)) {
                error = rc < 0 ? errno : m_stopping || rc > 0 ? ECANCELED : ETIMEDOUT;
                break;
            }
            // An event here means the attempt has ended, well or not; SO_ERROR holds the result,
            // such as ECONNREFUSED.
            if (p[0].revents != 0) {
                socklen_t len = sizeof error;
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
                    error = errno;
                break;
            }
        }
    }
    if (error == 0) {
        // Blocking from here, with the write limit of configureConnection().
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
            return fd;
        error = errno;
    }
    close(fd);
    if (m_stopping)
        return -1;
    // Someone else on the port: told like a listener that is not ours. A port
    // another user has bound without listening refuses every connection and
    // keeps the agent from listening; a listener of another user that takes
    // no connection (a full backlog) lets every attempt wait.
    const long me = static_cast<long>(geteuid());
    const std::string where = "127.0.0.1 port " + std::to_string(port);
    if (error == ECONNREFUSED) {
        const long holder = agentlink::PortHolder(port, false);
        if (holder >= 0 && holder != me) {
            owner = holder;
            refusal = where + " is taken by a program of user " + std::to_string(holder) + " that does not listen";
        }
    } else if (error == ETIMEDOUT) {
        // A holder with our own user id leaves refusal empty, so the client keeps the short pause.
        // An unknown holder (-1) does count as a refusal here, unlike in the branch above.
        const long holder = agentlink::PortHolder(port, true);
        if (holder != me) {
            owner = holder;
            refusal = "the listener on " + where
                + (holder < 0 ? std::string() : " (user " + std::to_string(holder) + ")") + " takes no connection";
        }
    }
    return -1;
}

// Waits before the first attempt too. Each round starts with a new parser, so no bytes of an old
// connection get into the next one, and a connection that was opened is closed before the round
// ends.
void LocalMessagePeer::clientLoop(std::string host, uint16_t port)
{
    int pause = m_retryMs;
    int refusedPause = m_retryMs; // doubles with every refused listener until a link is up
    while (sleepUnlessStopping(pause)) {
        pause = m_retryMs;
        std::string refusal;
        long owner = -1;
        bool ok = false;
        agentlink::Parser parser;
        std::vector<agentlink::Message> rest;
        const int fd = connectWithin(host, port, refusal, owner);
        if (fd >= 0) {
            configureConnection(fd);
            setConnection(fd); // from here stop() can end the exchange
            ok = clientHandshake(fd, port, parser, rest, refusal, owner);
            // m_stopping is looked at under the lock, so that a stop() during the exchange keeps
            // the link from being marked as up.
            std::lock_guard<std::mutex> lock(m_mutex);
            ok = ok && !m_stopping;
            m_linkUp = ok;
            m_cv.notify_all();
        }
        if (ok) {
            refusedPause = m_retryMs;
            event(LinkUp);
            receiveLoop(fd, parser, rest);
        } else if (!m_stopping && !refusal.empty()) {
            // Not ours: asking again soon would not change that, and every
            // attempt costs a look at the kernel's socket tables.
            refusedPause = std::min(refusedPause * 2, m_maxRetryMs);
            // With m_retryMs 500 and m_maxRetryMs 3000 the pauses after refusals are 1000, 2000,
            // 3000 and then 3000 again.
            pause = refusedPause;
            event(LinkRefused, owner < 0 ? std::string() : std::to_string(owner), refusal);
        }
        if (fd >= 0)
            closeConnection();
        // Failed attempts are reported as well, but not during a stop; a link that was up gets its
        // LinkDown in either case, to match its LinkUp.
        if (!m_stopping || ok)
            event(LinkDown);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_wake >= 0)
        close(m_wake);
    m_wake = -1;
}

// The order matters: the owner of the listener is checked before a byte is sent, and the listener
// has to prove the secret before the client's own proof goes out. Past the first check owner is
// our own user id, so a later refusal reports that number.
bool LocalMessagePeer::clientHandshake(int fd, uint16_t port, agentlink::Parser& parser,
    std::vector<agentlink::Message>& rest, std::string& refusal, long& owner)
{
    const std::string where = "the listener on 127.0.0.1 port " + std::to_string(port);
    owner = agentlink::PeerSocketOwner(fd);
    if (owner != static_cast<long>(geteuid())) {
        refusal = owner < 0 ? where + ": its owner cannot be found"
                            : where + " belongs to user " + std::to_string(owner) + ", not to this user";
        return false;
    }
    const std::string challenge = agentlink::NewChallenge();
    std::string out;
    if (challenge.empty() || !agentlink::Encode(kChallengeName, challenge, out)) {
        refusal = "no random challenge for " + where;
        return false;
    }
    if (!writeAll(fd, out)) {
        refusal = where + " closed the link";
        return false;
    }
    std::vector<agentlink::Message> got;
    if (!readMessages(fd, parser, got, 2, Clock::now() + std::chrono::milliseconds(m_authWaitMs))) {
        refusal = where + " gave no proof of the secret";
        return false;
    }
    // got holds at least two messages here. In the agent's proof our challenge is the peer's and
    // got[0] is its own, hence this order of arguments; the role keeps one side's proof from
    // serving as the other's.
    if (got[0].name != kChallengeName || !agentlink::IsChallenge(got[0].value) || got[1].name != kProofName
        || !agentlink::ProofMatches(m_secret, "agent", challenge, got[0].value, got[1].value)) {
        refusal = where + " did not prove the secret";
        return false;
    }
    out.clear();
    agentlink::Encode(kProofName, agentlink::Proof(m_secret, "client", got[0].value, challenge), out);
    if (!writeAll(fd, out)) {
        refusal = where + " closed the link";
        return false;
    }
    rest.assign(got.begin() + 2, got.end());
    return true;
}

// Polls the listener and the connections still in their first exchange, and turns to serve() when
// one is through. While serve() runs nothing is accepted; new connections wait in the kernel's
// queue.
void LocalMessagePeer::serverLoop(int listenFd, int wakeFd)
{
    std::vector<Pending> pending;
    std::vector<pollfd> fds;
    while (!m_stopping) {
        fds.clear();
        // fds is rebuilt every round: 0 is the eventfd, 1 the listener, and i + 2 belongs to
        // pending[i].
        fds.push_back({ wakeFd, POLLIN, 0 });
        fds.push_back({ listenFd, POLLIN, 0 });
        auto next = Clock::time_point::max();
        for (const auto& p : pending) {
            fds.push_back({ p.fd, POLLIN, 0 });
            next = std::min(next, p.deadline);
        }
        const int timeout = next == Clock::time_point::max() ? -1 : msLeft(next);
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            event(LinkDown);
            break;
        }
        if (m_stopping || (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL))) {
            event(LinkDown); // accept ended (stop closes the listening socket)
            break;
        }
        // Connections in their first exchange: on, through, or dropped.
        const auto now = Clock::now();
        int ready = -1;
        // From the back, so erasing entry i does not move the lower ones away from their fds. If 3
        // is ready and 1 is dropped, ready becomes 2. Of several ready ones the latest accepted
        // wins and the others are closed.
        for (size_t i = pending.size(); i-- > 0;) {
            Step step = Step::Waiting;
            if (fds[i + 2].revents)
                step = advance(pending[i]);
            if (step == Step::Waiting && now >= pending[i].deadline)
                step = Step::Failed;
            if (step == Step::Ready && ready < 0) {
                ready = static_cast<int>(i);
            } else if (step != Step::Waiting) {
                close(pending[i].fd);
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                if (ready > static_cast<int>(i))
                    --ready;
            }
        }
        if (ready >= 0) {
            Pending chosen = std::move(pending[static_cast<size_t>(ready)]);
            pending.erase(pending.begin() + ready);
            // The others are dropped, as serve() keeps this thread until the link ends and nobody
            // would answer them.
            for (auto& p : pending)
                close(p.fd);
            pending.clear();
            serve(chosen.fd, chosen.parser, chosen.rest);
            continue;
        }
        // Last in the round, because new entries have no place in fds yet.
        if (fds[1].revents & POLLIN)
            acceptAll(listenFd, pending);
    }
    for (auto& p : pending)
        close(p.fd);
    std::lock_guard<std::mutex> lock(m_mutex);
    close(m_listen);
    m_listen = -1;
    close(m_wake);
    m_wake = -1;
    m_boundPort = 0;
}

void LocalMessagePeer::acceptAll(int listenFd, std::vector<Pending>& pending)
{
    // Accepts first and reads the tables afterwards, so that one reading serves the whole batch.
    std::vector<int> accepted;
    for (;;) {
        const int conn = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (conn >= 0) {
            accepted.push_back(conn);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        break; // EAGAIN: all taken; anything else: tried again on the next wake-up
    }
    if (accepted.empty())
        return;
    // Other users' connections go at once, unheard.
    const agentlink::SocketOwners owners = agentlink::SocketOwners::Read();
    const long me = static_cast<long>(geteuid());
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_authWaitMs);
    for (int conn : accepted) {
        // A peer that is not listed gives -1, which is not our user id either, so it is closed
        // too.
        if (owners.PeerOf(conn) != me) {
            close(conn);
            continue;
        }
        // New entries go to the back, so the front is the oldest; it makes room for the new one.
        if (pending.size() >= kMaxPending) {
            close(pending.front().fd);
            pending.erase(pending.begin());
        }
        Pending p;
        p.fd = conn;
        p.deadline = deadline;
        pending.push_back(std::move(p));
    }
}

// Takes one recv() worth of bytes per call; poll() reports again when more is left. answered tells
// which message is due: first the client's challenge, then its proof. Anything else in that place
// fails the connection.
LocalMessagePeer::Step LocalMessagePeer::advance(Pending& p)
{
    uint8_t buf[1024];
    const ssize_t n = recv(p.fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return Step::Waiting;
    if (n <= 0)
        return Step::Failed;
    std::vector<agentlink::Message> messages;
    p.parser.Feed(buf, static_cast<size_t>(n), messages);
    for (size_t i = 0; i < messages.size(); ++i) {
        const auto& m = messages[i];
        if (!p.answered) {
            // The client's challenge: answered with ours and our proof.
            if (m_secret.empty() || m.name != kChallengeName || !agentlink::IsChallenge(m.value))
                return Step::Failed;
            p.theirChallenge = m.value;
            p.ownChallenge = agentlink::NewChallenge();
            std::string out;
            if (p.ownChallenge.empty() || !agentlink::Encode(kChallengeName, p.ownChallenge, out)
                || !agentlink::Encode(
                    kProofName, agentlink::Proof(m_secret, "agent", p.theirChallenge, p.ownChallenge), out)
                || !writeAll(p.fd, out))
                return Step::Failed;
            p.answered = true;
            continue;
        }
        if (m.name != kProofName
            || !agentlink::ProofMatches(m_secret, "client", p.ownChallenge, p.theirChallenge, m.value))
            return Step::Failed;
        // The client counts its link as up once its proof is written and may send at once, so
        // messages can follow in the same read; serve() has them delivered first.
        p.rest.assign(messages.begin() + static_cast<std::ptrdiff_t>(i) + 1, messages.end());
        return Step::Ready;
    }
    return p.parser.Pending() > kMaxHandshakeBytes ? Step::Failed : Step::Waiting;
}

void LocalMessagePeer::serve(int fd, agentlink::Parser& parser, const std::vector<agentlink::Message>& first)
{
    // Blocking from here: receiveLoop() takes EAGAIN for the end of the link, and the write limit
    // has an effect on blocking sockets only.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    configureConnection(fd);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_conn = fd;
        // If stop() ran before m_conn was set, it had no connection to shut down; m_stopping then
        // keeps the link down and ends receiveLoop() before its first recv().
        m_linkUp = !m_stopping;
        m_cv.notify_all();
    }
    event(LinkUp);
    receiveLoop(fd, parser, first);
    closeConnection();
    event(LinkDown);
}

// Runs the callbacks between reads until the peer closes, an error occurs or a stop shuts the
// socket down. parser must be the one of the first exchange, as it may already hold the start of a
// message.
void LocalMessagePeer::receiveLoop(int fd, agentlink::Parser& parser, const std::vector<agentlink::Message>& first)
{
    for (const auto& m : first)
        event(MessageArrived, m.name, m.value);
    std::vector<agentlink::Message> messages;
    uint8_t buf[8192];
    while (!m_stopping) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Feed() appends, so messages left in here would be delivered twice.
        messages.clear();
        parser.Feed(buf, static_cast<size_t>(n), messages);
        for (const auto& m : messages)
            event(MessageArrived, m.name, m.value);
    }
}
