// SPDX-License-Identifier: MIT
#include "records/loaders.h"
#include "run/run_state.h"

namespace zyl {

// Creates the score table from the attendance list, every attendee at
// score 1. The table appears whole when the file is closed, or not at all.
Outcome runFirst(RunState& state)
{
    TextFile& console = state.console;
    TextFile& table = state.tableFile;
    PendingError& pending = state.io.pending;

    for (std::string_view line :
         {"o----------------------------------o", "| ZYL.HI NOT FOUND ... CREATING ...|",
          "o----------------------------------o"}) {
        console.writeText(line);
        console.endLine();
    }
    if (auto o = pending.check(at::firstRunBox); o.ends())
        return o;

    if (auto o = loadAttendance(state.io, state.attendanceFile, console, state.attendance,
                                at::firstRunLoad);
        o.ends())
        return o;
    if (auto o = pending.check(at::firstRunLoad); o.ends())
        return o;

    table.createForWriting();
    if (auto o = pending.check(at::firstRunCreate); o.ends())
        return o;

    const AttendanceList& list = state.attendance;
    for (std::int16_t i = 0; i <= list.count; ++i) {
        std::string_view name = list.names[static_cast<std::size_t>(i)].view();
        console.writeText(name);
        console.endLine();
        if (!name.empty()) {
            table.writeText(name);
            table.endLine();
            table.writeText("1");
            table.endLine();
        }
        if (auto o = pending.check(at::firstRunRecord); o.ends())
            return o;
    }

    if (auto o = commitTable(state, at::firstRunClose); o.ends())
        return o;
    return Outcome::finished();
}

} // namespace zyl
