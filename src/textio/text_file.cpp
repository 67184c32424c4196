// SPDX-License-Identifier: MIT
#include "textio/text_file.h"

#include "failure/failure.h"
#include "text/text_builder.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>
#include <utility>

namespace zyl {

// Reads a text file by lines or numbers through one transfer buffer, and collects output in the
// same buffer for the new file that replaces the named one. Each transfer read passes through
// readAt, which also feeds a FormatScan, so that the two refusal checks can judge the file's form.
// Reading goes from openForReading through the first check, the lines and the last check to close;
// writing goes from createForWriting to commit. Failures are held in io_.pending, and while one is
// held the readers yield nothing and the writers add nothing.
constexpr int carriageReturn = 13;
constexpr int lineFeed = 10;
constexpr int endOfFileMark = 26;

bool TextFile::openForReading()
{
    if (!open())
        return false;
    // An empty buffer that is not exhausted is how refusedBeforeFirstLine knows that nothing has
    // been read yet.
    readPos_ = readEnd_ = 0;
    scan_ = {};
    exhausted_ = false;
    line_ = 1;
    return true;
}

bool TextFile::createForWriting()
{
    if (!beginReplacement())
        return false;
    // Drops what an earlier, abandoned writing may have left collected.
    collected_ = 0;
    return true;
}

bool TextFile::requireReading()
{
    if (handle_ == noHandle)
        io_.pending.hold(failure::notOpenForReading, name(), "the file is not open for reading");
    return handle_ != noHandle;
}

bool TextFile::requireWriting()
{
    if (!replacement_.inProgress())
        io_.pending.hold(failure::notOpenForWriting, name(), "the file is not open for writing");
    return replacement_.inProgress();
}

// Ends a reading only. A file being written passes the first test but is refused by
// requireReading, since a new file ends with commit or abandon.
bool TextFile::close()
{
    if (handle_ == noHandle && !replacement_.inProgress()) {
        io_.pending.hold(failure::fileNotOpen, name(), "the file is not open");
        return false;
    }
    if (!requireReading())
        return false;
    // The handle is given up before the result is known, so a failed close is not tried a second
    // time.
    SystemError error = io_.platform.close(std::exchange(handle_, noHandle));
    if (error)
        io_.holdSystemError(error, name());
    return !error;
}

bool TextFile::commit()
{
    if (!requireWriting())
        return false;
    // A held failure kept output from the file, so it is incomplete and
    // never replaces the named one.
    if (io_.pending.held() || !flush()) {
        abandon();
        return false;
    }
    return replacement_.commit();
}

void TextFile::writeText(std::string_view text)
{
    if (io_.pending.held() || !requireWriting())
        return;
    while (!text.empty()) {
        // A full buffer is flushed only when more bytes follow, so the last bytes stay collected
        // until commit flushes them.
        if (collected_ == transferSize && !flush())
            return;
        std::size_t n = std::min(text.size(), transferSize - collected_);
        std::memcpy(buffer_.data() + collected_, text.data(), n);
        collected_ += n;
        text.remove_prefix(n);
    }
}

void TextFile::writeInteger(std::int32_t value)
{
    // Twelve bytes are enough: the longest value, -2147483648, takes 11.
    writeText(TextBuilder<12>().addDecimal(value).view());
}

// A write the system takes in part is repeated for the rest.
bool TextFile::flush()
{
    std::span<const std::uint8_t> rest(buffer_.data(), collected_);
    // Emptied before the writes, so that bytes of a failed flush are not offered again; rest still
    // views them in the buffer.
    collected_ = 0;
    while (!rest.empty()) {
        std::size_t put = 0;
        SystemError error = io_.platform.write(replacement_.handle(), rest, put);
        // Taking nothing without an error would repeat this loop forever, so it counts as a
        // failure.
        if (!error && put == 0)
            error = SystemError::writeTookNothing();
        if (error) {
            io_.holdSystemError(error, name());
            return false;
        }
        rest = rest.subspan(put);
    }
    return true;
}

void FormatScan::feed(const std::uint8_t* bytes, std::size_t size)
{
    // The leading bytes are gathered across calls, as the first transfer may be shorter than
    // leading_.
    for (std::size_t i = 0; i < size && fed_ < leading_.size(); ++i)
        leading_[fed_++] = bytes[i];
    // Line ends count only before the first byte 26; once that has been seen, whole transfers go
    // straight to the search for text after it.
    if (!mark_) {
        const void* found = std::memchr(bytes, endOfFileMark, size);
        std::size_t before = found == nullptr
            ? size
            : static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes);
        carriageReturn_ = carriageReturn_ || std::memchr(bytes, carriageReturn, before) != nullptr;
        lineFeed_ = lineFeed_ || std::memchr(bytes, lineFeed, before) != nullptr;
        mark_ = found != nullptr;
        // What remains starts at the mark itself, which is below a space and so is not text;
        // without a mark nothing remains. After "ab", a line feed, byte 26 and " x", the x alone
        // sets textAfterMark_.
        bytes += before;
        size -= before;
    }
    textAfterMark_ =
        textAfterMark_ || std::any_of(bytes, bytes + size, [](std::uint8_t b) { return b > ' '; });
}

FormatFault FormatScan::fault(bool complete) const
{
    if (fed_ == leading_.size() &&
        ((leading_[0] == 0xFF && leading_[1] == 0xFE) ||
         (leading_[0] == 0xFE && leading_[1] == 0xFF)))
        return FormatFault::utf16;
    // A carriage return could still come in a later transfer, so line feeds alone are a fault only
    // once the mark has ended the data or the file has been read to its end. A single carriage
    // return before the mark rules this fault out.
    if (lineFeed_ && !carriageReturn_ && (mark_ || complete))
        return FormatFault::lineFeedEnds;
    if (textAfterMark_)
        return FormatFault::textAfterMark;
    return FormatFault::none;
}

// Leaves value untouched when it returns false. A sign may also stand before "$": "-$10" gives
// -16, while "$FFFFFFFF" gives -1.
bool parseInteger(std::string_view token, std::int32_t& value)
{
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    const bool hex = token.starts_with('$');
    if (hex)
        token.remove_prefix(1);
    std::uint64_t magnitude = 0;
    const char* end = token.data() + token.size();
    // Reads into 64 bits, so that a value just past 32 bits is caught by the limit and a longer
    // one by the error. It takes no sign itself, so "+-5" fails.
    auto [stop, error] = std::from_chars(token.data(), end, magnitude, hex ? 16 : 10);
    // The negative range reaches one further than the positive: 2147483648 is taken only after a
    // minus sign.
    const std::uint64_t limit = hex ? 0xFFFFFFFFu : negative ? 2147483648u : 2147483647u;
    if (token.empty() || error != std::errc{} || stop != end || magnitude > limit)
        return false;
    auto pattern = static_cast<std::uint32_t>(magnitude);
    // Negated as unsigned, because 2147483648 has no positive signed form; its pattern comes out
    // as -2147483648.
    value = static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
    return true;
}

// The bytes read to offset on: 0 at the end of the file or on a failure, which is held.
std::size_t TextFile::readAt(std::size_t offset)
{
    if (exhausted_)
        return 0;
    std::size_t got = 0;
    // The offset must stay below transferSize: an empty span would get no bytes and be taken for
    // the end of the file.
    std::span<std::uint8_t> into(buffer_.data() + offset, transferSize - offset);
    SystemError error = read(into, got);
    if (error)
        io_.holdSystemError(error, name());
    if (error || got == 0) {
        // Set on a failure too, so that no later call reads on past it.
        exhausted_ = true;
        return 0;
    }
    scan_.feed(buffer_.data() + offset, got);
    return got;
}

// Overwrites the buffer from its start, so it may be called only when the bytes in it are done
// with. At the end of the file the old positions stay as they were.
bool TextFile::refill()
{
    std::size_t got = readAt(0);
    if (got == 0)
        return false;
    readPos_ = 0;
    readEnd_ = got;
    return true;
}

// True also when a failure is held or the file is not open, so that a loop reading until the end
// stops.
bool TextFile::atEnd()
{
    if (io_.pending.held() || !requireReading())
        return true;
    int c = peekByte();
    return c < 0 || c == endOfFileMark;
}

// How many of the next size bytes come before a line end or the end mark.
std::size_t TextFile::ordinaryRun(std::size_t size) const
{
    // The size must not go past readEnd_. A result smaller than size means that the byte after the
    // run is a carriage return or the mark.
    const std::uint8_t* bytes = &buffer_[readPos_];
    if (const void* end = std::memchr(bytes, carriageReturn, size))
        size = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - bytes);
    // Searches only the part before the carriage return found above, so whichever of the two comes
    // first ends the run.
    if (const void* mark = std::memchr(bytes, endOfFileMark, size))
        size = static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - bytes);
    return size;
}

void TextFile::warnOnce(Warning kind, std::string_view where, std::string_view text)
{
    if (warned(kind))
        return;
    // Each kind is one bit, so one kind of warning does not silence another. A warning holds no
    // failure, and reading goes on.
    warned_ |= static_cast<unsigned>(kind);
    TextBuilder<600> line;
    line.add("warning: ").add(text);
    writeDiagnostic(io_.platform, where, line.view());
}

void TextFile::noticeLineFeeds(const std::uint8_t* bytes, std::size_t size)
{
    // Asking first whether the warning was given spares the search in every later run.
    if (!warned(Warning::lineFeedAlone) && std::memchr(bytes, lineFeed, size) != nullptr)
        warnOnce(Warning::lineFeedAlone, position(line_).view(),
                 "a line feed without a carriage return before it is part of the line; lines "
                 "must end in CR LF (unix2dos converts a file with other line ends)");
}

// Called with the byte after a carriage return next.
void TextFile::noticeCarriageReturnAlone(std::uint32_t line)
{
    int next = peekByte();
    // A byte 26 or the end of the file right after the carriage return is an ordinary last line,
    // not a fault.
    if (next < 0 || next == lineFeed || next == endOfFileMark)
        return;
    warnOnce(Warning::carriageReturnAlone, position(line).view(),
             "a carriage return without a line feed after it ends the line there; lines must "
             "end in CR LF");
}

// Takes at most 255 bytes and leaves the line end unread: the reader then stands at the carriage
// return, the mark or the rest of a cut line, and skipLine moves on to the next line.
void TextFile::readLine(ShortText& line)
{
    line.clear();
    cut_ = false;
    if (io_.pending.held() || !requireReading())
        return;
    while (line.length < ShortText::capacity && peekByte() >= 0) {
        std::size_t room = ShortText::capacity - line.length;
        std::size_t available = std::min(room, readEnd_ - readPos_);
        std::size_t run = ordinaryRun(available);
        noticeLineFeeds(&buffer_[readPos_], run);
        std::memcpy(&line.bytes[line.length], &buffer_[readPos_], run);
        // Cannot overflow the 8-bit length, as run is at most the room left.
        line.length = static_cast<std::uint8_t>(line.length + run);
        readPos_ += run;
        // The run stopped at a line end or the mark, so the line is whole. Otherwise the line is
        // full or the transfer is used up, and the loop decides which.
        if (run < available)
            return;
    }
    int next = peekByte();
    // A line of exactly 255 bytes followed by its line end is not cut; one of 256 bytes is, with
    // its last byte still unread.
    cut_ = next >= 0 && next != carriageReturn && next != endOfFileMark;
}

void TextFile::skipLine()
{
    if (io_.pending.held() || !requireReading())
        return;
    while (peekByte() >= 0) {
        std::size_t run = ordinaryRun(readEnd_ - readPos_);
        noticeLineFeeds(&buffer_[readPos_], run);
        readPos_ += run;
        // The transfer ended inside the line; the next peek goes on with the following one.
        if (readPos_ == readEnd_)
            continue;
        // The mark is left unread, so that every later read still finds the end of the data there.
        if (buffer_[readPos_] == endOfFileMark)
            return;
        ++readPos_;
        ++line_;
        // Peeking, rather than looking in the buffer, also finds a line feed that begins the next
        // transfer.
        if (peekByte() == lineFeed)
            ++readPos_;
        else
            noticeCarriageReturnAlone(line_ - 1);
        return;
    }
}

// Skips blanks and line ends, then takes bytes up to the next blank. It answers 0 both for a
// number 0 and when no number is left; atEnd tells them apart beforehand.
std::int32_t TextFile::readInteger()
{
    if (io_.pending.held() || !requireReading())
        return 0;
    for (int previous = -1;;) {
        int c = peekByte();
        if (c < 0 || c == endOfFileMark || c > ' ')
            break;
        // A line feed right after a carriage return is part of the line end and needs no warning.
        if (previous != carriageReturn)
            noticeLineFeeds(&buffer_[readPos_], 1);
        ++readPos_;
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
        // Also stops at the end of the file, which peeks as a negative number, and at the mark.
        if (c <= ' ')
            break;
        token[length++] = static_cast<char>(c);
        ++readPos_;
    }
    // A read that failed inside the number leaves only part of its digits, so they are not used.
    if (length == 0 || io_.pending.held())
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

bool TextFile::refusedBeforeFirstLine()
{
    if (io_.pending.held() || !requireReading())
        return false;
    // The system may hand out fewer bytes than asked for.
    if (readEnd_ == 0 && !exhausted_) {
        // Starts the scan afresh and fills the whole buffer, each transfer after the one before,
        // so that the form is judged by as much as the buffer holds.
        scan_ = {};
        while (readEnd_ < transferSize) {
            std::size_t got = readAt(readEnd_);
            if (got == 0)
                break;
            readEnd_ += got;
        }
        // Steps over a UTF-8 byte-order mark, which would otherwise become part of the first line
        // or number.
        if (readEnd_ >= 3 && buffer_[0] == 0xEF && buffer_[1] == 0xBB && buffer_[2] == 0xBF)
            readPos_ = 3;
    }
    // A byte 26 seen now stands in this transfer, after the line ends before it.
    const FormatFault fault = scan_.fault(exhausted_);
    std::uint32_t markLine = 1;
    if (fault == FormatFault::textAfterMark) {
        auto* mark =
            static_cast<std::uint8_t*>(std::memchr(buffer_.data(), endOfFileMark, readEnd_));
        markLine += static_cast<std::uint32_t>(std::count(buffer_.data(), mark, carriageReturn));
    }
    return holdRefusal(fault, markLine);
}

bool TextFile::refusedAfterLastLine()
{
    if (io_.pending.held() || !requireReading())
        return false;
    // The reader stands at the byte 26 that ended the data.
    if (!exhausted_) {
        // Nothing read here is kept; each refill only feeds the scan, until the end of the file or
        // a failure.
        while (refill()) {
        }
        readPos_ = readEnd_;
    }
    // The reader did not move past the mark, so line_ is still the line it stands in.
    return holdRefusal(scan_.fault(exhausted_), line_);
}

// The status of a bad score: either way the file cannot be read as meant.
bool TextFile::holdRefusal(FormatFault fault, std::uint32_t markLine)
{
    // A failure already held, such as a read error during the check, keeps its own message.
    if (fault == FormatFault::none || io_.pending.held())
        return false;
    TextBuilder<longestPath + 12> where;
    where.add(name());
    TextBuilder<512> reason;
    switch (fault) {
    case FormatFault::utf16:
        // Names must keep the bytes the table's runs wrote: ascii would turn
        // every other letter into '?'.
        reason
            .add("the file is UTF-16 text (it begins with a UTF-16 byte-order mark), not text "
                 "of one byte per character; nothing was changed; convert it in PowerShell "
                 "with (Get-Content ")
            .add(name())
            .add(") | Set-Content -Encoding oem ")
            .add(name())
            .add(", or -Encoding utf8 where the table's names are in UTF-8; before the next "
                 "run, check with Format-Hex that a name with a letter outside ASCII has the "
                 "same bytes in both files");
        break;
    case FormatFault::lineFeedEnds:
        reason.add("its lines end in a line feed alone, so the whole file would read as one "
                   "line; nothing was changed; lines must end in CR LF: convert the file ");
        // The advice follows the platform, so that it names a tool the user is likely to have.
        if (io_.platform.conventions().convertsInPowerShell) {
            // Code page 28591 maps each byte to one character and back.
            reason.add("in PowerShell with $f = (Get-Item ")
                .add(name())
                .add(").FullName; $l = [Text.Encoding]::GetEncoding(28591); "
                     "[IO.File]::WriteAllText($f, $l.GetString([IO.File]::ReadAllBytes($f))"
                     ".Replace(\"`n\", \"`r`n\"), $l)");
        } else {
            reason.add("with unix2dos ").add(name()).add(" (from the dos2unix package)");
        }
        break;
    // This fault alone has a line to point at, so the position replaces the bare name.
    default:
        where = position(markLine);
        reason.add("text follows a byte 26 (Ctrl+Z), which ends the data, so the lines after "
                   "it would be lost; nothing was changed; remove that byte 26, or the text "
                   "after it, in an editor");
        break;
    }
    io_.pending.hold(failure::malformedNumber, where.view(), reason.view());
    return true;
}

} // namespace zyl
