// Starts kestrovane-devsim for a test and talks to its control socket.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class DevsimProcess {
public:
    DevsimProcess() = default;
    ~DevsimProcess();
    DevsimProcess(const DevsimProcess&) = delete;
    DevsimProcess& operator=(const DevsimProcess&) = delete;

    // Starts the simulator in dir with the given device switches (e.g. "--mouse")
    // and waits up to timeoutMs for it to be ready.
    bool Start(const std::string& dir, const std::vector<std::string>& switches, int timeoutMs = 10000);
    // Stops it with SIGTERM and reaps it (SIGKILL after the stop time-out);
    // true when it exited with 0 in time.
    bool Stop();
    // Sends one control line and returns the reply line (without line feed), or
    // "error ..." when the control socket cannot be reached.
    std::string Control(const std::string& line) const;

    const std::string& Dir() const { return m_dir; }
    pid_t Pid() const { return m_pid; }

private:
    void closeLifeline();

    std::string m_dir;
    pid_t m_pid = -1;
    int m_lifeline = -1; // write end of the pipe the simulator watches
    int m_stopTimeoutMs = 5000;
};

// Makes a fresh private temporary folder and returns its path.
std::string MakeTempDir(const std::string& prefix);
// Removes a folder tree.
void RemoveTree(const std::string& path);
