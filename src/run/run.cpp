// SPDX-License-Identifier: MIT
#include "run/run.h"

#include "records/loaders.h"
#include "run/run_state.h"
#include "textio/failure_codes.h"
#include "textio/leftover_copies.h"
#include "textio/stop_report.h"
#include "textio/text_builder.h"

namespace zyl {

namespace {

Outcome start(RunState& state)
{
    state.console.clearScreen();
    if (auto o = loadAttendance(state.io, state.attendanceFile, state.console, state.attendance,
                                at::startAttendance);
        o.ends())
        return o;
    state.tableFile.assign(scoreTableFileName);
    state.table.count = 0;
    state.attendance.count = 0;

    // From here to the end of the run no other run works on the table, so
    // the choice between a first run and an update cannot go stale.
    if (!state.lock.acquire())
        return state.io.pending.check(at::runLock);

    if (state.tableFile.openForReading()) {
        removeLeftoverCopies(state.io.platform, state.tableFile.name());
        return runUpdate(state);
    }
    // Only a table that is not there is made anew. One that is there but
    // cannot be opened must not be overwritten by a fresh one.
    if (!state.tableFile.absent())
        return state.io.pending.check(at::tableOpen);
    state.io.pending.take();
    removeLeftoverCopies(state.io.platform, state.tableFile.name());
    return runFirst(state);
}

// Ends the run the one way every path shares: nothing half-written stays
// behind, the console output is complete, the next run may go on, and a
// stop is reported.
int finish(RunState& state, Outcome outcome)
{
    state.tableFile.abandon();
    state.attendanceFile.abandon();
    int flushError = state.console.flushConsole();
    if (!outcome.isStop() && flushError != 0) {
        state.io.holdSystemError(flushError, state.console.name());
        outcome = state.io.pending.check(at::consoleAtEnd);
    }
    state.lock.release();
    if (!outcome.isStop())
        return 0;
    writeStopMessage(state.io.platform, outcome);
    const PendingError& failure = state.io.pending;
    if (state.tableFile.replaced()) {
        // Running again would count the day twice.
        TextBuilder<640> reason;
        reason.add(failure.reason()).add(" (").add(state.tableFile.name()).add(" was updated)");
        writeDiagnostic(state.io.platform, failure.file(), reason.view());
    } else {
        writeDiagnostic(state.io.platform, failure);
    }
    return outcome.code();
}

} // namespace

Outcome commitTable(RunState& state, Location where)
{
    if (auto o = state.io.pending.check(where); o.ends())
        return o;
    if (int error = state.console.flushConsole(); error != 0) {
        state.io.holdSystemError(error, state.console.name());
        return state.io.pending.check(where);
    }
    state.tableFile.close();
    return state.io.pending.check(where);
}

namespace {

// In static storage, which is blank from the start without a byte of it
// being cleared or touched: a run touches only the slots it fills. Each
// load writes every slot a pass over its list visits, the blank slot
// included, so nothing of an earlier run in the same process shows.
constinit AttendanceList attendanceStorage{};
constinit ScoreTable tableStorage{};

} // namespace

int run(Platform& platform)
{
    RunState state(platform, attendanceStorage, tableStorage);
    Outcome outcome = start(state);
    return finish(state, outcome);
}

} // namespace zyl
