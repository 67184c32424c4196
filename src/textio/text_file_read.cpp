// SPDX-License-Identifier: MIT
#include "failure/failure.h"
#include "text/text_builder.h"
#include "textio/number_reader.h"
#include "textio/text_file.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace zyl {

namespace {

constexpr int carriageReturn = 13;
constexpr int lineFeed = 10;
constexpr int endOfFileMark = 26;

void warnLineFeedAlone(TextFile& file)
{
    file.warnOnce(Warning::lineFeedAlone, file.position(file.lineNumber()).view(),
                  "a line feed without a carriage return before it is part of the line; lines "
                  "must end in CR LF (unix2dos converts a file with other line ends)");
}

} // namespace

// Reads into the buffer from offset on and answers how many bytes came: 0
// at the end of the file, or on a failure, which is held.
std::size_t TextFile::readAt(std::size_t offset)
{
    if (exhausted_)
        return 0;
    if (offset == 0)
        scan_.readOver(buffer_.data(), readEnd_);
    std::size_t got = 0;
    std::span<std::uint8_t> into(buffer_.data() + offset, transferSize - offset);
    if (SystemError error = file_.read(into, got); error) {
        holdError(error);
        exhausted_ = true;
        return 0;
    }
    if (got == 0) {
        exhausted_ = true;
        return 0;
    }
    scan_.feed(buffer_.data(), offset, got);
    return got;
}

bool TextFile::refill()
{
    std::size_t got = readAt(0);
    if (got == 0)
        return false;
    readPos_ = 0;
    readEnd_ = got;
    findMark();
    return true;
}

// Found once for the whole transfer rather than in every line.
void TextFile::findMark()
{
    const void* mark = std::memchr(buffer_.data(), endOfFileMark, readEnd_);
    markAt_ = mark == nullptr
        ? readEnd_
        : static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - buffer_.data());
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

// How many of the next size bytes come before a line end or the end mark.
std::size_t TextFile::ordinaryRun(std::size_t size) const
{
    size = std::min(size, markAt_ - readPos_);
    const std::uint8_t* bytes = &buffer_[readPos_];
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
    if (!warned(Warning::lineFeedAlone) && std::memchr(bytes, lineFeed, size) != nullptr)
        warnLineFeedAlone(*this);
}

// Called with the byte after a carriage return next: one that is not a line
// feed ends the line all the same, most likely a line end of another system.
void TextFile::noticeCarriageReturnAlone(std::uint32_t line)
{
    int next = peekByte();
    if (next < 0 || next == lineFeed || next == endOfFileMark ||
        warned(Warning::carriageReturnAlone))
        return;
    warnOnce(Warning::carriageReturnAlone, position(line).view(),
             "a carriage return without a line feed after it ends the line there; lines must "
             "end in CR LF");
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
        else
            noticeCarriageReturnAlone(line_ - 1);
        return;
    }
}

FormatFault TextFile::formBeforeFirstLine()
{
    if (gated() || !requireReading())
        return FormatFault::none;
    // Only for a file just opened. The system may hand out fewer bytes than
    // asked for; the first transfer is judged whole.
    if (readEnd_ == 0 && !exhausted_) {
        scan_ = {};
        while (readEnd_ < transferSize) {
            std::size_t got = readAt(readEnd_);
            if (got == 0)
                break;
            readEnd_ += got;
        }
        findMark();
        // Some editors put this before UTF-8 text; it is no part of a name.
        if (readEnd_ >= 3 && buffer_[0] == 0xEF && buffer_[1] == 0xBB && buffer_[2] == 0xBF)
            readPos_ = 3;
    }
    return gated() ? FormatFault::none : scan_.fault(exhausted_);
}

FormatFault TextFile::formAfterLastLine()
{
    if (gated() || !requireReading())
        return FormatFault::none;
    // The data ended at a byte 26 before the last transfer: the rest is read
    // only to be judged.
    if (!exhausted_) {
        while (refill()) {
        }
        readPos_ = readEnd_;
    }
    return gated() ? FormatFault::none : scan_.fault(exhausted_);
}

std::int32_t TextFile::readInteger()
{
    if (gated() || !requireReading())
        return 0;
    // Blanks and control bytes before the number are skipped, line ends too.
    for (int previous = -1;;) {
        int c = peekByte();
        if (c < 0 || c == endOfFileMark || c > ' ')
            break;
        if (c == lineFeed && previous != carriageReturn)
            warnLineFeedAlone(*this);
        consumeByte();
        if (c == carriageReturn) {
            ++line_;
            noticeCarriageReturnAlone(line_ - 1);
        }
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
