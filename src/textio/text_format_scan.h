// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zyl {

// Forms of a file that the line rules would read without complaint but
// not as its writer meant, so that records would be lost or garbled.
enum class FormatFault : std::uint8_t {
    none,
    // Begins with FF FE or FE FF: two bytes to a character.
    utf16,
    // Holds line feeds but no carriage return before its first byte 26:
    // the whole file would be one line.
    lineFeedEnds,
    // Holds a byte above 32 after its first byte 26, which ends the data:
    // whatever follows it would be dropped.
    textAfterMark,
};

// What a file's bytes show of its form, gathered chunk by chunk as they
// arrive, so that a file of any size is judged on all of its bytes.
class FormatScan {
public:
    // The chunk of size bytes was read into base at offset; the bytes
    // before it since the last readOver are still there.
    void feed(const std::uint8_t* base, std::size_t offset, std::size_t size)
    {
        const std::uint8_t* bytes = base + offset;
        for (std::size_t i = 0; i < size && fed_ < leading_.size(); ++i)
            leading_[fed_++] = bytes[i];
        if (!mark_) {
            const void* found = std::memchr(bytes, endOfFileMark, size);
            std::size_t before = found == nullptr
                ? size
                : static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes);
            carriageReturn_ =
                carriageReturn_ || std::memchr(bytes, carriageReturn, before) != nullptr;
            lineFeed_ = lineFeed_ || std::memchr(bytes, lineFeed, before) != nullptr;
            if (found == nullptr)
                return;
            // Only now are the lines before the mark worth counting.
            mark_ = true;
            markLine_ += countReturns(base, offset + before);
            bytes += before;
            size -= before;
        }
        textAfterMark_ = textAfterMark_ ||
            std::any_of(bytes, bytes + size, [](std::uint8_t b) { return b > ' '; });
    }

    // The first end bytes of base, all fed, are about to be read over: the
    // line ends among them that were not counted yet are counted now.
    void readOver(const std::uint8_t* base, std::size_t end)
    {
        if (!mark_)
            markLine_ += countReturns(base, end);
        uncountedFrom_ = 0;
    }

    // The fault the bytes fed so far prove. Line feeds alone prove nothing
    // until the file is complete or a byte 26 ends the data.
    [[nodiscard]] FormatFault fault(bool complete) const
    {
        if (fed_ == leading_.size() &&
            ((leading_[0] == 0xFF && leading_[1] == 0xFE) ||
             (leading_[0] == 0xFE && leading_[1] == 0xFF)))
            return FormatFault::utf16;
        if (lineFeed_ && !carriageReturn_ && (mark_ || complete))
            return FormatFault::lineFeedEnds;
        if (textAfterMark_)
            return FormatFault::textAfterMark;
        return FormatFault::none;
    }

    // The line on which the first byte 26 stands, from 1.
    [[nodiscard]] std::uint32_t markLine() const { return markLine_; }

private:
    static constexpr std::uint8_t carriageReturn = 13;
    static constexpr std::uint8_t lineFeed = 10;
    static constexpr std::uint8_t endOfFileMark = 26;

    // The line ends among the bytes of base from the first not yet
    // counted up to end; one search a line rather than a look at every byte.
    std::uint32_t countReturns(const std::uint8_t* base, std::size_t end)
    {
        std::uint32_t returns = 0;
        const std::uint8_t* bytes = base + std::min(uncountedFrom_, end);
        const std::uint8_t* stop = base + end;
        while (const void* found =
                   std::memchr(bytes, carriageReturn, static_cast<std::size_t>(stop - bytes))) {
            ++returns;
            bytes = static_cast<const std::uint8_t*>(found) + 1;
        }
        uncountedFrom_ = end;
        return returns;
    }

    std::array<std::uint8_t, 2> leading_{};
    std::size_t fed_ = 0;
    bool carriageReturn_ = false;
    bool lineFeed_ = false;
    bool mark_ = false;
    bool textAfterMark_ = false;
    std::uint32_t markLine_ = 1;
    // Where in the buffer the bytes begin whose line ends are not counted.
    std::size_t uncountedFrom_ = 0;
};

} // namespace zyl
