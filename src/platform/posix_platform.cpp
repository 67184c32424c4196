// SPDX-License-Identifier: MIT
// The POSIX platform as a whole: how it is made, and the process's id.
#include "platform/posix_platform.h"
#include "platform/posix_signals.h"
#include "platform/posix_system.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <sys/mman.h>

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
    installInterruptHandlers();
}

void PosixPlatform::preparePages([[maybe_unused]] void* storage, [[maybe_unused]] std::size_t size)
{
#if ZYL_LINUX_CALLS && defined(MADV_POPULATE_WRITE)
    // One call maps every page at once where a fault each would cost more;
    // a kernel before 5.14 refuses it and the pages come as they are used.
    auto page = static_cast<std::uintptr_t>(::getpagesize());
    std::size_t lead = reinterpret_cast<std::uintptr_t>(storage) & (page - 1);
    (void)::madvise(static_cast<std::byte*>(storage) - lead, size + lead, MADV_POPULATE_WRITE);
#endif
}

unsigned long PosixPlatform::processId()
{
    return static_cast<unsigned long>(::getpid());
}

} // namespace zyl
