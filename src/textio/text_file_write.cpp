// SPDX-License-Identifier: MIT
#include "failure/failure_codes.h"
#include "text/c1_controls.h"
#include "text/text_builder.h"
#include "textio/text_file.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace zyl {

namespace {

constexpr std::string_view lineEnd = "\r\n";
constexpr std::string_view clearSequence = "\x1b[H\x1b[2J";

} // namespace

SystemError TextFile::flushBuffer()
{
    Platform& os = io_.platform;
    if (console_) {
        SystemError error = os.writeConsole(output_);
        // Emptied in this order, so that an interrupt never finds bytes
        // that were written counted as still held.
        output_.collected = 0;
        output_.written = 0;
        return error;
    }
    std::size_t done = 0;
    SystemError error;
    while (done < output_.collected && !error) {
        std::span<const std::uint8_t> rest(buffer_.data() + done, output_.collected - done);
        std::size_t put = 0;
        error = file_.write(rest, put);
        if (!error && put == 0)
            error = SystemError::writeTookNothing();
        done += put;
    }
    output_.collected = 0;
    return error;
}

SystemError TextFile::flushConsole()
{
    return console_ ? flushBuffer() : SystemError{};
}

bool TextFile::flushOrHold()
{
    SystemError error = flushBuffer();
    if (error)
        holdError(error);
    return !error;
}

std::size_t TextFile::bufferCapacity() const
{
    return console_ ? consoleBufferSize : transferSize;
}

// Fills count bytes into the buffer, flushing it whenever it is full;
// fill(to, n) writes the next n of them at to.
template <typename Fill> void TextFile::putChunked(std::size_t count, Fill fill)
{
    std::size_t capacity = bufferCapacity();
    while (count > 0) {
        if (output_.collected == capacity && !flushOrHold())
            return;
        std::size_t n = std::min(count, capacity - output_.collected);
        fill(&buffer_[output_.collected], n);
        output_.collected += n;
        count -= n;
    }
}

void TextFile::put(std::string_view bytes)
{
    putChunked(bytes.size(), [&bytes](std::uint8_t* to, std::size_t n) {
        std::memcpy(to, bytes.data(), n);
        bytes.remove_prefix(n);
    });
}

// ^X for a C0 control, ^? for DEL, M-^X for a C1 control (the C0 one with
// the high bit set).
void TextFile::putCaret(std::uint8_t control)
{
    if (control >= 0x80)
        put("M-");
    control &= 0x7F;
    const char caret[] = {'^', control == 127 ? '?' : static_cast<char>(control + 64)};
    put({caret, 2});
}

// A name shown on a terminal must not be able to move the cursor, change
// colours or ring the bell: its control characters are shown in caret form.
void TextFile::putVisible(std::string_view bytes)
{
    if (!terminal_) {
        put(bytes);
        return;
    }
    for (std::size_t i = 0; i < bytes.size();) {
        auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte < 32 || byte == 127) {
            putCaret(byte);
            ++i;
            continue;
        }
        if (byte < 0x80) {
            put(bytes.substr(i, 1));
            ++i;
            continue;
        }
        HighBytes high = highBytesAt(bytes, i, strayC1Controls_);
        if (high.control)
            putCaret(high.code);
        else
            put(bytes.substr(i, high.length));
        i += high.length;
    }
}

// Every write to a terminal is on the screen at once.
void TextFile::afterWrite()
{
    if (terminal_)
        flushOrHold();
}

void TextFile::writeText(std::string_view text)
{
    if (gated() || !requireWriting())
        return;
    putVisible(text);
    afterWrite();
}

void TextFile::writeChar(char c)
{
    // Dots come by the ten thousand: one that fits goes straight in.
    auto byte = static_cast<unsigned char>(c);
    bool plain = !terminal_ && mode_ == FileMode::writing && byte >= 32 && byte != 127;
    if (plain && !gated() && output_.collected < bufferCapacity()) {
        buffer_[output_.collected] = byte;
        output_.collected += 1;
        return;
    }
    writeText({&c, 1});
}

void TextFile::writeRepeated(char c, std::size_t count)
{
    if (gated() || !requireWriting())
        return;
    if (static_cast<unsigned char>(c) < 32 || c == 127) {
        for (; count > 0; --count)
            putVisible({&c, 1});
        afterWrite();
        return;
    }
    putChunked(count, [c](std::uint8_t* to, std::size_t n) { std::memset(to, c, n); });
    afterWrite();
}

void TextFile::writeInteger(std::int32_t value)
{
    if (gated() || !requireWriting())
        return;
    TextBuilder<12> digits;
    digits.addDecimal(value);
    put(digits.view());
    afterWrite();
}

void TextFile::endLine()
{
    if (gated() || !requireWriting())
        return;
    put(lineEnd);
    afterWrite();
}

// An older console that ignores the sequence is cleared by the system,
// once what went before is on the screen.
void TextFile::clearScreen()
{
    if (!console_ || !terminal_ || !flushOrHold())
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
