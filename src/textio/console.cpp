// SPDX-License-Identifier: MIT
#include "textio/console.h"

#include "text/terminal_escape.h"

#include <algorithm>
#include <cstring>

namespace zyl {

Console::Console(IoContext& io)
    : io_(io), terminal_(io.platform.process().outputIsTerminal),
      strayC1Controls_(io.platform.conventions().strayC1BytesAreControls)
{
    bytes_.bytes = buffer_.data();
    interruptRegistry::handOver(&bytes_);
}

Console::~Console()
{
    interruptRegistry::handOver(nullptr);
}

// Fills count bytes into the buffer, handing it over whenever it is full;
// fill(to, n) writes the next n of them at to.
template <typename Fill> void Console::putChunked(std::size_t count, Fill fill)
{
    while (count > 0) {
        if (bytes_.collected == bufferSize && !flushOrHold())
            return;
        std::size_t n = std::min(count, bufferSize - bytes_.collected);
        fill(buffer_.data() + bytes_.collected, n);
        bytes_.collected += n;
        count -= n;
    }
}

void Console::put(std::string_view bytes)
{
    putChunked(bytes.size(), [&bytes](std::uint8_t* to, std::size_t n) {
        std::memcpy(to, bytes.data(), n);
        bytes.remove_prefix(n);
    });
}

void Console::endWrite()
{
    if (terminal_)
        flushOrHold();
}

void Console::writeText(std::string_view text)
{
    if (io_.pending.held())
        return;
    if (terminal_)
        showOnTerminal(text, strayC1Controls_, [this](std::string_view piece) { put(piece); });
    else
        put(text);
    endWrite();
}

void Console::writeDots(std::size_t count)
{
    if (io_.pending.held())
        return;
    putChunked(count, [](std::uint8_t* to, std::size_t n) { std::memset(to, '.', n); });
    endWrite();
}

void Console::endLine()
{
    if (io_.pending.held())
        return;
    put("\r\n");
    endWrite();
}

// An older console that ignores the sequence is cleared by the system.
void Console::clearScreen()
{
    if (!terminal_ || !flushOrHold())
        return;
    bool cleared = false;
    if (SystemError error = io_.platform.clearTerminal(Stream::output, cleared)) {
        io_.holdSystemError(error, name);
        return;
    }
    if (cleared)
        return;
    put("\x1b[H\x1b[2J");
    flushOrHold();
}

// The bytes of a write are never offered by an interrupt, even when it
// cuts the write short: the reader gets a prefix of the output, nothing
// twice.
SystemError Console::flush()
{
    const std::size_t size = bytes_.collected;
    bytes_.offered = size;
    std::string_view text(reinterpret_cast<const char*>(bytes_.bytes), size);
    SystemError error = writeToStream(io_.platform, Stream::output, text);
    // Emptied in this order, so that an interrupt never finds bytes
    // counted as not yet offered.
    bytes_.collected = 0;
    bytes_.offered = 0;
    return error;
}

bool Console::flushOrHold()
{
    SystemError error = flush();
    if (error)
        io_.holdSystemError(error, name);
    return !error;
}

} // namespace zyl
