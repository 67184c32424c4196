// SPDX-License-Identifier: MIT
#include "platform/posix_platform.h"

#include "platform/posix_errors.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zyl {

namespace {

// The files an interrupt must remove, newest last. The handler reads the
// names below the count only; a name is written only above it, and the
// count changes only while every signal is blocked.
constexpr std::size_t maxPath = 512;
constexpr std::size_t removalSlots = 4;
char removals[removalSlots][maxPath];
volatile std::sig_atomic_t removalCount = 0;

extern "C" void onInterrupt(int)
{
    // Newest first: the lock file, taken before any other, goes last, as
    // once it is gone another run may begin.
    for (auto i = static_cast<std::size_t>(removalCount); i > 0; --i)
        ::unlink(removals[i - 1]);
    ::_exit(255);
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

// Keeps every signal away while the files the handler knows of change, so
// that it never removes a file this process did not make.
class SignalsBlocked {
public:
    SignalsBlocked()
    {
        sigset_t all;
        sigfillset(&all);
        ::sigprocmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalsBlocked() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t saved_;
};

// The mask before the outermost holdInterrupts.
sigset_t maskBeforeHold;
int holdDepth = 0;

// Repeats a call that a signal cut short before it did anything.
template <typename Call> auto repeated(Call call)
{
    decltype(call()) rc;
    do {
        rc = call();
    } while (rc < 0 && errno == EINTR);
    return rc;
}

SystemError lastError()
{
    return posixError(errno);
}

SystemError resultOf(long rc)
{
    return rc < 0 ? lastError() : SystemError{};
}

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

// A close cut short by a signal has released the descriptor all the same;
// closing it again could close another's.
SystemError closeOnce(int fd)
{
    if (::close(fd) < 0 && errno != EINTR)
        return lastError();
    return {};
}

} // namespace

Platform& systemPlatform()
{
    static PosixPlatform platform;
    return platform;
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

SystemError PosixPlatform::openForReading(const char* name, Handle& handle)
{
    handle = repeated([&] { return ::open(name, O_RDONLY | O_CLOEXEC); });
    if (handle < 0)
        return lastError();
    // A directory opens for reading on Linux but could never be read as
    // a text; refuse it here as the system would refuse to open it.
    struct stat info {};
    if (repeated([&] { return ::fstat(handle, &info); }) == 0 && S_ISDIR(info.st_mode)) {
        ::close(handle);
        return posixError(EISDIR);
    }
    return {};
}

SystemError PosixPlatform::createExclusive(const char* name, const FileFacts* model, Handle& handle)
{
    auto bits = static_cast<mode_t>(model != nullptr ? model->permissions & 0777 : 0666);
    handle = repeated([&] { return ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, bits); });
    if (handle < 0)
        return lastError();
    int error = 0;
    if (handle <= STDERR_FILENO) {
        // Output for a standard stream must never land in the table.
        error = EBADF;
    } else if (model != nullptr) {
        // Only the superuser can give a file away; the replacement then
        // keeps the old table's owner and group, or does not replace it.
        // The mode comes after, as a change of owner may clear bits.
        struct stat made {};
        if (::geteuid() == 0 && repeated([&] { return ::fstat(handle, &made); }) == 0 &&
            (made.st_uid != model->owner || made.st_gid != model->group) &&
            repeated([&] { return ::fchown(handle, model->owner, model->group); }) < 0)
            error = errno;
        // The creation mode passed through the umask; a file that replaces
        // another carries that file's own bits instead.
        if (error == 0 && repeated([&] { return ::fchmod(handle, bits); }) < 0)
            error = errno;
    }
    if (error != 0) {
        ::close(handle);
        ::unlink(name);
        return posixError(error);
    }
    return {};
}

SystemError PosixPlatform::inspect(const char* name, FileFacts& facts)
{
    struct stat info {};
    if (repeated([&] { return ::stat(name, &info); }) < 0)
        return lastError();
    facts.permissions = static_cast<unsigned>(info.st_mode) & 0777;
    facts.owner = static_cast<std::uint32_t>(info.st_uid);
    facts.group = static_cast<std::uint32_t>(info.st_gid);
    facts.writeError =
        resultOf(repeated([&] { return ::faccessat(AT_FDCWD, name, W_OK, AT_EACCESS); }));
    return {};
}

SystemError PosixPlatform::read(Handle handle, std::span<std::uint8_t> into, std::size_t& got)
{
    ssize_t n = repeated([&] { return ::read(handle, into.data(), into.size()); });
    got = n > 0 ? static_cast<std::size_t>(n) : 0;
    return resultOf(n);
}

SystemError PosixPlatform::write(Handle handle, std::span<const std::uint8_t> bytes,
                                 std::size_t& put)
{
    ssize_t n = repeated([&] { return ::write(handle, bytes.data(), bytes.size()); });
    put = n > 0 ? static_cast<std::size_t>(n) : 0;
    return resultOf(n);
}

SystemError PosixPlatform::syncFile(Handle handle)
{
    return resultOf(repeated([&] { return ::fsync(handle); }));
}

SystemError PosixPlatform::close(Handle handle)
{
    return closeOnce(handle);
}

SystemError PosixPlatform::rename(const char* from, const char* to)
{
    return resultOf(repeated([&] { return ::rename(from, to); }));
}

SystemError PosixPlatform::remove(const char* name)
{
    return resultOf(repeated([&] { return ::unlink(name); }));
}

SystemError PosixPlatform::syncDirectory()
{
    int fd = repeated([] { return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return lastError();
    int error = repeated([&] { return ::fsync(fd); }) < 0 ? errno : 0;
    // Some file systems cannot sync a directory; that is no failure of ours.
    if (error == EINVAL || error == EROFS)
        error = 0;
    SystemError closed = closeOnce(fd);
    return error != 0 ? posixError(error) : closed;
}

SystemError PosixPlatform::listDirectory(DirectoryVisitor& visitor)
{
    int fd = repeated([] { return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return lastError();
    alignas(dirent64) char buffer[8192];
    SystemError error;
    for (;;) {
        ssize_t n = repeated([&] { return ::getdents64(fd, buffer, sizeof buffer); });
        if (n <= 0) {
            error = resultOf(n);
            break;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            visitor.visit(entry->d_name);
            at += entry->d_reclen;
        }
    }
    ::close(fd);
    return error;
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

void PosixPlatform::holdInterrupts()
{
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &before);
    if (holdDepth++ == 0)
        maskBeforeHold = before;
}

void PosixPlatform::releaseInterrupts()
{
    if (holdDepth > 0 && --holdDepth == 0)
        ::sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

// The lock file is removed by whoever holds its lock, at the end of the
// run. A waiter may therefore win the lock of a file that is no longer
// under the name; it then lets go and tries the name again, so that all
// runs meet on the one file that is there.
SystemError PosixPlatform::tryLock(const char* name, Handle& handle)
{
    const SystemError held(systemFailure::generalFailure, EAGAIN, SystemError::Condition::lockHeld);
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd =
            repeated([&] { return ::open(name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666); });
        if (fd < 0)
            return lastError();
        struct flock exclusive {};
        exclusive.l_type = F_WRLCK;
        exclusive.l_whence = SEEK_SET;
        if (repeated([&] { return ::fcntl(fd, F_SETLK, &exclusive); }) < 0) {
            int error = errno;
            ::close(fd);
            return error == EACCES || error == EAGAIN ? held : posixError(error);
        }
        struct stat named {};
        struct stat opened {};
        if (repeated([&] { return ::fstat(fd, &opened); }) < 0) {
            SystemError error = lastError();
            ::close(fd);
            return error;
        }
        if (!S_ISREG(opened.st_mode)) {
            ::close(fd);
            return posixError(S_ISDIR(opened.st_mode) ? EISDIR : EINVAL);
        }
        if (opened.st_nlink > 0 && repeated([&] { return ::lstat(name, &named); }) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            handle = fd;
            return {};
        }
        ::close(fd);
    }
    return held;
}

SystemError PosixPlatform::unlock(Handle handle)
{
    return closeOnce(handle);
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

unsigned long PosixPlatform::processId()
{
    return static_cast<unsigned long>(::getpid());
}

std::string_view PosixPlatform::describeError(SystemError error)
{
    return std::strerror(error.native());
}

} // namespace zyl
