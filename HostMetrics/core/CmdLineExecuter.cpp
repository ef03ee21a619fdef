/*
 * Runs a program from an argument list, without a shell, and either captures its standard output
 * and error together or sends both to a file. The two public entry points go through Run, which
 * forks, learns over a status pipe whether exec worked, drains captured output, waits for the
 * child and kills its process group on a timeout. Success means only that the program started and
 * ended in time; its exit code is kept per thread, so it must be read on the calling thread before
 * the next run there.
 */
#include "CmdLineExecuter.h"

#include "HostMetricsLog.h"
#include "HostMetricsParse.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace hostmetrics {

namespace {

thread_local int t_lastExitCode = -1;
// Shared by all threads, unlike the exit code, hence atomic; a read in progress picks up a new
// value at its next poll.
std::atomic<int> g_waitSliceMs { CCmdLineExecuter::kDefaultWaitSliceMs };

using Clock = std::chrono::steady_clock;

struct Fd {
    int fd = -1;
    ~Fd() { Close(); }
    void Close()
    {
        if (fd >= 0) {
            close(fd);
            // Marks it closed, so that the destructor does not close a number the process may have
            // reused since.
            fd = -1;
        }
    }
};

// Milliseconds left until deadline (-1 for no deadline), never below 0.
int RemainingMs(bool limited, Clock::time_point deadline)
{
    if (!limited) {
        return -1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int slice = g_waitSliceMs.load();
    // With 250 ms left and a slice of 100, successive polls wait 100, 100 and about 50 ms. A poll
    // that times out therefore does not prove that the deadline has passed.
    return left < 0 ? 0 : static_cast<int>(left > slice ? slice : left);
}

// Waits for the child until the deadline; true when it ended (status set).
bool WaitChild(pid_t pid, bool limited, Clock::time_point deadline, int& status)
{
    auto nap = std::chrono::milliseconds(1);
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            return true;
        }
        if (r < 0 && errno != EINTR) {
            status = 0;
            return true; // already reaped elsewhere: nothing left to wait for
        }
        if (limited && Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(nap);
        // The naps run 1, 2, 4, 8, 16, 32 ms and stay at 32, since 16 is still below 20: short
        // commands are noticed quickly, long ones cost few wake-ups.
        if (nap < std::chrono::milliseconds(20)) {
            nap *= 2;
        }
    }
}

void LogCommand(const std::vector<std::string>& argv, uint32_t timeoutMs)
{
    std::string commandLine;
    for (const auto& a : argv) {
        commandLine += (commandLine.empty() ? "" : " ") + a;
    }
    LogPrintfA("command(%s)", commandLine.c_str());
    LogPrintfA("dwMillisecondsTimeOut(%u)", timeoutMs);
}

// Both ends close on exec in the child.
bool OpenPipe(Fd& readEnd, Fd& writeEnd, std::string& error)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = "pipe failed: " + FormatSystemErrorText(errno);
        return false;
    }
    readEnd.fd = pipeFds[0];
    writeEnd.fd = pipeFds[1];
    return true;
}

// The child between fork and exec: async-signal-safe calls only. A failure
// sends errno through the status pipe.
[[noreturn]] void ExecChild(const std::vector<char*>& args, int devNull, int outputFd, int statusFd)
{
    // The child leads a group numbered like its pid, so kill(-pid) in Run also reaches the
    // descendants that stay in that group.
    setpgid(0, 0);
    // Descriptors made by dup2 do not inherit close-on-exec, so the standard streams survive exec
    // while the pipe ends close. When /dev/null could not be opened, the child keeps the inherited
    // standard input.
    if ((devNull >= 0 && dup2(devNull, STDIN_FILENO) < 0) || dup2(outputFd, STDOUT_FILENO) < 0
        || dup2(outputFd, STDERR_FILENO) < 0) {
        const int err = errno;
        (void)!write(statusFd, &err, sizeof err);
        _exit(127);
    }
    // An ignored signal stays ignored across exec, so the program would otherwise inherit that
    // setting from the host process.
    signal(SIGPIPE, SIG_DFL);
    execvp(args[0], args.data());
    const int err = errno;
    (void)!write(statusFd, &err, sizeof err);
    _exit(127);
}

// The status pipe closes on a successful exec; an errno arrives otherwise.
// True (with the child reaped and error set) when the exec failed.
bool ExecFailed(int statusFd, pid_t pid, std::string& error)
{
    int execErr = 0;
    ssize_t n;
    do {
        n = read(statusFd, &execErr, sizeof execErr);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof execErr)) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        error = "CreateProcess failed, return : 0, ErrorCode : " + std::to_string(execErr)
            + ", ErrorMsg: " + FormatSystemErrorText(execErr);
        LogPrintfA("%s", error.c_str());
        return true;
    }
    return false;
}

// Reads the child's output until every writer closed the pipe; false when the
// deadline came first.
bool ReadOutput(int fd, bool limited, Clock::time_point deadline, std::string& output)
{
    char buf[8192];
    for (;;) {
        pollfd p { fd, POLLIN, 0 };
        const int r = poll(&p, 1, RemainingMs(limited, deadline));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r == 0) {
            // One slice of the wait is over; the limit may lie further on.
            if (limited && Clock::now() >= deadline) {
                return false;
            }
            continue;
        }
        const ssize_t got = read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return true; // end of output: every writer closed the pipe
        }
        // Output beyond the cap is still read but dropped; if reading stopped, the child could
        // block on a full pipe and never end.
        if (output.size() < CCmdLineExecuter::kMaxOutputBytes) {
            output.append(buf, std::min(static_cast<size_t>(got), CCmdLineExecuter::kMaxOutputBytes - output.size()));
        }
    }
}

} // namespace

void CCmdLineExecuter::SetWaitSliceMs(int ms)
{
    g_waitSliceMs.store(ms > 0 ? ms : kDefaultWaitSliceMs);
}

int CCmdLineExecuter::LastExitCode()
{
    return t_lastExitCode;
}

bool CCmdLineExecuter::ExecuteAndSaveStdOutputToFile(const std::vector<std::string>& argv,
    const std::string& outputFile, uint32_t dwMillisecondsTimeOut, std::string& strError)
{
    CLogScope scope("CCmdLineExecuter::ExecuteAndSaveStdOutputToFile");
    Fd file;
    // The file is emptied before the command starts, so a failed start leaves it empty. O_NOFOLLOW
    // makes the open fail when the last path component is a symbolic link.
    file.fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file.fd < 0) {
        const int err = errno;
        strError = "open failed, return : -1, ErrorCode : " + std::to_string(err)
            + ", ErrorMsg: " + FormatSystemErrorText(err);
        LogPrintfA("%s", strError.c_str());
        return false;
    }
    return Run(argv, file.fd, false, dwMillisecondsTimeOut, nullptr, strError);
}

bool CCmdLineExecuter::ExecuteAndGetStdOutput(const std::vector<std::string>& argv, uint32_t dwMillisecondsTimeOut,
    std::string& strStdOutput, std::string& strError)
{
    CLogScope scope("CCmdLineExecuter::ExecuteAndGetStdOutput");
    std::string output;
    const bool ok = Run(argv, -1, true, dwMillisecondsTimeOut, &output, strError);
    // Handed over on failure too: after a timeout the caller gets what was read until then.
    strStdOutput = std::move(output);
    LogPrintfA("strStdOutput(%s)", strStdOutput.c_str());
    return ok;
}

bool CCmdLineExecuter::Run(const std::vector<std::string>& argv, int outputFd, bool capture, uint32_t timeoutMs,
    std::string* output, std::string& error)
{
    t_lastExitCode = -1;
    LogCommand(argv, timeoutMs);
    if (argv.empty() || argv[0].empty()) {
        error = "empty command";
        return false;
    }
    // Everything the child needs is prepared before fork: it only calls
    // async-signal-safe functions before exec.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);

    Fd outRead, outWrite, statusRead, statusWrite;
    if (capture) {
        if (!OpenPipe(outRead, outWrite, error)) {
            return false;
        }
        outputFd = outWrite.fd;
    }
    if (!OpenPipe(statusRead, statusWrite, error)) {
        return false;
    }
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);

    const pid_t pid = fork();
    if (pid == 0) {
        ExecChild(args, devNull, outputFd, statusWrite.fd);
    }
    if (devNull >= 0) {
        close(devNull);
    }
    if (pid < 0) {
        error = "fork failed: " + FormatSystemErrorText(errno);
        return false;
    }
    // The parent drops its write ends before reading: while it held them, neither pipe would reach
    // end of file, and ExecFailed would block forever after a successful exec.
    outWrite.Close();
    statusWrite.Close();

    if (ExecFailed(statusRead.fd, pid, error)) {
        return false;
    }

    const bool limited = timeoutMs != kInfinite;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    bool timedOut = false;
    if (capture) {
        timedOut = !ReadOutput(outRead.fd, limited, deadline, *output);
    }
    int status = 0;
    if (!timedOut && !WaitChild(pid, limited, deadline, status)) {
        timedOut = true;
    }
    if (timedOut) {
        LogPrintfA("WaitForSingleObject return WAIT_TIMEOUT");
        // ExecFailed returns only once exec has happened, so setpgid has already run in the child
        // by now.
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        error = "Time out: the program was stopped after " + std::to_string(timeoutMs) + " ms";
        return false;
    }
    LogPrintfA("WaitForSingleObject return WAIT_OBJECT_0");
    // A program that exits with 3 gives 3; one ended by a signal has no exit code and gives -1,
    // though Run still returns true.
    t_lastExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

} // namespace hostmetrics
