// SPDX-License-Identifier: MIT
// The directory: opening one, renaming and removing its entries, and
// listing them.
#include "platform/posix_system.h"
#include "platform/system_platform.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>

namespace zyl {

using namespace posix;

namespace {

// Whether the descriptor was opened for search alone (O_PATH), which the
// *at calls take but reading and syncing do not.
bool searchOnly([[maybe_unused]] int fd)
{
#ifdef O_PATH
    int flags = repeated([&] { return ::fcntl(fd, F_GETFL); });
    return flags >= 0 && (flags & O_PATH) != 0;
#else
    return false;
#endif
}

} // namespace

namespace posix {

SystemError usableDirectory(Handle directory, int& fd, bool& fresh)
{
    fresh = directory == currentDirectory || searchOnly(directory);
    fd = directory;
    if (!fresh)
        return {};
    int at = directoryDescriptor(directory);
    fd = repeated([&] { return ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    return fd < 0 ? lastError() : SystemError{};
}

} // namespace posix

SystemError SystemPlatform::openDirectory(Handle at, const char* path, Handle& directory)
{
    directory = noHandle;
    int dir = directoryDescriptor(at);
    int fd = repeated([&] { return ::openat(dir, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    int error = fd < 0 ? errno : 0;
#ifdef O_PATH
    // A directory that may be searched and written but not read (-wx)
    // still takes the *at calls: opened for search alone. "." is the
    // directory at itself, which takes them already: asked for again, it is
    // to be read or synced, and its refusal stands.
    if (error == EACCES && std::strcmp(path, ".") != 0 &&
        repeated([&] { return ::faccessat(dir, path, X_OK, AT_EACCESS); }) == 0) {
        fd = repeated([&] { return ::openat(dir, path, O_PATH | O_DIRECTORY | O_CLOEXEC); });
        error = fd < 0 ? errno : 0;
    }
#endif
    if (error != 0)
        return posixError(error);
    directory = fd;
    return {};
}

SystemError SystemPlatform::rename(Handle at, const char* from, const char* to)
{
    int dir = directoryDescriptor(at);
    return resultOf(repeated([&] { return ::renameat(dir, from, dir, to); }));
}

SystemError SystemPlatform::remove(Handle at, const char* name)
{
    int dir = directoryDescriptor(at);
    return resultOf(repeated([&] { return ::unlinkat(dir, name, 0); }));
}

#if ZYL_LINUX_CALLS
// getdents64 reads large batches, without opendir's malloc.
SystemError SystemPlatform::list(Handle directory, DirectoryVisitor& visitor)
{
    int fd = -1;
    bool fresh = false;
    if (SystemError error = usableDirectory(directory, fd, fresh))
        return error;
    // A handle listed before stands at its end.
    SystemError error = fresh ? SystemError{} : resultOf(::lseek(fd, 0, SEEK_SET));
    alignas(dirent64) char buffer[8192];
    while (!error) {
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
    if (fresh)
        ::close(fd);
    return error;
}
#else
// closedir closes the descriptor fdopendir was given: a handle's own
// descriptor is listed through a copy, which shares its position.
SystemError SystemPlatform::list(Handle directory, DirectoryVisitor& visitor)
{
    int fd = -1;
    bool fresh = false;
    if (SystemError error = usableDirectory(directory, fd, fresh))
        return error;
    if (!fresh && (fd = repeated([&] { return ::fcntl(directory, F_DUPFD_CLOEXEC, 0); })) < 0)
        return lastError();
    // fdopendir asks fcntl about the descriptor, which a signal may cut short.
    DIR* entries = nullptr;
    do
        entries = ::fdopendir(fd);
    while (entries == nullptr && errno == EINTR);
    if (entries == nullptr) {
        SystemError error = lastError();
        ::close(fd);
        return error;
    }
    ::rewinddir(entries);
    SystemError error;
    for (;;) {
        // readdir returns NULL at the end and on error; only errno tells.
        errno = 0;
        const dirent* entry = ::readdir(entries);
        // EINTR: nothing was read, so read again.
        if (entry == nullptr && errno == EINTR)
            continue;
        if (entry == nullptr) {
            error = resultOf(errno == 0 ? 0 : -1);
            break;
        }
        visitor.visit(entry->d_name);
    }
    ::closedir(entries);
    return error;
}
#endif

} // namespace zyl
