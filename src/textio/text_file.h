// SPDX-License-Identifier: MIT
#pragma once

#include "failure/failure.h"
#include "shared_directory/shared_file.h"
#include "text/text_builder.h"
#include "textio/replacement_output.h"
#include "textio/short_text.h"
#include "textio/text_format_scan.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zyl {

enum class FileMode : std::uint8_t { closed, reading, writing };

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

// A named, line-oriented text file, or the console. Every read and write
// does nothing while a failure code is held; the open, create, commit and
// close calls report their own outcome.
//
// How the name is found and opened, and how a file written replaces the
// named one, is the SharedFile's; committing puts the whole new file in
// place in one step, so the named file is the old one or the whole new one.
// What is written goes to a TextOutput chosen when the TextFile is made:
// the new file, or the console writer.
class TextFile {
public:
    static constexpr std::size_t nameCapacity = SharedFile::nameCapacity;
    // One transfer holds the largest file a run may read or write (99
    // attendance pairs of 255-byte lines, 100 records), so that each goes
    // to the system in one call.
    static constexpr std::size_t transferSize = 65536;

    // What a file opened for writing is, for the diagnostics ("table").
    explicit TextFile(IoContext& io, std::string_view what = "file",
                      FileRole role = FileRole::replaced);
    // Writes only, into the output from the start, under its name: the
    // console, with a ConsoleWriter.
    TextFile(IoContext& io, TextOutput& output);
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    void assign(std::string_view name);
    // See SharedFile::findOnce.
    void findOnce() { file_.findOnce(); }
    [[nodiscard]] const FilePlace& place() const { return file_.place(); }
    [[nodiscard]] bool foundRegularFile() const { return file_.foundRegularFile(); }
    // Every later reading must repeat the bytes of the first
    // (SharedFile::keepSameFile).
    void keepSameFile() { file_.keepSameFile(); }
    [[nodiscard]] bool changed() const { return file_.changed(); }
    [[nodiscard]] bool directoryRemoved() const { return file_.directoryRemoved(); }
    // After the last read: false, holding 32, when the bytes were not those
    // of the first reading.
    bool sameBytesAsFirstReading() { return gated() || file_.sameBytesAsFirstReading(); }
    bool openForReading();
    bool createForWriting();
    // Flushes a file opened for writing and puts it in place of the named
    // one; false when a failure is held, and the named file is then the
    // old one unless replaced() says otherwise.
    [[nodiscard]] bool commit();
    // Closes a file opened for reading. False when a failure is held.
    bool close();
    // Ends any opening without reporting anything; a new file that was
    // being written is removed and the named file stays as it was.
    void abandon();

    bool atEnd();
    void readLine(ShortText& line);
    void skipLine();
    std::int32_t readInteger();

    // What the bytes show of the file's form, for the checks of
    // form_refusals.h; none while a failure is held. The first reads the
    // whole first transfer of a file just opened and passes over a UTF-8
    // byte-order mark; the second, once the data has ended, reads whatever
    // of the file is left.
    FormatFault formBeforeFirstLine();
    FormatFault formAfterLastLine();
    // The line on which the first byte 26 of the file stands.
    [[nodiscard]] std::uint32_t markLine() const { return scan_.markLine(); }

    // Whether the last readLine left bytes of its line unread.
    [[nodiscard]] bool lineWasCut() const { return cut_; }
    // The line on which the last number read began.
    [[nodiscard]] std::uint32_t numberLine() const { return numberLine_; }
    // Writes "zyl_hi: WHERE: warning: TEXT" to standard error, unless this
    // kind was told for the file already.
    void warnOnce(Warning kind, std::string_view where, std::string_view text);
    [[nodiscard]] bool warned(Warning kind) const
    {
        return (warned_ & static_cast<unsigned>(kind)) != 0;
    }

    void writeText(std::string_view text);
    void writeChar(char c);
    // The byte count times over, as one write: the progress dots of a whole
    // row of comparisons.
    void writeRepeated(char c, std::size_t count);
    void writeInteger(std::int32_t value);
    void endLine();

    [[nodiscard]] std::string_view name() const { return file_.name(); }
    [[nodiscard]] FileMode mode() const { return mode_; }
    // After a failed open: no entry of the name is there under any case,
    // which alone makes the file a missing one.
    [[nodiscard]] bool absent() const { return file_.absent(); }
    // The new file has been put in place of the named one.
    [[nodiscard]] bool replaced() const { return file_.replaced(); }
    // The number of the line the next byte read belongs to, from 1.
    [[nodiscard]] std::uint32_t lineNumber() const { return line_; }
    // "NAME:LINE", the way a diagnostic names a place in the file.
    [[nodiscard]] TextBuilder<nameCapacity + 12> position(std::uint32_t line) const
    {
        TextBuilder<nameCapacity + 12> where;
        where.add(name()).add(':').addDecimal(line);
        return where;
    }

private:
    [[nodiscard]] bool gated() const { return io_.pending.held(); }
    // False, with the failure held, when the file is not open in that mode.
    bool requireMode(FileMode wanted);
    bool requireReading() { return requireMode(FileMode::reading); }
    bool requireWriting() { return requireMode(FileMode::writing); }

    // The next byte, or -1 when the data has ended or a read failed; kept
    // here so that the line loops need no call for it.
    int peekByte()
    {
        if (readPos_ == readEnd_ && !refill())
            return -1;
        return buffer_[readPos_];
    }
    void consumeByte() { ++readPos_; }
    bool refill();
    void findMark();
    std::size_t readAt(std::size_t offset);
    [[nodiscard]] std::size_t ordinaryRun(std::size_t size) const;
    void noticeLineFeeds(const std::uint8_t* bytes, std::size_t size);
    void noticeCarriageReturnAlone(std::uint32_t line);
    // True when a write may go ahead: no failure held, and open for writing.
    bool writable() { return !gated() && requireWriting(); }
    void holdError(SystemError error);

    IoContext& io_;
    FileMode mode_ = FileMode::closed;
    SharedFile file_;
    // Where a file's written bytes go, through the buffer below; the
    // console has no use for it.
    ReplacementOutput replacement_;
    // Where every write goes: replacement_, or the console writer.
    TextOutput& output_;

    std::size_t readPos_ = 0;
    std::size_t readEnd_ = 0;
    // Where the first end-of-file mark of the transfer stands, or readEnd_:
    // reading never passes it.
    std::size_t markAt_ = 0;
    bool exhausted_ = false;
    std::uint32_t line_ = 1;
    std::uint32_t numberLine_ = 1;
    bool cut_ = false;
    FormatScan scan_;
    // Kept across openings: the attendance file is read several times.
    unsigned warned_ = 0;

    // Not zeroed: only bytes read or written are used, so a run never
    // faults in pages it does not fill. Last, so the members before it
    // share no page with it. Reading and writing share it: a file is never
    // open for both at once.
    std::array<std::uint8_t, transferSize> buffer_;
};

} // namespace zyl
