// CPU time and wake-ups of a process and of every process it started, read
// from /proc: per thread, the time on a CPU and the number of times it was
// put on one (schedstat). Compare two samples with Since(), thread by thread.
#pragma once

#include <sys/types.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

struct structProcTreeSample {
    double cpuSeconds = 0;
    unsigned long long wakeups = 0;
    int processes = 0;
    int threads = 0;
    // Per thread (process id, thread id): time on a CPU (ns) and wake-ups.
    std::map<std::pair<pid_t, pid_t>, std::pair<unsigned long long, unsigned long long>> perThread;

    // CPU seconds and wake-ups from earlier to this sample, thread by thread:
    // a thread alive at both counts its growth, one started in between all
    // of its figures. A thread that ended in between is not counted at all:
    // subtracting the totals instead would take the whole life of such a
    // thread (a pool thread that did start-up work, then expired) off the
    // figures of everybody else.
    std::pair<double, unsigned long long> Since(const structProcTreeSample& earlier) const
    {
        double seconds = 0;
        unsigned long long wakes = 0;
        for (const auto& [id, now] : perThread) {
            const auto before = earlier.perThread.find(id);
            const auto base = before == earlier.perThread.end() ? std::make_pair(0ull, 0ull) : before->second;
            if (now.first >= base.first && now.second >= base.second) {
                seconds += (now.first - base.first) / 1e9;
                wakes += now.second - base.second;
            }
        }
        return { seconds, wakes };
    }
};

inline std::vector<pid_t> ProcTreeMembers(pid_t root)
{
    std::map<pid_t, std::vector<pid_t>> children;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
            if (pid <= 0) {
                continue;
            }
            std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const size_t close = text.rfind(')');
            if (close == std::string::npos) {
                continue;
            }
            std::istringstream fields(text.substr(close + 2));
            std::string state;
            pid_t ppid = 0;
            fields >> state >> ppid;
            children[ppid].push_back(pid);
        }
        closedir(d);
    }
    std::vector<pid_t> out { root };
    for (size_t i = 0; i < out.size(); ++i) {
        for (pid_t c : children[out[i]]) {
            out.push_back(c);
        }
    }
    return out;
}

inline structProcTreeSample SampleProcTree(pid_t root)
{
    structProcTreeSample s;
    for (pid_t pid : ProcTreeMembers(root)) {
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        DIR* d = opendir(tasks.c_str());
        if (d == nullptr) {
            continue;
        }
        ++s.processes;
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') {
                continue;
            }
            std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
            unsigned long long runNs = 0, waitNs = 0, slices = 0;
            if (in >> runNs >> waitNs >> slices) {
                ++s.threads;
                s.cpuSeconds += runNs / 1e9;
                s.wakeups += slices;
                s.perThread[{ pid, static_cast<pid_t>(std::atoi(e->d_name)) }] = { runNs, slices };
            }
        }
        closedir(d);
    }
    return s;
}

// VmHWM (peak resident size) of one process, in MiB; -1 when unreadable.
inline double PeakResidentMiB(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atof(line.c_str() + 6) / 1024.0;
        }
    }
    return -1;
}

// Load of the machine (1-minute average), for the report.
inline double LoadAverage()
{
    double load = 0;
    std::ifstream in("/proc/loadavg");
    in >> load;
    return load;
}
