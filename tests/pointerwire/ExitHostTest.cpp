// libPointerwire.so in a host process of its own (pointerwire_exit_host): the
// end of a process and the unload after failures, which an in-process test
// cannot see.

#include "DevsimClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

const std::string kLibrary = std::string(KG_PROGRAM_DIR) + "/libPointerwire.so";

// Gives each test its own temporary folder and simulator. Spawn, ReadLine and Reap are meant to be
// used in that order: start the host, wait for its text if needed, then collect how it ended.
class ExitHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = MakeTempDir("pwexit");
        ASSERT_FALSE(m_dir.empty());
        ASSERT_TRUE(m_sim.Start(m_dir + "/sim", { "--mouse" }));
        // Must be set before Spawn, because the host gets a copy of this process's environment
        // when it starts.
        setenv("KESTROVANE_DEVSIM", (m_dir + "/sim").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("KESTROVANE_DEVSIM");
        m_sim.Stop();
        RemoveTree(m_dir);
    }

    // Starts the host; its standard output comes through *out.
    pid_t Spawn(const std::string& mode, int* out)
    {
        int fds[2];
        // Close-on-exec keeps both pipe ends out of the host. Only the copy made on standard
        // output survives, because dup2 clears the flag on it.
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return -1;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(
            &actions, STDERR_FILENO, (m_dir + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, m_dir.c_str());
        const std::string program = KG_EXIT_HOST;
        char* argv[] = { const_cast<char*>(program.c_str()), const_cast<char*>(mode.c_str()),
            const_cast<char*>(kLibrary.c_str()), nullptr };
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to give up the writing end, or reading would not see the end of the
        // output after the host is gone.
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            return -1;
        }
        *out = fds[0];
        return pid;
    }

    // Waits for the host to end (30 s at most) and describes how it ended.
    std::string Reap(pid_t pid)
    {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                // A killed process still has to be collected, or it stays behind as a zombie.
                waitpid(pid, &status, 0);
                return "hung";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Describe(status);
    }

    // The host's error text is added only when it did not end with 0, so callers can compare a
    // good run with exactly "exit 0".
    std::string Describe(int status)
    {
        std::ostringstream s;
        if (WIFEXITED(status)) {
            s << "exit " << WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            s << "signal " << WTERMSIG(status);
        }
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            std::ifstream in(m_dir + "/stderr.txt");
            s << "\n" << in.rdbuf();
        }
        return s.str();
    }

    std::string m_dir;
    DevsimProcess m_sim;
};

// Reads byte by byte, so nothing after the newline is taken from the pipe. Waiting in slices of 50
// ms keeps the deadline in force while the host is silent. On timeout or end of output it gives
// false and leaves the partial text in line for the failure message.
bool ReadLine(int fd, std::string& line, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char c;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p { fd, POLLIN, 0 };
        if (poll(&p, 1, 50) <= 0) {
            continue;
        }
        if (read(fd, &c, 1) != 1) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
        line += c;
    }
    return false;
}

} // namespace

TEST_F(ExitHost, ExitWithoutUnloadingWhileTheLibraryIsBusy)
{
    // The library's reader, hot-plug watcher, GIF worker and logger are all
    // at work while the host returns from main.
    for (int round = 0; round < 4; ++round) {
        int out = -1;
        const pid_t pid = Spawn("exit", &out);
        ASSERT_GT(pid, 0);
        std::string line;
        const bool ready = ReadLine(out, line, 20000);
        int status = 0;
        bool ended = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The loop is skipped when the host did not become ready. The special key is sent in each
        // pass; a second mouse is plugged at i = 0, 8, 16 and unplugged at 4, 12, 20, so the
        // library has reports and device changes to handle while it is going down.
        for (int i = 0; ready && !ended && std::chrono::steady_clock::now() < deadline; ++i) {
            m_sim.Control("mouse send a1510102");
            if (i % 4 == 0) {
                m_sim.Control(i % 8 == 0 ? "mouse plug 0304" : "mouse unplug 0304");
            }
            ended = waitpid(pid, &status, WNOHANG) == pid;
        }
        close(out);
        // If waitpid already collected the host, its status is used directly; Reap must not wait a
        // second time for the same process.
        const std::string how = ended ? Describe(status) : Reap(pid);
        EXPECT_TRUE(ready) << line;
        EXPECT_EQ(how, "exit 0") << "round " << round;
        // The loop may have ended between plug and unplug, so the next round is given the same
        // starting state.
        m_sim.Control("mouse unplug 0304");
    }
}

TEST_F(ExitHost, FailuresOnTheHostsThreadsLeaveTheLibraryUnloadable)
{
    int out = -1;
    const pid_t pid = Spawn("error-unload", &out);
    ASSERT_GT(pid, 0);
    const std::string how = Reap(pid);
    // The reading end stays open until the host has ended, so anything it prints does not hit a
    // closed pipe.
    close(out);
    EXPECT_EQ(how, "exit 0");
}
