// SPDX-License-Identifier: MIT
#include "run/run.h"

#include "failure/failure.h"
#include "shared_directory/file_replacement.h"
#include "shared_directory/interrupt_registry.h"
#include "text/text_builder.h"

#include <optional>

namespace zyl {

namespace {

Outcome start(RunState& state)
{
    // The attendance file is read up to three times; each read must be of
    // the one list the first read found.
    state.attendanceFile.compareReadings();
    state.console.clearScreen();
    if (auto o = loadAttendance(state.io, state.attendanceFile, state.console, state.attendance,
                                AttendanceLoad::first, stops::startAttendance);
        o.endsRun())
        return o;
    TextFile& table = state.tableFile;
    table.assign(scoreTableFileName);
    // The table is found once: its lock file, its new copy, the sweep of
    // copies left behind and the rename all go where it really is.
    table.findOnce();
    const FilePlace& place = table.place();

    // From here to the end of the run no other run works on the table, so
    // the choice between a first run and an update cannot go stale.
    if (!state.lock.acquire(place, table.foundRegularFile() ? &place.facts() : nullptr))
        return state.io.pending.stopIfHeld(stops::runLock);

    if (table.openForReading()) {
        removeLeftoverCopies(state.io.platform, place);
        return runUpdate(state);
    }
    // Only a table that is not there is made anew. One that is there but
    // cannot be opened must not be overwritten by a fresh one.
    if (!table.openFailure().is(SystemError::Condition::absent))
        return state.io.pending.stopIfHeld(stops::tableOpen);
    state.io.pending.take();
    removeLeftoverCopies(state.io.platform, place);
    return runFirst(state);
}

int finish(RunState& state, Outcome outcome)
{
    state.tableFile.abandon();
    state.attendanceFile.abandon();
    SystemError flushError = state.console.flush();
    if (!outcome.isStop() && flushError) {
        state.io.holdSystemError(flushError, Console::name);
        outcome = state.io.pending.stopIfHeld(stops::consoleAtEnd);
    }
    state.lock.release();
    if (!outcome.isStop())
        return 0;
    writeStopMessage(state.io.platform, outcome);
    TextBuilder<640> reason;
    reason.add(state.io.pending.reason());
    // Running again would count the day twice.
    if (state.tableFile.replaced())
        reason.add(" (").add(state.tableFile.name()).add(" was updated)");
    writeDiagnostic(state.io.platform, state.io.pending.file(), reason.view());
    return outcome.code();
}

} // namespace

int run(Platform& platform)
{
    // Static, as the buffers would overflow a small stack, and left unzeroed,
    // so that a run faults in only the pages it fills (zeroing them cost
    // 8-12 % of a run). Each load rewrites every slot a pass visits, so no
    // earlier run in the process shows in them.
    static constinit AttendanceList attendance{};
    static constinit ScoreTable table{};
    static constinit std::optional<RunState> state;
    interruptRegistry::start(platform);
    state.emplace(platform, attendance, table);
    int status = finish(*state, start(*state));
    state.reset();
    return status;
}

} // namespace zyl
