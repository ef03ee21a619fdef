// One end of the local agent link over TCP on 127.0.0.1: the agent runs it as
// the server, the BLE adapter's agent client as the client.
//
// Both ends share a per-launch secret: the client sends it as its first
// message ("auth"); the server serves a connection only after that message
// matched, and drops any other client without telling its owner. Each message
// goes out in one buffered write (no SIGPIPE, TCP_NODELAY). stop() shuts the
// sockets down and joins the peer's thread.
#pragma once

#include "AgentLinkCodec.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class LocalMessagePeer {
public:
    enum Kind { LinkUp = 0, LinkDown = 1, MessageArrived = 2 };
    // kind, name and value (empty for kinds 0 and 1); on the peer's thread.
    using Callback = void (*)(void* user, int kind, const std::string& name, const std::string& value);

    static constexpr uint16_t kDefaultPort = 51205;
    static constexpr const char* kAuthName = "auth";

    // sendWaitMs: how long send waits for the link; retryMs: pause before
    // each client attempt; authWaitMs: how long the server waits for a new
    // connection's secret.
    explicit LocalMessagePeer(int sendWaitMs = 1000, int retryMs = 100, int authWaitMs = 2000);
    ~LocalMessagePeer();
    LocalMessagePeer(const LocalMessagePeer&) = delete;
    LocalMessagePeer& operator=(const LocalMessagePeer&) = delete;

    void setEventCallback(Callback callback, void* user);
    void setSecret(const std::string& secret);
    void startClient(const std::string& host, uint16_t port);
    void startServer(uint16_t port);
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
    void clientLoop(std::string host, uint16_t port);
    void serverLoop(uint16_t port);
    // Reads messages until the link ends; false when it ended.
    void receiveLoop(int fd, bool authenticate);
    bool writeAll(int fd, const std::string& bytes);
    void setConnection(int fd);
    void closeConnection();
    void event(int kind, const std::string& name = std::string(), const std::string& value = std::string());
    bool sleepUnlessStopping(int ms);

    const int m_sendWaitMs;
    const int m_retryMs;
    const int m_authWaitMs;
    Callback m_callback = nullptr;
    void* m_user = nullptr;
    std::string m_secret;

    std::mutex m_mutex; // guards the sockets for writers and for closing, and the link state
    std::condition_variable m_cv;
    int m_conn = -1;
    int m_listen = -1;
    bool m_linkUp = false;
    std::atomic<bool> m_stopping { false };
    std::atomic<uint16_t> m_boundPort { 0 };
    std::thread m_thread;
};
