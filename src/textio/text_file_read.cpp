#include "textio/failure_codes.h"
#include "textio/number_reader.h"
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

namespace {

// The length of the run of bytes before the first line or data end.
std::size_t ordinaryRun(const std::uint8_t* bytes, std::size_t size)
{
    if (const void* end = std::memchr(bytes, carriageReturn, size))
        size = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - bytes);
    if (const void* mark = std::memchr(bytes, endOfFileMark, size))
        size = static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - bytes);
    return size;
}

} // namespace

void TextFile::readLine(ShortText& line)
{
    line.clear();
    if (gated() || !requireReading())
        return;
    // Copies whole runs of the buffer at a time; a line may span refills.
    while (line.length < ShortText::capacity && peekByte() >= 0) {
        std::size_t room = ShortText::capacity - line.length;
        std::size_t available = std::min(room, readEnd_ - readPos_);
        std::size_t run = ordinaryRun(&buffer_[readPos_], available);
        std::memcpy(&line.bytes[line.length], &buffer_[readPos_], run);
        line.length = static_cast<std::uint8_t>(line.length + run);
        readPos_ += run;
        if (run < available)
            return;
    }
}

void TextFile::skipLine()
{
    if (gated() || !requireReading())
        return;
    while (peekByte() >= 0) {
        std::size_t run = ordinaryRun(&buffer_[readPos_], readEnd_ - readPos_);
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
    for (;;) {
        int c = peekByte();
        if (c < 0 || c == endOfFileMark || c > ' ')
            break;
        consumeByte();
        if (c == carriageReturn)
            ++line_;
    }
    std::uint32_t line = line_;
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
