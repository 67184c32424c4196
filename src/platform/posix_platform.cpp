// SPDX-License-Identifier: MIT
// The POSIX platform as a whole: how it is made, and the process's id.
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
    // In order, or a free 0 would take the stand-in opened for 1.
    occupyIfClosed(STDIN_FILENO);
    outputClosed_ = occupyIfClosed(STDOUT_FILENO);
    errorClosed_ = occupyIfClosed(STDERR_FILENO);
    installInterruptHandlers();
}

unsigned long PosixPlatform::processId()
{
    return static_cast<unsigned long>(::getpid());
}

} // namespace zyl
