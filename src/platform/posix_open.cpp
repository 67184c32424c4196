// SPDX-License-Identifier: MIT
// Opening the files a run reads, and learning the facts of an open one.
#include "platform/posix_platform.h"
#include "platform/posix_system.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace zyl {

using namespace posix;

namespace {

// The directory that holds the named entry: "." for a name without one.
void directoryOf(const char* name, char (&into)[512])
{
    const char* slash = std::strrchr(name, '/');
    if (slash == nullptr) {
        std::memcpy(into, ".", 2);
        return;
    }
    auto length = static_cast<std::size_t>(slash - name);
    if (length == 0)
        length = 1;
    if (length >= sizeof into)
        length = sizeof into - 1;
    std::memcpy(into, name, length);
    into[length] = '\0';
}

// Whether the entry is a link, and whether it may be followed. In a sticky
// directory that everyone may write, only a link of this process's user or
// of the directory's owner is: anyone else could have made it lead to a
// file that only this process may read, or write. No one else can replace
// such a link there, so what was checked is what the open follows.
SystemError checkLink(const char* name, bool& isLink)
{
    struct stat entry {};
    isLink = false;
    if (repeated([&] { return ::lstat(name, &entry); }) < 0)
        return lastError();
    isLink = S_ISLNK(entry.st_mode);
    if (!isLink)
        return {};
    char directory[512];
    directoryOf(name, directory);
    struct stat holder {};
    if (repeated([&] { return ::stat(directory, &holder); }) < 0)
        return lastError();
    bool shared = (holder.st_mode & S_ISVTX) != 0 && (holder.st_mode & S_IWOTH) != 0;
    if (shared && entry.st_uid != ::geteuid() && entry.st_uid != holder.st_uid)
        return SystemError::linkNotFollowed();
    return {};
}

// Opens the name without waiting, following a link only when checkLink
// allows it; an entry that became a link since it was checked is checked
// again.
SystemError openUnblocked(const char* name, int& fd, bool& wasLink)
{
    for (int attempt = 0;; ++attempt) {
        if (SystemError error = checkLink(name, wasLink); error && !error.notFound())
            return error;
        int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (wasLink ? 0 : O_NOFOLLOW);
        fd = repeated([&] { return ::open(name, flags); });
        if (fd >= 0)
            return {};
        int error = errno;
        if (error == ELOOP && !wasLink && attempt < 3)
            continue;
        // A socket does not open at all; it is no file either.
        struct stat info {};
        if (error == ENXIO && ::stat(name, &info) == 0 && !S_ISREG(info.st_mode) &&
            !S_ISFIFO(info.st_mode))
            return SystemError::notRegularFile();
        return posixError(error);
    }
}

SystemError refuse(int fd, SystemError error)
{
    ::close(fd);
    return error;
}

// Opens a regular file, or with pipeAllowed a pipe, for reading. A pipe is
// opened again by name, waiting for its writer as reading one always did,
// and must be the very pipe that was looked at.
SystemError openChecked(const char* name, bool pipeAllowed, Handle& handle)
{
    int fd = -1;
    bool wasLink = false;
    if (SystemError error = openUnblocked(name, fd, wasLink))
        return error;
    struct stat info {};
    if (repeated([&] { return ::fstat(fd, &info); }) < 0)
        return refuse(fd, lastError());
    // A directory opens for reading but could never be read as a text.
    if (S_ISDIR(info.st_mode))
        return refuse(fd, posixError(EISDIR));
    if (S_ISREG(info.st_mode)) {
        int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
            return refuse(fd, lastError());
        handle = fd;
        return {};
    }
    if (!pipeAllowed || !S_ISFIFO(info.st_mode))
        return refuse(fd, SystemError::notRegularFile());

    int flags = O_RDONLY | O_CLOEXEC | (wasLink ? 0 : O_NOFOLLOW);
    int waited = repeated([&] { return ::open(name, flags); });
    SystemError error = waited < 0 ? lastError() : SystemError{};
    ::close(fd);
    if (error)
        return error;
    struct stat again {};
    if (repeated([&] { return ::fstat(waited, &again); }) < 0)
        return refuse(waited, lastError());
    if (again.st_dev != info.st_dev || again.st_ino != info.st_ino)
        return refuse(waited, SystemError::notRegularFile());
    handle = waited;
    return {};
}

} // namespace

SystemError PosixPlatform::openForReading(const char* name, Handle& handle)
{
    return openChecked(name, false, handle);
}

SystemError PosixPlatform::openForReadingOrPipe(const char* name, Handle& handle)
{
    return openChecked(name, true, handle);
}

SystemError PosixPlatform::inspectOpen(Handle handle, const char* name, FileFacts& facts)
{
    struct stat info {};
    if (repeated([&] { return ::fstat(handle, &info); }) < 0)
        return lastError();
    return factsOf(info, name, facts);
}

} // namespace zyl
