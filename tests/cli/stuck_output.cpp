// SPDX-License-Identifier: MIT
// Standard outputs that get stuck, for the tests of a signal that must end
// a run all the same:
//
// stuck_output hold FIFO ROOM OUT: opens the named pipe for reading and
//   fills it until it has room for ROOM bytes only (0 for none; a write of
//   up to ROOM bytes fits after the filling, a larger one does not), says
//   "held" on standard output and reads nothing. At SIGTERM it says
//   "pending N", N the bytes in the pipe beyond the filling, then reads the
//   pipe to its end and puts what came after the filling into OUT.
// stuck_output nonblocking PROGRAM [ARGUMENT]...: runs the program with its
//   standard output made non-blocking.
// stuck_output stopped MARKER PROGRAM [ARGUMENT]...: runs the program on a
//   new pseudo-terminal, reads what it shows until MARKER has come, then
//   stops the terminal's output as Ctrl-S does, says "stopped PID" and
//   reads no more; ends with the program's status.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr std::size_t page = 4096;

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Pipes are filled page by page, so a pipe that takes no more has every
// page full; room for less than a page is left by taking one page out and
// putting back what leaves the room.
int hold(const char* fifo, std::size_t room, const char* out)
{
    int reader = open(fifo, O_RDONLY | O_NONBLOCK);
    int writer = reader < 0 ? -1 : open(fifo, O_WRONLY | O_NONBLOCK);
    if (writer < 0) {
        std::perror(fifo);
        return 1;
    }
    static char block[page];
    std::memset(block, 'z', sizeof block);
    std::size_t filled = 0;
    for (ssize_t n; (n = write(writer, block, page)) > 0;)
        filled += static_cast<std::size_t>(n);
    std::size_t taken = 0;
    for (std::size_t want = (room + page - 1) / page * page; taken < want;) {
        ssize_t n = read(reader, block, want - taken < page ? want - taken : page);
        if (n <= 0)
            return 1;
        taken += static_cast<std::size_t>(n);
    }
    std::size_t back = taken - room;
    if (back > 0 && write(writer, block, back) != static_cast<ssize_t>(back))
        return 1;
    close(writer);
    const std::size_t kept = filled - taken + back;
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
    say("held");
    int sig = 0;
    sigwait(&term, &sig);
    int pending = 0;
    ioctl(reader, FIONREAD, &pending);
    say("pending " + std::to_string(static_cast<std::size_t>(pending) - kept));
    std::string got;
    for (;;) {
        pollfd ready{reader, POLLIN, 0};
        // A writer that never goes ends the reading after ten seconds.
        if (poll(&ready, 1, 10000) <= 0)
            break;
        ssize_t n = read(reader, block, sizeof block);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            break;
        if (n > 0)
            got.append(block, static_cast<std::size_t>(n));
    }
    FILE* file = std::fopen(out, "wb");
    if (file == nullptr)
        return 1;
    std::size_t skip = got.size() < kept ? got.size() : kept;
    std::fwrite(got.data() + skip, 1, got.size() - skip, file);
    return std::fclose(file) == 0 ? 0 : 1;
}

int nonBlocking(char** program)
{
    int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0 || fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) < 0)
        return 1;
    execv(program[0], program);
    std::perror(program[0]);
    return 1;
}

int stopped(const std::string& marker, char** program)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return 1;
    const char* name = ptsname(master);
    pid_t child = fork();
    if (child == 0) {
        setsid();
        int terminal = open(name, O_RDWR);
        termios modes{};
        tcgetattr(terminal, &modes);
        modes.c_iflag |= IXON;
        tcsetattr(terminal, TCSANOW, &modes);
        for (int fd = 0; fd < 3; ++fd)
            dup2(terminal, fd);
        close(master);
        execv(program[0], program);
        _exit(127);
    }
    std::string shown;
    char buffer[512];
    while (shown.find(marker) == std::string::npos) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        shown.append(buffer, static_cast<std::size_t>(n));
    }
    const char stop = '\x13';
    if (write(master, &stop, 1) != 1)
        return 1;
    // The terminal takes the Ctrl-S on its own time.
    usleep(200000);
    say("stopped " + std::to_string(child));
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "hold" && argc == 5)
        return hold(argv[2], std::strtoul(argv[3], nullptr, 10), argv[4]);
    if (mode == "nonblocking" && argc > 2)
        return nonBlocking(argv + 2);
    if (mode == "stopped" && argc > 3)
        return stopped(argv[2], argv + 3);
    std::fputs("usage: stuck_output hold FIFO ROOM OUT | nonblocking PROGRAM... | "
               "stopped MARKER PROGRAM...\n",
               stderr);
    return 2;
}
