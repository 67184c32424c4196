#include "run/run.h"

#include "records/loaders.h"
#include "run/run_state.h"
#include "textio/failure_codes.h"
#include "textio/stop_report.h"

namespace zyl {

namespace {

Outcome start(RunState& state)
{
    state.console.clearScreen();
    if (auto o = loadAttendance(state.io, state.attendanceFile, state.console, state.attendance);
        o.ends())
        return o;
    state.tableFile.assign(scoreTableFileName);
    state.table.count = 0;
    state.attendance.count = 0;

    if (state.tableFile.openForReading())
        return runUpdate(state);
    // Only a table that is not there is made anew. One that is there but
    // cannot be opened must not be overwritten by a fresh one.
    if (state.io.pending.code() != failure::fileNotFound)
        return state.io.pending.check(at::tableOpen);
    state.io.pending.take();
    return runFirst(state);
}

// Ends the run the one way every path shares: nothing half-written stays
// behind, the console output is complete, and a stop is reported.
int finish(RunState& state, Outcome outcome)
{
    state.tableFile.abandon();
    state.attendanceFile.abandon();
    int flushError = state.console.flushConsole();
    if (!outcome.isStop() && flushError != 0) {
        state.io.holdSystemError(flushError, state.console.name());
        outcome = state.io.pending.check(at::consoleAtEnd);
    }
    if (!outcome.isStop())
        return 0;
    writeStopMessage(state.io.platform, outcome);
    writeDiagnostic(state.io.platform, state.io.pending);
    return outcome.code();
}

} // namespace

int run(Platform& platform)
{
    RunState state(platform);
    Outcome outcome = start(state);
    return finish(state, outcome);
}

} // namespace zyl
