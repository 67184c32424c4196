// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zyl {

// A file read several times in a run is one list: the bytes of its first
// reading are kept, and every later reading must repeat them, whatever
// the file's identity or times say. A copy saved with the same bytes goes
// on; an overwrite of the same size with its time set back does not.
class RepeatedReading {
public:
    // A reading starts; the first one of the run is kept.
    void begin();
    // The bytes as they are read.
    void take(std::span<const std::uint8_t> bytes);
    // At the end of a reading: whether it was the first or repeated it.
    [[nodiscard]] bool repeatsFirst();

private:
    // The first reading is kept byte for byte as far as this goes (more
    // than the longest list a run takes); what lies past it is compared by
    // a 64-bit FNV-1a hash.
    static constexpr std::size_t keptBytes = 65536;
    static constexpr std::uint64_t hashBasis = 14695981039346656037ULL;

    std::array<std::uint8_t, keptBytes> first_;
    std::uint64_t firstLength_ = 0;
    std::uint64_t firstHash_ = 0;
    bool firstDone_ = false;
    std::uint64_t length_ = 0;
    std::uint64_t hash_ = hashBasis;
    bool differs_ = false;
};

} // namespace zyl
