// SPDX-License-Identifier: MIT
#pragma once

#include "records/records.h"
#include "shared_directory/run_lock.h"

#include <optional>
#include <span>

namespace zyl {

// Answers --help, --version or an unknown option without touching a file
// and returns the status; the first such argument counts, "--" ends the
// options. Where '/' starts an option, "/?" is --help and any other "/..."
// is unknown. Returns nothing when the run should go ahead.
std::optional<int> answerInformationRequest(Platform& platform,
                                            std::span<const char* const> arguments);

// One whole run in the current directory; returns the exit status.
int run(Platform& platform);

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

Outcome runFirst(RunState& state);
Outcome runUpdate(RunState& state);

} // namespace zyl
