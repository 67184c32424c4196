// SPDX-License-Identifier: MIT
#include "ranking/rank_table.h"

#include <utility>

namespace zyl {

Outcome rankTable(ScoreTable& table, TextFile& console, const PendingError& pending)
{
    auto& entries = table.entries;
    // A bubble sort whose passes end at the previous pass's last exchange:
    // every slot above it already holds its final entry.
    std::int16_t bound = table.count;
    while (bound > 0) {
        std::int16_t lastExchange = 0;
        for (std::int16_t j = 0; j < bound; ++j) {
            console.writeChar('.');
            if (auto o = pending.check(at::rankingDot); o.ends())
                return o;
            auto here = static_cast<std::size_t>(j);
            if (entries[here].score < entries[here + 1].score) {
                std::swap(entries[here], entries[here + 1]);
                lastExchange = j;
            }
        }
        bound = lastExchange;
    }
    console.writeText("");
    console.endLine();
    console.writeText("SORTiNG FiNiSHED!");
    console.endLine();
    return pending.check(at::rankingFinished);
}

} // namespace zyl
