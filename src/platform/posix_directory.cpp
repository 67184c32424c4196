// SPDX-License-Identifier: MIT
// The directory: making its entries durable, and listing them.
#include "platform/posix_platform.h"
#include "platform/posix_system.h"

#include <dirent.h>
#include <fcntl.h>

namespace zyl {

using namespace posix;

SystemError PosixPlatform::openDirectory(const char* fileName, Handle& handle)
{
    char directory[pathCapacity];
    directoryOf(fileName, directory);
    int fd = repeated([&] { return ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return lastError();
    handle = fd;
    return {};
}

SystemError PosixPlatform::syncDirectory(Handle handle)
{
    int error = repeated([&] { return ::fsync(handle); }) < 0 ? errno : 0;
    // Some file systems cannot sync a directory; that is no failure of ours.
    if (error == EINVAL || error == EROFS)
        error = 0;
    return error != 0 ? posixError(error) : SystemError{};
}

SystemError PosixPlatform::closeDirectory(Handle handle)
{
    return closeOnce(handle);
}

// A removed directory has no links left; Linux also fails getcwd for it.
bool PosixPlatform::currentDirectoryRemoved()
{
    struct stat here {};
    if (repeated([&] { return ::stat(".", &here); }) == 0 && here.st_nlink == 0)
        return true;
    char path[1024];
    return ::getcwd(path, sizeof path) == nullptr && errno == ENOENT;
}

#if ZYL_LINUX_CALLS
// getdents64 reads large batches, without opendir's malloc.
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
#else
SystemError PosixPlatform::listDirectory(DirectoryVisitor& visitor)
{
    DIR* directory = ::opendir(".");
    if (directory == nullptr)
        return lastError();
    SystemError error;
    for (;;) {
        // readdir returns NULL at the end and on error; only errno tells.
        errno = 0;
        const dirent* entry = ::readdir(directory);
        // EINTR: nothing was read, so read again.
        if (entry == nullptr && errno == EINTR)
            continue;
        if (entry == nullptr) {
            error = resultOf(errno == 0 ? 0 : -1);
            break;
        }
        visitor.visit(entry->d_name);
    }
    ::closedir(directory);
    return error;
}
#endif

} // namespace zyl
