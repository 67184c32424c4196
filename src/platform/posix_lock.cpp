// SPDX-License-Identifier: MIT
#include "platform/posix_platform.h"
#include "platform/posix_system.h"

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace zyl {

using namespace posix;

namespace {

const SystemError lockHeld(systemFailure::generalFailure, EAGAIN,
                           SystemError::Condition::lockHeld);

// The signal that ends a wait for the lock, which nothing else sends: its
// handler only notes it, and is installed without SA_RESTART so that the
// waiting call comes back cut short. (SIGALRM is one of the interrupts that
// end the run.)
volatile std::sig_atomic_t waitTimedOut = 0;

extern "C" void onWaitTimedOut(int)
{
    waitTimedOut = 1;
}

// A timer that sends that signal once the wait is over, and again every few
// milliseconds after, in case the first came before the wait had begun.
class WaitTimer {
public:
    // False when the system has no timer to spare.
    bool arm(unsigned milliseconds)
    {
        static timer_t timer;
        static bool made = false;
        if (!made) {
            struct sigaction action {};
            action.sa_handler = onWaitTimedOut;
            sigemptyset(&action.sa_mask);
            sigevent event{};
            event.sigev_notify = SIGEV_SIGNAL;
            event.sigev_signo = SIGRTMIN;
            if (::sigaction(SIGRTMIN, &action, nullptr) < 0 ||
                ::timer_create(CLOCK_MONOTONIC, &event, &timer) < 0)
                return false;
            made = true;
        }
        timer_ = &timer;
        waitTimedOut = 0;
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(milliseconds / 1000);
        when.it_value.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
        when.it_interval.tv_nsec = 2000000L;
        return ::timer_settime(timer, 0, &when, nullptr) == 0;
    }
    ~WaitTimer()
    {
        if (timer_ != nullptr) {
            itimerspec off{};
            ::timer_settime(*timer_, 0, &off, nullptr);
        }
    }

private:
    timer_t* timer_ = nullptr;
};

// The error of a lock file that was opened, or made, but not locked.
SystemError leftBehind(int error)
{
    return {posixError(error).code(), error, SystemError::Condition::lockFileLeft};
}

// Opens the lock file that is there, or makes one with the model's read
// and write bits. lockRefused when the file is there but may not be opened.
SystemError openLockFile(const char* name, const FileFacts* model, int& fd)
{
    constexpr int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
    auto bits = static_cast<mode_t>(model != nullptr ? model->permissions & 0666 : 0666);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Most often there is none yet: making it comes first.
        fd = repeated([&] { return ::open(name, flags | O_CREAT | O_EXCL, bits); });
        if (fd < 0 && errno != EEXIST)
            return lastError();
        if (fd < 0) {
            fd = repeated([&] { return ::open(name, flags); });
            if (fd >= 0)
                return {};
            int error = errno;
            if (error == EACCES || error == EPERM)
                return {systemFailure::accessDenied, error, SystemError::Condition::lockRefused};
            if (error != ENOENT)
                return posixError(error);
            continue;
        }
        if (model != nullptr) {
            // The bits without the umask, and as the superuser the table's
            // owner and group, the owner first as a change of it may clear
            // bits. Should either fail, the lock still works for this run,
            // and another user's run waits for a file it may not open.
            // Most often the new file has them already and needs no change.
            struct stat made {};
            bool known = repeated([&] { return ::fstat(fd, &made); }) == 0;
            bool givenAway = false;
            if (::geteuid() == 0 &&
                (!known || made.st_uid != model->owner || made.st_gid != model->group)) {
                givenAway = true;
                (void)::fchown(fd, model->owner, model->group);
            }
            if (!known || givenAway || (made.st_mode & 07777) != bits)
                (void)::fchmod(fd, bits);
        }
        return {};
    }
    return lockHeld;
}

// Locks the open lock file, waiting at most the time given.
SystemError lockWithin(int fd, unsigned milliseconds)
{
    struct flock exclusive {};
    exclusive.l_type = F_WRLCK;
    exclusive.l_whence = SEEK_SET;
    if (repeated([&] { return ::fcntl(fd, F_SETLK, &exclusive); }) == 0)
        return {};
    if (errno != EACCES && errno != EAGAIN)
        return leftBehind(errno);
    if (milliseconds == 0)
        return lockHeld;
    WaitTimer timer;
    if (!timer.arm(milliseconds)) {
        // No timer: a short pause and one more try.
        timespec pause{0, 10000000L};
        ::nanosleep(&pause, nullptr);
        return lockWithin(fd, 0);
    }
    for (;;) {
        if (::fcntl(fd, F_SETLKW, &exclusive) == 0)
            return {};
        if (errno != EINTR)
            return leftBehind(errno);
        if (waitTimedOut != 0)
            return lockHeld;
    }
}

} // namespace

// The lock file is removed by whoever holds its lock, at the end of the
// run. A waiter may therefore win the lock of a file that is no longer
// under the name; it then lets go and tries the name again, so that all
// runs meet on the one file that is there.
SystemError PosixPlatform::waitForLock(const char* name, const FileFacts* model,
                                       unsigned waitMilliseconds, Handle& handle)
{
    const std::uint64_t until = monotonicMilliseconds() + waitMilliseconds;
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = -1;
        if (SystemError error = openLockFile(name, model, fd))
            return error;
        std::uint64_t now = monotonicMilliseconds();
        if (SystemError error = lockWithin(fd, now < until ? static_cast<unsigned>(until - now) : 0)) {
            ::close(fd);
            return error;
        }
        struct stat named {};
        struct stat opened {};
        if (repeated([&] { return ::fstat(fd, &opened); }) < 0) {
            SystemError error = leftBehind(errno);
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
    return lockHeld;
}

SystemError PosixPlatform::unlock(Handle handle)
{
    return closeOnce(handle);
}

} // namespace zyl
