// SPDX-License-Identifier: MIT
#pragma once

// What the parts of the POSIX platform share: repeating a call that a signal
// cut short, the descriptor a directory handle stands for, the facts of a
// status, and closing a descriptor once.

#include "platform/platform.h"
#include "platform/posix_errors.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __APPLE__
// macOS names the times of a status st_mtimespec and st_ctimespec.
#define st_mtim st_mtimespec
#define st_ctim st_ctimespec
#endif

namespace zyl::posix {

// Repeats a call that a signal cut short before it did anything.
template <typename Call> auto repeated(Call call)
{
    decltype(call()) rc;
    do {
        rc = call();
    } while (rc < 0 && errno == EINTR);
    return rc;
}

inline SystemError lastError()
{
    return posixError(errno);
}

inline SystemError resultOf(long rc)
{
    return rc < 0 ? lastError() : SystemError{};
}

// The descriptor the *at calls take for a directory handle.
inline int directoryDescriptor(Handle directory)
{
    return directory == currentDirectory ? AT_FDCWD : directory;
}

inline FileKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::regular;
    if (S_ISDIR(mode))
        return FileKind::directory;
    if (S_ISLNK(mode))
        return FileKind::link;
    return S_ISFIFO(mode) ? FileKind::pipe : FileKind::other;
}

inline std::uint64_t nanosecondsOf(const timespec& time)
{
    return static_cast<std::uint64_t>(time.tv_sec) * 1000000000U +
        static_cast<std::uint64_t>(time.tv_nsec);
}

inline FileFacts factsOf(const struct stat& info)
{
    FileFacts facts;
    facts.kind = kindOf(info.st_mode);
    facts.permissions = static_cast<unsigned>(info.st_mode) & 0777;
    facts.owner = static_cast<std::uint32_t>(info.st_uid);
    facts.group = static_cast<std::uint32_t>(info.st_gid);
    facts.device = static_cast<std::uint64_t>(info.st_dev);
    facts.file = static_cast<std::uint64_t>(info.st_ino);
    facts.size = static_cast<std::uint64_t>(info.st_size);
    facts.modified = nanosecondsOf(info.st_mtim);
    facts.changed = nanosecondsOf(info.st_ctim);
    facts.names = static_cast<std::uint32_t>(info.st_nlink);
    return facts;
}

// A descriptor of the directory that reading and syncing can use: the
// handle itself, or a fresh one of "." (fresh, for the caller to close) for
// the current directory and for a handle opened for search alone, which
// can do neither.
SystemError usableDirectory(Handle directory, int& fd, bool& fresh);

// A close cut short by a signal has released the descriptor all the same;
// closing it again could close another's.
inline SystemError closeOnce(int fd)
{
    if (::close(fd) < 0 && errno != EINTR)
        return lastError();
    return {};
}

} // namespace zyl::posix
