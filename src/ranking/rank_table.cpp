// SPDX-License-Identifier: MIT
#include "ranking/rank_table.h"

#include <array>
#include <cstdint>

namespace zyl {

namespace {

// Slot numbers of a table: at most tableSlots of them, so a byte each.
using Slot = std::uint8_t;
static_assert(tableSlots <= 256);

// Moves the entry of slot from[i] into slot i, cycle by cycle, so that each
// entry is copied once (the first of a cycle twice).
void placeEntries(std::array<ScoreEntry, tableSlots>& entries, std::array<Slot, tableSlots>& from,
                  std::size_t last)
{
    for (std::size_t start = 0; start <= last; ++start) {
        if (from[start] == start)
            continue;
        ScoreEntry first = entries[start];
        std::size_t slot = start;
        while (from[slot] != start) {
            std::size_t next = from[slot];
            entries[slot] = entries[next];
            from[slot] = static_cast<Slot>(slot);
            slot = next;
        }
        entries[slot] = first;
        from[slot] = static_cast<Slot>(slot);
    }
}

// The score above, the slot it came from below: one exchange moves both.
using Key = std::int32_t;
constexpr int slotBits = 8;
constexpr Key slotMask = (Key{1} << slotBits) - 1;

Key keyOf(Score score, std::size_t slot)
{
    return static_cast<Key>(score) * (Key{1} << slotBits) + static_cast<Key>(slot);
}

Slot slotOf(Key key)
{
    return static_cast<Slot>(key & slotMask);
}

// One bubble pass over slots 0 to bound; returns the slot of its last
// exchange, or 0. The rising key stays in a register.
std::size_t bubblePass(std::array<Key, tableSlots>& keys, std::size_t bound)
{
    std::size_t lastExchange = 0;
    Key moving = keys[0];
    for (std::size_t j = 0; j < bound; ++j) {
        Key next = keys[j + 1];
        // The lower score of the two, whatever their slots: a key below
        // the other's score with its slot cleared.
        bool exchange = moving < (next & ~slotMask);
        keys[j] = exchange ? next : moving;
        moving = exchange ? moving : next;
        lastExchange = exchange ? j : lastExchange;
    }
    keys[bound] = moving;
    return lastExchange;
}

} // namespace

Outcome rankTable(ScoreTable& table, TextFile& console, const PendingError& pending)
{
    // Only the keys are exchanged; the 258-byte entries move once, at the end.
    const auto last = static_cast<std::size_t>(table.count);
    std::array<Key, tableSlots> keys{};
    for (std::size_t i = 0; i <= last; ++i)
        keys[i] = keyOf(table.entries[i].score, i);
    // Each pass ends at the last exchange of the one before, as the slots
    // above it are final. Its dots, one per comparison, go out as one row
    // first; a failed write stops the run there, and a stopped run writes
    // no table, so the entries need not be placed.
    std::size_t bound = last;
    while (bound > 0) {
        console.writeRepeated('.', bound);
        if (auto o = pending.check(at::rankingDot); o.ends())
            return o;
        bound = bubblePass(keys, bound);
    }
    std::array<Slot, tableSlots> from{};
    for (std::size_t i = 0; i <= last; ++i)
        from[i] = slotOf(keys[i]);
    placeEntries(table.entries, from, last);
    console.writeText("");
    console.endLine();
    console.writeText("SORTiNG FiNiSHED!");
    console.endLine();
    return pending.check(at::rankingFinished);
}

} // namespace zyl
