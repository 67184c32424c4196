// SPDX-License-Identifier: MIT
// Opening a file to read: regular files and pipes only, planted links refused.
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
SystemError checkLink(const char* name, bool& isLink, mode_t& mode)
{
    struct stat entry {};
    isLink = false;
    mode = 0;
    if (repeated([&] { return ::lstat(name, &entry); }) < 0)
        return lastError();
    mode = entry.st_mode;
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

// Opens the name, following a link only when checkLink allows it; an
// entry that became a link since it was checked is checked again. With
// pipeAllowed a pipe is opened as reading one always was, waiting for its
// writer: opening it without waiting and then again would miss a writer
// that came, wrote and went in between, and wait for one that never
// comes. Anything else is opened without waiting (waited false), so that
// a pipe or a device cannot hold the run.
SystemError openEntry(const char* name, bool pipeAllowed, int& fd, bool& waited)
{
    for (int attempt = 0;; ++attempt) {
        bool isLink = false;
        mode_t mode = 0;
        if (SystemError error = checkLink(name, isLink, mode); error && !error.notFound())
            return error;
        // What a link leads to needs a look of its own.
        struct stat target {};
        if (pipeAllowed && isLink)
            mode = repeated([&] { return ::stat(name, &target); }) == 0 ? target.st_mode : 0;
        waited = pipeAllowed && S_ISFIFO(mode);
        int flags = O_RDONLY | O_CLOEXEC | (waited ? 0 : O_NONBLOCK) | (isLink ? 0 : O_NOFOLLOW);
        fd = repeated([&] { return ::open(name, flags); });
        if (fd >= 0)
            return {};
        int error = errno;
        if (error == ELOOP && !isLink && attempt < 3)
            continue;
        // A socket does not open at all; it is no file either.
        struct stat info {};
        if (error == ENXIO && repeated([&] { return ::stat(name, &info); }) == 0 &&
            !S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode))
            return SystemError::notRegularFile();
        return posixError(error);
    }
}

SystemError refuse(int fd, SystemError error)
{
    ::close(fd);
    return error;
}

// Opens a regular file, or with pipeAllowed a pipe, for reading, and looks
// at what was opened. A pipe put in the place of a file between the look
// at the name and the opening is opened again, waiting for its writer.
SystemError openChecked(const char* name, bool pipeAllowed, Handle& handle)
{
    for (int attempt = 0;; ++attempt) {
        int fd = -1;
        bool waited = false;
        if (SystemError error = openEntry(name, pipeAllowed, fd, waited))
            return error;
        struct stat info {};
        if (repeated([&] { return ::fstat(fd, &info); }) < 0)
            return refuse(fd, lastError());
        // A directory opens for reading but could never be read as a text.
        if (S_ISDIR(info.st_mode))
            return refuse(fd, posixError(EISDIR));
        bool pipe = pipeAllowed && S_ISFIFO(info.st_mode);
        if (!S_ISREG(info.st_mode) && !pipe)
            return refuse(fd, SystemError::notRegularFile());
        if (pipe && !waited) {
            ::close(fd);
            if (attempt < 3)
                continue;
            return SystemError::notRegularFile();
        }
        // What is left is a pipe opened waiting, or a regular file, which
        // the flag of opening without waiting does not change in reading.
        handle = fd;
        return {};
    }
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
