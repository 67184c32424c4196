// SPDX-License-Identifier: MIT
#pragma once

// What the files of the POSIX platform share.

#include "platform/posix_errors.h"
#include "platform/system_platform.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace zyl::posix {

// Repeats a call that a signal cut short before it did anything (EINTR).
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

// The one clock of the platform; clock_gettime may also be called in a
// signal handler.
inline std::uint64_t monotonicNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000U +
        static_cast<std::uint64_t>(now.tv_nsec) / 1000000U;
}

} // namespace zyl::posix
