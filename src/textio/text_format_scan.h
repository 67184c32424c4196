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
    void feed(const std::uint8_t* bytes, std::size_t size)
    {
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
            mark_ = found != nullptr;
            bytes += before;
            size -= before;
        }
        textAfterMark_ = textAfterMark_ ||
            std::any_of(bytes, bytes + size, [](std::uint8_t b) { return b > ' '; });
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

private:
    static constexpr std::uint8_t carriageReturn = 13;
    static constexpr std::uint8_t lineFeed = 10;
    static constexpr std::uint8_t endOfFileMark = 26;

    std::array<std::uint8_t, 2> leading_{};
    std::size_t fed_ = 0;
    bool carriageReturn_ = false;
    bool lineFeed_ = false;
    bool mark_ = false;
    bool textAfterMark_ = false;
};

} // namespace zyl
