// SPDX-License-Identifier: MIT
#pragma once

#include "records/records.h"

#include <array>
#include <cstdint>

namespace zyl {

// Finds the table slots that hold a name without comparing the name with
// every slot. Each slot is filed under a number drawn from its name's
// length and last eight bytes; only the slots filed under the number of
// the name looked for are compared with it, byte for byte. Names of one
// table often share a long beginning ("MEMBER 17", "MEMBER 18") and differ
// at the end, so few other slots share a number.
//
// The index covers slots 0 to count inclusive, the blank slot included, as
// the table held them when it was made; it holds a reference to the table,
// whose names must not change while it is used.
class NameIndex {
public:
    static constexpr std::int16_t none = -1;

    explicit NameIndex(const ScoreTable& table);

    // The lowest slot whose name equals name, or none.
    [[nodiscard]] std::int16_t first(const ShortText& name) const;
    // The next slot above slot whose name equals name, or none.
    [[nodiscard]] std::int16_t next(const ShortText& name, std::int16_t slot) const;

private:
    // A slot number plus one, so that 0 ends a chain.
    using Link = std::uint8_t;
    static_assert(tableSlots < 256);
    static constexpr std::size_t bucketCount = 256;

    [[nodiscard]] std::int16_t matchFrom(const ShortText& name, std::uint64_t key, Link link) const;

    const ScoreTable& table_;
    std::array<Link, bucketCount> first_{};
    std::array<Link, tableSlots> next_{};
    std::array<std::uint64_t, tableSlots> keys_{};
};

} // namespace zyl
