// SPDX-License-Identifier: MIT
#include "platform/posix_platform.h"
#include "platform/posix_system.h"

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>

namespace zyl {

using namespace posix;

namespace {

// The files an interrupt must remove, newest last. The handler reads the
// names below the count only; the count, and any name below it, change only
// while every signal is blocked.
constexpr std::size_t maxPath = 512;
constexpr std::size_t removalSlots = 4;
char removals[removalSlots][maxPath];
volatile std::sig_atomic_t removalCount = 0;
// What the handler writes on standard error; the same rule as for the
// removals holds for its length and bytes.
char notice[1024];
volatile std::sig_atomic_t noticeLength = 0;

extern "C" void onInterrupt(int)
{
    // Newest first: the lock file, taken before any other, goes last, as
    // once it is gone another run may begin.
    for (auto i = static_cast<std::size_t>(removalCount); i > 0; --i)
        ::unlink(removals[i - 1]);
    if (noticeLength > 0)
        (void)!::write(STDERR_FILENO, notice, static_cast<std::size_t>(noticeLength));
    ::_exit(systemFailure::interrupted);
}

// Every signal whose default action ends the process and that comes from
// outside it, but for the real-time ones, which nothing sends this program.
// Those and the signals of a fault in the program itself (SIGSEGV and its
// kind) keep their default; the copy they leave behind the next run removes.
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

// The mask before the outermost holdInterrupts.
sigset_t maskBeforeHold;
int holdDepth = 0;

// Keeps every signal away while the files the handler knows of change, so
// that it never removes a file this process did not make. Within
// holdInterrupts they are kept away already.
class SignalsBlocked {
public:
    SignalsBlocked() : needed_(holdDepth == 0)
    {
        sigset_t all;
        sigfillset(&all);
        if (needed_)
            ::sigprocmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalsBlocked()
    {
        if (needed_)
            ::sigprocmask(SIG_SETMASK, &saved_, nullptr);
    }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    bool needed_;
    sigset_t saved_{};
};

int descriptorOf(Stream stream)
{
    return stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO;
}

// Puts something harmless in a standard descriptor that was closed; true
// when it was.
bool occupyIfClosed(int fd)
{
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
        return false;
    int opened = ::open("/dev/null", O_RDWR);
    if (opened < 0)
        opened = ::open("/", O_RDONLY | O_DIRECTORY);
    if (opened >= 0 && opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
    }
    return true;
}

} // namespace

// Made on the first call, which main makes before anything else runs. A
// plain pointer rather than a local static object: this program starts no
// threads, and the guard of such an object would bring in the runtime for
// exceptions, with its reserve that every start would set up.
Platform& systemPlatform()
{
    alignas(PosixPlatform) static std::byte storage[sizeof(PosixPlatform)];
    static PosixPlatform* made = nullptr;
    if (made == nullptr)
        made = ::new (static_cast<void*>(storage)) PosixPlatform();
    return *made;
}

PosixPlatform::PosixPlatform()
{
    // In order: a free descriptor 0 would otherwise take the stand-in of 1.
    occupyIfClosed(STDIN_FILENO);
    outputClosed_ = occupyIfClosed(STDOUT_FILENO);
    errorClosed_ = occupyIfClosed(STDERR_FILENO);

    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigfillset(&action.sa_mask);
    for (int sig : endingSignals)
        ::sigaction(sig, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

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

void PosixPlatform::holdInterrupts()
{
    if (holdDepth++ > 0)
        return;
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &maskBeforeHold);
}

void PosixPlatform::releaseInterrupts()
{
    if (holdDepth > 0 && --holdDepth == 0)
        ::sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

std::uint64_t PosixPlatform::monotonicMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
        static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

void PosixPlatform::sleepMilliseconds(unsigned milliseconds)
{
    timespec pause{};
    pause.tv_sec = static_cast<time_t>(milliseconds / 1000);
    pause.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    ::nanosleep(&pause, nullptr);
}

SystemError PosixPlatform::writeStream(Stream stream, std::span<const std::uint8_t> bytes,
                                       std::size_t& put)
{
    put = 0;
    if ((stream == Stream::output && outputClosed_) || (stream == Stream::error && errorClosed_))
        return posixError(EBADF);
    return write(descriptorOf(stream), bytes, put);
}

bool PosixPlatform::isTerminal(Stream stream)
{
    return ::isatty(descriptorOf(stream)) == 1;
}

// 8-bit controls are part of ECMA-48, which terminals here follow.
bool PosixPlatform::strayC1BytesAreControls()
{
    return true;
}

// Terminals here take the clearing sequence, unless TERM says the terminal
// knows no sequences at all: that one is left as it is.
SystemError PosixPlatform::clearTerminal(Stream, bool& cleared)
{
    const char* term = std::getenv("TERM");
    cleared = term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
    return {};
}

std::string_view PosixPlatform::lineEnd()
{
    return "\n";
}

// "/tmp" is a path, never an option.
bool PosixPlatform::slashStartsOption()
{
    return false;
}

unsigned long PosixPlatform::processId()
{
    return static_cast<unsigned long>(::getpid());
}

std::string_view PosixPlatform::describeError(SystemError error)
{
    return std::strerror(error.native());
}

} // namespace zyl
