// Starts the real GattlinkAgent for a test, with the per-launch secret on its
// input, and picks a free loopback port for the agent link. The same child
// handling runs foreign_peer.py, which plays another user on the port.
#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A loopback port that was free a moment ago.
inline uint16_t FreeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

class AgentProcess {
public:
    ~AgentProcess()
    {
        CloseInput();
        Wait(3000);
    }
    // Starts it (looked up on PATH when the name has no slash) with the
    // secret as the first line of its input; the environment (KESTROVANE_DEVSIM,
    // KG_AGENT_PORT) is passed on.
    bool Start(const std::string& program, const std::string& secret, const std::vector<std::string>& args = {})
    {
        if (!spawn(program, args, true))
            return false;
        const std::string line = secret + "\n";
        return write(m_in, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }
    // Starts it with no standard input at all (descriptor 0 closed).
    bool StartWithoutInput(const std::string& program) { return spawn(program, {}, false); }
    // Standard output so far, waiting up to ms for `want` to appear.
    std::string Output(const std::string& want, int ms = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (m_output.find(want) == std::string::npos) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                      .count();
            pollfd p { m_out, POLLIN, 0 };
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
                break;
            char buf[512];
            const ssize_t n = read(m_out, buf, sizeof buf);
            if (n <= 0)
                break;
            m_output.append(buf, static_cast<size_t>(n));
        }
        return m_output;
    }
    void CloseInput()
    {
        if (m_in >= 0)
            close(m_in);
        m_in = -1;
    }
    // The exit status, or -1 when it has not ended within ms (then killed).
    int Wait(int ms)
    {
        if (m_pid <= 0)
            return m_status;
        for (int i = 0; i < ms / 10; ++i) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
                if (m_out >= 0)
                    close(m_out);
                m_out = -1;
                return m_status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        return -1;
    }

private:
    bool spawn(const std::string& program, const std::vector<std::string>& args, bool withInput)
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return false;
        std::vector<char*> argv { const_cast<char*>(program.c_str()) };
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            if (withInput)
                dup2(in[0], 0);
            else
                close(0);
            dup2(out[1], 1);
            execvp(program.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
        return m_pid > 0;
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_status = -1;
    std::string m_output;
};

// foreign_peer.py as user "nobody" on the loopback port (see the script):
// "listen PORT [REPLY_HEX]" or "flood PORT COUNT". False unless it got ready;
// the caller must run as root.
inline bool StartForeignPeer(AgentProcess& peer, const std::vector<std::string>& args)
{
    std::vector<std::string> all { KG_TEST_DATA_DIR "/foreign_peer.py" };
    all.insert(all.end(), args.begin(), args.end());
    return peer.Start("python3", std::string(), all)
        && peer.Output("ready\n", 20000).find("ready\n") != std::string::npos;
}

// What a "listen" foreign peer reported so far (waiting up to ms for the
// first report): one "got N HEX" line per connection it saw.
inline std::vector<std::string> ForeignPeerConnections(AgentProcess& peer, int ms = 3000)
{
    std::vector<std::string> lines;
    const std::string said = peer.Output("got ", ms);
    for (size_t at = said.find("got "); at != std::string::npos; at = said.find("got ", at + 1)) {
        const size_t end = said.find('\n', at);
        if (end == std::string::npos)
            break;
        lines.push_back(said.substr(at, end - at));
    }
    return lines;
}
