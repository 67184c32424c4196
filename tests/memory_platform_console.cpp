// SPDX-License-Identifier: MIT
// The console side of the in-memory platform: the two streams, the
// terminal and the conventions of the system's own messages.
#include "memory_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zyl::testing {

// Without waiting, standard output takes what is left of its room.
SystemError MemoryPlatform::writeStream(Stream stream, std::span<const std::uint8_t> bytes,
                                        std::size_t& put, Wait wait)
{
    put = 0;
    if (SystemError error = enter(Call::writeStream))
        return error;
    put = bytes.size();
    if (stream == Stream::output && wait == Wait::never) {
        put = std::min(put, outputRoom);
        outputRoom -= put;
    }
    std::string& sink = stream == Stream::output ? stdoutText : stderrText;
    sink.append(reinterpret_cast<const char*>(bytes.data()), put);
    return {};
}

SystemError MemoryPlatform::clearTerminal(Stream, bool& cleared)
{
    cleared = false;
    if (SystemError error = enter(Call::clearTerminal))
        return error;
    cleared = clearsTerminalItself;
    terminalClears += cleared ? 1 : 0;
    return {};
}

const Conventions& MemoryPlatform::conventions()
{
    conventions_.lineEnd = messageLineEnd;
    conventions_.slashStartsOption = slashOptions;
    conventions_.strayC1BytesAreControls = strayC1Controls;
    conventions_.convertsInPowerShell = convertsInPowerShell;
    return conventions_;
}

std::string_view MemoryPlatform::describeError(SystemError error)
{
    if (error.is(SystemError::Condition::tooManyLinks))
        return std::strerror(ELOOP);
    if (error.is(SystemError::Condition::nameTooLong))
        return std::strerror(ENAMETOOLONG);
    return std::strerror(error.native());
}

} // namespace zyl::testing
