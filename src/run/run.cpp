// SPDX-License-Identifier: MIT
#include "run/run.h"

#include "failure/failure.h"
#include "records/loaders.h"
#include "run/run_state.h"
#include "shared_directory/interrupt_registry.h"
#include "shared_directory/leftover_copies.h"
#include "text/text_builder.h"

#include <cstddef>
#include <new>

namespace zyl {

namespace {

Outcome start(RunState& state)
{
    // The attendance file is read up to three times; each read must be of
    // the one list the first read found.
    state.attendanceFile.keepSameFile();
    state.consoleWriter.clearScreen();
    if (auto o = loadAttendance(state.io, state.attendanceFile, state.console, state.attendance,
                                AttendanceLoad::first, at::startAttendance);
        o.ends())
        return o;
    state.tableFile.assign(scoreTableFileName);
    state.table.count = 0;
    state.attendance.count = 0;
    // The table is found once: its lock file, its new copy, the sweep of
    // copies left behind and the rename all go where it really is.
    TextFile& table = state.tableFile;
    table.findOnce();
    const FilePlace& place = table.place();

    // From here to the end of the run no other run works on the table, so
    // the choice between a first run and an update cannot go stale.
    if (!state.lock.acquire(place, table.foundRegularFile() ? &place.facts() : nullptr))
        return state.io.pending.stopIfHeld(at::runLock);

    if (table.openForReading()) {
        removeLeftoverCopies(state.io.platform, place);
        return runUpdate(state);
    }
    // Only a table that is not there is made anew. One that is there but
    // cannot be opened must not be overwritten by a fresh one.
    if (!state.tableFile.absent())
        return state.io.pending.stopIfHeld(at::tableOpen);
    state.io.pending.take();
    removeLeftoverCopies(state.io.platform, place);
    return runFirst(state);
}

// The one way every run ends: an unfinished table removed, the console
// flushed, the lock let go, a stop reported.
int finish(RunState& state, Outcome outcome)
{
    state.tableFile.abandon();
    state.attendanceFile.abandon();
    SystemError flushError = state.consoleWriter.flush();
    if (!outcome.isStop() && flushError) {
        state.io.holdSystemError(flushError, state.consoleWriter.name());
        outcome = state.io.pending.stopIfHeld(at::consoleAtEnd);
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
    if (auto o = state.io.pending.stopIfHeld(where); o.ends())
        return o;
    if (SystemError error = state.consoleWriter.flush(); error) {
        state.io.holdSystemError(error, state.consoleWriter.name());
        return state.io.pending.stopIfHeld(where);
    }
    if (!state.tableFile.commit())
        return state.io.pending.stopIfHeld(where);
    return Outcome::proceed();
}

Outcome loadAttendanceAgain(RunState& state, Location openFailure)
{
    return loadAttendance(state.io, state.attendanceFile, state.console, state.attendance,
                          AttendanceLoad::again, openFailure);
}

namespace {

// Static, as they are large. Each load rewrites every slot a pass visits,
// so no earlier run in the process shows.
constinit AttendanceList attendanceList{};
constinit ScoreTable scoreTable{};

} // namespace

int run(Platform& platform)
{
    // Static too: the file buffers would overflow a small stack.
    alignas(RunState) static std::byte storage[sizeof(RunState)];
    interruptRegistry::start(platform);
    RunState* state =
        ::new (static_cast<void*>(storage)) RunState(platform, attendanceList, scoreTable);
    Outcome outcome = start(*state);
    int status = finish(*state, outcome);
    state->~RunState();
    return status;
}

} // namespace zyl
