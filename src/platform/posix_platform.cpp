// SPDX-License-Identifier: MIT
// The POSIX platform as a whole: how it is made, the process and the ways of
// the system.
#include "platform/posix_output.h"
#include "platform/posix_platform.h"
#include "platform/posix_signals.h"
#include "platform/posix_system.h"

#include <cstddef>
#include <new>

namespace zyl {

using namespace posix;

// Placement new on the first call, made by main before any thread runs. A
// function-local static's guard would pull in the exception runtime and
// its start-up reserve.
Platform& systemPlatform()
{
    alignas(PosixPlatform) static std::byte storage[sizeof(PosixPlatform)];
    static PosixPlatform* made = nullptr;
    if (made == nullptr)
        made = ::new (static_cast<void*>(storage)) PosixPlatform();
    return *made;
}

PosixPlatform::PosixPlatform()
{
    // In order: a free descriptor 0 would otherwise take the stand-in of 1.
    unsigned closed = closedStandardDescriptors();
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if ((closed & (1U << fd)) != 0)
            occupyClosed(fd);
    outputClosed_ = (closed & (1U << STDOUT_FILENO)) != 0;
    errorClosed_ = (closed & (1U << STDERR_FILENO)) != 0;
    prepareOutputStreams();
    installInterruptHandlers();
}

// Messages end in LF, "/tmp" is a path and never an option, and terminals
// follow ECMA-48, its 8-bit controls included.
const Conventions& PosixPlatform::conventions()
{
    static constexpr Conventions posixWays{"\n", false, true};
    return posixWays;
}

unsigned long PosixPlatform::processId()
{
    return static_cast<unsigned long>(::getpid());
}

std::uint32_t PosixPlatform::user()
{
    return static_cast<std::uint32_t>(::geteuid());
}

} // namespace zyl
