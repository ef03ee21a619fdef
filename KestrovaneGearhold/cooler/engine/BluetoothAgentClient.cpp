/*
 * Starts the GattlinkAgent program, hands it a secret and carries the BLE calls to it over a
 * LocalMessagePeer link. Host calls store their settings and send them; the peer's events come
 * back through onEvent and handle, which update the same state, run the host's callbacks and start
 * an ended agent again. m_agentMutex guards the process, its pipes, its secret and its restart
 * pause, m_mutex the link state, settings and callbacks; the two are not held together. Host
 * callbacks run with neither held, since they may call back into this class.
 */
#include "BluetoothAgentClient.h"

#include "TraceLog.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

std::mutex g_programMutex;
std::string g_program;

// dladdr names the file this code was loaded from, program or shared library, and the agent is
// expected beside it: /opt/x/lib/libx.so gives /opt/x/lib/GattlinkAgent. An empty result means the
// folder could not be found.
std::string defaultAgentProgram()
{
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(&defaultAgentProgram), &info) == 0 || !info.dli_fname)
        return std::string();
    char resolved[4096];
    std::string path = info.dli_fname;
    // For the program itself that is the name it was started by: without a
    // "/" it was found through PATH (an installed command), and only the
    // kernel's link names the file.
    if (path.find('/') == std::string::npos) {
        // One byte is left free because readlink writes no terminating zero.
        const ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
        if (n <= 0)
            return std::string();
        resolved[n] = '\0';
        path = resolved;
    }
    // Follows links and makes a relative path absolute, which startAgentLocked insists on; on
    // failure the path stays as it was.
    if (realpath(path.c_str(), resolved))
        path = resolved;
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return path.substr(0, slash) + "/GattlinkAgent";
}

} // namespace

CBluetoothAgentClient& CBluetoothAgentClient::Instance()
{
    static CBluetoothAgentClient instance;
    return instance;
}

CBluetoothAgentClient::CBluetoothAgentClient(int replyWaitMs, int sendWaitMs, int retryMs, int maxRetryMs)
    : m_replyWaitMs(replyWaitMs)
    , m_retryMs(retryMs)
    , m_maxRetryMs(std::max(retryMs, maxRetryMs))
    , m_peer(sendWaitMs, retryMs, 1000, maxRetryMs)
{
    m_peer.setEventCallback(&CBluetoothAgentClient::onEvent, this);
}

CBluetoothAgentClient::~CBluetoothAgentClient()
{
    {
        // No host callback while the process ends.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_onConnected = nullptr;
        m_onDisconnected = nullptr;
        m_onData = nullptr;
        m_onState = nullptr;
    }
    Release();
}

void CBluetoothAgentClient::SetAgentProgram(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_programMutex);
    g_program = path;
}

std::string CBluetoothAgentClient::AgentProgram()
{
    std::lock_guard<std::mutex> lock(g_programMutex);
    return g_program.empty() ? defaultAgentProgram() : g_program;
}

bool CBluetoothAgentClient::Start()
{
    const std::string secret = LocalMessagePeer::NewSecret();
    if (secret.empty()) {
        WriteTraceLog("CBluetoothAgentClient: no random secret, the agent is not started");
        return false;
    }
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(m_agentMutex);
        m_secret = secret;
        m_agentStarts = 0;
        m_agentPauseMs = m_retryMs;
        started = m_agentPid > 0 || startAgentLocked();
    }
    m_peer.setSecret(secret);
    // The peer starts even when the agent did not: a failed connection attempt reports LinkDown,
    // and onLinkDown then tries the agent again once its pause is over.
    m_peer.startClient("127.0.0.1", LocalMessagePeer::ConfiguredPort());
    return started;
}

void CBluetoothAgentClient::Release()
{
    // The peer goes first, because a LinkDown event handled after stopAgent could start the agent
    // again.
    m_peer.stop();
    stopAgent();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The connection is forgotten without calling the host's disconnect callback. Name, UUIDs
        // and the started flag are kept, so the next link-up sends them again.
        m_linkUp = false;
        m_bleConnected = false;
    }
    setRefusal(false, -1, std::string());
}

uint16_t CBluetoothAgentClient::PortHeldBy(long* owner)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (owner)
        *owner = m_refusedOwner;
    return m_refusal.empty() ? 0 : LocalMessagePeer::ConfiguredPort();
}

void CBluetoothAgentClient::SetStateCallback(StateFn fn, void* user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onState = fn;
    m_stateUser = user;
}

// A non-empty m_refusal is what marks the port as refused, so a refusal needs a reason text. A new
// reason is logged; a change of the refused state or of the owner is notified. The same owner with
// another reason therefore gives a log line but no callback.
void CBluetoothAgentClient::setRefusal(bool refused, long owner, const std::string& reason)
{
    StateFn notify = nullptr;
    void* user = nullptr;
    bool logIt = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool wasRefused = !m_refusal.empty();
        logIt = refused && m_refusal != reason;
        const bool changed = wasRefused != refused || (refused && m_refusedOwner != owner);
        m_refusal = refused ? reason : std::string();
        m_refusedOwner = refused ? owner : -1;
        if (changed) {
            notify = m_onState;
            user = m_stateUser;
        }
    }
    if (logIt)
        WriteTraceLog("CBluetoothAgentClient: %s; nothing is sent there, Bluetooth is unavailable", reason.c_str());
    // Called after the lock is released: the host is likely to ask PortHeldBy, which takes m_mutex
    // itself.
    if (notify)
        notify(user);
}

void CBluetoothAgentClient::restartAgentIfEnded()
{
    std::lock_guard<std::mutex> lock(m_agentMutex);
    if (m_agentPid > 0) {
        int status = 0;
        const pid_t ended = waitpid(m_agentPid, &status, WNOHANG);
        if (ended == 0)
            return; // still starting, or serving someone
        logAgentOutputLocked(); // why it ended, in its own words
        // When waitpid fails, status was not filled in; the pid is then dropped without a word on
        // how the agent ended.
        if (ended == m_agentPid && WIFEXITED(status))
            WriteTraceLog("CBluetoothAgentClient: the agent ended (exit code %d)", WEXITSTATUS(status));
        else if (ended == m_agentPid && WIFSIGNALED(status))
            WriteTraceLog("CBluetoothAgentClient: the agent ended by signal %d", WTERMSIG(status));
        closeAgentOutputLocked();
        m_agentPid = -1;
        if (m_agentInput >= 0)
            close(m_agentInput);
        m_agentInput = -1;
    }
    // Before Start there is no secret to hand over, and inside the pause an agent that keeps
    // ending is not started in a tight loop.
    if (m_secret.empty() || std::chrono::steady_clock::now() < m_nextAgentStart)
        return;
    startAgentLocked();
}

// The caller holds m_agentMutex. The pause doubles up to the limit: with m_retryMs 1000 and
// m_maxRetryMs 5000 the waits are 1000, 2000, 4000, 5000 and then 5000 again, until a link-up
// resets them.
bool CBluetoothAgentClient::startAgentLocked()
{
    // The next start not before this pause, whether this one works or not.
    ++m_agentStarts;
    m_nextAgentStart = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_agentPauseMs);
    m_agentPauseMs = std::min(m_agentPauseMs * 2, m_maxRetryMs);
    const std::string program = AgentProgram();
    // posix_spawn does not search PATH, and a relative name would depend on the current folder.
    if (program.empty() || program[0] != '/') {
        WriteTraceLog("CBluetoothAgentClient: no absolute path for the agent");
        return false;
    }
    // Its input is one end of a socket pair: writes to it never raise SIGPIPE,
    // and its end of input (our close, or our death) ends the agent.
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    // Its output (its greeting, or why it ends) is for the trace log, not for
    // the terminal the program may have been started from. A few lines: the
    // pipe holds them until they are read.
    int output[2] = { -1, -1 };
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(pair[0]);
        close(pair[1]);
        return false;
    }
    // Only the read end is non-blocking: reading an empty pipe returns at once instead of waiting
    // with m_agentMutex held.
    fcntl(output[0], F_SETFL, O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 stay open in the agent, while the originals close on exec. If the
    // agent inherited pair[0], it would hold its own input open and never see its end.
    posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    char* argv[] = { const_cast<char*>(program.c_str()), nullptr };
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The agent has its own copies of these ends; keeping ours would hide the end of its output
    // from the read end.
    close(pair[1]);
    close(output[1]);
    closeAgentOutputLocked();
    m_agentOutput = output[0];
    // posix_spawn returns the error number itself and leaves no agent to wait for. pair[0] is not
    // yet in m_agentInput, so it has to be closed here.
    if (rc != 0) {
        close(pair[0]);
        closeAgentOutputLocked();
        WriteTraceLog("CBluetoothAgentClient: cannot start %s: %d", program.c_str(), rc);
        return false;
    }
    // Sent over the input because command-line arguments can be read by other processes. A failed
    // send is only logged: the pid must still be stored so that the process is reaped later.
    const std::string line = m_secret + "\n";
    if (send(pair[0], line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
        WriteTraceLog("CBluetoothAgentClient: the agent did not take its secret");
    m_agentPid = pid;
    m_agentInput = pair[0];
    return true;
}

void CBluetoothAgentClient::logAgentOutputLocked()
{
    if (m_agentOutput < 0)
        return;
    char buf[kAgentOutputBytes];
    ssize_t n = -1;
    do {
        n = read(m_agentOutput, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return;
    const std::string text(buf, static_cast<size_t>(n));
    size_t start = 0;
    while (start < text.size()) {
        // A last line without a newline ends at the end of the text, and empty lines are skipped:
        // "hello\n\nbye" logs "hello" and "bye".
        const size_t end = std::min(text.find('\n', start), text.size());
        if (end > start)
            WriteTraceLog("CBluetoothAgentClient: the agent said: %s", text.substr(start, end - start).c_str());
        start = end + 1;
    }
}

void CBluetoothAgentClient::closeAgentOutputLocked()
{
    if (m_agentOutput >= 0)
        close(m_agentOutput);
    m_agentOutput = -1;
}

// Closing the input asks the agent to end by itself; it gets 300 polls of 10 ms, about 3 seconds,
// before SIGKILL. m_agentMutex is held throughout, so Start and restartAgentIfEnded wait as long.
void CBluetoothAgentClient::stopAgent()
{
    std::lock_guard<std::mutex> lock(m_agentMutex);
    if (m_agentInput >= 0)
        close(m_agentInput);
    m_agentInput = -1;
    if (m_agentPid <= 0) {
        closeAgentOutputLocked();
        return;
    }
    for (int i = 0; i < 300; ++i) {
        if (waitpid(m_agentPid, nullptr, WNOHANG) == m_agentPid) {
            // Once reaped, the pid may be given to another process, so it must not be kept for a
            // later kill.
            m_agentPid = -1;
            logAgentOutputLocked();
            closeAgentOutputLocked();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(m_agentPid, SIGKILL);
    // This wait blocks until the killed process is reaped; otherwise it would remain as a zombie.
    waitpid(m_agentPid, nullptr, 0);
    m_agentPid = -1;
    closeAgentOutputLocked();
}

// Drops the call while the link is down, since onLinkUp sends the stored settings. Callers must
// store first: either onLinkUp then copies the new value, or this check sees the link up. The
// value may go out twice but is not missed.
void CBluetoothAgentClient::sendNow(const std::string& name, const std::string& value)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_linkUp)
            return;
    }
    m_peer.send(name, value, 0);
}

bool CBluetoothAgentClient::IsAvailable()
{
    uint64_t before = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_linkUp && !m_refusal.empty())
            return false; // the port is not our agent's
        // Read before the request goes out, so a reply that arrives before the wait begins still
        // counts: with 4 here, the reply makes it 5 and the wait ends at once. No reply within
        // m_replyWaitMs means not available.
        before = m_replies;
    }
    if (!m_peer.send("isAvailable", std::string()))
        return false;
    // Only an answer that arrives after this request counts.
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_cv.wait_for(lock, std::chrono::milliseconds(m_replyWaitMs), [&] { return m_replies > before; }))
        return false;
    return m_available;
}

void CBluetoothAgentClient::SetDeviceName(const std::string& name)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hasName = true;
        m_name = name;
    }
    sendNow("setDeviceName", name);
}

void CBluetoothAgentClient::SetUuid(
    const std::string& service, const std::string& notifyChar, const std::string& writeChar)
{
    // Kept as one text so that a new agent gets it unchanged. An empty part keeps its comma: "a",
    // "" and "b" give "a,,b".
    const std::string value = service + "," + notifyChar + "," + writeChar;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hasUuid = true;
        m_uuid = value;
    }
    sendNow("setUuid", value);
}

void CBluetoothAgentClient::StartComm(
    GattlinkConnectedFn onConnected, GattlinkDisconnectedFn onDisconnected, GattlinkDataFn onData, void* user)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stored before startComm is sent, so the first event finds them, and changed together so
        // that no callback is paired with another caller's user pointer.
        m_onConnected = onConnected;
        m_onDisconnected = onDisconnected;
        m_onData = onData;
        m_user = user;
        m_started = true;
    }
    sendNow("startComm", std::string());
}

bool CBluetoothAgentClient::SendData(const char* data, int len)
{
    // Zero bytes may come with a null pointer. The explicit length keeps zero bytes inside the
    // data, and unlike the settings, data is not stored for a later link-up.
    if (len < 0 || (len > 0 && !data))
        return false;
    return m_peer.send("sendData", std::string(data ? data : "", static_cast<size_t>(len)));
}

void CBluetoothAgentClient::StopComm()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The callbacks stay registered, so a "disconnected" that follows still reaches the host;
        // a new agent is no longer told to start.
        m_started = false;
    }
    sendNow("stopComm", std::string());
}

void CBluetoothAgentClient::onEvent(void* user, int kind, const std::string& name, const std::string& value)
{
    static_cast<CBluetoothAgentClient*>(user)->handle(kind, name, value);
}

void CBluetoothAgentClient::handle(int kind, const std::string& name, const std::string& value)
{
    if (kind == LocalMessagePeer::LinkRefused) {
        // For a refusal, the name carries the owner's user id as text and the value carries the
        // reason.
        onLinkRefused(name, value);
    } else if (kind == LocalMessagePeer::LinkDown) {
        onLinkDown();
    } else if (kind == LocalMessagePeer::LinkUp) {
        onLinkUp();
    } else {
        onMessage(name, value);
    }
}

void CBluetoothAgentClient::onLinkRefused(const std::string& owner, const std::string& reason)
{
    char* end = nullptr;
    const long uid = owner.empty() ? -1 : strtol(owner.c_str(), &end, 10);
    // The id counts only when the whole text is a number: "1000" gives 1000, while "10x" and an
    // empty text give -1.
    setRefusal(true, end && *end == '\0' ? uid : -1, reason);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Tells the next onLinkDown that this attempt was refused, so that it leaves the refusal in
    // place.
    m_refusedNow = true;
}

void CBluetoothAgentClient::onLinkDown()
{
    // A failed attempt: a listener that was not refused is ours or none
    // is left, and an agent that ended is due to start again.
    bool refused = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        refused = m_refusedNow;
        // Good for one attempt only: the next one must be refused anew or the refusal is lifted.
        m_refusedNow = false;
    }
    if (!refused)
        setRefusal(false, -1, std::string());
    restartAgentIfEnded();
    GattlinkDisconnectedFn disconnected = nullptr;
    void* user = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        user = m_user;
        m_linkUp = false;
        // The host hears of a lost connection only if it was told of one, so a series of failed
        // attempts stays silent.
        if (m_bleConnected) {
            m_bleConnected = false;
            disconnected = m_onDisconnected;
        }
    }
    if (disconnected)
        disconnected(user);
}

void CBluetoothAgentClient::onLinkUp()
{
    {
        std::lock_guard<std::mutex> lock(m_agentMutex);
        // The agent has proved that it works, so a later end is followed by a short pause again.
        m_agentPauseMs = m_retryMs;
    }
    setRefusal(false, -1, std::string());
    // A new agent knows nothing: send what this process has set.
    std::string deviceName, uuid;
    bool hasName = false, hasUuid = false, started = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_linkUp = true;
        hasName = m_hasName;
        deviceName = m_name;
        hasUuid = m_hasUuid;
        uuid = m_uuid;
        started = m_started;
    }
    if (hasName)
        m_peer.send("setDeviceName", deviceName, 0);
    if (hasUuid)
        m_peer.send("setUuid", uuid, 0);
    // Goes last, so that the agent has the name and the UUIDs before it starts.
    if (started)
        m_peer.send("startComm", std::string(), 0);
}

// Picks the callback under the lock and calls it after release. Repeated "connected" or
// "disconnected" messages are dropped, so the host sees the two alternate, and unknown names are
// ignored.
void CBluetoothAgentClient::onMessage(const std::string& name, const std::string& value)
{
    GattlinkConnectedFn connected = nullptr;
    GattlinkDisconnectedFn disconnected = nullptr;
    GattlinkDataFn data = nullptr;
    void* user = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        user = m_user;
        if (name == "isAvailable") {
            // Any value other than "1" counts as unavailable. The counter, not the flag, wakes
            // IsAvailable, because the same answer may come twice.
            m_available = value == "1";
            ++m_replies;
            m_cv.notify_all();
        } else if (name == "connected") {
            if (!m_bleConnected) {
                m_bleConnected = true;
                connected = m_onConnected;
            }
        } else if (name == "disconnected") {
            if (m_bleConnected) {
                m_bleConnected = false;
                disconnected = m_onDisconnected;
            }
        } else if (name == "recvData") {
            data = m_onData;
        }
    }
    if (connected)
        connected(user);
    if (disconnected)
        disconnected(user);
    // The bytes belong to value, so the host must copy what it needs after the callback returns.
    if (data)
        data(user, reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
}
