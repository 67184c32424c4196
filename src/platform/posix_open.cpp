// SPDX-License-Identifier: MIT
// The calls that look at a name or open it, none of them following a link
// at the name itself.
#include "platform/posix_system.h"
#include "platform/system_platform.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace zyl {

using namespace posix;

namespace {

// How an open that does not follow a link says that the name is one.
bool refusedAsLink(int error)
{
#ifdef EFTYPE
    if (error == EFTYPE)
        return true;
#endif
    return error == ELOOP || error == EMLINK;
}

// The target read into the buffer, NUL-terminated; ENAMETOOLONG when it
// may not have fitted.
SystemError endTarget(ssize_t length, std::span<char> target)
{
    if (length < 0)
        return lastError();
    if (static_cast<std::size_t>(length) >= target.size())
        return posixError(ENAMETOOLONG);
    target[static_cast<std::size_t>(length)] = '\0';
    return {};
}

#if ZYL_LINUX_CALLS
// The link itself opened: its facts and its target come from that one
// descriptor, whatever the name comes to stand for meanwhile.
SystemError readLinkOnce(int at, const char* name, FileFacts& link, std::span<char> target)
{
    int fd = repeated([&] { return ::openat(at, name, O_PATH | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0)
        return lastError();
    struct stat info {};
    SystemError error = resultOf(repeated([&] { return ::fstat(fd, &info); }));
    if (!error) {
        link = factsOf(info);
        error = !S_ISLNK(info.st_mode)
            ? posixError(EINVAL)
            : endTarget(::readlinkat(fd, "", target.data(), target.size()), target);
    }
    ::close(fd);
    return error;
}
#else
// A look at the link, its target, and a second look: the same file number
// with the same change time is the same link, unchanged between the two.
SystemError readLinkOnce(int at, const char* name, FileFacts& link, std::span<char> target)
{
    // A link replaced under each of these tries is being replaced on
    // purpose: the caller stops rather than race it for ever.
    constexpr int tries = 8;
    for (int attempt = 0; attempt < tries; ++attempt) {
        struct stat before {};
        struct stat after {};
        if (repeated([&] { return ::fstatat(at, name, &before, AT_SYMLINK_NOFOLLOW); }) < 0)
            return lastError();
        link = factsOf(before);
        if (!S_ISLNK(before.st_mode))
            return posixError(EINVAL);
        ssize_t length = ::readlinkat(at, name, target.data(), target.size());
        // EINVAL: no link any more, which the next look shows.
        if (length < 0 && errno != EINVAL)
            return lastError();
        if (repeated([&] { return ::fstatat(at, name, &after, AT_SYMLINK_NOFOLLOW); }) < 0)
            return lastError();
        if (length >= 0 && after.st_dev == before.st_dev && after.st_ino == before.st_ino &&
            nanosecondsOf(after.st_ctim) == nanosecondsOf(before.st_ctim))
            return endTarget(length, target);
    }
    return posixError(EAGAIN);
}
#endif

} // namespace

SystemError SystemPlatform::look(Handle at, const char* name, FileFacts& facts)
{
    struct stat info {};
    int dir = directoryDescriptor(at);
    if (repeated([&] { return ::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW); }) < 0)
        return lastError();
    facts = factsOf(info);
    return {};
}

SystemError SystemPlatform::readLink(Handle at, const char* name, FileFacts& link,
                                     std::span<char> target)
{
    if (target.empty())
        return posixError(ENAMETOOLONG);
    target[0] = '\0';
    return readLinkOnce(directoryDescriptor(at), name, link, target);
}

SystemError SystemPlatform::open(Handle at, const char* name, Access access, unsigned permissions,
                                 Handle& handle)
{
    handle = noHandle;
    int flags = O_NOFOLLOW | O_CLOEXEC;
    switch (access) {
    case Access::read:
        flags |= O_RDONLY | O_NONBLOCK;
        break;
    case Access::readWaiting:
        flags |= O_RDONLY;
        break;
    case Access::createNew:
        flags |= O_WRONLY | O_CREAT | O_EXCL;
        break;
    }
    auto bits = static_cast<mode_t>(permissions & 0777);
    int dir = directoryDescriptor(at);
    int fd = repeated([&] { return ::openat(dir, name, flags, bits); });
    if (fd < 0) {
        int error = errno;
        if (refusedAsLink(error))
            return {posixError(error).code(), error, SystemError::Condition::nameIsLink};
        return posixError(error);
    }
    if (access == Access::createNew && fd <= STDERR_FILENO) {
        // Output for a standard stream must never land in a new file.
        ::close(fd);
        ::unlinkat(dir, name, 0);
        return posixError(EBADF);
    }
    handle = fd;
    return {};
}

// faccessat is the one call that answers this, read-only file systems
// included, for the effective user.
SystemError SystemPlatform::mayWrite(Handle at, const char* name)
{
    int dir = directoryDescriptor(at);
    return resultOf(repeated([&] { return ::faccessat(dir, name, W_OK, AT_EACCESS); }));
}

} // namespace zyl
