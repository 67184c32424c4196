// SPDX-License-Identifier: MIT
#pragma once

#include "records/records.h"

#include <array>
#include <cstdint>

namespace zyl {

// Finds the slots that hold a name without comparing it with every slot.
// Slots are filed by a hash of the name's length and last eight bytes, as
// the names of one table ("MEMBER 17", "MEMBER 18") differ most at the end.
// Covers slots 0 to count, the blank slot included, as they were when it
// was made; the table's names must not change while it is in use.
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
