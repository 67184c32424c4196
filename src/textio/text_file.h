// SPDX-License-Identifier: MIT
#pragma once

#include "failure/failure.h"
#include "shared_directory/shared_file.h"
#include "text/text_builder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zyl {

// A byte string of at most 255 bytes, compared byte for byte.
struct ShortText {
    static constexpr std::size_t capacity = 255;

    std::array<char, capacity> bytes{};
    std::uint8_t length = 0;

    [[nodiscard]] std::string_view view() const { return {bytes.data(), length}; }
    [[nodiscard]] bool empty() const { return length == 0; }
    void clear() { length = 0; }

    // Keeps only the first 255 bytes of a longer text.
    void assign(std::string_view text)
    {
        length = static_cast<std::uint8_t>(text.copy(bytes.data(), capacity));
    }

    friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }
};

// Forms of a file that the line rules would read without complaint but
// not as its writer meant, so that records would be lost or garbled.
enum class FormatFault : std::uint8_t {
    none,
    utf16, // begins with FF FE or FE FF: two bytes to a character
    lineFeedEnds, // line feeds, but no carriage return before the first byte 26
    textAfterMark, // a byte above 32 after the first byte 26, which ends the data
};

// What a file's bytes show of its form, gathered chunk by chunk, so that a
// file of any size is judged on all of its bytes.
class FormatScan {
public:
    void feed(const std::uint8_t* bytes, std::size_t size);
    // The fault the bytes fed so far prove. Line feeds alone prove nothing
    // until the file is complete or a byte 26 ends the data.
    [[nodiscard]] FormatFault fault(bool complete) const;

private:
    std::array<std::uint8_t, 2> leading_{};
    std::size_t fed_ = 0;
    bool carriageReturn_ = false;
    bool lineFeed_ = false;
    bool mark_ = false;
    bool textAfterMark_ = false;
};

// The most bytes the number reader takes as one number.
inline constexpr std::size_t numberTokenLimit = 32;

// A whole token as a signed 32-bit number: an optional sign, then decimal
// digits within the signed range, or "$" and hexadecimal digits of at most
// 32 bits taken as a two's-complement pattern; false for anything else.
bool parseInteger(std::string_view token, std::int32_t& value);

// Input that the file format takes literally but that is most likely not
// what its writer meant. Each is told on standard error once per file and
// run; nothing else of the run changes.
enum class Warning : std::uint8_t {
    lineFeedAlone = 1,
    longName = 2,
    scoreOutOfRange = 4,
    scoreAtHighest = 8,
    carriageReturnAlone = 16,
    emptyName = 32,
    scoreLineMissing = 64,
};

// A named file of the shared directory, read and written in lines. Every
// read and write does nothing while a failure is held; the open, create,
// commit and close calls report their own outcome. A file written takes
// the named one's place whole when it is committed, or not at all.
class TextFile : public SharedFile {
public:
    // Holds the largest file a run may read or write (99 attendance pairs
    // of 255-byte lines, 100 records), so that each is one system call.
    static constexpr std::size_t transferSize = 65536;

    explicit TextFile(IoContext& io, std::string_view what = "file",
                      FileRole role = FileRole::readAndReplaced)
        : SharedFile(io, what, role)
    {
    }

    bool openForReading();
    bool createForWriting();
    // False when a failure is held; the named file is then the old one
    // unless replaced() says otherwise.
    [[nodiscard]] bool commit();
    bool close();

    bool atEnd();
    void readLine(ShortText& line);
    void skipLine();
    std::int32_t readInteger();
    // A FormatFault: true, with 106 held and what to do. The first judges the
    // whole first transfer of a file just opened and passes over a UTF-8
    // byte-order mark; the second reads whatever is left once the data ended.
    bool refusedBeforeFirstLine();
    bool refusedAfterLastLine();

    // Whether the last readLine left bytes of its line unread.
    [[nodiscard]] bool lineWasCut() const { return cut_; }
    // The line on which the last number read began.
    [[nodiscard]] std::uint32_t numberLine() const { return numberLine_; }
    // The number of the line the next byte read belongs to, from 1.
    [[nodiscard]] std::uint32_t lineNumber() const { return line_; }
    // "NAME:LINE", the way a diagnostic names a place in the file.
    [[nodiscard]] TextBuilder<longestPath + 12> position(std::uint32_t line) const
    {
        TextBuilder<longestPath + 12> where;
        where.add(name()).add(':').addDecimal(line);
        return where;
    }
    // Writes "zyl_hi: WHERE: warning: TEXT" unless this kind was told already.
    void warnOnce(Warning kind, std::string_view where, std::string_view text);
    [[nodiscard]] bool warned(Warning kind) const
    {
        return (warned_ & static_cast<unsigned>(kind)) != 0;
    }

    void writeText(std::string_view text);
    void writeInteger(std::int32_t value);
    void endLine() { writeText("\r\n"); }

private:
    // False, with 104 or 105 held, when the file is not open so.
    bool requireReading();
    bool requireWriting();
    // The next byte, or -1 when the file has ended or a read failed.
    int peekByte()
    {
        if (readPos_ == readEnd_ && !refill())
            return -1;
        return buffer_[readPos_];
    }
    bool refill();
    std::size_t readAt(std::size_t offset);
    [[nodiscard]] std::size_t ordinaryRun(std::size_t size) const;
    void noticeLineFeeds(const std::uint8_t* bytes, std::size_t size);
    void noticeCarriageReturnAlone(std::uint32_t line);
    bool holdRefusal(FormatFault fault, std::uint32_t markLine);
    bool flush();

    std::size_t readPos_ = 0;
    std::size_t readEnd_ = 0;
    // The bytes written and not yet handed to the new file.
    std::size_t collected_ = 0;
    bool exhausted_ = false;
    std::uint32_t line_ = 1;
    std::uint32_t numberLine_ = 1;
    bool cut_ = false;
    FormatScan scan_;
    // Kept across openings: the attendance file is read several times.
    unsigned warned_ = 0;
    // Reading and writing share it: a file is never open for both at once.
    std::array<std::uint8_t, transferSize> buffer_;
};

} // namespace zyl
