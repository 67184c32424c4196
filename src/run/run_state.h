// SPDX-License-Identifier: MIT
#pragma once

#include "records/records.h"
#include "shared_directory/run_lock.h"

namespace zyl {

// Everything a run works on, from its start to its end; the lists are
// run()'s, made once for the process.
struct RunState {
    RunState(Platform& platform, AttendanceList& attendanceList, ScoreTable& scoreTable)
        : io{platform, {}}, lock(io, lockFileName, scoreTableFileName.data()), console(io),
          attendanceFile(io, "file", FileRole::readOnly), tableFile(io, "table"),
          attendance(attendanceList), table(scoreTable)
    {
    }

    IoContext io;
    RunLock lock;
    Console console;
    TextFile attendanceFile;
    TextFile tableFile;
    AttendanceList& attendance;
    ScoreTable& table;
};

// Hands the console's collected output to the system, then puts the new
// table in place: a console that cannot be written stops the run while
// the old table still stands.
Outcome commitTable(RunState& state, Location where);

// Loads the attendance file as it is now, after the load at the start.
Outcome loadAttendanceAgain(RunState& state, Location openFailure);

Outcome runFirst(RunState& state);
Outcome runUpdate(RunState& state);

} // namespace zyl
