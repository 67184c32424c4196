// SPDX-License-Identifier: MIT
#include "platform/posix_system.h"

#include <csignal>
#include <sys/time.h>

namespace zyl {

using namespace posix;

namespace {

const SystemError lockHeld(failure::generalFailure, EAGAIN, SystemError::Condition::lockHeld);

SystemError leftBehind(int error)
{
    return {posixError(error).code(), error, SystemError::Condition::lockFileLeft};
}

// Opens the lock file that is there, or makes one with the bits as the
// umask leaves them. lockRefused when the file is there but may not be
// opened.
SystemError openLockFile(int at, const char* name, LockFile file, unsigned permissions, int& fd)
{
    constexpr int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
    auto bits = static_cast<mode_t>(permissions & 0777);
    if (file == LockFile::madeNew) {
        fd = repeated([&] { return ::openat(at, name, flags | O_CREAT | O_EXCL, bits); });
        return fd < 0 ? lastError() : SystemError{};
    }
    fd = repeated([&] { return ::openat(at, name, flags); });
    if (fd >= 0)
        return {};
    int error = errno;
    if (error == EACCES || error == EPERM)
        return {failure::accessDenied, error, SystemError::Condition::lockRefused};
    return posixError(error);
}

// F_SETLKW is cut short by SIGALRM from setitimer. Meanwhile the handler
// before still gets every SIGALRM another process sends before the time is
// up. Set before the handler is installed, read by it.
struct sigaction alarmBefore;
std::uint64_t waitEnds = 0;
volatile std::sig_atomic_t timerArmed = 0;
volatile std::sig_atomic_t timeUp = 0;

extern "C" void onAlarm(int sig, siginfo_t* info, void* context)
{
    if (timerArmed != 0 && monotonicNow() >= waitEnds) {
        timeUp = 1;
        return;
    }
    if ((alarmBefore.sa_flags & SA_SIGINFO) != 0) {
        alarmBefore.sa_sigaction(sig, info, context);
    } else if (alarmBefore.sa_handler == SIG_DFL) {
        // Pending until this handler returns, then it ends the process.
        ::sigaction(SIGALRM, &alarmBefore, nullptr);
        ::raise(SIGALRM);
    } else if (alarmBefore.sa_handler != SIG_IGN) {
        alarmBefore.sa_handler(sig);
    }
}

SystemError waitForLock(int fd, struct flock& exclusive, unsigned milliseconds)
{
    if (milliseconds == 0)
        return lockHeld;
    struct sigaction alarm {};
    alarm.sa_sigaction = onAlarm;
    // Without SA_RESTART, so that the lock call comes back cut short.
    alarm.sa_flags = SA_SIGINFO;
    sigfillset(&alarm.sa_mask);
    waitEnds = monotonicNow() + milliseconds;
    timeUp = 0;
    if (::sigaction(SIGALRM, &alarm, &alarmBefore) < 0)
        return leftBehind(errno);
    // Once run out, the timer comes again every 10 ms: its first signal may
    // come between the look at timeUp and the F_SETLKW.
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(milliseconds / 1000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
    timer.it_interval.tv_usec = 10000;
    itimerval timerBefore{};
    timerArmed = 1;
    int error = ::setitimer(ITIMER_REAL, &timer, &timerBefore) < 0 ? errno : 0;
    bool locked = false;
    while (error == 0 && timeUp == 0) {
        locked = ::fcntl(fd, F_SETLKW, &exclusive) == 0;
        if (locked)
            break;
        if (errno != EINTR)
            error = errno;
    }
    const itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    timerArmed = 0;
    ::sigaction(SIGALRM, &alarmBefore, nullptr);
    ::setitimer(ITIMER_REAL, &timerBefore, nullptr);
    if (locked)
        return {};
    return error == 0 ? lockHeld : leftBehind(error);
}

} // namespace

SystemError SystemPlatform::lock(Handle at, const char* name, LockFile file, unsigned permissions,
                                 unsigned waitMilliseconds, Handle& handle)
{
    handle = noHandle;
    int fd = -1;
    if (SystemError error = openLockFile(directoryDescriptor(at), name, file, permissions, fd))
        return error;
    struct flock exclusive {};
    exclusive.l_type = F_WRLCK;
    exclusive.l_whence = SEEK_SET;
    SystemError error;
    if (repeated([&] { return ::fcntl(fd, F_SETLK, &exclusive); }) < 0)
        error = errno == EACCES || errno == EAGAIN ? waitForLock(fd, exclusive, waitMilliseconds)
                                                   : leftBehind(errno);
    if (error) {
        ::close(fd);
        return error;
    }
    handle = fd;
    return {};
}

} // namespace zyl
