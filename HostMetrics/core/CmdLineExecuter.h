// Runs a program given as an argument list (never through a shell), with its
// standard output and standard error captured, under a time limit. A program
// still running when the limit ends is killed together with its process group.
// A program that cannot be started is a failure with the reason in the error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostmetrics {

class CCmdLineExecuter {
public:
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;
    // Output beyond this is read and dropped, so a chatty program cannot exhaust memory.
    static constexpr size_t kMaxOutputBytes = 16u << 20;

    // argv[0] is looked up in PATH. Standard output and error go to outputFile
    // (created with mode 0600, truncated). True when the program ran and ended
    // within dwMillisecondsTimeOut; false with strError otherwise.
    static bool ExecuteAndSaveStdOutputToFile(const std::vector<std::string>& argv, const std::string& outputFile,
        uint32_t dwMillisecondsTimeOut, std::string& strError);

    // As above through a pipe; strStdOutput receives everything the program
    // wrote (also the part written before a time-out).
    static bool ExecuteAndGetStdOutput(const std::vector<std::string>& argv, uint32_t dwMillisecondsTimeOut,
        std::string& strStdOutput, std::string& strError);

    // Exit status of the last program ended by this thread (-1 when it was
    // killed or did not start).
    static int LastExitCode();

    // Longest single wait for output; a longer limit is waited out in several
    // such slices. Tests shorten it to show a limit beyond one slice holds.
    static constexpr int kDefaultWaitSliceMs = 60000;
    static void SetWaitSliceMs(int ms);

private:
    static bool Run(const std::vector<std::string>& argv, int outputFd, bool capture, uint32_t timeoutMs,
        std::string* output, std::string& error);
};

} // namespace hostmetrics
