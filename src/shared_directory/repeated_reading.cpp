// SPDX-License-Identifier: MIT
#include "shared_directory/repeated_reading.h"

#include <algorithm>
#include <cstring>

namespace zyl {

void RepeatedReading::begin()
{
    length_ = 0;
    hash_ = hashBasis;
    differs_ = false;
}

void RepeatedReading::take(std::span<const std::uint8_t> bytes)
{
    std::size_t n = 0;
    if (length_ < keptBytes) {
        // A chunk that crosses the limit is split: at length_ 65000, 1000 bytes give n = 536 to
        // keep or compare, and the other 464 go into the hash.
        n = std::min(bytes.size(), keptBytes - static_cast<std::size_t>(length_));
        std::uint8_t* kept = first_.data() + length_;
        // The length is checked before memcmp, as bytes of first_ past the first reading's end
        // were never filled.
        if (!firstDone_)
            std::memcpy(kept, bytes.data(), n);
        else if (length_ + n > firstLength_ || std::memcmp(kept, bytes.data(), n) != 0)
            differs_ = true;
    }
    constexpr std::uint64_t hashPrime = 1099511628211ULL;
    for (std::uint8_t byte : bytes.subspan(n))
        hash_ = (hash_ ^ byte) * hashPrime;
    length_ += bytes.size();
}

bool RepeatedReading::repeatsFirst()
{
    if (!firstDone_) {
        firstDone_ = true;
        firstLength_ = length_;
        firstHash_ = hash_;
        return true;
    }
    // The length catches a reading that stops early, though all its bytes matched.
    return !differs_ && length_ == firstLength_ && hash_ == firstHash_;
}

} // namespace zyl
