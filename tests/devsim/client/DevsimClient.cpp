/*
 * Runs the simulator as a child process and passes text commands to it, with helpers for the
 * folder it works in. Start forks and waits for a ready file in that folder, Control opens a new
 * connection to the socket there for each line, and Stop ends and reaps the child. A positive
 * m_pid means a child not yet reaped, so Stop belongs before RemoveTree.
 */
#include "DevsimClient.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

DevsimProcess::~DevsimProcess()
{
    Stop();
}

bool DevsimProcess::Start(const std::string& dir, const std::vector<std::string>& switches, int timeoutMs)
{
    Stop(); // one simulator per object
    m_dir = dir;
    const std::string ready = dir + "/ready";
    // A ready file left from an earlier run would end the wait below at once.
    unlink(ready.c_str());
    // The simulator watches the read end of this pipe and exits when it
    // reports end of file: when this process is gone, however it ended, no
    // simulator is left behind holding the test's output open.
    int lifeline[2];
    if (pipe2(lifeline, O_CLOEXEC) != 0) {
        return false;
    }
    std::vector<std::string> args { KG_DEVSIM_PATH, "--dir", dir, "--watch-fd", std::to_string(lifeline[0]) };
    args.insert(args.end(), switches.begin(), switches.end());
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here on. Both are built
    // before the fork because the child may not allocate.
    for (auto& a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid < 0) {
        close(lifeline[0]);
        close(lifeline[1]);
        return false;
    }
    // The child reopens only the read end for the new program; the write end closes at exec, else
    // the simulator would hold its own pipe open and never see end of file.
    if (m_pid == 0) {
        // only async-signal-safe calls between fork and exec
        fcntl(lifeline[0], F_SETFD, 0);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output copied
        // from the parent, which sees the early end in its wait loop.
        _exit(127);
    }
    close(lifeline[0]);
    m_lifeline = lifeline[1];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (access(ready.c_str(), F_OK) == 0) {
            return true;
        }
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // The child is reaped, so its id may be reused; Stop must not signal it.
            m_pid = -1;
            closeLifeline();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // After a time-out the child still runs and m_pid is kept, so Stop or the destructor can end
    // it.
    return false;
}

bool DevsimProcess::Stop()
{
    if (m_pid <= 0) {
        closeLifeline();
        return true;
    }
    kill(m_pid, SIGTERM);
    int status = 0;
    pid_t r = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_stopTimeoutMs);
    bool killed = false;
    for (;;) {
        r = waitpid(m_pid, &status, WNOHANG);
        // Zero means still running. An error other than an interruption also ends the loop, and r
        // > 0 below then makes the result false.
        if (r == m_pid || (r < 0 && errno != EINTR)) {
            break;
        }
        if (!killed && std::chrono::steady_clock::now() >= deadline) {
            // a simulator that does not stop in time is killed, never waited for forever
            kill(m_pid, SIGKILL);
            killed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    m_pid = -1;
    closeLifeline();
    return !killed && r > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void DevsimProcess::closeLifeline()
{
    if (m_lifeline >= 0) {
        close(m_lifeline);
        m_lifeline = -1;
    }
}

std::string DevsimProcess::Control(const std::string& line) const
{
    const std::string path = m_dir + "/control.sock";
    sockaddr_un addr {};
    if (path.size() >= sizeof addr.sun_path) {
        return "error path too long";
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return "error socket";
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return "error connect";
    }
    const std::string request = line + "\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return "error send";
    }
    std::string reply;
    char c;
    // Reads up to the line feed; if the peer closes earlier, the part received so far is the
    // reply.
    while (recv(fd, &c, 1, 0) == 1 && c != '\n') {
        reply += c;
    }
    close(fd);
    return reply;
}

std::string MakeTempDir(const std::string& prefix)
{
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the six X in place, so templ then holds the real name.
    if (mkdtemp(&templ[0]) == nullptr) {
        return std::string();
    }
    return templ;
}

void RemoveTree(const std::string& path)
{
    if (path.empty()) {
        return;
    }
    // FTW_DEPTH visits contents before their folder, as remove takes only empty folders. FTW_PHYS
    // removes a symbolic link itself and does not follow it out of the tree.
    nftw(
        path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}
