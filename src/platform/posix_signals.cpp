// SPDX-License-Identifier: MIT
// The signals that end a run: which ones, and what their handler removes
// and writes before the process ends.
#include "platform/posix_signals.h"
#include "platform/posix_platform.h"
#include "platform/posix_system.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <pthread.h>

namespace zyl {

using namespace posix;

namespace {

// The files an interrupt must remove, newest last. The handler reads only
// the names below the count, and both change only with all signals blocked.
constexpr std::size_t maxPath = 512;
constexpr std::size_t removalSlots = 4;
char removals[removalSlots][maxPath];
volatile std::sig_atomic_t removalCount = 0;
// What the handler writes on standard error; changed, like the removals,
// only with all signals blocked.
char notice[1024];
volatile std::sig_atomic_t noticeLength = 0;
// The console output not yet written, which the handler hands over first.
const HeldOutput* volatile heldOutput = nullptr;

// Writes all the bytes, waiting while a non-blocking descriptor is full;
// only async-signal-safe calls.
void writeAllFromHandler(int fd, const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd room{fd, POLLOUT, 0};
            (void)::poll(&room, 1, -1);
            continue;
        }
        if (put <= 0 && errno != EINTR)
            return;
        if (put > 0) {
            bytes += put;
            size -= static_cast<std::size_t>(put);
        }
    }
}

extern "C" void onInterrupt(int)
{
    // Newest first: the lock file, taken before any other, goes last, as
    // once it is gone another run may begin.
    for (auto i = static_cast<std::size_t>(removalCount); i > 0; --i)
        ::unlink(removals[i - 1]);
    if (const HeldOutput* output = heldOutput) {
        std::size_t from = output->written;
        std::size_t to = output->collected;
        if (from < to)
            writeAllFromHandler(STDOUT_FILENO, output->bytes + from, to - from);
    }
    if (noticeLength > 0)
        writeAllFromHandler(STDERR_FILENO, reinterpret_cast<const std::uint8_t*>(notice),
                            static_cast<std::size_t>(noticeLength));
    ::_exit(systemFailure::interrupted);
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

// The mask before the outermost holdInterrupts.
sigset_t maskBeforeHold;
int holdDepth = 0;

} // namespace

namespace posix {

void installInterruptHandlers()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigfillset(&action.sa_mask);
    SignalsBlocked blocked;
    for (int sig : endingSignals)
        catchIfDefault(sig, action);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        catchIfDefault(sig, action);
#endif
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

SignalsBlocked::SignalsBlocked() : needed_(holdDepth == 0)
{
    sigset_t all;
    sigfillset(&all);
    if (needed_)
        ::pthread_sigmask(SIG_BLOCK, &all, &saved_);
}

SignalsBlocked::~SignalsBlocked()
{
    if (needed_)
        ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

} // namespace posix

SystemError PosixPlatform::removeOnInterrupt(const char* name)
{
    SignalsBlocked blocked;
    auto count = static_cast<std::size_t>(removalCount);
    std::size_t length = std::strlen(name);
    if (length >= maxPath)
        return posixError(ENAMETOOLONG);
    if (count == removalSlots)
        return posixError(ENOBUFS);
    std::memcpy(removals[count], name, length + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    removalCount = static_cast<std::sig_atomic_t>(count + 1);
    return {};
}

void PosixPlatform::forgetOnInterrupt(const char* name)
{
    SignalsBlocked blocked;
    auto count = static_cast<std::size_t>(removalCount);
    for (std::size_t i = count; i > 0; --i) {
        if (std::strcmp(removals[i - 1], name) != 0)
            continue;
        for (std::size_t j = i; j < count; ++j)
            std::memcpy(removals[j - 1], removals[j], maxPath);
        removalCount = static_cast<std::sig_atomic_t>(count - 1);
        return;
    }
}

void PosixPlatform::noticeOnInterrupt(std::string_view text)
{
    SignalsBlocked blocked;
    std::size_t length = text.copy(notice, sizeof notice);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    noticeLength = static_cast<std::sig_atomic_t>(length);
}

void PosixPlatform::writeOnInterrupt(const HeldOutput* output)
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    heldOutput = output;
}

void PosixPlatform::holdInterrupts()
{
    if (holdDepth++ > 0)
        return;
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &maskBeforeHold);
}

void PosixPlatform::releaseInterrupts()
{
    if (holdDepth > 0 && --holdDepth == 0)
        ::pthread_sigmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

} // namespace zyl
