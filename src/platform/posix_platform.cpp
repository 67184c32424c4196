// SPDX-License-Identifier: MIT
// The POSIX platform as a whole: how it is made, the process and the ways of
// the system.
#include "platform/posix_output.h"
#include "platform/posix_signals.h"
#include "platform/posix_system.h"
#include "platform/system_platform.h"

namespace zyl {

using namespace posix;

Platform& systemPlatform()
{
    static SystemPlatform platform;
    return platform;
}

SystemPlatform::SystemPlatform()
{
    occupyClosedStandardDescriptors();
    prepareOutputStreams();
    installInterruptHandlers();
}

// Messages end in LF, "/tmp" is a path and never an option, and terminals
// follow ECMA-48, its 8-bit controls included.
const Conventions& SystemPlatform::conventions()
{
    static constexpr Conventions posixWays{"\n", false, true};
    return posixWays;
}

ProcessFacts SystemPlatform::process()
{
    return {.id = static_cast<unsigned long>(::getpid()),
            .user = static_cast<std::uint32_t>(::geteuid()),
            .outputIsTerminal = ::isatty(STDOUT_FILENO) == 1,
            .errorIsTerminal = ::isatty(STDERR_FILENO) == 1};
}

} // namespace zyl
