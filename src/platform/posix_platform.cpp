// SPDX-License-Identifier: MIT
// The POSIX platform as a whole: how it is made, and the process's id.
#include "platform/posix_platform.h"
#include "platform/posix_signals.h"
#include "platform/posix_system.h"

#include <cstddef>
#include <new>

namespace zyl {

using namespace posix;

// Made on the first call, which main makes before anything else runs. A
// plain pointer rather than a local static object: no other thread runs
// yet, and the guard of such an object would bring in the runtime for
// exceptions, with its reserve that every start would set up.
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
