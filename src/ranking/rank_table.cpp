// SPDX-License-Identifier: MIT
#include "ranking/rank_table.h"

#include <array>
#include <cstdint>
#include <utility>

namespace zyl {

Outcome rankTable(ScoreTable& table, Console& console, const PendingError& pending)
{
    // The sort exchanges slot numbers; the 258-byte entries move once, at
    // the end. Moving them at each exchange cost 10 % of a worst-case run on
    // ext4, 17 % on tmpfs.
    const auto last = static_cast<std::size_t>(table.count);
    using Slot = std::uint8_t;
    static_assert(tableSlots <= 256);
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
    // Moves the entry of slot order[i] into slot i, cycle by cycle, so that
    // each entry is copied once (the first of a cycle twice).
    for (std::size_t start = 0; start <= last; ++start) {
        if (order[start] == start)
            continue;
        ScoreEntry first = table.entries[start];
        std::size_t slot = start;
        while (order[slot] != start) {
            std::size_t next = order[slot];
            table.entries[slot] = table.entries[next];
            order[slot] = static_cast<Slot>(slot);
            slot = next;
        }
        table.entries[slot] = first;
        order[slot] = static_cast<Slot>(slot);
    }
    console.endLine();
    console.writeText("SORTiNG FiNiSHED!");
    console.endLine();
    return pending.stopIfHeld(stops::rankingFinished);
}

} // namespace zyl
