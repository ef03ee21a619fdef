// The agent link: message bytes, the bounded parser, and the peer's server and
// client on the loopback: the first exchange proves the secret both ways
// without sending it, the client talks to nothing else, the server drops
// foreign clients and is not held up by idle ones, stop joins.
#include "AgentLinkAuth.h"
#include "AgentLinkCodec.h"
#include "AgentProcess.h"
#include "LocalMessagePeer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <grp.h>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Takes integers so that zero bytes and values above 127 can be listed as they stand; a plain
// string literal would be cut at its first zero byte on conversion.
std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int v : b)
        s.push_back(static_cast<char>(v));
    return s;
}

TEST(AgentLinkCodec, MessagesAndTheirBytes)
{
    // On the wire a message is the name's length, the name, the value's length and the value. Each
    // length takes two bytes, low byte first: 300 is 0x2C, 1 because 44 + 1 * 256 = 300.
    struct Case {
        std::string name, value, wire;
    } cases[] = {
        { "", "", bytes({ 0, 0, 0, 0 }) },
        { "isAvailable", "1", bytes({ 0x0B, 0 }) + "isAvailable" + bytes({ 1, 0 }) + "1" },
        { "recvData", std::string(300, '\xA5'),
            bytes({ 8, 0 }) + "recvData" + bytes({ 0x2C, 1 }) + std::string(300, '\xA5') },
    };
    for (const auto& c : cases) {
        std::string wire;
        ASSERT_TRUE(agentlink::Encode(c.name, c.value, wire));
        EXPECT_EQ(wire, c.wire);
        // Whole, and one byte at a time: the same single message.
        for (size_t step : { wire.size(), size_t(1) }) {
            agentlink::Parser parser;
            std::vector<agentlink::Message> out;
            // Even the empty message has its 4 length bytes, so wire.size() as a step is never 0,
            // which would keep this loop from ending.
            for (size_t off = 0; off < wire.size(); off += step)
                parser.Feed(
                    reinterpret_cast<const uint8_t*>(wire.data()) + off, std::min(step, wire.size() - off), out);
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].name, c.name);
            EXPECT_EQ(out[0].value, c.value);
            EXPECT_EQ(parser.Pending(), 0u);
        }
    }
    std::string wire;
    // Two length bytes count up to 65535, so a field of 65536 is refused, and the output must stay
    // untouched rather than hold half a message.
    EXPECT_FALSE(agentlink::Encode(std::string(65536, 'x'), "", wire));
    EXPECT_TRUE(wire.empty());
    EXPECT_TRUE(agentlink::Encode("", std::string(65535, 'x'), wire));
}

TEST(AgentLinkCodec, ParserHoldsOnlyWhatArrivedOfOneMessage)
{
    agentlink::Parser parser;
    std::vector<agentlink::Message> out;
    // Lengths of 65535 announced, 10 bytes sent: 10 held, nothing more.
    const std::string head = bytes({ 0xFF, 0xFF }) + "0123456789";
    parser.Feed(reinterpret_cast<const uint8_t*>(head.data()), head.size(), out);
    EXPECT_TRUE(out.empty());
    // Pending counts the length bytes as well: 2 + 10 = 12 here.
    EXPECT_EQ(parser.Pending(), head.size());
    // Two messages back to back in one piece.
    agentlink::Parser p2;
    std::string two;
    // Encode appends to its output instead of replacing it, which is what puts the two messages
    // back to back. Other tests rely on this too when they build several messages in one string.
    agentlink::Encode("a", "b", two);
    agentlink::Encode("connected", "", two);
    p2.Feed(reinterpret_cast<const uint8_t*>(two.data()), two.size(), out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].name, "connected");
}

// Records what a peer reports. The callback runs on the peer's side while the test waits, so the
// list is guarded by the mutex and every addition wakes the waiters.
struct Events {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::tuple<int, std::string, std::string>> list;

    // Static because the peer takes a plain function and a user pointer; that pointer must be an
    // Events object which lives until the peer is stopped or destroyed.
    static void Callback(void* user, int kind, const std::string& name, const std::string& value)
    {
        auto* self = static_cast<Events*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->list.emplace_back(kind, name, value);
        self->cv.notify_all();
    }
    // The list is never cleared, so n is the total since the start and not the number of new
    // events: a test that has seen 2 and expects 3 more waits for 5.
    bool WaitCount(size_t n, int ms = 3000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return list.size() >= n; });
    }
    // One digit per event in order of arrival, so a whole history compares as a short string. In
    // these tests 0 is a link that came up, 2 a message and 1 a link that ended or a port that
    // could not be taken.
    std::string Kinds()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::string s;
        for (const auto& e : list)
            s += static_cast<char>('0' + std::get<0>(e));
        return s;
    }
    std::vector<std::string> Messages()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        for (const auto& e : list) {
            if (std::get<0>(e) == LocalMessagePeer::MessageArrived)
                out.push_back(std::get<1>(e) + "=" + std::get<2>(e));
        }
        return out;
    }
};

// Connects without any exchange; the caller closes the descriptor, and -1 means no connection. The
// forked child of a test below calls this too, so it must stay free of allocations and locks.
int rawConnect(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The port in the address stays 0, so the system picks a free one and getsockname reads it back.
// On failure the result is -1 and port keeps its old value.
int rawListen(uint16_t& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

// What the other side sends within ms, until it closes.
std::string readAll(int fd, int ms)
{
    std::string got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // The time left is worked out anew in each round, so a peer that sends in small pieces
        // cannot stretch the wait beyond ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p { fd, POLLIN, 0 };
        // The mark tells a connection still open at the deadline from one that was closed. A
        // result of "" therefore proves two things: no byte came, and the other side hung up.
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            return got + "<open>";
        char buf[256];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return got;
        got.append(buf, static_cast<size_t>(n));
    }
}

// A short write counts as a failure and is not continued. MSG_NOSIGNAL turns a write to a closed
// connection into an error; without it SIGPIPE would end the whole test program.
bool sendAll(int fd, const std::string& bytes)
{
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::string encode(const std::string& name, const std::string& value)
{
    std::string wire;
    agentlink::Encode(name, value, wire);
    return wire;
}

// Up to `count` messages from fd within ms.
std::vector<agentlink::Message> readMessages(int fd, size_t count, int ms)
{
    agentlink::Parser parser;
    std::vector<agentlink::Message> out;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (out.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p { fd, POLLIN, 0 };
        // Timeout, hang-up and error all end in a shorter list, so callers must check the size
        // before they index into it.
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        uint8_t buf[256];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        // One read can complete more messages than asked for, and they are all returned. The start
        // of a further message is lost with the local parser, so this suits only exchanges where
        // the other side then waits for an answer.
        parser.Feed(buf, static_cast<size_t>(n), out);
    }
    return out;
}

// The client's part of the first exchange, by hand: the challenge, the
// server's challenge and proof (checked), our proof. Empty when it went
// through, else what went wrong.
std::string clientExchange(int fd, const std::string& secret)
{
    const std::string mine = agentlink::NewChallenge();
    if (!sendAll(fd, encode("authChallenge", mine)))
        return "challenge not sent";
    const auto got = readMessages(fd, 2, 3000);
    if (got.size() < 2 || got[0].name != "authChallenge" || got[1].name != "authProof")
        return "no answer";
    // Both sides put the checker's challenge first and the prover's own second, along with the
    // prover's role. The server's proof is thus made over our challenge and then its own, and ours
    // below the other way round with "client".
    if (!agentlink::ProofMatches(secret, "agent", mine, got[0].value, got[1].value))
        return "the server's proof is wrong";
    // An empty result says only that our proof was written; whether the server accepted it shows
    // in the server's events.
    return sendAll(fd, encode("authProof", agentlink::Proof(secret, "client", got[0].value, mine))) ? ""
                                                                                                    : "proof not sent";
}

// The server's part by hand, on an accepted connection.
bool serverExchange(int fd, const std::string& secret)
{
    const auto challenge = readMessages(fd, 1, 3000);
    if (challenge.size() != 1 || challenge[0].name != "authChallenge")
        return false;
    const std::string mine = agentlink::NewChallenge();
    // Challenge and proof go out in one write, since the client needs both before it can check the
    // server and answer with its own proof.
    if (!sendAll(fd,
            encode("authChallenge", mine)
                + encode("authProof", agentlink::Proof(secret, "agent", challenge[0].value, mine))))
        return false;
    const auto proof = readMessages(fd, 1, 3000);
    return proof.size() == 1 && agentlink::ProofMatches(secret, "client", mine, challenge[0].value, proof[0].value);
}

// Gives each test a running server with a fresh secret on a port of its own. Tests reach it
// through port, either with a real peer or with a raw socket, and read what its owner was told
// from serverEvents.
class AgentLinkPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        secret = LocalMessagePeer::NewSecret();
        ASSERT_EQ(secret.size(), 48u);
        // Callback and secret are set before the start, so the very first connection already meets
        // both.
        server.setEventCallback(&Events::Callback, &serverEvents);
        server.setSecret(secret);
        // Port 0 leaves the choice to the system, which keeps tests run side by side from
        // colliding; listeningPort tells which port it became.
        ASSERT_TRUE(server.startServer(0));
        port = server.listeningPort();
        ASSERT_NE(port, 0);
    }

    std::string secret;
    uint16_t port = 0;
    // Declared before the server and so destroyed after it: the server holds a pointer to this
    // object for its callbacks.
    Events serverEvents;
    // In order: how long a send waits for a link (1000 ms), the base pause between attempts (20
    // ms) and how long a connection may take over the first exchange (300 ms).
    LocalMessagePeer server { 1000, 20, 300 };
};

TEST_F(AgentLinkPeers, ClientWithTheSecretTalksBothWays)
{
    Events clientEvents;
    LocalMessagePeer client(1000, 20);
    client.setEventCallback(&Events::Callback, &clientEvents);
    client.setSecret(secret);
    client.startClient("127.0.0.1", port);
    // No wait for the link is needed after startClient: send itself waits up to the peer's 1000 ms
    // for it to come up.
    EXPECT_TRUE(client.send("setDeviceName", "KV QLC31 Cooler Pro"));
    EXPECT_TRUE(client.send("", ""));
    // Three events: the link and the two messages. The one with empty name and value must count as
    // a message like any other.
    ASSERT_TRUE(serverEvents.WaitCount(3));
    EXPECT_EQ(serverEvents.Kinds(), "022");
    EXPECT_EQ(serverEvents.Messages(), (std::vector<std::string> { "setDeviceName=KV QLC31 Cooler Pro", "=" }));
    EXPECT_TRUE(server.send("recvData", bytes({ 0xA5, 0x00, 0x07 })));
    ASSERT_TRUE(clientEvents.WaitCount(2));
    EXPECT_EQ(clientEvents.Messages(), std::vector<std::string> { "recvData=" + bytes({ 0xA5, 0x00, 0x07 }) });

    // stop joins: no event after it returns.
    client.stop();
    // The list is read without its lock, which is right only as long as stop joins the thread that
    // fills it.
    const size_t seen = clientEvents.list.size();
    EXPECT_FALSE(client.send("stopComm", ""));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(clientEvents.list.size(), seen);
    ASSERT_TRUE(serverEvents.WaitCount(4));
    EXPECT_EQ(serverEvents.Kinds(), "0221");
}

TEST_F(AgentLinkPeers, ForeignClientsGetNothingAndReachNobody)
{
    // The secret sent in clear, messages without the exchange, silence, and
    // a challenge followed by a wrong proof: the last gets the server's
    // challenge and its proof (which proves the secret without showing it),
    // the others not a byte; all are closed and the owner hears nothing.
    const std::string challenge = agentlink::NewChallenge();
    // The flag answered tells whether the server's challenge and proof must come back; only a
    // connection that opens with a challenge gets them.
    const struct {
        const char* what;
        std::string first;
        bool answered;
    } cases[] = {
        { "secret in clear", encode("auth", secret) + encode("isAvailable", ""), false },
        { "no exchange", encode("isAvailable", "") + encode("startComm", ""), false },
        { "silence", std::string(), false },
        { "wrong proof",
            encode("authChallenge", challenge) + encode("authProof", std::string(64, '0')) + encode("startComm", ""),
            true },
    };
    for (const auto& c : cases) {
        const int fd = rawConnect(port);
        ASSERT_GE(fd, 0);
        const auto t0 = Clock::now();
        if (!c.first.empty())
            ASSERT_TRUE(sendAll(fd, c.first)) << c.what;
        const std::string back = readAll(fd, 3000);
        // The server gives an exchange 300 ms, so the silent connection must be closed well within
        // 1500 ms. Had it stayed open, readAll would return after 3000 ms with its "<open>" mark.
        EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(1500)) << c.what << ": dropped after the wait";
        if (c.answered) {
            agentlink::Parser parser;
            std::vector<agentlink::Message> got;
            parser.Feed(reinterpret_cast<const uint8_t*>(back.data()), back.size(), got);
            ASSERT_EQ(got.size(), 2u) << c.what;
            EXPECT_EQ(got[0].name, "authChallenge");
            EXPECT_TRUE(agentlink::ProofMatches(secret, "agent", challenge, got[0].value, got[1].value));
            EXPECT_EQ(back.find(secret), std::string::npos);
        } else {
            EXPECT_EQ(back, "") << c.what;
        }
        close(fd);
    }
    // Checked once after all four connections: a single event of any kind, even the end of a link
    // that never came up, would show here.
    EXPECT_EQ(serverEvents.Kinds(), "");
    EXPECT_FALSE(server.send("isAvailable", "1")) << "no link for a foreign client";
}

TEST_F(AgentLinkPeers, AnotherUsersConnectionIsDroppedUnheard)
{
    // Another user ("nobody") connects and sends a challenge and a proof at
    // once: not even the server's challenge comes back, and the connection is
    // closed as it is accepted, long before the exchange's wait would end it.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // With 60 s for the exchange and a child that waits only 10 s, a close seen by the child
    // cannot come from the exchange running out of time.
    LocalMessagePeer patient(1000, 20, 60000);
    Events events;
    patient.setEventCallback(&Events::Callback, &events);
    patient.setSecret(secret);
    ASSERT_TRUE(patient.startServer(0));
    const uint16_t patientPort = patient.listeningPort();
    // Built before the fork because it allocates memory, which the child must not do.
    const std::string first
        = encode("authChallenge", agentlink::NewChallenge()) + encode("authProof", std::string(64, '0'));
    // The child reports one letter through this pipe, since a failed expectation in its copy of
    // the program would not reach the parent's test result.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As the other user; only async-signal-safe calls from here on.
        char result = 'x';
        // Groups and group id go first: once setuid has given up root, the process may no longer
        // change them.
        if (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0) {
            const int fd = rawConnect(patientPort);
            if (fd >= 0 && sendAll(fd, first)) {
                pollfd p { fd, POLLIN, 0 };
                char byte = 0;
                // Closed without a byte: '0'; a byte: 'b'; still open after 10 s: 'o'.
                if (poll(&p, 1, 10000) <= 0)
                    result = 'o';
                else
                    result = recv(fd, &byte, 1, 0) > 0 ? 'b' : '0';
            } else {
                result = 'c';
            }
        }
        if (write(report[1], &result, 1) != 1)
            _exit(2);
        // _exit skips the exit handlers and static destructors of the copied program, which belong
        // to the parent alone.
        _exit(0);
    }
    // The parent drops its own write end; otherwise the read below would wait forever if the child
    // ended without a report, instead of returning 0 at end of file.
    close(report[1]);
    char result = 0;
    EXPECT_EQ(read(report[0], &result, 1), 1);
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(result, '0') << "b: the server answered; o: the connection stayed open; c: no connection; x: no setuid";
    EXPECT_EQ(events.Kinds(), "") << "the owner heard of it";
    patient.stop();
}

TEST_F(AgentLinkPeers, SplitValueArrivesWholeAndASecondClientWaitsItsTurn)
{
    const int first = rawConnect(port);
    ASSERT_GE(first, 0);
    ASSERT_EQ(clientExchange(first, secret), "");
    const std::string all = encode("sendData", std::string(100, 'v'));
    // The message is 2 + 8 + 2 + 100 = 112 bytes, so it leaves in 16 pieces of 7. The short sleep
    // gives the server a chance to read them separately, with both lengths and fields cut
    // anywhere.
    for (size_t off = 0; off < all.size(); off += 7) {
        ASSERT_GT(::send(first, all.data() + off, std::min<size_t>(7, all.size() - off), MSG_NOSIGNAL), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(serverEvents.WaitCount(2));

    // The second one's challenge waits, unanswered, until the first is gone.
    const int second = rawConnect(port);
    ASSERT_GE(second, 0);
    // The exchange runs in its own thread because it blocks until the server answers, for up to 3
    // s, while this thread checks that nothing happens and then closes the first connection.
    std::thread other([&] {
        EXPECT_EQ(clientExchange(second, secret), "");
        sendAll(second, encode("stopComm", ""));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(serverEvents.Kinds(), "02");
    close(first);
    other.join();
    ASSERT_TRUE(serverEvents.WaitCount(5));
    // Link up, message and link down for the first client, then link up and message for the
    // second. The 1 before the second 0 shows that the links never overlap.
    EXPECT_EQ(serverEvents.Kinds(), "02102");
    EXPECT_EQ(serverEvents.Messages(), (std::vector<std::string> { "sendData=" + std::string(100, 'v'), "stopComm=" }));
    close(second);
}

TEST_F(AgentLinkPeers, IdleConnectionsDoNotHoldUpTheClient)
{
    // 200 silent connections of this user come first; the real client is
    // still through within a second, and the idle ones are let go.
    std::vector<int> idle;
    // Handled one after the other at 300 ms each, 200 silent connections would take a minute, so
    // the one-second limit below holds only if the server waits for them side by side.
    for (int i = 0; i < 200; ++i) {
        const int fd = rawConnect(port);
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
    }
    Events clientEvents;
    LocalMessagePeer client(1000, 20);
    client.setEventCallback(&Events::Callback, &clientEvents);
    client.setSecret(secret);
    const auto t0 = Clock::now();
    client.startClient("127.0.0.1", port);
    // The third argument replaces the peer's own 1000 ms for this call, so a link that is merely
    // slow fails on the time check below and not here.
    ASSERT_TRUE(client.send("isAvailable", "", 3000));
    ASSERT_TRUE(serverEvents.WaitCount(2));
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(1000));
    EXPECT_EQ(serverEvents.Kinds(), "02");
    for (int fd : idle) {
        // An empty result means that the server closed the idle connection and had sent nothing on
        // it.
        EXPECT_EQ(readAll(fd, 2000), "");
        close(fd);
    }
    client.stop();
}

TEST(AgentLinkPeer, ClientTalksOnlyToAListenerThatProvesTheSecret)
{
    // Listeners of this user that do not know the secret: one answers with a
    // made-up proof and, like an agent, with a link-up and data; one says
    // nothing. The client sends nothing but its challenge, reports the
    // refusal with its reason and never the link.
    const std::string secret = LocalMessagePeer::NewSecret();
    // The made-up proof has the full 64 digits, so it is the comparison that must refuse it and
    // not its length.
    const std::string fake = encode("authChallenge", agentlink::NewChallenge())
        + encode("authProof", std::string(64, 'a')) + encode("connected", "") + encode("recvData", "1.0.3");
    const struct {
        std::string reply;
        const char* reason;
    } cases[] = { { fake, "did not prove the secret" }, { std::string(), "gave no proof of the secret" } };
    for (const auto& c : cases) {
        uint16_t port = 0;
        const int listener = rawListen(port);
        ASSERT_GE(listener, 0);
        Events events;
        // The third value, 300 ms, bounds the wait for a listener that says nothing, so the silent
        // case ends well before readAll gives up after 2 s.
        LocalMessagePeer client(1000, 20, 300);
        client.setEventCallback(&Events::Callback, &events);
        client.setSecret(secret);
        client.startClient("127.0.0.1", port);
        const int conn = accept(listener, nullptr, nullptr);
        ASSERT_GE(conn, 0);
        if (!c.reply.empty())
            ASSERT_TRUE(sendAll(conn, c.reply));
        const std::string heard = readAll(conn, 2000);
        // Two events are awaited although only the first is named below: the refusal must come
        // first, and whatever follows may be neither a link nor a message.
        ASSERT_TRUE(events.WaitCount(2));
        client.stop();
        close(conn);
        close(listener);

        agentlink::Parser parser;
        std::vector<agentlink::Message> got;
        parser.Feed(reinterpret_cast<const uint8_t*>(heard.data()), heard.size(), got);
        // Exactly one message, the client's challenge: a second one would mean that it sent its
        // proof or data to a listener which had proved nothing.
        ASSERT_EQ(got.size(), 1u) << c.reason;
        EXPECT_EQ(got[0].name, "authChallenge");
        EXPECT_EQ(heard.find(secret), std::string::npos);
        std::lock_guard<std::mutex> lock(events.mutex);
        ASSERT_GE(events.list.size(), 2u);
        EXPECT_EQ(std::get<0>(events.list[0]), LocalMessagePeer::LinkRefused);
        EXPECT_NE(std::get<2>(events.list[0]).find(c.reason), std::string::npos) << std::get<2>(events.list[0]);
        for (const auto& e : events.list)
            EXPECT_NE(std::get<0>(e), LocalMessagePeer::LinkUp) << c.reason;
        for (const auto& e : events.list)
            EXPECT_NE(std::get<0>(e), LocalMessagePeer::MessageArrived) << c.reason;
    }
}

TEST(AgentLinkPeer, ClientRefusesAListenerOfAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const uint16_t port = FreeLoopbackPort();
    AgentProcess foreign;
    ASSERT_TRUE(StartForeignPeer(foreign, { "listen", std::to_string(port) }));
    Events events;
    LocalMessagePeer client(1000, 20);
    client.setEventCallback(&Events::Callback, &events);
    client.setSecret(LocalMessagePeer::NewSecret());
    client.startClient("127.0.0.1", port);
    ASSERT_TRUE(events.WaitCount(2));
    // No link ever comes up, so the send must give up after its own 200 ms.
    EXPECT_FALSE(client.send("isAvailable", "", 200));
    client.stop();
    {
        std::lock_guard<std::mutex> lock(events.mutex);
        EXPECT_EQ(std::get<0>(events.list[0]), LocalMessagePeer::LinkRefused);
        // The whole text is compared because it reaches the user through the log; port and user id
        // must be those of the listener actually found.
        EXPECT_EQ(std::get<2>(events.list[0]),
            "the listener on 127.0.0.1 port " + std::to_string(port) + " belongs to user 65534, not to this user");
    }
    // It saw connections, and not one byte on any of them.
    const auto connections = ForeignPeerConnections(foreign);
    EXPECT_FALSE(connections.empty());
    for (const auto& c : connections)
        EXPECT_EQ(c, "got 0 ");
}

TEST(AgentLinkPeer, SendWithoutLinkWaitsThenFailsAndATakenPortIsReported)
{
    Events events;
    // This client is never started, so the first send can only run out its 200 ms. The lower bound
    // of 190 leaves a little room for timer rounding.
    LocalMessagePeer client(200, 20);
    client.setEventCallback(&Events::Callback, &events);
    client.setSecret("x");
    const auto t0 = Clock::now();
    EXPECT_FALSE(client.send("isAvailable", ""));
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(190));
    client.stop();
    // After stop a send must fail at once, without the 200 ms wait, even on a peer that was never
    // started.
    const auto t1 = Clock::now();
    EXPECT_FALSE(client.send("isAvailable", ""));
    EXPECT_LT(Clock::now() - t1, std::chrono::milliseconds(100));

    LocalMessagePeer first;
    first.setSecret("x");
    ASSERT_TRUE(first.startServer(0));
    Events taken;
    LocalMessagePeer second;
    second.setEventCallback(&Events::Callback, &taken);
    std::string error;
    // A taken port is told in three ways: the return value, the system's error text and one event.
    // The pause before the last check would let a repeated event show up.
    EXPECT_FALSE(second.startServer(first.listeningPort(), &error));
    EXPECT_EQ(error, strerror(EADDRINUSE));
    ASSERT_TRUE(taken.WaitCount(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(taken.Kinds(), "1");
}

TEST(AgentLinkPeer, APeerThatStopsReadingCannotHoldTheSenderOrTheStop)
{
    // A server that goes through the first exchange and never reads again.
    uint16_t port = 0;
    const int listener = rawListen(port);
    ASSERT_GE(listener, 0);
    LocalMessagePeer client(1000, 10);
    client.setSecret("s");
    client.startClient("127.0.0.1", port);
    const int conn = accept(listener, nullptr, nullptr);
    ASSERT_GE(conn, 0);
    ASSERT_TRUE(serverExchange(conn, "s"));
    // The largest value one message can carry, so each send puts 65547 bytes on the wire and the
    // socket buffers fill after a limited number of them.
    const std::string big(65535, 'b');
    const auto t0 = Clock::now();
    int written = 0;
    // The loop is meant to end by a send that returns false. The 30 s limit is looked at only
    // between sends, so it cannot free a send that hangs.
    while (client.send("sendData", big) && Clock::now() - t0 < std::chrono::seconds(30))
        ++written;
    EXPECT_GT(written, 0);
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(10)) << "a blocked write must give up";
    const auto t1 = Clock::now();
    client.stop();
    EXPECT_LT(Clock::now() - t1, std::chrono::seconds(3));
    close(conn);
    close(listener);
}

TEST(AgentLinkPeer, PortComesFromTheEnvironmentOnlyWhenItIsOne)
{
    const struct {
        const char* text;
        uint16_t port;
    } cases[] = { { nullptr, 51205 }, { "40123", 40123 }, { "0", 51205 }, { "70000", 51205 }, { "12ab", 51205 } };
    // Text that is not wholly a number from 1 to 65535 gives the default. 70000 must not be cut to
    // 16 bits, which would yield port 4464, and "12ab" must not be read as 12.
    for (const auto& c : cases) {
        if (c.text)
            setenv("KG_AGENT_PORT", c.text, 1);
        else
            unsetenv("KG_AGENT_PORT");
        EXPECT_EQ(LocalMessagePeer::ConfiguredPort(), c.port) << (c.text ? c.text : "(unset)");
    }
    // The environment belongs to the whole process, so the last case's text would otherwise reach
    // the tests that run later.
    unsetenv("KG_AGENT_PORT");
}

TEST(AgentLinkAuth, AProofMatchesOnlyWhenEveryDigitDoes)
{
    const std::string secret = LocalMessagePeer::NewSecret();
    const std::string peer = agentlink::NewChallenge();
    const std::string own = agentlink::NewChallenge();
    const std::string right = agentlink::Proof(secret, "agent", peer, own);
    ASSERT_EQ(right.size(), 64u);
    EXPECT_TRUE(agentlink::ProofMatches(secret, "agent", peer, own, right));
    // One digit changed anywhere, the last one kept: never a match.
    for (const size_t at : { size_t(0), size_t(1), size_t(31), size_t(62), size_t(63) }) {
        std::string wrong = right;
        // A '0' becomes '1' and every other digit becomes '0', so the changed digit surely differs
        // from the right one.
        wrong[at] = wrong[at] == '0' ? '1' : '0';
        EXPECT_FALSE(agentlink::ProofMatches(secret, "agent", peer, own, wrong)) << at;
    }
    // The filler is chosen so that the first digit is wrong for certain while the last one is
    // right; a comparison that keeps only the result of its last step would accept this proof.
    std::string allButLast(63, right[0] == 'f' ? 'e' : 'f');
    EXPECT_FALSE(agentlink::ProofMatches(secret, "agent", peer, own, allButLast + right.back()));
    // The other role's proof, a cut one, none, or no secret at all.
    EXPECT_FALSE(agentlink::ProofMatches(secret, "client", peer, own, right));
    EXPECT_FALSE(agentlink::ProofMatches(secret, "agent", peer, own, right.substr(0, 63)));
    EXPECT_FALSE(agentlink::ProofMatches(secret, "agent", peer, own, std::string()));
    // This proof is made with the same empty secret, so its digits agree; it must be refused all
    // the same, or a peer without a secret would accept anybody.
    EXPECT_FALSE(agentlink::ProofMatches(std::string(), "agent", peer, own, agentlink::Proof("", "agent", peer, own)));
}

// A listener of this user on the loopback that refuses every client (accepts
// and hangs up at once) or, when told, goes through the first exchange with
// the secret and then hangs up; counts the connections it saw.
class ToggleListener {
public:
    explicit ToggleListener(std::string secret)
        : m_secret(std::move(secret))
    {
        // The socket listens before the thread starts, so Port is valid as soon as the constructor
        // returns and an early client waits in the queue.
        m_fd = rawListen(m_port);
        m_thread = std::thread([this] { run(); });
    }
    ~ToggleListener()
    {
        // The thread must be joined before the socket is closed, as run still polls and accepts on
        // it until it sees the flag.
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    uint16_t Port() const { return m_port; }
    // Takes effect with the next connection that is accepted; one already in its exchange is not
    // touched.
    void Serve(bool serve) { m_serve = serve; }
    int Refused() const { return m_refused; }
    int Served() const { return m_served; }

private:
    void run()
    {
        while (!m_stop) {
            pollfd p { m_fd, POLLIN, 0 };
            // The 20 ms limit makes the loop look at m_stop again even when no client comes.
            if (poll(&p, 1, 20) <= 0)
                continue;
            const int conn = accept(m_fd, nullptr, nullptr);
            if (conn < 0)
                continue;
            // An exchange that fails counts as refused as well. The connection is closed in both
            // cases, so a served client loses its link at once and has to connect again.
            if (m_serve && serverExchange(conn, m_secret))
                ++m_served;
            else
                ++m_refused;
            close(conn);
        }
    }

    std::string m_secret;
    uint16_t m_port = 0;
    int m_fd = -1;
    // The flags are set by the test and read by the thread, the counters the other way round;
    // atomics make that work without a lock.
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_serve { false };
    std::atomic<int> m_refused { 0 };
    std::atomic<int> m_served { 0 };
    std::thread m_thread;
};

// Asks before it looks at the clock, so a condition that already holds succeeds whatever ms is,
// and one that came true during the last sleep still counts.
template <class Pred> bool WaitUntil(Pred pred, int ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(AgentLinkPeer, TheClientsPauseAfterRefusalsDoublesUpToItsCap)
{
    // Pauses of 1 ms doubling up to 8 ms: forty refusals take a fraction of a
    // second. Doubling on without the cap, the sixteenth alone would wait
    // over half a minute.
    const std::string secret = LocalMessagePeer::NewSecret();
    ToggleListener listener(secret);
    // The fourth value is the cap. The pauses run 1, 2, 4, 8, 8 and so on, about 300 ms in all for
    // forty refusals.
    LocalMessagePeer client(1000, 1, 1000, 8);
    client.setSecret(secret);
    client.startClient("127.0.0.1", listener.Port());
    EXPECT_TRUE(WaitUntil([&] { return listener.Refused() >= 40; }, 60000)) << listener.Refused() << " refusals";
    client.stop();
}

TEST(AgentLinkPeer, TheClientsPauseIsBackAtItsBaseOnceALinkWasUp)
{
    // Ten refusals take the pause from 1 ms to 1 s (the cap is the default
    // minute); a link that comes up brings it back to 1 ms, so ten more
    // refusals take about a second again, not the next twenty minutes.
    const std::string secret = LocalMessagePeer::NewSecret();
    ToggleListener listener(secret);
    Events events;
    LocalMessagePeer client(1000, 1, 1000);
    client.setEventCallback(&Events::Callback, &events);
    client.setSecret(secret);
    client.startClient("127.0.0.1", listener.Port());
    // Ten pauses from 1 ms on add up to 1 + 2 + ... + 512 = 1023 ms.
    ASSERT_TRUE(WaitUntil([&] { return listener.Refused() >= 10; }, 60000)) << listener.Refused() << " refusals";
    listener.Serve(true);
    ASSERT_TRUE(WaitUntil([&] { return listener.Served() >= 1; }, 60000));
    listener.Serve(false);
    const int before = listener.Refused();
    // If the pause went on from about 1 s, the next six alone would take 1 + 2 + 4 + 8 + 16 + 32 =
    // 63 s, more than the 60 s allowed here.
    EXPECT_TRUE(WaitUntil([&] { return listener.Refused() >= before + 10; }, 60000))
        << listener.Refused() - before << " refusals after the link";
    client.stop();
    std::lock_guard<std::mutex> lock(events.mutex);
    // The listener's count covers only its own side; this shows that the client too saw the link
    // come up, which is what resets its pause.
    EXPECT_TRUE(std::any_of(events.list.begin(), events.list.end(),
        [](const auto& e) { return std::get<0>(e) == LocalMessagePeer::LinkUp; }));
}

} // namespace
