// SPDX-License-Identifier: MIT
// The signals that end a run: which ones, and the handler that carries out
// the interrupt plan before the process ends.
#include "platform/posix_signals.h"
#include "platform/posix_system.h"
#include "platform/system_platform.h"

#include <atomic>
#include <csignal>
#include <pthread.h>

namespace zyl {

using namespace posix;

namespace {

// What the handler calls before the process ends; nothing until
// followOnInterrupt.
std::atomic<void (*)()> carryOutOnInterrupt{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free);

extern "C" void onInterrupt(int)
{
    if (void (*carryOut)() = carryOutOnInterrupt.load(std::memory_order_acquire))
        carryOut();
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

} // namespace posix

void SystemPlatform::followOnInterrupt(void (*carryOut)())
{
    carryOutOnInterrupt.store(carryOut, std::memory_order_release);
}

void SystemPlatform::deferInterrupts()
{
    if (deferDepth++ > 0)
        return;
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &maskBeforeDeferring);
}

void SystemPlatform::allowInterrupts()
{
    if (deferDepth > 0 && --deferDepth == 0)
        ::pthread_sigmask(SIG_SETMASK, &maskBeforeDeferring, nullptr);
}

} // namespace zyl
