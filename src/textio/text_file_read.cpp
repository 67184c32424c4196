// SPDX-License-Identifier: MIT
#include "textio/failure_codes.h"
#include "textio/number_reader.h"
#include "textio/stop_report.h"
#include "textio/text_builder.h"
#include "textio/text_file.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace zyl {

namespace {

constexpr int carriageReturn = 13;
constexpr int lineFeed = 10;
constexpr int endOfFileMark = 26;

} // namespace

bool TextFile::requireReading()
{
    if (mode_ == FileMode::reading)
        return true;
    io_.pending.hold(failure::notOpenForReading, name(), "the file is not open for reading");
    return false;
}

bool TextFile::refill()
{
    if (exhausted_)
        return false;
    std::size_t got = 0;
    std::span<std::uint8_t> into(buffer_.data(), transferSize);
    int error = retryInterrupted([&] { return io_.platform.read(handle_, into, got); });
    if (error != 0) {
        holdError(error);
        exhausted_ = true;
        return false;
    }
    if (got == 0) {
        exhausted_ = true;
        return false;
    }
    readPos_ = 0;
    readEnd_ = got;
    // Found once for the whole transfer rather than in every line.
    const void* mark = std::memchr(buffer_.data(), endOfFileMark, got);
    markAt_ = mark != nullptr
        ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - buffer_.data())
        : got;
    return true;
}

// The next byte, or -1 when the data has ended or a read failed.
int TextFile::peekByte()
{
    if (readPos_ == readEnd_ && !refill())
        return -1;
    return buffer_[readPos_];
}

bool TextFile::atEnd()
{
    if (gated())
        return true;
    if (!requireReading())
        return true;
    int c = peekByte();
    return c < 0 || c == endOfFileMark;
}

// The length of the run of at most size bytes from the read position that
// holds no line end and no end-of-file mark. A line that ends at once is
// the common case after a name or a number; it needs no search.
std::size_t TextFile::ordinaryRun(std::size_t size) const
{
    size = std::min(size, markAt_ - readPos_);
    const std::uint8_t* bytes = &buffer_[readPos_];
    if (size == 0 || bytes[0] == carriageReturn)
        return 0;
    if (const void* end = std::memchr(bytes, carriageReturn, size))
        size = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - bytes);
    return size;
}

void TextFile::warnOnce(Warning kind, std::string_view where, std::string_view text)
{
    if (warned(kind))
        return;
    warned_ |= static_cast<unsigned>(kind);
    TextBuilder<600> line;
    line.add("warning: ").add(text);
    writeDiagnostic(io_.platform, where, line.view());
}

// A line feed inside a line has no carriage return before it: the file
// most likely has the line ends of another system.
void TextFile::noticeLineFeeds(const std::uint8_t* bytes, std::size_t size)
{
    if (size == 0 || warned(Warning::lineFeedAlone) || std::memchr(bytes, lineFeed, size) == nullptr)
        return;
    warnOnce(Warning::lineFeedAlone, position(line_).view(),
             "a line feed without a carriage return before it is part of the line; lines "
             "must end in CR LF (unix2dos converts a file with other line ends)");
}

void TextFile::readLine(ShortText& line)
{
    line.clear();
    cut_ = false;
    if (gated() || !requireReading())
        return;
    // Copies whole runs of the buffer at a time; a line may span refills.
    while (line.length < ShortText::capacity && peekByte() >= 0) {
        std::size_t room = ShortText::capacity - line.length;
        std::size_t available = std::min(room, readEnd_ - readPos_);
        std::size_t run = ordinaryRun(available);
        noticeLineFeeds(&buffer_[readPos_], run);
        std::memcpy(&line.bytes[line.length], &buffer_[readPos_], run);
        line.length = static_cast<std::uint8_t>(line.length + run);
        readPos_ += run;
        if (run < available)
            return;
    }
    int next = peekByte();
    cut_ = next >= 0 && next != carriageReturn && next != endOfFileMark;
}

void TextFile::skipLine()
{
    if (gated() || !requireReading())
        return;
    while (peekByte() >= 0) {
        std::size_t run = ordinaryRun(readEnd_ - readPos_);
        noticeLineFeeds(&buffer_[readPos_], run);
        readPos_ += run;
        if (readPos_ == readEnd_)
            continue;
        if (buffer_[readPos_] == endOfFileMark)
            return;
        consumeByte();
        ++line_;
        if (peekByte() == lineFeed)
            consumeByte();
        return;
    }
}

std::int32_t TextFile::readInteger()
{
    if (gated() || !requireReading())
        return 0;
    // Blanks, tabs, line ends and every other control byte before the
    // number are passed over, so the number may stand on a later line.
    for (int previous = -1;;) {
        int c = peekByte();
        if (c < 0 || c == endOfFileMark || c > ' ')
            break;
        if (c == lineFeed && previous != carriageReturn) {
            std::uint8_t byte = lineFeed;
            noticeLineFeeds(&byte, 1);
        }
        consumeByte();
        if (c == carriageReturn)
            ++line_;
        previous = c;
    }
    std::uint32_t line = numberLine_ = line_;
    std::array<char, numberTokenLimit> token{};
    std::size_t length = 0;
    while (length < token.size()) {
        int c = peekByte();
        if (c <= ' ')
            break;
        token[length++] = static_cast<char>(c);
        consumeByte();
    }
    if (length == 0 || gated())
        return 0;
    std::int32_t value = 0;
    std::string_view text(token.data(), length);
    if (!parseInteger(text, value)) {
        TextBuilder<128> reason;
        reason.add("not a number: ").addQuoted(text);
        io_.pending.hold(failure::malformedNumber, position(line).view(), reason.view());
        return 0;
    }
    return value;
}

} // namespace zyl
