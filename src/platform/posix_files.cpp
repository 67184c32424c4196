// SPDX-License-Identifier: MIT
// The file calls: create, inspect, read, write, sync, close, rename, remove.
#include "platform/posix_platform.h"
#include "platform/posix_system.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace zyl {

using namespace posix;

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
        // Only root can chown: then the replacement keeps the old table's
        // owner and group or is not made. fchmod comes after, as fchown
        // may clear mode bits.
        struct stat made {};
        bool known = repeated([&] { return ::fstat(handle, &made); }) == 0;
        bool givenAway = false;
        if (known && effectiveUser() == 0 &&
            (made.st_uid != model->owner || made.st_gid != model->group)) {
            givenAway = true;
            if (repeated([&] { return ::fchown(handle, model->owner, model->group); }) < 0)
                error = errno;
        }
        // open() applied the umask, but a replacement carries the old
        // file's bits. Usually they agree, so no fchmod.
        bool modeDiffers = !known || givenAway || (made.st_mode & 07777) != bits;
        if (error == 0 && modeDiffers && repeated([&] { return ::fchmod(handle, bits); }) < 0)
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
    return factsOf(info, name, facts);
}

SystemError PosixPlatform::read(Handle handle, std::span<std::uint8_t> into, std::size_t& got)
{
    forgetJustOpened(handle);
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

SystemError PosixPlatform::removeRegularFile(const char* name)
{
    struct stat info {};
    if (repeated([&] { return ::lstat(name, &info); }) < 0)
        return lastError();
    if (!S_ISREG(info.st_mode))
        return SystemError::notRegularFile();
    return remove(name);
}

} // namespace zyl
