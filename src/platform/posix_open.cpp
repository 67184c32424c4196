// SPDX-License-Identifier: MIT
// Opening the files a run reads (regular files and pipes, no planted links),
// and the facts of an open one.
#include "platform/posix_platform.h"
#include "platform/posix_system.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace zyl {

using namespace posix;

namespace {

// Whether the link may be followed. In a directory that users other than
// this one may write (its group or everyone, sticky or not), only a link
// of this process's user, of the directory's owner or of root is: anyone
// else could have made it lead to a file that only this process may read.
SystemError checkLink(const char* name, const struct stat& link)
{
    char directory[pathCapacity];
    directoryOf(name, directory);
    struct stat holder {};
    if (repeated([&] { return ::stat(directory, &holder); }) < 0)
        return lastError();
    bool shared = (holder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    uid_t maker = link.st_uid;
    if (shared && maker != effectiveUser() && maker != holder.st_uid && maker != 0)
        return SystemError::linkNotFollowed();
    return {};
}

// Follows the links of the name, each checked where it stands, into the
// path of the entry they lead to, and that entry's mode. The path is opened
// itself, not through the links, so that a link swapped after its check
// cannot lead the open elsewhere.
SystemError resolveEntry(const char* name, char (&path)[pathCapacity], mode_t& mode)
{
    std::size_t length = std::strlen(name);
    if (length >= pathCapacity)
        return posixError(ENAMETOOLONG);
    std::memcpy(path, name, length + 1);
    for (int hop = 0; hop < 16; ++hop) {
        struct stat entry {};
        if (repeated([&] { return ::lstat(path, &entry); }) < 0)
            return lastError();
        mode = entry.st_mode;
        if (!S_ISLNK(entry.st_mode))
            return {};
        if (SystemError error = checkLink(path, entry))
            return error;
        char target[pathCapacity];
        ssize_t size = ::readlink(path, target, sizeof target - 1);
        if (size < 0)
            return lastError();
        target[size] = '\0';
        char directory[pathCapacity];
        directoryOf(path, directory);
        // A relative target is relative to the link's own directory.
        const char* base = target[0] == '/' || std::strcmp(directory, ".") == 0 ? "" : directory;
        int joined =
            std::snprintf(path, pathCapacity, "%s%s%s", base, *base != '\0' ? "/" : "", target);
        if (joined < 0 || static_cast<std::size_t>(joined) >= pathCapacity)
            return posixError(ENAMETOOLONG);
    }
    return posixError(ELOOP);
}

// Why an open failed. A socket does not open at all; it is no file either.
SystemError openFailure(const char* path, int error)
{
    struct stat info {};
    if (error == ENXIO && repeated([&] { return ::stat(path, &info); }) == 0 &&
        !S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode))
        return SystemError::notRegularFile();
    return posixError(error);
}

// How an open that does not follow a link says that the name is one.
bool refusedAsLink(int error)
{
#ifdef EFTYPE
    if (error == EFTYPE)
        return true;
#endif
    return error == ELOOP || error == EMLINK;
}

// Opens what the name leads to, links followed only where resolveEntry
// allows; an entry that became a link since it was looked at is looked at
// again. With pipeAllowed a pipe is opened as reading one always was,
// waiting for its writer: opening it without waiting and then again would
// miss a writer that came, wrote and went in between, and wait for one
// that never comes. Anything else is opened without waiting (waited
// false), so that a pipe or a device cannot hold the run.
SystemError openEntry(const char* name, bool pipeAllowed, int& fd, bool& waited)
{
    constexpr int reading = O_RDONLY | O_CLOEXEC | O_NOFOLLOW;
    // Without pipes every open is one that does not wait: the name needs a
    // look before it only when the open finds a link there.
    waited = false;
    if (!pipeAllowed) {
        fd = repeated([&] { return ::open(name, reading | O_NONBLOCK); });
        if (fd >= 0)
            return {};
        if (int error = errno; !refusedAsLink(error))
            return openFailure(name, error);
    }
    for (int attempt = 0;; ++attempt) {
        char path[pathCapacity];
        mode_t mode = 0;
        if (SystemError error = resolveEntry(name, path, mode); error && !error.notFound())
            return error;
        waited = pipeAllowed && S_ISFIFO(mode);
        fd = repeated([&] { return ::open(path, reading | (waited ? 0 : O_NONBLOCK)); });
        if (fd >= 0)
            return {};
        int error = errno;
        if (refusedAsLink(error) && attempt < 3)
            continue;
        return openFailure(path, error);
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
        justOpened.fd = fd;
        justOpened.info = info;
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

SystemError PosixPlatform::resolveLinks(const char* name, std::span<char> path)
{
    char resolved[pathCapacity];
    mode_t mode = 0;
    const char* found = resolveEntry(name, resolved, mode) ? name : resolved;
    std::size_t length = std::strlen(found);
    if (length >= path.size())
        return posixError(ENAMETOOLONG);
    std::memcpy(path.data(), found, length + 1);
    return {};
}

SystemError PosixPlatform::identifyOpen(Handle handle, FileIdentity& identity)
{
    struct stat info {};
    if (statusOfOpen(handle, info) < 0)
        return lastError();
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.file = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::uint64_t>(info.st_size);
    identity.modified = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000U +
        static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
    identity.regular = S_ISREG(info.st_mode);
    return {};
}

SystemError PosixPlatform::inspectOpen(Handle handle, const char* name, FileFacts& facts)
{
    struct stat info {};
    if (statusOfOpen(handle, info) < 0)
        return lastError();
    return factsOf(info, name, facts);
}

} // namespace zyl
