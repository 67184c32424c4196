// SPDX-License-Identifier: MIT
#include "platform/posix_system.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>

namespace zyl {

using namespace posix;

namespace {

#ifdef PIPE_BUF
constexpr std::size_t pipeAtomic = PIPE_BUF;
#else
constexpr std::size_t pipeAtomic = _POSIX_PIPE_BUF;
#endif

// Set before the handlers are installed.
bool closedAtStart[3] = {};
ProcessFacts startFacts;

std::atomic<void (*)()> carriedOut{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free);

extern "C" void onInterrupt(int)
{
    if (void (*carryOut)() = carriedOut.load(std::memory_order_acquire))
        carryOut();
    ::_exit(failure::interrupted);
}

// Every signal whose default action ends the process and that another
// process or the terminal sends, the real-time ones included; SIGALRM the
// lock wait takes over for its time. The signals of a fault (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) keep their default; the
// next run removes what they leave.
constexpr int endingSignals[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// A signal ignored at the start (nohup, a background job) stays ignored:
// under the block, the old action is put back at once.
void catchIfDefault(int sig, const struct sigaction& action)
{
    struct sigaction before {};
    if (::sigaction(sig, &action, &before) == 0 && before.sa_handler != SIG_DFL)
        ::sigaction(sig, &before, nullptr);
}

// The mask before the outermost deferInterrupts.
sigset_t maskBeforeDeferring;
int deferDepth = 0;

// A pipe, a socket or a terminal, which tcgetattr tells from other devices
// and may be called in a signal handler.
bool readerPaced(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) < 0)
        return true;
    termios modes{};
    return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) ||
        (S_ISCHR(info.st_mode) && ::tcgetattr(fd, &modes) == 0);
}

} // namespace

// Made by main's first call, before any handler can run.
Platform& systemPlatform()
{
    static SystemPlatform platform;
    return platform;
}

SystemPlatform::SystemPlatform()
{
    // In order: a free descriptor 0 would otherwise take the stand-in of 1.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        closedAtStart[fd] = ::fcntl(fd, F_GETFD) < 0 && errno == EBADF;
        if (!closedAtStart[fd])
            continue;
        int opened = ::open("/dev/null", O_RDWR);
        if (opened < 0)
            opened = ::open("/", O_RDONLY | O_DIRECTORY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigfillset(&action.sa_mask);
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &before);
    for (int sig : endingSignals)
        catchIfDefault(sig, action);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        catchIfDefault(sig, action);
#endif
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    startFacts = {static_cast<unsigned long>(::getpid()), static_cast<std::uint32_t>(::geteuid()),
                  ::isatty(STDOUT_FILENO) == 1, ::isatty(STDERR_FILENO) == 1};
}

// The descriptor as the shell gave it, blocking or not. Without waiting, a
// stream paced by its reader is written only when poll finds room, and then
// at most PIPE_BUF bytes, which a pipe takes at once. Async-signal-safe.
SystemError SystemPlatform::writeStream(Stream stream, std::span<const std::uint8_t> bytes,
                                        std::size_t& put, Wait wait)
{
    put = 0;
    const int fd = stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO;
    if (closedAtStart[fd])
        return posixError(EBADF);
    std::size_t size = bytes.size();
    pollfd room{fd, POLLOUT, 0};
    if (wait == Wait::never && readerPaced(fd)) {
        if (repeated([&] { return ::poll(&room, 1, 0); }) <= 0 || (room.revents & POLLOUT) == 0)
            return {};
        size = std::min(size, pipeAtomic);
    }
    for (;;) {
        ssize_t n = repeated([&] { return ::write(fd, bytes.data(), size); });
        if (n >= 0) {
            put = static_cast<std::size_t>(n);
            return {};
        }
        // A description that another program made non-blocking, full: it
        // took nothing, and is waited for as asked.
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return lastError();
        if (wait == Wait::never)
            return {};
        (void)repeated([&] { return ::poll(&room, 1, -1); });
    }
}

// A dumb terminal (or no TERM) takes no sequences: it is left as it is.
SystemError SystemPlatform::clearTerminal(Stream, bool& cleared)
{
    const char* term = std::getenv("TERM");
    cleared = term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
    return {};
}

// Terminals follow ECMA-48, its 8-bit controls included.
const Conventions& SystemPlatform::conventions()
{
    static constexpr Conventions posixWays{"\n", false, true};
    return posixWays;
}

ProcessFacts SystemPlatform::process()
{
    return startFacts;
}

std::uint64_t SystemPlatform::monotonicMilliseconds()
{
    return monotonicNow();
}

void SystemPlatform::sleepMilliseconds(unsigned milliseconds)
{
    timespec pause{};
    pause.tv_sec = static_cast<time_t>(milliseconds / 1000);
    pause.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    ::nanosleep(&pause, nullptr);
}

void SystemPlatform::followOnInterrupt(void (*carryOut)())
{
    carriedOut.store(carryOut, std::memory_order_release);
}

void SystemPlatform::deferInterrupts()
{
    if (deferDepth++ > 0)
        return;
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &maskBeforeDeferring);
}

void SystemPlatform::allowInterrupts()
{
    if (deferDepth > 0 && --deferDepth == 0)
        ::sigprocmask(SIG_SETMASK, &maskBeforeDeferring, nullptr);
}

} // namespace zyl
