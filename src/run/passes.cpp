// SPDX-License-Identifier: MIT
#include "ranking/rank_table.h"
#include "run/run.h"
#include "text/text_builder.h"

#include <algorithm>
#include <initializer_list>

namespace zyl {

namespace {

// Carries out a run once the table file has been looked for: runFirst writes a new table from the
// attendance list, while runUpdate loads the old one, raises the scores of those listed, ranks and
// rewrites it, and appends newcomers. The helpers work on the lists, files and pending error of
// one RunState. A failed step leaves its error held in io.pending, and the next stopIfHeld turns
// it into a stop at the location it is given, so the order of checks decides what is reported.
// Both paths put the new table in place only through commitTable.
constexpr Score highestScore = 32767;

// The console's output goes first: one that cannot be written stops the
// run while the old table still stands.
Outcome commitTable(RunState& state, Location where)
{
    // An error still held from the last writes ends the run here, so commit is never reached with
    // one pending.
    if (auto o = state.io.pending.stopIfHeld(where); o.endsRun())
        return o;
    // flush returns its error instead of holding it, so it is put into pending by hand before
    // stopIfHeld can report it.
    if (SystemError error = state.console.flush(); error) {
        state.io.holdSystemError(error, Console::name);
        return state.io.pending.stopIfHeld(where);
    }
    if (!state.tableFile.commit())
        return state.io.pending.stopIfHeld(where);
    return Outcome::proceed();
}

// Refills state.attendance in place. A read failure can come back as proceed with the error still
// held, so each caller needs a check of pending before it acts on the names.
Outcome loadAttendanceAgain(RunState& state, Location openFailure)
{
    return loadAttendance(state.io, state.attendanceFile, state.console, state.attendance,
                          AttendanceLoad::again, openFailure);
}

Outcome writeLines(Console& console, const PendingError& pending,
                   std::initializer_list<std::string_view> lines, Location where)
{
    for (std::string_view line : lines) {
        console.writeText(line);
        console.endLine();
        if (auto o = pending.stopIfHeld(where); o.endsRun())
            return o;
    }
    return Outcome::proceed();
}

void warnHeldAtHighest(TextFile& table, const ShortText& name)
{
    TextBuilder<320> text;
    text.add("the score of ")
        .addQuoted(name.view())
        .add(" stays at ")
        .addDecimal(highestScore)
        .add(": it cannot rise further");
    table.warnOnce(Warning::scoreAtHighest, table.name(), text.view());
}

// The names of one table most often differ at their end ("MEMBER 17",
// "MEMBER 18"), so the last byte is compared first: 5 % of a worst-case
// run on tmpfs, 2 % on ext4.
bool sameName(const ShortText& a, const ShortText& b)
{
    // The zero test must come first: length - 1 of an empty name would index far outside its
    // bytes. Two empty names go on to a == b.
    return a.length == b.length &&
        (a.length == 0 || a.bytes[a.length - 1U] == b.bytes[b.length - 1U]) && a == b;
}

// One point per listing; a score holds at the highest rather than turning
// over. A row's dots, one per comparison, go out before its comparisons.
Outcome raiseScores(RunState& state)
{
    const AttendanceList& list = state.attendance;
    ScoreTable& table = state.table;
    // The blank slot counts as well: 3 records give 4 slots, and with 2 names the loop runs 3
    // rows, 12 dots in all. The blank name only raises entries with an empty name, which
    // writeRanked leaves out.
    const auto slots = static_cast<std::size_t>(table.count) + 1;
    for (std::int16_t i = 0; i <= list.count; ++i) {
        const ShortText& name = list.names[static_cast<std::size_t>(i)];
        state.console.writeDots(slots);
        if (auto o = state.io.pending.stopIfHeld(stops::updateRaiseDot); o.endsRun())
            return o;
        // The search goes on past a match, so two records of one name both rise.
        for (std::size_t j = 0; j < slots; ++j) {
            ScoreEntry& entry = table.entries[j];
            if (!sameName(entry.name, name))
                continue;
            if (entry.score < highestScore)
                ++entry.score;
            else
                warnHeldAtHighest(state.tableFile, entry.name);
        }
    }
    return Outcome::proceed();
}

// Writes in slot order, so rankTable must have run before. Blank entries are skipped by their
// empty name, wherever ranking put them, and written counts only the records put out; it is added
// to, so the caller starts it at 0.
Outcome writeRanked(RunState& state, std::int16_t& written)
{
    const ScoreTable& table = state.table;
    for (std::int16_t j = 0; j <= table.count; ++j) {
        state.console.writeChar('.');
        const ScoreEntry& entry = table.entries[static_cast<std::size_t>(j)];
        if (!entry.name.empty()) {
            writeScoreRecord(state.tableFile, entry.name.view(), entry.score);
            ++written;
        }
        if (auto o = state.io.pending.stopIfHeld(stops::updatePass1); o.endsRun())
            return o;
    }
    return Outcome::proceed();
}

// Appends every attendee not in the table as loaded, at score 1; one who
// is listed k times is appended k times.
Outcome appendNewcomers(RunState& state, std::int16_t written)
{
    const AttendanceList& list = state.attendance;
    TextFile& file = state.tableFile;
    PendingError& pending = state.io.pending;
    const ScoreEntry* entries = state.table.entries.data();
    const auto slots = static_cast<std::size_t>(state.table.count) + 1;
    for (std::int16_t i = 0; i <= list.count; ++i) {
        const ShortText& name = list.names[static_cast<std::size_t>(i)];
        // A dot per slot even past a match; the row goes out first, so the
        // search itself may stop early.
        state.console.writeDots(slots);
        // The blank slot is searched too, so an empty attendance name is found there and appends
        // nothing.
        bool found = std::any_of(entries, entries + slots,
                                 [&name](const ScoreEntry& e) { return sameName(e.name, name); });
        // Also catches a read failure left held by the reload, before any newcomer is written.
        if (auto o = pending.stopIfHeld(stops::updatePass2); o.endsRun())
            return o;
        if (found)
            continue;
        // The next run could not load a table longer than this.
        if (written == maxRecords) {
            // With 99 records written, a first newcomer makes 100 and a second stops the run here,
            // before commitTable.
            holdOverLimit(pending, file.name(), "the table would have ", maxRecords, "records");
            return pending.stopIfHeld(stops::updatePass2);
        }
        writeScoreRecord(file, name.view(), 1);
        ++written;
        if (auto o = pending.stopIfHeld(stops::updatePass2); o.endsRun())
            return o;
    }
    return Outcome::proceed();
}

} // namespace

// A name listed twice gets two records of score 1 each. No limit test is needed, as the list holds
// at most 99 names and a table may hold 100.
Outcome runFirst(RunState& state)
{
    Console& console = state.console;
    PendingError& pending = state.io.pending;

    if (auto o = writeLines(console, pending,
                            {"o----------------------------------o",
                             "| ZYL.HI NOT FOUND ... CREATING ...|",
                             "o----------------------------------o"},
                            stops::firstRunBox);
        o.endsRun())
        return o;

    if (auto o = loadAttendanceAgain(state, stops::firstRunLoad); o.endsRun())
        return o;
    // The load can proceed with a read failure held; this stops the run before a table is created
    // from part of the list.
    if (auto o = pending.stopIfHeld(stops::firstRunLoad); o.endsRun())
        return o;

    state.tableFile.createForWriting();
    if (auto o = pending.stopIfHeld(stops::firstRunCreate); o.endsRun())
        return o;

    const AttendanceList& list = state.attendance;
    for (std::int16_t i = 0; i <= list.count; ++i) {
        std::string_view name = list.names[static_cast<std::size_t>(i)].view();
        console.writeText(name);
        console.endLine();
        if (!name.empty())
            writeScoreRecord(state.tableFile, name, 1);
        if (auto o = pending.stopIfHeld(stops::firstRunRecord); o.endsRun())
            return o;
    }

    if (auto o = commitTable(state, stops::firstRunClose); o.endsRun())
        return o;
    return Outcome::finished();
}

Outcome runUpdate(RunState& state)
{
    Console& console = state.console;
    const PendingError& pending = state.io.pending;
    if (auto o = loadScoreTable(state.io, state.tableFile, state.table); o.endsRun())
        return o;
    if (auto o = loadAttendanceAgain(state, stops::updateAttendance); o.endsRun())
        return o;

    console.writeText("INCREASING USERS' SCORE ");
    // Reports a failed attendance read as well, before a score is raised.
    if (auto o = pending.stopIfHeld(stops::updateHeading); o.endsRun())
        return o;
    if (auto o = raiseScores(state); o.endsRun())
        return o;
    console.endLine();
    if (auto o = pending.stopIfHeld(stops::updateRaiseDone); o.endsRun())
        return o;
    // The records are all in state.table by now, and the same file object is opened for writing
    // below.
    state.tableFile.close();
    if (auto o = pending.stopIfHeld(stops::updateTableClose); o.endsRun())
        return o;

    console.writeText("BuBbLeSoRTiNg ");
    if (auto o = pending.stopIfHeld(stops::updateRankHeading); o.endsRun())
        return o;
    if (auto o = rankTable(state.table, console, pending); o.endsRun())
        return o;

    state.tableFile.createForWriting();
    if (auto o = pending.stopIfHeld(stops::updateCreate); o.endsRun())
        return o;
    console.endLine();
    if (auto o = writeLines(console, pending,
                            {"o------------------------------o", "| UPDATING ZYL.HI, PLEASE WAIT |",
                             "o------------------------------o"},
                            stops::updateBox);
        o.endsRun())
        return o;

    console.writeText("PASS 1 ");
    std::int16_t written = 0;
    if (auto o = writeRanked(state, written); o.endsRun())
        return o;
    console.endLine();
    console.writeText("PASS 2 ");
    if (auto o = pending.stopIfHeld(stops::updatePass2Heading); o.endsRun())
        return o;
    // Newcomers are those of the attendance file as it is now.
    if (auto o = loadAttendanceAgain(state, stops::updatePass2Attendance); o.endsRun())
        return o;
    if (auto o = appendNewcomers(state, written); o.endsRun())
        return o;
    // The table is replaced before the closing lines are printed, so a console failure after this
    // stops the run with the update already in place.
    if (auto o = commitTable(state, stops::updateCommit); o.endsRun())
        return o;

    console.writeChar('.');
    console.endLine();
    if (auto o = writeLines(console, pending,
                            {"FiNiSHED!", "",
                             "NOW YOU SHOULD DELETE ZYL.WHO AND WIRKLICH.DA - YOUR UT IS OVER :)",
                             "------------------------------------------------------------------",
                             "ZYL_HI.EXE ORIGINAL FILESIZE : 8032 BYTES",
                             "ZYL.PPE ORIGINAL FILESIZE : 10364 BYTES"},
                            stops::updateBanner);
        o.endsRun())
        return o;
    return Outcome::finished();
}

} // namespace zyl
