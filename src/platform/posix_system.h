// SPDX-License-Identifier: MIT
#pragma once

#include "platform/posix_errors.h"
#include "platform/system_platform.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace zyl::posix {

// Repeats a call cut short by EINTR.
template <typename Call> auto repeated(Call call)
{
    decltype(call()) rc;
    // The call runs at least once; after a failure errno is still that of the last try, for the
    // caller to read.
    do {
        rc = call();
    } while (rc < 0 && errno == EINTR);
    return rc;
}

// Call it before any cleanup such as close, which may overwrite errno.
inline SystemError lastError()
{
    return posixError(errno);
}

// Zero and positive counts are success; errno is read only below zero.
inline SystemError resultOf(long rc)
{
    return rc < 0 ? lastError() : SystemError{};
}

inline int directoryDescriptor(Handle directory)
{
    return directory == currentDirectory ? AT_FDCWD : directory;
}

// clock_gettime is async-signal-safe.
inline std::uint64_t monotonicNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying; part milliseconds are dropped: 2 s and 1999999 ns give 2001.
    return static_cast<std::uint64_t>(now.tv_sec) * 1000U +
        static_cast<std::uint64_t>(now.tv_nsec) / 1000000U;
}

} // namespace zyl::posix
