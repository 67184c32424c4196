// SPDX-License-Identifier: MIT
// Runs each command in turn, many times, in a directory restored to the
// same files before every run, with standard output to a pipe that is read
// to its end. Prints the median wall time of each and its peak memory.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Command {
    std::string label;
    std::vector<std::string> argv;
    std::vector<double> seconds;
    long peakKilobytes = 0;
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

void runOnce(Command& command)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        std::exit(1);
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        for (auto& a : command.argv)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    char buffer[65536];
    while (read(pipeFds[0], buffer, sizeof buffer) > 0) {
    }
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", command.label.c_str());
        std::exit(1);
    }
    command.seconds.push_back(std::chrono::duration<double>(end - start).count());
    command.peakKilobytes = std::max(command.peakKilobytes, usage.ru_maxrss);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

// driver RUNS PROGRAM FLOOR CONSOLE_BYTES (in the fixture directory)
int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    int runs = std::atoi(argv[1]);
    std::vector<Command> commands = {
        {"zyl_hi", {argv[2]}, {}, 0},
        {"floor", {argv[3], argv[4]}, {}, 0},
        {"/bin/true", {"/bin/true"}, {}, 0},
    };
    const std::string attendance = readFile("WIRKLICH.DA");
    const std::string table = readFile("zyl.hi");
    for (int i = 0; i < runs; ++i) {
        for (auto& command : commands) {
            writeFile("WIRKLICH.DA", attendance);
            writeFile("zyl.hi", table);
            runOnce(command);
        }
    }
    for (const auto& c : commands)
        std::printf("%-10s median %7.3f ms  peak RSS %5ld KiB\n", c.label.c_str(),
                    median(c.seconds) * 1e3, c.peakKilobytes);
    std::printf("ratio zyl_hi / floor: %.2f\n",
                median(commands[0].seconds) / median(commands[1].seconds));
    return 0;
}
