// The real program in a world of its own: a private home, runtime and program
// data folder, and a program folder of links to the built program (so its ini
// files and databases land there, not in the build). Used by the tests that
// start KestrovaneGearhold itself.
#pragma once

#include "DevsimClient.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

class ProgramWorld {
public:
    ProgramWorld()
    {
        root = MakeTempDir("kg-program");
        for (const char* sub : { "home", "run", "tmp", "pd", "prog", "sim" })
            mkdir((root + "/" + sub).c_str(), 0700);
        const std::string bin = KG_PROGRAM_DIR;
        // A hard link: the program takes this folder as its own.
        ok = link((bin + "/KestrovaneGearhold").c_str(), (root + "/prog/KestrovaneGearhold").c_str()) == 0;
        DIR* d = opendir(bin.c_str());
        while (ok && d) {
            dirent* e = readdir(d);
            if (!e)
                break;
            const std::string name = e->d_name;
            // Without the background service: the program starts it when it
            // quits, and it would outlive the test.
            if (name == "." || name == ".." || name == "KestrovaneGearhold" || name == "Qlc31Service")
                continue;
            ok = symlink((bin + "/" + name).c_str(), (root + "/prog/" + name).c_str()) == 0;
        }
        if (d)
            closedir(d);
    }
    ~ProgramWorld() { RemoveTree(root); }

    // Starts the program with `env` set on top of the world's own variables;
    // `output` (when given) takes its standard output and error.
    pid_t Start(
        const std::vector<std::pair<std::string, std::string>>& env, const std::string& output = std::string()) const
    {
        const pid_t pid = fork();
        if (pid == 0) {
            if (!output.empty()) {
                const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                dup2(fd, 1);
                dup2(fd, 2);
                close(fd);
            }
            setenv("HOME", (root + "/home").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
            setenv("TMPDIR", (root + "/tmp").c_str(), 1);
            setenv("PROGRAMDATA", (root + "/pd").c_str(), 1);
            for (const char* v : { "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" })
                unsetenv(v);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("KESTROVANE_DEVSIM", (root + "/sim").c_str(), 1);
            for (const auto& [name, value] : env)
                setenv(name.c_str(), value.c_str(), 1);
            const std::string program = root + "/prog/KestrovaneGearhold";
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }

    // The program's trace-log folder in the world (the state folder of its home).
    std::string LogFolder() const { return root + "/home/.local/state/KestrovaneGearhold/Logs"; }

    std::string root;
    bool ok = false;
};

// The exit code, or -1 when it did not end within ms (then killed).
inline int StopProgram(pid_t pid, int ms)
{
    kill(pid, SIGTERM);
    for (int waited = 0; waited < ms; waited += 50) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// Replaces a forked child with the program argv[0], given argv; 127 when it
// cannot be run.
[[noreturn]] inline void ExecArgv(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

// One line read from fd (as an X server names its display through
// -displayfd), without its line feed.
inline std::string ReadLine(int fd)
{
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

inline bool WaitTrue(const std::function<bool()>& done, int ms)
{
    for (int waited = 0; waited < ms; waited += 50) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

inline std::string ReadWholeFile(const std::string& path)
{
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n = 0;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        fclose(f);
    }
    return text;
}

// Everything the program wrote in the world's trace-log folder.
inline std::string TraceLogText(const ProgramWorld& w)
{
    std::string text;
    const std::string folder = w.LogFolder();
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') {
                text += ReadWholeFile(folder + "/" + e->d_name);
            }
        }
        closedir(d);
    }
    return text;
}
