// SPDX-License-Identifier: MIT
#pragma once

// What the parts of the POSIX platform share: repeating a call that a signal
// cut short, and the one mapping of error numbers onto the program's codes.

#include "platform/posix_errors.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

constexpr std::size_t pathCapacity = 1024;

// The process's effective user, asked of the system once: this program
// never changes it.
inline uid_t effectiveUser()
{
    static uid_t known = static_cast<uid_t>(-1);
    if (known == static_cast<uid_t>(-1))
        known = ::geteuid();
    return known;
}

// The status of the file openForReading has just opened, which the first
// look at that handle takes rather than asking the system again; a read or
// a close of the handle drops it, as the file may change from then on.
struct JustOpened {
    int fd = -1;
    struct stat info {};
};
inline JustOpened justOpened;

inline void forgetJustOpened(int fd)
{
    if (justOpened.fd == fd)
        justOpened.fd = -1;
}

// The status of the open file: the one of its opening if nothing came since.
inline int statusOfOpen(int fd, struct stat& info)
{
    if (justOpened.fd == fd) {
        info = justOpened.info;
        justOpened.fd = -1;
        return 0;
    }
    return repeated([&] { return ::fstat(fd, &info); });
}

// The directory that holds the named entry: "." for a name without one.
inline void directoryOf(const char* name, char (&into)[pathCapacity])
{
    const char* slash = std::strrchr(name, '/');
    if (slash == nullptr) {
        std::memcpy(into, ".", 2);
        return;
    }
    auto length = static_cast<std::size_t>(slash - name);
    if (length == 0)
        length = 1;
    if (length >= pathCapacity)
        length = pathCapacity - 1;
    std::memcpy(into, name, length);
    into[length] = '\0';
}

// The facts a replacement passes on, from fstat; write access is asked of
// the name, as faccessat is the only call that answers it.
inline SystemError factsOf(const struct stat& info, const char* name, FileFacts& facts)
{
    facts.permissions = static_cast<unsigned>(info.st_mode) & 0777;
    facts.owner = static_cast<std::uint32_t>(info.st_uid);
    facts.group = static_cast<std::uint32_t>(info.st_gid);
    facts.writeError =
        resultOf(repeated([&] { return ::faccessat(AT_FDCWD, name, W_OK, AT_EACCESS); }));
    return {};
}

// A close cut short by a signal has released the descriptor all the same;
// closing it again could close another's.
inline SystemError closeOnce(int fd)
{
    forgetJustOpened(fd);
    if (::close(fd) < 0 && errno != EINTR)
        return lastError();
    return {};
}

} // namespace zyl::posix
