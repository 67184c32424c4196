// SPDX-License-Identifier: MIT
// The console side of the in-memory platform: the two streams, the
// terminal and the conventions of the system's own messages.
#include "memory_platform.h"

#include "platform/posix_errors.h"

#include <cerrno>
#include <cstring>

namespace zyl::testing {

SystemError MemoryPlatform::writeStream(Stream stream, std::span<const std::uint8_t> bytes,
                                        std::size_t& put)
{
    put = 0;
    if (SystemError error = enter(Call::writeStream))
        return error;
    std::string& sink = stream == Stream::output ? stdoutText : stderrText;
    sink.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    put = bytes.size();
    return {};
}

SystemError MemoryPlatform::writeHeldOutput(HeldOutput& output)
{
    std::size_t from = output.written;
    std::size_t to = output.collected;
    if (from >= to)
        return {};
    if (SystemError error = enter(Call::writeStream))
        return error;
    stdoutText.append(reinterpret_cast<const char*>(output.bytes) + from, to - from);
    output.written = to;
    return {};
}

std::string MemoryPlatform::heldAtInterrupt() const
{
    if (interruptOutput_ == nullptr)
        return {};
    std::size_t from = interruptOutput_->written;
    std::size_t to = interruptOutput_->collected;
    if (from >= to)
        return {};
    return {reinterpret_cast<const char*>(interruptOutput_->bytes) + from, to - from};
}

bool MemoryPlatform::isTerminal(Stream stream)
{
    return stream == Stream::output ? outputIsTerminal : errorIsTerminal;
}

bool MemoryPlatform::strayC1BytesAreControls()
{
    return strayC1Controls;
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

std::string_view MemoryPlatform::lineEnd()
{
    return messageLineEnd;
}

bool MemoryPlatform::slashStartsOption()
{
    return slashOptions;
}

std::string_view MemoryPlatform::describeError(SystemError error)
{
    return std::strerror(error.native());
}

} // namespace zyl::testing
