// SPDX-License-Identifier: MIT
#pragma once

#include "records/records.h"
#include "textio/pending_error.h"
#include "textio/run_lock.h"
#include "textio/step_locations.h"
#include "textio/text_file.h"

namespace zyl {

// The file whose lock lets one run at a time work on the table.
inline constexpr const char* lockFileName = "zyl.hi.lock";

// Everything a run works on; it lives from the start to the end of the run.
// The two lists are kept elsewhere, as they are large.
struct RunState {
    RunState(Platform& platform, AttendanceList& attendanceList, ScoreTable& scoreTable)
        : io{platform, {}}, lock(io, lockFileName, scoreTableFileName.data()),
          console(io, BindToConsole{}), attendanceFile(io), tableFile(io),
          attendance(attendanceList), table(scoreTable)
    {
    }

    IoContext io;
    RunLock lock;
    TextFile console;
    TextFile attendanceFile;
    TextFile tableFile;
    AttendanceList& attendance;
    ScoreTable& table;
};

// Hands the console's collected output to the system, then puts the new
// table in place: a console that cannot be written stops the run while
// the old table still stands.
Outcome commitTable(RunState& state, Location where);

Outcome runFirst(RunState& state);
Outcome runUpdate(RunState& state);

} // namespace zyl
