// SPDX-License-Identifier: MIT
#include "textio/text_output.h"

#include <algorithm>
#include <cstring>

namespace zyl {

TextOutput::TextOutput(IoContext& io, std::span<std::uint8_t> buffer)
    : io_(io), buffer_(buffer.data()), capacity_(buffer.size())
{
    bytes_.bytes = buffer_;
}

bool TextOutput::flushOrHold()
{
    SystemError error = drain();
    if (error)
        holdError(error);
    return !error;
}

// Fills count bytes into the buffer, flushing it whenever it is full;
// fill(to, n) writes the next n of them at to.
template <typename Fill> void TextOutput::putChunked(std::size_t count, Fill fill)
{
    while (count > 0) {
        if (bytes_.collected == capacity_ && !flushOrHold())
            return;
        std::size_t n = std::min(count, capacity_ - bytes_.collected);
        fill(buffer_ + bytes_.collected, n);
        bytes_.collected += n;
        count -= n;
    }
}

void TextOutput::put(std::string_view bytes)
{
    putChunked(bytes.size(), [&bytes](std::uint8_t* to, std::size_t n) {
        std::memcpy(to, bytes.data(), n);
        bytes.remove_prefix(n);
    });
}

void TextOutput::putRepeated(char c, std::size_t count)
{
    putChunked(count, [c](std::uint8_t* to, std::size_t n) { std::memset(to, c, n); });
}

} // namespace zyl
