#include "LocalMessagePeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

bool constantTimeEqual(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Every message goes out at once (TCP_NODELAY); a peer that stops reading
// cannot hold a writer, and with it the link's lock, for more than 2 s.
void configureConnection(int fd)
{
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval sendLimit { 2, 0 };
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
}

} // namespace

LocalMessagePeer::LocalMessagePeer(int sendWaitMs, int retryMs, int authWaitMs)
    : m_sendWaitMs(sendWaitMs)
    , m_retryMs(retryMs)
    , m_authWaitMs(authWaitMs)
{
}

LocalMessagePeer::~LocalMessagePeer()
{
    stop();
    if (m_thread.joinable())
        m_thread.detach(); // only when destroyed from inside its own callback
}

void LocalMessagePeer::setEventCallback(Callback callback, void* user)
{
    m_callback = callback;
    m_user = user;
}

void LocalMessagePeer::setSecret(const std::string& secret)
{
    m_secret = secret;
}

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
    unsigned char bytes[24];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::string();
        got += static_cast<size_t>(n);
    }
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

void LocalMessagePeer::startClient(const std::string& host, uint16_t port)
{
    stop();
    m_stopping = false;
    m_thread = std::thread([this, host, port] { clientLoop(host, port); });
}

void LocalMessagePeer::startServer(uint16_t port)
{
    stop();
    m_stopping = false;
    m_thread = std::thread([this, port] { serverLoop(port); });
}

bool LocalMessagePeer::send(const std::string& name, const std::string& value, int waitMs)
{
    std::string bytes;
    if (!agentlink::Encode(name, value, bytes))
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(
        lock, std::chrono::milliseconds(waitMs < 0 ? m_sendWaitMs : waitMs), [this] { return m_linkUp || m_stopping; });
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
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void LocalMessagePeer::stop()
{
    m_stopping = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_conn >= 0)
            shutdown(m_conn, SHUT_RDWR);
        if (m_listen >= 0)
            shutdown(m_listen, SHUT_RDWR);
        m_cv.notify_all();
    }
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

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

void LocalMessagePeer::clientLoop(std::string host, uint16_t port)
{
    while (sleepUnlessStopping(m_retryMs)) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            event(LinkDown);
            continue;
        }
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1
            || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd);
            event(LinkDown);
            continue;
        }
        configureConnection(fd);
        setConnection(fd);
        // The secret goes first, before anything the owner sends.
        std::string auth;
        agentlink::Encode(kAuthName, m_secret, auth);
        bool ok = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ok = !m_stopping && writeAll(fd, auth);
            m_linkUp = ok;
            m_cv.notify_all();
        }
        if (ok) {
            event(LinkUp);
            receiveLoop(fd, false);
        }
        closeConnection();
        if (!m_stopping || ok)
            event(LinkDown);
    }
}

void LocalMessagePeer::serverLoop(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0
        || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, SOMAXCONN) != 0) {
        if (fd >= 0)
            close(fd);
        event(LinkDown);
        return;
    }
    socklen_t len = sizeof addr;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        m_boundPort = ntohs(addr.sin_port);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listen = fd;
    }
    while (!m_stopping) {
        const int conn = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            event(LinkDown);
            break;
        }
        configureConnection(conn);
        setConnection(conn);
        receiveLoop(conn, true);
        closeConnection();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    close(m_listen);
    m_listen = -1;
    m_boundPort = 0;
}

void LocalMessagePeer::receiveLoop(int fd, bool authenticate)
{
    agentlink::Parser parser;
    std::vector<agentlink::Message> messages;
    bool authenticated = !authenticate;
    const auto authDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_authWaitMs);
    uint8_t buf[8192];
    while (!m_stopping) {
        if (!authenticated) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(authDeadline - std::chrono::steady_clock::now())
                      .count();
            pollfd p { fd, POLLIN, 0 };
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
                return; // no secret in time: dropped unheard
        }
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        messages.clear();
        parser.Feed(buf, static_cast<size_t>(n), messages);
        for (const auto& m : messages) {
            if (!authenticated) {
                // Anything but the right secret first: this is not our client.
                if (m.name != kAuthName || m_secret.empty() || !constantTimeEqual(m.value, m_secret))
                    return;
                authenticated = true;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_linkUp = true;
                    m_cv.notify_all();
                }
                event(LinkUp);
                continue;
            }
            event(MessageArrived, m.name, m.value);
        }
    }
    if (authenticate && authenticated)
        event(LinkDown);
}
