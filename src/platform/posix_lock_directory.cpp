// SPDX-License-Identifier: MIT
#include "platform/posix_platform.h"
#include "platform/posix_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace zyl {

using namespace posix;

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

} // namespace zyl
