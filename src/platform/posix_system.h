// SPDX-License-Identifier: MIT
#pragma once

// What the parts of the POSIX platform share: repeating a call that a signal
// cut short, and the one mapping of error numbers onto the program's codes.

#include "platform/posix_errors.h"

#include <cerrno>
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

// A close cut short by a signal has released the descriptor all the same;
// closing it again could close another's.
inline SystemError closeOnce(int fd)
{
    if (::close(fd) < 0 && errno != EINTR)
        return lastError();
    return {};
}

} // namespace zyl::posix
