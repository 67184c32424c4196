// SPDX-License-Identifier: MIT
#include "records/name_index.h"

#include <cstring>

namespace zyl {

namespace {

// The last eight bytes of the text (all of a shorter one, the rest zero)
// with its length folded in: equal texts have equal keys.
std::uint64_t keyOf(const ShortText& text)
{
    std::uint64_t tail = 0;
    std::size_t size = text.length < sizeof tail ? text.length : sizeof tail;
    std::memcpy(&tail, text.bytes.data() + text.length - size, size);
    return tail ^ (static_cast<std::uint64_t>(text.length) << 56U);
}

std::size_t bucketOf(std::uint64_t key)
{
    // The high byte of a multiplicative hash: every byte of the key counts.
    constexpr std::uint64_t spread = 0x9E3779B97F4A7C15U;
    return static_cast<std::size_t>((key * spread) >> 56U);
}

} // namespace

NameIndex::NameIndex(const ScoreTable& table) : table_(table)
{
    // Filed from the top down, so that each chain runs in slot order.
    for (std::int16_t j = table.count; j >= 0; --j) {
        auto slot = static_cast<std::size_t>(j);
        std::uint64_t key = keyOf(table.entries[slot].name);
        std::size_t bucket = bucketOf(key);
        keys_[slot] = key;
        next_[slot] = first_[bucket];
        first_[bucket] = static_cast<Link>(slot + 1);
    }
}

std::int16_t NameIndex::matchFrom(const ShortText& name, std::uint64_t key, Link link) const
{
    for (; link != 0; link = next_[link - 1U]) {
        std::size_t slot = link - 1U;
        if (keys_[slot] != key)
            continue;
        const ShortText& other = table_.entries[slot].name;
        if (other.length == name.length &&
            std::memcmp(other.bytes.data(), name.bytes.data(), name.length) == 0)
            return static_cast<std::int16_t>(slot);
    }
    return none;
}

std::int16_t NameIndex::first(const ShortText& name) const
{
    std::uint64_t key = keyOf(name);
    return matchFrom(name, key, first_[bucketOf(key)]);
}

std::int16_t NameIndex::next(const ShortText& name, std::int16_t slot) const
{
    return matchFrom(name, keyOf(name), next_[static_cast<std::size_t>(slot)]);
}

} // namespace zyl
