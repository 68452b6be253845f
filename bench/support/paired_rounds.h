#pragma once
// Helpers for benchmarks that measure a reference and the subject side by side:
// the two run alternately, round by round (the order swapped every round), so
// that a change of the machine's load falls on both; each round gives one ratio
// subject / reference, and the ratios are summarised. Reference programs are
// started directly (fork and exec), never through a shell, so no shell start-up
// counts against the reference.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// Runs the program with these arguments (argv[0] looked up on PATH) and waits
// for it; returns its exit status, or -1 when it could not be started or was
// killed.
inline int RunDirect(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// One round's pair: the subject first in even rounds, the reference first in odd ones.
template <typename Subject, typename Reference>
inline void RunPair(int round, Subject&& subject, Reference&& reference) {
    if (round % 2 == 0) {
        subject();
        reference();
    } else {
        reference();
        subject();
    }
}

inline double WallSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

inline double ThreadCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// CPU time (user and system) of the children waited for so far.
inline double ChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
}

// The machine's load averages (1, 5 and 15 minutes) as /proc/loadavg gives them.
inline std::string MachineLoad() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

inline double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

struct Summary {
    double min = 0, median = 0, max = 0;
};

inline Summary Summarise(const std::vector<double>& v) {
    return {Percentile(v, 0.0), Percentile(v, 0.5), Percentile(v, 1.0)};
}

inline void PrintRatios(const char* what, const std::vector<double>& ratios) {
    const Summary s = Summarise(ratios);
    std::printf("%s per pair over %zu pairs: min %.2f, median %.2f, max %.2f\n", what, ratios.size(), s.min, s.median,
                s.max);
}

}  // namespace bench
