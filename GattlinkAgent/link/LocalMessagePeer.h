// One end of the local agent link over TCP on 127.0.0.1: the agent runs it as
// the server, the BLE adapter's agent client as the client.
//
// Both ends share a per-launch secret, which never travels. A connection
// carries messages only after this first exchange, in the ordinary message
// format:
//   client -> server  "authChallenge"  the client's challenge (64 hex)
//   server -> client  "authChallenge"  the server's challenge (64 hex)
//   server -> client  "authProof"      HMAC-SHA256(secret, "agent\n" <client's> "\n" <server's>), hex
//   client -> server  "authProof"      HMAC-SHA256(secret, "client\n" <server's> "\n" <client's>), hex
// Before it sends anything the client checks that the socket it reached
// belongs to its own user (the kernel's TCP table); it sends nothing more
// than its challenge before the server has proved the secret. A refused
// listener is reported as kind 3 (LinkRefused) with the reason, then kind 1.
// The client tries again after retryMs while nothing listens or after a link
// ended; after each refused listener the pause doubles, up to maxRetryMs, so a
// port held by someone else costs next to nothing. Its connection attempts
// never block: one that is not through within connectWaitMs is given up, and
// stop() ends one at once. A port that another user has bound without
// listening, and a listener that takes no connection within that wait (of
// another user, or of nobody known), are refused as a listener not ours is.
//
// The server drops connections of other users as it accepts them and handles
// the exchange of up to kMaxPending connections side by side, each for at most
// authWaitMs (the oldest gives way to a new one); it never tells its owner
// about them. Once one is through, it serves that client alone; the next is
// accepted after it ends.
//
// Each message goes out in one buffered write (no SIGPIPE, TCP_NODELAY).
// stop() shuts the sockets down and joins the peer's thread.
#pragma once

#include "AgentLinkCodec.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LocalMessagePeer {
public:
    enum Kind { LinkUp = 0, LinkDown = 1, MessageArrived = 2, LinkRefused = 3 };
    // kind, name and value (empty for kinds 0 and 1; for kind 3 the reason,
    // with the user id owning the refused listener as the name, empty when
    // not known); on the peer's thread.
    using Callback = void (*)(void* user, int kind, const std::string& name, const std::string& value);

    static constexpr uint16_t kDefaultPort = 51205;
    static constexpr const char* kChallengeName = "authChallenge";
    static constexpr const char* kProofName = "authProof";
    static constexpr size_t kMaxPending = 16;

    // sendWaitMs: how long send waits for the link; retryMs: pause before
    // each client attempt; authWaitMs: how long either side waits for the
    // other's part of the first exchange; maxRetryMs: the longest pause after
    // refused listeners.
    // connectWaitMs: how long a connection attempt may take.
    explicit LocalMessagePeer(int sendWaitMs = 1000, int retryMs = 100, int authWaitMs = 1000, int maxRetryMs = 60000,
        int connectWaitMs = 1000);
    ~LocalMessagePeer();
    LocalMessagePeer(const LocalMessagePeer&) = delete;
    LocalMessagePeer& operator=(const LocalMessagePeer&) = delete;

    void setEventCallback(Callback callback, void* user);
    void setSecret(const std::string& secret);
    void startClient(const std::string& host, uint16_t port);
    // Binds and listens at once; false (with the reason in error, and one
    // kind-1 event) when that failed: the peer then serves nobody.
    bool startServer(uint16_t port, std::string* error = nullptr);
    // Writes one message; true when all of it was written. Waits up to waitMs
    // for the link (-1: the peer's send wait).
    bool send(const std::string& name, const std::string& value, int waitMs = -1);
    // Ends both modes and joins the peer's thread (not from inside the callback:
    // there it only ends the link).
    void stop();
    // The port the server listens on (useful with port 0), 0 before it listens.
    uint16_t listeningPort() const { return m_boundPort; }

    // The port of the agent link: KG_AGENT_PORT when it holds a port number
    // (tests run several links at once), else 51205.
    static uint16_t ConfiguredPort();
    // A fresh random secret (hex text).
    static std::string NewSecret();

private:
    struct Pending;
    enum class Step { Waiting, Failed, Ready };

    void clientLoop(std::string host, uint16_t port);
    // A connected socket (blocking), or -1: with the refusal and the owner
    // found when someone else holds the port.
    int connectWithin(const std::string& host, uint16_t port, std::string& refusal, long& owner);
    // The client's part of the first exchange; false with the reason (empty
    // when stopping) when the link is not to be used.
    bool clientHandshake(int fd, uint16_t port, agentlink::Parser& parser, std::vector<agentlink::Message>& rest,
        std::string& refusal, long& owner);
    void serverLoop(int listenFd, int wakeFd);
    void acceptAll(int listenFd, std::vector<Pending>& pending);
    Step advance(Pending& p);
    void serve(int fd, agentlink::Parser& parser, const std::vector<agentlink::Message>& first);
    // Delivers `first`, then reads messages until the link ends.
    void receiveLoop(int fd, agentlink::Parser& parser, const std::vector<agentlink::Message>& first);
    bool writeAll(int fd, const std::string& bytes);
    void setConnection(int fd);
    void closeConnection();
    void event(int kind, const std::string& name = std::string(), const std::string& value = std::string());
    bool sleepUnlessStopping(int ms);

    const int m_sendWaitMs;
    const int m_retryMs;
    const int m_authWaitMs;
    const int m_maxRetryMs;
    const int m_connectWaitMs;
    Callback m_callback = nullptr;
    void* m_user = nullptr;
    std::string m_secret;

    std::mutex m_mutex; // guards the sockets for writers and for closing, and the link state
    std::condition_variable m_cv;
    int m_conn = -1;
    int m_listen = -1;
    int m_wake = -1; // the server's, or the client's connection attempt's, wake-up (stop)
    bool m_linkUp = false;
    std::atomic<bool> m_stopping { false };
    std::atomic<uint16_t> m_boundPort { 0 };
    std::thread m_thread;
};
