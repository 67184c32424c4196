// SPDX-License-Identifier: MIT
// The signals that end a run: which ones, and the handler that carries out
// the interrupt plan before the process ends.
#include "platform/posix_signals.h"
#include "platform/posix_output.h"
#include "platform/posix_platform.h"
#include "platform/posix_system.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <sys/select.h>

namespace zyl {

using namespace posix;

namespace {

// The plan the handler carries out; none until followOnInterrupt.
std::atomic<const InterruptPlan*> followedPlan{nullptr};
static_assert(std::atomic<const InterruptPlan*>::is_always_lock_free);

// What the handler hands over, all of it within this time from the
// interrupt: a reader that takes nothing, a full pipe or a stopped
// terminal cannot keep the run from ending.
constexpr int handOverMilliseconds = 1000;

std::int64_t monotonicNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Writes as much of the bytes as the stream takes before the deadline, in
// order; what it does not take in time is dropped. Only async-signal-safe
// calls.
void handOverUntil(std::int64_t deadline, int standard, const std::uint8_t* bytes,
                   std::size_t size)
{
    const OutputStream stream = outputStream(standard);
    while (size > 0) {
        ssize_t put = writeWithoutWaiting(stream, bytes, size);
        if (put > 0) {
            bytes += put;
            size -= static_cast<std::size_t>(put);
            continue;
        }
        if (put == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return;
        std::int64_t left = deadline - monotonicNow();
        pollfd room{stream.fd, POLLOUT, 0};
        if (left <= 0 || ::poll(&room, 1, static_cast<int>(left)) <= 0)
            return;
    }
}

void carryOut(const InterruptPlan& plan)
{
    const std::int64_t deadline = monotonicNow() + handOverMilliseconds;
    std::size_t removals = std::min<std::size_t>(plan.removalCount, InterruptPlan::removalSlots);
    for (std::size_t i = removals; i > 0; --i) {
        const InterruptPlan::Removal& removal = plan.removals[i - 1];
        ::unlinkat(directoryDescriptor(removal.directory), removal.name, 0);
    }
    if (const ConsoleBytes* console = plan.console) {
        std::size_t from = console->written;
        std::size_t to = console->collected;
        if (from < to)
            handOverUntil(deadline, STDOUT_FILENO, console->bytes + from, to - from);
    }
    std::size_t notice = std::min<std::size_t>(plan.noticeLength, sizeof plan.notice);
    handOverUntil(deadline, STDERR_FILENO, reinterpret_cast<const std::uint8_t*>(plan.notice),
                  notice);
}

extern "C" void onInterrupt(int)
{
    if (const InterruptPlan* plan = followedPlan.load(std::memory_order_acquire))
        carryOut(*plan);
    ::_exit(failure::interrupted);
}

// Every signal whose default action ends the process and that another
// process or the terminal sends, the real-time ones included: this program
// uses none of them itself. The signals of a fault in the program itself
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) keep their
// default; the copy they leave behind the next run removes.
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

// A signal ignored at the start (nohup, a shell's background job) stays
// ignored. sigaction sets the handler and returns the old one in one call,
// under a block; an ignored one is put back at once, dropping any that came.
void catchIfDefault(int sig, const struct sigaction& action)
{
    struct sigaction before {};
    if (::sigaction(sig, &action, &before) == 0 && before.sa_handler != SIG_DFL)
        ::sigaction(sig, &before, nullptr);
}

// The mask before the outermost deferInterrupts.
sigset_t maskBeforeDeferring;
int deferDepth = 0;

} // namespace

namespace posix {

void installInterruptHandlers()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigfillset(&action.sa_mask);
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    for (int sig : endingSignals)
        catchIfDefault(sig, action);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        catchIfDefault(sig, action);
#endif
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// pselect lets interrupts through for the time of the wait alone, in one
// step with it: none acts between the check and the wait, and none acts
// outside it while the caller's write and its count change together.
void waitForRoomLettingInterruptsThrough(int fd)
{
    const sigset_t* during = deferDepth == 1 ? &maskBeforeDeferring : nullptr;
    if (fd >= FD_SETSIZE) {
        // Too high for a descriptor set: a short pause in its place.
        timespec pause{0, 10000000L};
        (void)::pselect(0, nullptr, nullptr, nullptr, &pause, during);
        return;
    }
    fd_set room;
    FD_ZERO(&room);
    FD_SET(fd, &room);
    (void)::pselect(fd + 1, nullptr, &room, nullptr, nullptr, during);
}

} // namespace posix

void PosixPlatform::followOnInterrupt(const InterruptPlan& plan)
{
    followedPlan.store(&plan, std::memory_order_release);
}

void PosixPlatform::deferInterrupts()
{
    if (deferDepth++ > 0)
        return;
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &maskBeforeDeferring);
}

void PosixPlatform::allowInterrupts()
{
    if (deferDepth > 0 && --deferDepth == 0)
        ::pthread_sigmask(SIG_SETMASK, &maskBeforeDeferring, nullptr);
}

} // namespace zyl
