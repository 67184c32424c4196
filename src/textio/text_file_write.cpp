#include "textio/failure_codes.h"
#include "textio/text_builder.h"
#include "textio/text_file.h"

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

int TextFile::flushBuffer()
{
    Platform& os = io_.platform;
    std::size_t done = 0;
    int error = 0;
    while (done < pendingBytes_ && error == 0) {
        std::span<const std::uint8_t> rest(buffer_.data() + done, pendingBytes_ - done);
        std::size_t put = 0;
        error = retryInterrupted([&] {
            return console_ ? os.writeStream(Stream::output, rest, put)
                            : os.write(handle_, rest, put);
        });
        if (error == 0 && put == 0)
            error = writeAcceptedInPart;
        done += put;
    }
    pendingBytes_ = 0;
    return error;
}

int TextFile::flushConsole()
{
    return console_ ? flushBuffer() : 0;
}

bool TextFile::flushOrHold()
{
    int error = flushBuffer();
    if (error != 0)
        holdError(error);
    return error == 0;
}

void TextFile::put(std::string_view bytes)
{
    std::size_t capacity = console_ ? consoleBufferSize : transferSize;
    for (char c : bytes) {
        if (pendingBytes_ == capacity && !flushOrHold())
            return;
        buffer_[pendingBytes_++] = static_cast<std::uint8_t>(c);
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
    writeText({&c, 1});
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

void TextFile::clearScreen()
{
    if (!console_ || !terminal_)
        return;
    put(clearSequence);
    flushOrHold();
}

} // namespace zyl
