// SPDX-License-Identifier: MIT
// Times the program against its floors in a directory restored to the same
// files before every run, with standard output to a pipe read to its end.
// The runs are paired and interleaved: each round runs every command once,
// in an order that turns from round to round, so that a slow spell of the
// machine falls on all of them alike, and each ratio is taken within its
// round. Prints the median ratio with the 10th and 90th percentiles.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Command {
    std::string label;
    std::vector<std::string> argv;
    std::vector<double> seconds;
    std::vector<double> cpuSeconds;
    std::vector<double> minorFaults;
};

std::string readFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& name, const std::string& bytes)
{
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

// Starts the command with its standard output to the pipe's writing end.
pid_t start(Command& command, int outputFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    std::vector<char*> argv;
    for (auto& a : command.argv)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

void drain(int fd)
{
    static char buffer[65536];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
}

void awaitSuccess(Command& command, pid_t child)
{
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", command.label.c_str());
        std::exit(1);
    }
    auto secondsOf = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6;
    };
    command.cpuSeconds.push_back(secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime));
    command.minorFaults.push_back(static_cast<double>(usage.ru_minflt));
}

// Runs count copies of the command, all at once or one after another, and
// returns the wall time from the first start to the last end.
double runBatch(Command& command, int count, bool together)
{
    auto begin = Clock::now();
    if (together) {
        int fds[2];
        if (pipe(fds) != 0)
            std::exit(1);
        std::vector<pid_t> children;
        for (int i = 0; i < count; ++i)
            children.push_back(start(command, fds[1]));
        close(fds[1]);
        drain(fds[0]);
        for (pid_t child : children)
            awaitSuccess(command, child);
    } else {
        for (int i = 0; i < count; ++i) {
            int fds[2];
            if (pipe(fds) != 0)
                std::exit(1);
            pid_t child = start(command, fds[1]);
            close(fds[1]);
            drain(fds[0]);
            awaitSuccess(command, child);
        }
    }
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

struct Files {
    std::string attendance = readFile("WIRKLICH.DA");
    std::string table = readFile("zyl.hi");
    void restore() const
    {
        writeFile("WIRKLICH.DA", attendance);
        writeFile("zyl.hi", table);
    }
};

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

void printRatio(const char* label, const std::vector<double>& top,
                const std::vector<double>& bottom)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < top.size(); ++i)
        ratios.push_back(top[i] / bottom[i]);
    std::printf("%-28s %.3f  (p10 %.3f, p25 %.3f, p75 %.3f, p90 %.3f; ratio of medians %.3f)\n",
                label, percentile(ratios, 0.5), percentile(ratios, 0.1), percentile(ratios, 0.25),
                percentile(ratios, 0.75), percentile(ratios, 0.9),
                percentile(top, 0.5) / percentile(bottom, 0.5));
}

} // namespace

// driver ROUNDS BATCH_ROUNDS PROGRAM FAIR_FLOOR PLAIN_FLOOR RULES_FLOOR BEFORE AFTER
// [BASELINE] (in the fixture directory; BEFORE and AFTER are the program's
// console bytes before and after the table's rename; BASELINE, another
// build of the program, runs in the same rounds)
int main(int argc, char** argv)
{
    if (argc != 9 && argc != 10)
        return 2;
    const int rounds = std::atoi(argv[1]);
    const int batchRounds = std::atoi(argv[2]);
    const long total = std::atol(argv[7]) + std::atol(argv[8]);
    std::vector<Command> commands = {
        {"zyl_hi", {argv[3]}, {}, {}, {}},
        {"fair floor", {argv[4], argv[7], argv[8]}, {}, {}, {}},
        {"plain floor", {argv[5], std::to_string(total)}, {}, {}, {}},
        {"rules floor", {argv[6]}, {}, {}, {}},
    };
    if (argc == 10)
        commands.push_back({"baseline", {argv[9]}, {}, {}, {}});
    const Files files;
    const std::size_t n = commands.size();
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t k = 0; k < n; ++k) {
            // Forward on even rounds, backward on odd ones, shifted by the
            // round: every command comes first, last and between.
            std::size_t at = (k + static_cast<std::size_t>(r / 2)) % n;
            Command& command = commands[r % 2 == 0 ? at : n - 1 - at];
            files.restore();
            command.seconds.push_back(runBatch(command, 1, false));
        }
    }
    for (const auto& c : commands)
        std::printf("%-12s median %6.3f ms wall, %6.3f ms CPU, %4.0f minor faults\n",
                    c.label.c_str(), percentile(c.seconds, 0.5) * 1e3,
                    percentile(c.cpuSeconds, 0.5) * 1e3, percentile(c.minorFaults, 0.5));
    printRatio("zyl_hi / fair floor:", commands[0].seconds, commands[1].seconds);
    printRatio("zyl_hi / plain floor:", commands[0].seconds, commands[2].seconds);
    printRatio("zyl_hi / rules floor:", commands[0].seconds, commands[3].seconds);
    if (commands.size() > 4)
        printRatio("zyl_hi / baseline:", commands[0].seconds, commands[4].seconds);

    // Ten runs started together on one table, against ten in a row.
    constexpr int batch = 10;
    Command& program = commands[0];
    std::vector<double> together;
    std::vector<double> single;
    for (int r = 0; r < batchRounds; ++r) {
        for (int k = 0; k < 2; ++k) {
            bool at = (k + r) % 2 == 0;
            files.restore();
            (at ? together : single).push_back(runBatch(program, batch, at));
        }
    }
    std::printf("ten together median %6.2f ms, ten in a row median %6.2f ms\n",
                percentile(together, 0.5) * 1e3, percentile(single, 0.5) * 1e3);
    printRatio("ten together / ten single:", together, single);
    return 0;
}
