// GattlinkAgent: lends libGattlink64.so to the programs that cannot use BLE in
// process, over the local agent link (server side, one client at a time).
//
// Standard input: the first line is the per-launch secret the starter shares
// with its client; after it, one character or the end of input ends the
// agent, so the agent goes when its starter closes the pipe or dies. Without
// a secret (no input at all) the agent ends at once.
//
// The link: a client is served only after the first exchange of
// LocalMessagePeer.h (the client's challenge, answered with ours and an
// HMAC-SHA256 of the secret over both, then the client's own proof); the
// secret itself never travels. Connections of other users are dropped as they
// are accepted, and unproven ones of this user are handled side by side, each
// for at most a second, so none can hold up the real client.
//
// Standard output: "GattlinkAgent started, press enter to stop..." once the
// link listens; when the port cannot be taken (another program, perhaps of
// another user, holds it) a line saying so instead, and the agent ends with
// exit code 1.
#include "../Gattlink/Gattlink.h"
#include "LocalMessagePeer.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

std::string programDir()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string path(buf, static_cast<size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

class BleAgentHost {
public:
    BleAgentHost() { m_peer.setEventCallback(&BleAgentHost::DispatchAgentMessage, this); }
    ~BleAgentHost() { stop(); }

    // Loads the library and listens; false, with the reason, when the link
    // cannot listen.
    bool start(const std::string& secret, uint16_t port, std::string& error)
    {
        m_handle = dlopen((programDir() + "/libGattlink64.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle) {
            m_isAvailable = reinterpret_cast<decltype(m_isAvailable)>(dlsym(m_handle, "bluetoothIsAvailable"));
            m_setDeviceName = reinterpret_cast<decltype(m_setDeviceName)>(dlsym(m_handle, "bluetoothSetDeviceName"));
            m_setUuid = reinterpret_cast<decltype(m_setUuid)>(dlsym(m_handle, "bluetoothSetUuid"));
            m_startComm = reinterpret_cast<decltype(m_startComm)>(dlsym(m_handle, "bluetoothStartComm"));
            m_sendData = reinterpret_cast<decltype(m_sendData)>(dlsym(m_handle, "bluetoothSendData"));
            m_stopComm = reinterpret_cast<decltype(m_stopComm)>(dlsym(m_handle, "bluetoothStopComm"));
        } else {
            fprintf(stderr, "GattlinkAgent: %s\n", dlerror());
        }
        m_peer.setSecret(secret);
        return m_peer.startServer(port, &error);
    }

    void stop()
    {
        if (m_stopComm)
            m_stopComm();
        m_peer.stop();
        if (m_handle)
            dlclose(m_handle);
        m_handle = nullptr;
        m_isAvailable = nullptr;
        m_setDeviceName = nullptr;
        m_setUuid = nullptr;
        m_startComm = nullptr;
        m_sendData = nullptr;
        m_stopComm = nullptr;
    }

private:
    static void DispatchAgentMessage(void* user, int kind, const std::string& name, const std::string& value)
    {
        auto* self = static_cast<BleAgentHost*>(user);
        if (kind == LocalMessagePeer::LinkDown) {
            if (self->m_stopComm)
                self->m_stopComm();
            return;
        }
        if (kind != LocalMessagePeer::MessageArrived)
            return;
        if (name == "isAvailable") {
            if (self->m_isAvailable)
                self->m_peer.send("isAvailable", self->m_isAvailable() ? "1" : "0");
        } else if (name == "setDeviceName") {
            if (self->m_setDeviceName)
                self->m_setDeviceName(value.c_str());
        } else if (name == "setUuid") {
            if (self->m_setUuid) {
                std::string a = value, b = value, c = value;
                const auto first = value.find(',');
                if (first != std::string::npos) {
                    a = value.substr(0, first);
                    const auto second = value.find(',', first + 1);
                    b = value.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
                    if (second != std::string::npos)
                        c = value.substr(second + 1);
                }
                self->m_setUuid(a.c_str(), b.c_str(), c.c_str());
            }
        } else if (name == "startComm") {
            if (self->m_startComm)
                self->m_startComm(
                    &BleAgentHost::relayConnected, &BleAgentHost::relayDisconnected, &BleAgentHost::relayData, self);
        } else if (name == "sendData") {
            if (self->m_sendData)
                self->m_sendData(reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
        } else if (name == "stopComm") {
            if (self->m_stopComm)
                self->m_stopComm();
        }
    }

    static void relayConnected(void* user)
    {
        static_cast<BleAgentHost*>(user)->m_peer.send("connected", std::string());
    }
    static void relayDisconnected(void* user)
    {
        static_cast<BleAgentHost*>(user)->m_peer.send("disconnected", std::string());
    }
    static void relayData(void* user, const unsigned char* data, int count)
    {
        static_cast<BleAgentHost*>(user)->m_peer.send(
            "recvData", std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(count > 0 ? count : 0)));
    }

    LocalMessagePeer m_peer;
    void* m_handle = nullptr;
    bool (*m_isAvailable)() = nullptr;
    void (*m_setDeviceName)(const char*) = nullptr;
    void (*m_setUuid)(const char*, const char*, const char*) = nullptr;
    void (*m_startComm)(GattlinkConnectedFn, GattlinkDisconnectedFn, GattlinkDataFn, void*) = nullptr;
    void (*m_sendData)(const unsigned char*, int) = nullptr;
    void (*m_stopComm)() = nullptr;
};

// One byte of the input: 1, or 0 at its end, or -1 when it cannot be read
// (closed, or not readable at all). Waits without spinning.
int readInputByte(char& c)
{
    for (;;) {
        const ssize_t n = read(0, &c, 1);
        if (n >= 0)
            return n == 1 ? 1 : 0;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd p { 0, POLLIN, 0 };
            if (poll(&p, 1, -1) >= 0 || errno == EINTR)
                continue;
        }
        return -1;
    }
}

// The first line of the input, at most 256 characters; empty at end of input.
std::string readSecret()
{
    std::string secret;
    char c = 0;
    while (secret.size() < 256 && readInputByte(c) == 1 && c != '\n')
        secret.push_back(c);
    return secret;
}

} // namespace

int main()
{
    const std::string secret = readSecret();
    if (secret.empty()) {
        printf("GattlinkAgent: no secret on standard input, not started\n");
        fflush(stdout);
        return 1;
    }
    const uint16_t port = LocalMessagePeer::ConfiguredPort();
    BleAgentHost host;
    std::string error;
    if (!host.start(secret, port, error)) {
        printf("GattlinkAgent: cannot listen on 127.0.0.1 port %u: %s\n", static_cast<unsigned>(port), error.c_str());
        fflush(stdout);
        host.stop();
        return 1;
    }
    printf("GattlinkAgent started, press enter to stop...\n");
    fflush(stdout);
    char c = 0;
    readInputByte(c);
    host.stop();
    return 0;
}
