// SPDX-License-Identifier: MIT
#include "platform/posix_platform.h"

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

// The files an interrupt must remove: the new table being written and the
// lock file while this process holds its lock. The handler reads a name
// only while its flag is set, and a name is written only while it is clear.
constexpr std::size_t maxPath = 512;
char pendingTemporary[maxPath];
volatile std::sig_atomic_t temporaryArmed = 0;
char heldLock[maxPath];
volatile std::sig_atomic_t lockArmed = 0;

extern "C" void onInterrupt(int)
{
    // The copy goes first: once the lock file is gone another run may begin.
    if (temporaryArmed != 0)
        ::unlink(pendingTemporary);
    if (lockArmed != 0)
        ::unlink(heldLock);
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

bool copyName(char (&into)[maxPath], const char* name)
{
    std::size_t length = std::strlen(name);
    if (length >= maxPath)
        return false;
    std::memcpy(into, name, length + 1);
    return true;
}

int resultOf(int rc)
{
    return rc < 0 ? errno : 0;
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

} // namespace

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

int PosixPlatform::openForReading(const char* name, Handle& handle)
{
    handle = ::open(name, O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return errno;
    // A directory opens for reading on Linux but could never be read as
    // a text; refuse it here as the system would refuse to open it.
    struct stat info {};
    if (::fstat(handle, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(handle);
        return EISDIR;
    }
    return 0;
}

int PosixPlatform::createTemporary(const char* name, const FileFacts* model, Handle& handle)
{
    SignalsBlocked blocked;
    temporaryArmed = 0;
    if (!copyName(pendingTemporary, name))
        return ENAMETOOLONG;
    auto bits = static_cast<mode_t>(model != nullptr ? model->permissions & 0777 : 0666);
    handle = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, bits);
    if (handle < 0)
        return errno;
    int error = 0;
    if (handle <= STDERR_FILENO) {
        // Output for a standard stream must never land in the table.
        error = EBADF;
    } else if (model != nullptr) {
        // Only the superuser can give a file away; the replacement then
        // keeps the old table's owner and group, or does not replace it.
        // The mode comes after, as a change of owner may clear bits.
        struct stat made {};
        bool known = ::fstat(handle, &made) == 0;
        bool givenAway = false;
        if (known && ::geteuid() == 0 &&
            (made.st_uid != model->owner || made.st_gid != model->group)) {
            givenAway = true;
            if (::fchown(handle, model->owner, model->group) < 0)
                error = errno;
        }
        // The creation mode passed through the umask; a file that replaces
        // another carries that file's own bits instead. Most often the two
        // agree, and the file needs no change.
        bool modeDiffers = !known || givenAway || (made.st_mode & 07777) != bits;
        if (error == 0 && modeDiffers && ::fchmod(handle, bits) < 0)
            error = errno;
    }
    if (error != 0) {
        ::close(handle);
        ::unlink(name);
        return error;
    }
    temporaryArmed = 1;
    return 0;
}

int PosixPlatform::inspect(const char* name, FileFacts& facts)
{
    struct stat info {};
    if (::stat(name, &info) < 0)
        return errno;
    facts.permissions = static_cast<unsigned>(info.st_mode) & 0777;
    facts.owner = static_cast<std::uint32_t>(info.st_uid);
    facts.group = static_cast<std::uint32_t>(info.st_gid);
    facts.writeError = resultOf(::faccessat(AT_FDCWD, name, W_OK, AT_EACCESS));
    return 0;
}

int PosixPlatform::read(Handle handle, std::span<std::uint8_t> into, std::size_t& got)
{
    ssize_t n = ::read(handle, into.data(), into.size());
    got = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n < 0 ? errno : 0;
}

int PosixPlatform::write(Handle handle, std::span<const std::uint8_t> bytes, std::size_t& put)
{
    ssize_t n = ::write(handle, bytes.data(), bytes.size());
    put = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n < 0 ? errno : 0;
}

int PosixPlatform::syncFile(Handle handle)
{
    return resultOf(::fsync(handle));
}

int PosixPlatform::close(Handle handle)
{
    return resultOf(::close(handle));
}

int PosixPlatform::rename(const char* from, const char* to)
{
    SignalsBlocked blocked;
    int error = resultOf(::rename(from, to));
    if (error == 0 && temporaryArmed != 0 && std::strcmp(from, pendingTemporary) == 0)
        temporaryArmed = 0;
    return error;
}

int PosixPlatform::remove(const char* name)
{
    SignalsBlocked blocked;
    int error = resultOf(::unlink(name));
    if (temporaryArmed != 0 && std::strcmp(name, pendingTemporary) == 0)
        temporaryArmed = 0;
    return error;
}

int PosixPlatform::syncDirectory()
{
    int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = resultOf(::fsync(fd));
    // Some file systems cannot sync a directory; that is no failure of ours.
    if (error == EINVAL || error == EROFS)
        error = 0;
    int closed = resultOf(::close(fd));
    return error != 0 ? error : closed;
}

int PosixPlatform::listDirectory(DirectoryVisitor& visitor)
{
    int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    alignas(dirent64) char buffer[8192];
    int error = 0;
    for (;;) {
        ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
        if (n <= 0) {
            error = n < 0 ? errno : 0;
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

// The lock file is removed by whoever holds its lock, at the end of the
// run. A waiter may therefore win the lock of a file that is no longer
// under the name; it then lets go and tries the name again, so that all
// runs meet on the one file that is there.
int PosixPlatform::tryLock(const char* name, Handle& handle)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = ::open(name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
            return errno;
        struct flock exclusive {};
        exclusive.l_type = F_WRLCK;
        exclusive.l_whence = SEEK_SET;
        if (::fcntl(fd, F_SETLK, &exclusive) < 0) {
            int error = errno;
            ::close(fd);
            return error == EACCES ? EAGAIN : error;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) < 0) {
            int error = errno;
            ::close(fd);
            return error;
        }
        if (!S_ISREG(held.st_mode)) {
            ::close(fd);
            return S_ISDIR(held.st_mode) ? EISDIR : EINVAL;
        }
        if (held.st_nlink > 0 && ::lstat(name, &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            if (!copyName(heldLock, name)) {
                ::close(fd);
                return ENAMETOOLONG;
            }
            lockArmed = 1;
            handle = fd;
            return 0;
        }
        ::close(fd);
    }
    return EAGAIN;
}

int PosixPlatform::unlock(const char* name, Handle handle)
{
    int error = 0;
    {
        // Once the name is gone a new lock file may appear under it, which
        // the handler must then leave alone.
        SignalsBlocked blocked;
        error = resultOf(::unlink(name));
        lockArmed = 0;
    }
    // A close cut short by a signal has released the lock all the same.
    int closed = resultOf(::close(handle));
    if (closed == EINTR)
        closed = 0;
    return error != 0 ? error : closed;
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

int PosixPlatform::writeStream(Stream stream, std::span<const std::uint8_t> bytes, std::size_t& put)
{
    put = 0;
    if ((stream == Stream::output && outputClosed_) || (stream == Stream::error && errorClosed_))
        return EBADF;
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

std::string_view PosixPlatform::describeError(int error)
{
    return std::strerror(error);
}

} // namespace zyl
