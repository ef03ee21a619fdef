// The agent link: message bytes, the bounded parser, and the peer's server and
// client on the loopback (secret first, foreign clients dropped, stop joins).
#include "AgentLinkCodec.h"
#include "LocalMessagePeer.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int v : b)
        s.push_back(static_cast<char>(v));
    return s;
}

TEST(AgentLinkCodec, MessagesAndTheirBytes)
{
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
    EXPECT_EQ(parser.Pending(), head.size());
    // Two messages back to back in one piece.
    agentlink::Parser p2;
    std::string two;
    agentlink::Encode("a", "b", two);
    agentlink::Encode("connected", "", two);
    p2.Feed(reinterpret_cast<const uint8_t*>(two.data()), two.size(), out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].name, "connected");
}

struct Events {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::tuple<int, std::string, std::string>> list;

    static void Callback(void* user, int kind, const std::string& name, const std::string& value)
    {
        auto* self = static_cast<Events*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->list.emplace_back(kind, name, value);
        self->cv.notify_all();
    }
    bool WaitCount(size_t n, int ms = 3000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return list.size() >= n; });
    }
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

// What the server sends back within ms, until it closes.
std::string readAll(int fd, int ms)
{
    std::string got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p { fd, POLLIN, 0 };
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            return got + "<open>";
        char buf[256];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return got;
        got.append(buf, static_cast<size_t>(n));
    }
}

class AgentLinkPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        secret = LocalMessagePeer::NewSecret();
        ASSERT_EQ(secret.size(), 48u);
        server.setEventCallback(&Events::Callback, &serverEvents);
        server.setSecret(secret);
        server.startServer(0);
        for (int i = 0; i < 200 && server.listeningPort() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        port = server.listeningPort();
        ASSERT_NE(port, 0);
    }

    std::string secret;
    uint16_t port = 0;
    Events serverEvents;
    LocalMessagePeer server { 1000, 20, 300 };
};

TEST_F(AgentLinkPeers, ClientWithTheSecretTalksBothWays)
{
    Events clientEvents;
    LocalMessagePeer client(1000, 20);
    client.setEventCallback(&Events::Callback, &clientEvents);
    client.setSecret(secret);
    client.startClient("127.0.0.1", port);
    EXPECT_TRUE(client.send("setDeviceName", "KV QLC31 Cooler Pro"));
    EXPECT_TRUE(client.send("", ""));
    ASSERT_TRUE(serverEvents.WaitCount(3));
    EXPECT_EQ(serverEvents.Kinds(), "022");
    EXPECT_EQ(serverEvents.Messages(), (std::vector<std::string> { "setDeviceName=KV QLC31 Cooler Pro", "=" }));
    EXPECT_TRUE(server.send("recvData", bytes({ 0xA5, 0x00, 0x07 })));
    ASSERT_TRUE(clientEvents.WaitCount(2));
    EXPECT_EQ(clientEvents.Messages(), std::vector<std::string> { "recvData=" + bytes({ 0xA5, 0x00, 0x07 }) });

    // stop joins: no event after it returns.
    client.stop();
    const size_t seen = clientEvents.list.size();
    EXPECT_FALSE(client.send("stopComm", ""));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(clientEvents.list.size(), seen);
    ASSERT_TRUE(serverEvents.WaitCount(4));
    EXPECT_EQ(serverEvents.Kinds(), "0221");
}

TEST_F(AgentLinkPeers, ForeignClientsGetNothingAndReachNobody)
{
    // No secret, a wrong one, or silence: closed, no byte back, the owner
    // hears nothing.
    const std::string wrong = [] {
        std::string w;
        agentlink::Encode("auth", "not-the-secret", w);
        agentlink::Encode("isAvailable", "", w);
        return w;
    }();
    const std::string none = [] {
        std::string w;
        agentlink::Encode("isAvailable", "", w);
        agentlink::Encode("startComm", "", w);
        return w;
    }();
    for (const std::string& first : { wrong, none, std::string() }) {
        const int fd = rawConnect(port);
        ASSERT_GE(fd, 0);
        if (!first.empty())
            ASSERT_EQ(::send(fd, first.data(), first.size(), MSG_NOSIGNAL), static_cast<ssize_t>(first.size()));
        EXPECT_EQ(readAll(fd, 2000), "");
        close(fd);
    }
    EXPECT_EQ(serverEvents.Kinds(), "");
    EXPECT_FALSE(server.send("isAvailable", "1")) << "no link for a foreign client";
}

TEST_F(AgentLinkPeers, SplitValueArrivesWholeAndASecondClientWaitsItsTurn)
{
    std::string auth;
    agentlink::Encode("auth", secret, auth);
    const int first = rawConnect(port);
    ASSERT_GE(first, 0);
    std::string msg;
    agentlink::Encode("sendData", std::string(100, 'v'), msg);
    const std::string all = auth + msg;
    for (size_t off = 0; off < all.size(); off += 7) {
        ASSERT_GT(::send(first, all.data() + off, std::min<size_t>(7, all.size() - off), MSG_NOSIGNAL), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int second = rawConnect(port);
    ASSERT_GE(second, 0);
    std::string m2;
    agentlink::Encode("stopComm", "", m2);
    const std::string all2 = auth + m2;
    ASSERT_GT(::send(second, all2.data(), all2.size(), MSG_NOSIGNAL), 0);
    ASSERT_TRUE(serverEvents.WaitCount(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(serverEvents.Kinds(), "02");
    close(first);
    ASSERT_TRUE(serverEvents.WaitCount(5));
    EXPECT_EQ(serverEvents.Kinds(), "02102");
    EXPECT_EQ(serverEvents.Messages(), (std::vector<std::string> { "sendData=" + std::string(100, 'v'), "stopComm=" }));
    close(second);
}

TEST(AgentLinkPeer, SendWithoutLinkWaitsThenFailsAndATakenPortIsReported)
{
    Events events;
    LocalMessagePeer client(200, 20);
    client.setEventCallback(&Events::Callback, &events);
    client.setSecret("x");
    const auto t0 = Clock::now();
    EXPECT_FALSE(client.send("isAvailable", ""));
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(190));
    client.stop();
    const auto t1 = Clock::now();
    EXPECT_FALSE(client.send("isAvailable", ""));
    EXPECT_LT(Clock::now() - t1, std::chrono::milliseconds(100));

    LocalMessagePeer first;
    first.setSecret("x");
    first.startServer(0);
    for (int i = 0; i < 200 && first.listeningPort() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Events taken;
    LocalMessagePeer second;
    second.setEventCallback(&Events::Callback, &taken);
    second.startServer(first.listeningPort());
    ASSERT_TRUE(taken.WaitCount(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(taken.Kinds(), "1");
}

TEST(AgentLinkPeer, APeerThatStopsReadingCannotHoldTheSenderOrTheStop)
{
    // A server that takes the connection and never reads from it.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);

    LocalMessagePeer client(1000, 10);
    client.setSecret("s");
    client.startClient("127.0.0.1", ntohs(addr.sin_port));
    const int conn = accept(listener, nullptr, nullptr);
    ASSERT_GE(conn, 0);
    const std::string big(65535, 'b');
    const auto t0 = Clock::now();
    int written = 0;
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
    for (const auto& c : cases) {
        if (c.text)
            setenv("KG_AGENT_PORT", c.text, 1);
        else
            unsetenv("KG_AGENT_PORT");
        EXPECT_EQ(LocalMessagePeer::ConfiguredPort(), c.port) << (c.text ? c.text : "(unset)");
    }
    unsetenv("KG_AGENT_PORT");
}

} // namespace
