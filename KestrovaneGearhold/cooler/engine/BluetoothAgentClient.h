// The agent-link side of the BLE adapter: starts GattlinkAgent as a child of
// this process (by absolute path, the per-launch secret on its input; closing
// that input ends it), keeps the link to it and turns its messages into the
// adapter's callbacks. The device name, the UUIDs and a started link are sent
// again after every reconnection.
//
// The link talks only to the agent it started: a listener on the port that
// belongs to another user, or that cannot prove the secret, gets nothing but
// a challenge (LocalMessagePeer.h). Such a refusal is written to the trace
// log once per reason, and while it lasts Bluetooth is reported unavailable
// at once and the host hears of it (PortHeldBy).
//
// What the agent writes (its greeting, or why it cannot listen) goes to the
// trace log when it ends. An agent that has ended (it cannot listen while
// someone else holds the port) is started again at a failed connection attempt, at the earliest
// retryMs after its last start; that pause doubles with every start, up to
// maxRetryMs, and is back at retryMs once the link is up. The link's own
// attempts slow down alike while the port is held, so a held port costs next
// to nothing and Bluetooth comes back by itself once the port is free.
#pragma once

#include "Gattlink.h"
#include "LocalMessagePeer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <sys/types.h>

class CBluetoothAgentClient {
public:
    static CBluetoothAgentClient& Instance();

    // replyWaitMs: the isAvailable wait; sendWaitMs: how long a send waits for
    // the link; retryMs: pause before each connection attempt; maxRetryMs:
    // the longest pause while the port is held or the agent keeps ending.
    explicit CBluetoothAgentClient(
        int replyWaitMs = 1000, int sendWaitMs = 1000, int retryMs = 100, int maxRetryMs = 60000);
    ~CBluetoothAgentClient();
    CBluetoothAgentClient(const CBluetoothAgentClient&) = delete;
    CBluetoothAgentClient& operator=(const CBluetoothAgentClient&) = delete;

    // Starts the agent program and the link to it on the agent-link port
    // (LocalMessagePeer::ConfiguredPort). False when the agent could not be
    // started (the link and the agent's start keep being tried all the same).
    bool Start();
    // Ends the link and the agent (closes its input, reaps it).
    void Release();

    bool IsAvailable();
    void SetDeviceName(const std::string& name);
    void SetUuid(const std::string& service, const std::string& notifyChar, const std::string& writeChar);
    void StartComm(
        GattlinkConnectedFn onConnected, GattlinkDisconnectedFn onDisconnected, GattlinkDataFn onData, void* user);
    bool SendData(const char* data, int len);
    void StopComm();

    // The agent program; by default "GattlinkAgent" beside the binary that
    // holds this code.
    static void SetAgentProgram(const std::string& path);
    static std::string AgentProgram();
    pid_t AgentPid() const { return m_agentPid; }
    // How often the agent program was started since Start.
    int AgentStarts() const { return m_agentStarts; }

    // While the agent-link port is held by a listener that is not our agent:
    // the port, with the user id owning that listener in *owner (-1 when it
    // is not known); else 0.
    uint16_t PortHeldBy(long* owner);
    // Called whenever PortHeldBy changes: on the link's thread, or in Release.
    using StateFn = void (*)(void* user);
    void SetStateCallback(StateFn fn, void* user);

private:
    static void onEvent(void* user, int kind, const std::string& name, const std::string& value);
    void handle(int kind, const std::string& name, const std::string& value);
    // The link's events, on its thread: refused with the listener's owner and
    // why, a failed attempt or a link gone, a link up, a message of the agent's.
    void onLinkRefused(const std::string& owner, const std::string& reason);
    void onLinkDown();
    void onLinkUp();
    void onMessage(const std::string& name, const std::string& value);
    // With m_agentMutex held.
    bool startAgentLocked();
    // After a failed connection attempt: starts the agent again when it has
    // ended and its pause is over.
    void restartAgentIfEnded();
    void stopAgent();
    // With m_agentMutex held: what the agent wrote (its greeting, or why it
    // ended) to the trace log, line by line, at most kAgentOutputBytes.
    void logAgentOutputLocked();
    void closeAgentOutputLocked();
    static constexpr size_t kAgentOutputBytes = 4096;
    void setRefusal(bool refused, long owner, const std::string& reason);
    // Configuration messages go only over a link that is up: they are sent
    // again on the next link-up anyway, and the caller (the GUI thread) must
    // not wait for an agent that is still starting.
    void sendNow(const std::string& name, const std::string& value);

    const int m_replyWaitMs;
    const int m_retryMs;
    const int m_maxRetryMs;
    LocalMessagePeer m_peer;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_hasName = false;
    std::string m_name;
    bool m_hasUuid = false;
    std::string m_uuid;
    bool m_started = false;
    GattlinkConnectedFn m_onConnected = nullptr;
    GattlinkDisconnectedFn m_onDisconnected = nullptr;
    GattlinkDataFn m_onData = nullptr;
    void* m_user = nullptr;
    bool m_bleConnected = false;
    bool m_linkUp = false;
    std::string m_refusal; // why the last attempt was refused; empty once a listener is ours or none is left
    long m_refusedOwner = -1;
    bool m_refusedNow = false; // the attempt that is ending was refused
    uint64_t m_replies = 0;
    bool m_available = false;
    StateFn m_onState = nullptr;
    void* m_stateUser = nullptr;

    std::mutex m_agentMutex;
    std::string m_secret;
    std::atomic<pid_t> m_agentPid { -1 };
    int m_agentInput = -1;
    int m_agentOutput = -1; // the agent's standard output and error

    std::atomic<int> m_agentStarts { 0 };
    int m_agentPauseMs = 0;
    std::chrono::steady_clock::time_point m_nextAgentStart;
};
