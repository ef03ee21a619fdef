/*
 * Runs the mock as a child Python process and talks to it through two pipes, one command line out
 * and one reply line back. Start waits for the child's "ready" line and exports the bus address it
 * carries, so it has to precede code that opens the system bus. Command and Start share readLine,
 * whose buffer keeps bytes past the newline for the next call. There is no lock, so one thread at
 * a time may use an object.
 */
#include "MockBluez.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef KG_BLE_TEST_DIR
#error "KG_BLE_TEST_DIR names tests/ble"
#endif

MockBluez::~MockBluez()
{
    if (m_in >= 0)
        close(m_in); // end of input stops the mock, its server and its bus
    if (m_out >= 0)
        close(m_out);
    if (m_pid > 0) {
        // Allows about five seconds for a voluntary exit, then terminates the child and reaps it.
        for (int i = 0; i < 100; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

bool MockBluez::Start(int timeoutMs)
{
    int toChild[2], fromChild[2];
    // Close-on-exec matters: dup2 clears it on descriptors 0 and 1, and without it the child would
    // keep a write end of its own input and miss the end of input.
    if (pipe2(toChild, O_CLOEXEC) != 0)
        return false;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return false;
    }
    const std::string script = std::string(KG_BLE_TEST_DIR) + "/bluez_mock.py";
    m_pid = fork();
    if (m_pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        const char* argv[] = { "/usr/bin/python3", script.c_str(), nullptr };
        execv(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    m_in = toChild[1];
    m_out = fromChild[0];
    if (m_pid < 0)
        return false;
    const std::string ready = readLine(timeoutMs);
    if (ready.rfind("ready ", 0) != 0)
        return false;
    m_address = ready.substr(6);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.c_str(), 1);
    return true;
}

std::string MockBluez::Command(const std::string& line, int timeoutMs)
{
    const std::string text = line + "\n";
    if (m_in < 0 || write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return "error mock gone";
    return readLine(timeoutMs);
}

std::string MockBluez::readLine(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Checked before the deadline, so a line already received is returned even when time is
        // up.
        const auto nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            std::string line = m_buffer.substr(0, nl);
            m_buffer.erase(0, nl + 1);
            return line;
        }
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                  .count();
        if (left <= 0)
            return "error no answer";
        pollfd fd { m_out, POLLIN, 0 };
        if (poll(&fd, 1, static_cast<int>(left)) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = read(m_out, buf, sizeof buf);
        if (n <= 0)
            return "error mock gone";
        m_buffer.append(buf, static_cast<size_t>(n));
    }
}
