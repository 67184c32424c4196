// SPDX-License-Identifier: MIT
// The run lock: a record lock on a lock file, and the wait for its holder.
#include "platform/posix_system.h"
#include "platform/system_platform.h"

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>

namespace zyl {

using namespace posix;

namespace {

const SystemError lockHeld(systemFailure::generalFailure, EAGAIN, SystemError::Condition::lockHeld);

// The error of a lock file that was opened, or made, but not locked.
SystemError leftBehind(int error)
{
    return {posixError(error).code(), error, SystemError::Condition::lockFileLeft};
}

// Opens the lock file that is there, or makes one (made true) with the
// bits as the umask leaves them. lockRefused when the file is there but may
// not be opened.
SystemError openLockFile(int at, const char* name, unsigned permissions, int& fd, bool& made)
{
    constexpr int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
    auto bits = static_cast<mode_t>(permissions & 0777);
    made = false;
    // The file may be removed by its holder each time between the failed
    // making and the opening; a hundred times in a row, it counts as held.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Most often there is none yet: making it comes first.
        fd = repeated([&] { return ::openat(at, name, flags | O_CREAT | O_EXCL, bits); });
        if (fd >= 0) {
            made = true;
            return {};
        }
        if (errno != EEXIST)
            return lastError();
        fd = repeated([&] { return ::openat(at, name, flags); });
        if (fd >= 0)
            return {};
        int error = errno;
        if (error == EACCES || error == EPERM)
            return {systemFailure::accessDenied, error, SystemError::Condition::lockRefused};
        if (error != ENOENT)
            return posixError(error);
    }
    return lockHeld;
}

// Takes the lock if it is free: lockHeld when another process holds it.
SystemError tryLock(int fd)
{
    struct flock exclusive {};
    exclusive.l_type = F_WRLCK;
    exclusive.l_whence = SEEK_SET;
    if (repeated([&] { return ::fcntl(fd, F_SETLK, &exclusive); }) == 0)
        return {};
    if (errno != EACCES && errno != EAGAIN)
        return leftBehind(errno);
    return lockHeld;
}

// Sent to the waiting thread to cut its F_SETLKW short when time is up.
// Its default action is to ignore it, so one sent from outside only
// restarts the lock call.
constexpr int wakeSignal = SIGURG;

extern "C" void onWake(int) {}

// Adds the time to the monotonic clock's now.
timespec monotonicIn(unsigned milliseconds)
{
    timespec at{};
    ::clock_gettime(CLOCK_MONOTONIC, &at);
    at.tv_sec += static_cast<time_t>(milliseconds / 1000);
    at.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (at.tv_nsec >= 1000000000L) {
        at.tv_sec += 1;
        at.tv_nsec -= 1000000000L;
    }
    return at;
}

// A thread that waits in the blocking lock call, beside the run's own
// timed wait for it: the lock is taken the moment its holder lets go, with
// no timer. The thread blocks every signal but the one that wakes it, so
// that interrupts still reach the run.
class LockWaiter {
public:
    explicit LockWaiter(int fd) : fd_(fd) {}

    // Waits at most the time given; lockHeld when it ran out.
    SystemError wait(unsigned milliseconds)
    {
        if (!start()) {
            // No thread to spare: a short pause and one more try.
            timespec pause{0, 10000000L};
            ::nanosleep(&pause, nullptr);
            return tryLock(fd_);
        }
        timespec until = monotonicIn(milliseconds);
        ::pthread_mutex_lock(&mutex_);
        int timedOut = 0;
        while (!done_ && timedOut != ETIMEDOUT)
            timedOut = ::pthread_cond_timedwait(&doneSignal_, &mutex_, &until);
        // Time is up: signal the thread until it notices. If it got the
        // lock just then, it keeps it.
        stop_ = true;
        while (!done_) {
            ::pthread_kill(thread_, wakeSignal);
            timespec soon = monotonicIn(2);
            ::pthread_cond_timedwait(&doneSignal_, &mutex_, &soon);
        }
        ::pthread_mutex_unlock(&mutex_);
        ::pthread_join(thread_, nullptr);
        if (!locked_)
            return error_ == 0 ? lockHeld : leftBehind(error_);
        return {};
    }

    LockWaiter(const LockWaiter&) = delete;
    LockWaiter& operator=(const LockWaiter&) = delete;
    ~LockWaiter()
    {
        ::pthread_cond_destroy(&doneSignal_);
        ::pthread_mutex_destroy(&mutex_);
    }

private:
    bool start()
    {
        struct sigaction wake {};
        wake.sa_handler = onWake;
        sigemptyset(&wake.sa_mask);
        // Without SA_RESTART, so that the lock call comes back cut short.
        if (::sigaction(wakeSignal, &wake, nullptr) < 0)
            return false;
        pthread_condattr_t monotonic;
        ::pthread_condattr_init(&monotonic);
        ::pthread_condattr_setclock(&monotonic, CLOCK_MONOTONIC);
        ::pthread_cond_init(&doneSignal_, &monotonic);
        ::pthread_condattr_destroy(&monotonic);
        ::pthread_mutex_init(&mutex_, nullptr);
        // The thread starts with the mask it is made under: all blocked.
        sigset_t all;
        sigset_t before;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &before);
        bool made = ::pthread_create(&thread_, nullptr, &LockWaiter::run, this) == 0;
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return made;
    }

    static void* run(void* self)
    {
        auto* waiter = static_cast<LockWaiter*>(self);
        sigset_t wake;
        sigemptyset(&wake);
        sigaddset(&wake, wakeSignal);
        ::pthread_sigmask(SIG_UNBLOCK, &wake, nullptr);
        struct flock exclusive {};
        exclusive.l_type = F_WRLCK;
        exclusive.l_whence = SEEK_SET;
        bool locked = false;
        int error = 0;
        for (;;) {
            ::pthread_mutex_lock(&waiter->mutex_);
            bool stop = waiter->stop_;
            ::pthread_mutex_unlock(&waiter->mutex_);
            if (stop)
                break;
            if (::fcntl(waiter->fd_, F_SETLKW, &exclusive) == 0) {
                locked = true;
                break;
            }
            if (errno != EINTR) {
                error = errno;
                break;
            }
        }
        ::pthread_mutex_lock(&waiter->mutex_);
        waiter->locked_ = locked;
        waiter->error_ = error;
        waiter->done_ = true;
        ::pthread_cond_signal(&waiter->doneSignal_);
        ::pthread_mutex_unlock(&waiter->mutex_);
        return nullptr;
    }

    int fd_;
    pthread_t thread_{};
    pthread_mutex_t mutex_{};
    pthread_cond_t doneSignal_{};
    bool stop_ = false;
    bool done_ = false;
    bool locked_ = false;
    int error_ = 0;
};

// Locks the open lock file, waiting at most the time given.
SystemError lockWithin(int fd, unsigned milliseconds)
{
    SystemError error = tryLock(fd);
    if (milliseconds == 0 || !error.is(SystemError::Condition::lockHeld))
        return error;
    LockWaiter waiter(fd);
    return waiter.wait(milliseconds);
}

} // namespace

SystemError SystemPlatform::lock(Handle at, const char* name, unsigned permissions,
                                 unsigned waitMilliseconds, Handle& handle, bool& made)
{
    handle = noHandle;
    int fd = -1;
    if (SystemError error = openLockFile(directoryDescriptor(at), name, permissions, fd, made))
        return error;
    if (SystemError error = lockWithin(fd, waitMilliseconds)) {
        ::close(fd);
        return error;
    }
    handle = fd;
    return {};
}

} // namespace zyl
