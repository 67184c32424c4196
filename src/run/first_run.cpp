// SPDX-License-Identifier: MIT
#include "records/score_record.h"
#include "run/console_lines.h"
#include "run/run_state.h"

namespace zyl {

// Creates the score table from the attendance list, every attendee at
// score 1. The table appears whole when it is committed, or not at all.
Outcome runFirst(RunState& state)
{
    TextFile& console = state.console;
    TextFile& table = state.tableFile;
    PendingError& pending = state.io.pending;

    if (auto o = writeLines(console, pending,
                            {"o----------------------------------o",
                             "| ZYL.HI NOT FOUND ... CREATING ...|",
                             "o----------------------------------o"},
                            at::firstRunBox);
        o.ends())
        return o;

    // Needed although the list was loaded at the start, because start() has since set its count to
    // 0.
    if (auto o = loadAttendanceAgain(state, at::firstRunLoad); o.ends())
        return o;
    // A load can return proceed with a read failure still held; it must stop the run before a
    // table is made from a partial list.
    if (auto o = pending.stopIfHeld(at::firstRunLoad); o.ends())
        return o;

    table.createForWriting();
    if (auto o = pending.stopIfHeld(at::firstRunCreate); o.ends())
        return o;

    const AttendanceList& list = state.attendance;
    // With 3 names this visits slots 0 to 3: the blank slot 3 gives an empty console line but no
    // record.
    for (std::int16_t i = 0; i <= list.count; ++i) {
        std::string_view name = list.names[static_cast<std::size_t>(i)].view();
        console.writeText(name);
        console.endLine();
        if (!name.empty())
            writeScoreRecord(table, name, 1);
        if (auto o = pending.stopIfHeld(at::firstRunRecord); o.ends())
            return o;
    }

    // Returning before this point leaves the new table uncommitted, and finish() then abandons it.
    if (auto o = commitTable(state, at::firstRunClose); o.ends())
        return o;
    return Outcome::finished();
}

} // namespace zyl
