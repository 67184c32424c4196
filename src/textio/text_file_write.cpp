// SPDX-License-Identifier: MIT
#include "failure/failure_codes.h"
#include "failure/text_builder.h"
#include "textio/text_file.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace zyl {

namespace {

constexpr std::string_view lineEnd = "\r\n";
constexpr std::string_view clearSequence = "\x1b[H\x1b[2J";

} // namespace

bool TextFile::requireWriting()
{
    if (mode_ == FileMode::writing)
        return true;
    io_.pending.hold(failure::notOpenForWriting, name(), "the file is not open for writing");
    return false;
}

SystemError TextFile::flushBuffer()
{
    Platform& os = io_.platform;
    if (console_) {
        SystemError error = os.writeHeldOutput(held_);
        // Emptied in this order, so that an interrupt never finds bytes
        // that were written counted as still held.
        held_.collected = 0;
        held_.written = 0;
        return error;
    }
    std::size_t done = 0;
    SystemError error;
    while (done < held_.collected && !error) {
        std::span<const std::uint8_t> rest(buffer_.data() + done, held_.collected - done);
        std::size_t put = 0;
        error = replacement_.write(rest, put);
        if (!error && put == 0)
            error = SystemError::writeTookNothing();
        done += put;
    }
    held_.collected = 0;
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

void TextFile::put(std::string_view bytes)
{
    std::size_t capacity = console_ ? consoleBufferSize : transferSize;
    while (!bytes.empty()) {
        if (held_.collected == capacity && !flushOrHold())
            return;
        std::size_t n = std::min(bytes.size(), capacity - held_.collected);
        std::memcpy(&buffer_[held_.collected], bytes.data(), n);
        held_.collected += n;
        bytes.remove_prefix(n);
    }
}

// A name shown on a terminal must not be able to move the cursor, change
// colours or ring the bell: its control bytes are shown in caret form.
void TextFile::putVisible(std::string_view bytes)
{
    if (!terminal_) {
        put(bytes);
        return;
    }
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 32) {
            const char caret[] = {'^', static_cast<char>(byte + 64)};
            put({caret, 2});
        } else if (byte == 127) {
            put("^?");
        } else {
            put({&c, 1});
        }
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
    // The progress dots come by the ten thousand; a dot that fits in the
    // buffer of a file or a pipe goes straight in.
    auto byte = static_cast<unsigned char>(c);
    bool plain = !terminal_ && mode_ == FileMode::writing && byte >= 32 && byte != 127;
    std::size_t capacity = console_ ? consoleBufferSize : transferSize;
    if (plain && !gated() && held_.collected < capacity) {
        buffer_[held_.collected++] = byte;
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
    std::size_t capacity = console_ ? consoleBufferSize : transferSize;
    while (count > 0) {
        if (held_.collected == capacity && !flushOrHold())
            return;
        std::size_t n = std::min(count, capacity - held_.collected);
        std::memset(&buffer_[held_.collected], c, n);
        held_.collected += n;
        count -= n;
    }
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

// An older console that does not take the sequence is cleared by the
// system itself; whatever went before is on the screen first.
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
