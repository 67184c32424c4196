// SPDX-License-Identifier: MIT
#include "ranking/rank_table.h"

#include <array>
#include <cstdint>
#include <utility>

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

} // namespace

Outcome rankTable(ScoreTable& table, Console& console, const PendingError& pending)
{
    // The sort exchanges slot numbers; the 258-byte entries move once, at
    // the end. Moving them at each exchange cost 10 % of a worst-case run on
    // ext4, 17 % on tmpfs.
    const auto last = static_cast<std::size_t>(table.count);
    std::array<Slot, tableSlots> order{};
    for (std::size_t i = 0; i <= last; ++i)
        order[i] = static_cast<Slot>(i);
    // Each pass ends at the last exchange of the one before, as the slots
    // above it are final. Its dots, one per comparison, go out as one row
    // first; a failed write stops the run there, and a stopped run writes
    // no table, so the entries need not be placed.
    std::size_t bound = last;
    while (bound > 0) {
        console.writeDots(bound);
        if (auto o = pending.stopIfHeld(stops::rankingDot); o.endsRun())
            return o;
        std::size_t lastExchange = 0;
        for (std::size_t j = 0; j < bound; ++j) {
            // Only a lower score moves down: equal scores keep their order.
            if (table.entries[order[j]].score < table.entries[order[j + 1]].score) {
                std::swap(order[j], order[j + 1]);
                lastExchange = j;
            }
        }
        bound = lastExchange;
    }
    placeEntries(table.entries, order, last);
    console.endLine();
    console.writeText("SORTiNG FiNiSHED!");
    console.endLine();
    return pending.stopIfHeld(stops::rankingFinished);
}

} // namespace zyl
