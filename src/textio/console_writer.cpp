// SPDX-License-Identifier: MIT
#include "textio/console_writer.h"

#include "failure/stop_report.h"
#include "shared_directory/interrupt_registry.h"
#include "text/terminal_escape.h"

namespace zyl {

namespace {

constexpr std::string_view clearSequence = "\x1b[H\x1b[2J";

} // namespace

ConsoleWriter::ConsoleWriter(IoContext& io)
    : TextOutput(io, buffer_), terminal_(io.platform.process().outputIsTerminal),
      strayC1Controls_(io.platform.conventions().strayC1BytesAreControls)
{
    interruptRegistry::handOver(&bytes_);
}

ConsoleWriter::~ConsoleWriter()
{
    interruptRegistry::handOver(nullptr);
}

SystemError ConsoleWriter::drain()
{
    // Offered before the write, so that an interrupt never offers what a
    // write carries, also one cut short; emptied in this order, so that it
    // never finds them counted as not yet offered.
    std::size_t size = bytes_.collected;
    bytes_.offered = size;
    SystemError error = writeToStream(io_.platform, Stream::output,
                                      {reinterpret_cast<const char*>(bytes_.bytes), size});
    bytes_.collected = 0;
    bytes_.offered = 0;
    return error;
}

void ConsoleWriter::putText(std::string_view text)
{
    if (!terminal_) {
        put(text);
        return;
    }
    showOnTerminal(text, strayC1Controls_, [this](std::string_view piece) { put(piece); });
}

void ConsoleWriter::putRepeated(char c, std::size_t count)
{
    if (!terminal_ || !isC0Control(static_cast<std::uint8_t>(c))) {
        TextOutput::putRepeated(c, count);
        return;
    }
    for (; count > 0; --count)
        putText({&c, 1});
}

// Every write to a terminal is on the screen at once.
void ConsoleWriter::endWrite()
{
    if (terminal_)
        flushOrHold();
}

// An older console that ignores the sequence is cleared by the system.
void ConsoleWriter::clearScreen()
{
    if (!terminal_ || !flushOrHold())
        return;
    bool cleared = false;
    if (SystemError error = io_.platform.clearTerminal(Stream::output, cleared)) {
        holdError(error);
        return;
    }
    if (cleared)
        return;
    put(clearSequence);
    flushOrHold();
}

} // namespace zyl
