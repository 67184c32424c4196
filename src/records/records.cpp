// SPDX-License-Identifier: MIT
#include "records/records.h"

#include "failure/failure.h"
#include "text/text_builder.h"

namespace zyl {

namespace {

void warnIfNameCut(TextFile& file, std::uint32_t line)
{
    if (!file.lineWasCut())
        return;
    TextBuilder<128> text;
    text.add("a name line longer than ")
        .addDecimal(ShortText::capacity)
        .add(" bytes; only its first ")
        .addDecimal(ShortText::capacity)
        .add(" count");
    file.warnOnce(Warning::longName, file.position(line).view(), text.view());
}

Outcome readScoreRecord(IoContext& io, TextFile& file, ScoreEntry& entry)
{
    std::uint32_t line = file.lineNumber();
    file.readLine(entry.name);
    warnIfNameCut(file, line);
    file.skipLine();
    if (auto o = io.pending.stopIfHeld(stops::tableName); o.endsRun())
        return o;
    // A failed read here is held and stops the record at its score.
    bool scoreLineMissing = file.atEnd();
    std::int32_t number = file.readInteger();
    entry.score =
        static_cast<Score>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(number)));
    if (number != entry.score) {
        TextBuilder<160> text;
        text.add("the score ")
            .addDecimal(number)
            .add(" lies outside -32768..32767; its low 16 bits are kept, so it reads as ")
            .addDecimal(entry.score);
        file.warnOnce(Warning::scoreOutOfRange, file.position(file.numberLine()).view(),
                      text.view());
    }
    file.skipLine();
    if (auto o = io.pending.stopIfHeld(stops::tableScore); o.endsRun())
        return o;
    // The ranked write leaves a record with an empty name out, and needs no
    // word on its missing score.
    if (entry.name.empty()) {
        TextBuilder<128> text;
        text.add("this name line is empty, so the record and its score ")
            .addDecimal(entry.score)
            .add(" are left out of the new table");
        file.warnOnce(Warning::emptyName, file.position(line).view(), text.view());
    } else if (scoreLineMissing) {
        file.warnOnce(Warning::scoreLineMissing, file.position(line).view(),
                      "the table ends after this name line, so the record gets the score 0");
    }
    return Outcome::proceed();
}

} // namespace

void holdOverLimit(PendingError& pending, std::string_view file, std::string_view lead,
                   std::int16_t limit, std::string_view what)
{
    TextBuilder<128> reason;
    reason.add(lead)
        .add("more than ")
        .addDecimal(limit)
        .add(' ')
        .add(what)
        .add("; the limit is ")
        .addDecimal(limit);
    pending.hold(failure::tooManyEntries, file, reason.view());
}

void writeScoreRecord(TextFile& file, std::string_view name, Score score)
{
    file.writeText(name);
    file.endLine();
    file.writeInteger(score);
    file.endLine();
}

Outcome loadAttendance(IoContext& io, TextFile& file, Console& console, AttendanceList& list,
                       AttendanceLoad load, Location openFailure)
{
    file.assign(attendanceFileName);
    if (!file.openForReading()) {
        const SystemError why = file.openFailure();
        // In a removed directory nothing is there to announce.
        if (why.is(SystemError::Condition::directoryRemoved))
            return io.pending.stopIfHeld(openFailure);
        // The notice is written with nothing held; the failure is held
        // again after it.
        io.pending.take();
        console.writeText("ERROR! WIRKLICH.DA NOT FOUND ... ABORTING ...");
        console.endLine();
        // One gone since, or a name that leads nowhere, would drop the
        // day's raises unseen.
        const bool missing = why.is(SystemError::Condition::absent);
        if (missing && load == AttendanceLoad::first) {
            writeDiagnostic(io.platform, file.name(), {}, why);
            return Outcome::finished();
        }
        file.holdOpenFailure(why, missing ? "gone since the run began" : "");
        return io.pending.stopIfHeld(openFailure);
    }

    list.count = 0;
    // Checked at every load: the file may have been replaced since the last.
    Location refusal = stops::attendanceForm;
    bool refused = file.refusedBeforeFirstLine();
    while (!refused && !file.atEnd()) {
        if (list.count == maxAttendees) {
            holdOverLimit(io.pending, file.name(), "", maxAttendees, "names");
            refusal = stops::attendanceTooLong;
            refused = true;
            break;
        }
        std::uint32_t line = file.lineNumber();
        file.readLine(list.names[static_cast<std::size_t>(list.count)]);
        warnIfNameCut(file, line);
        file.skipLine();
        file.skipLine();
        ++list.count;
    }
    list.names[static_cast<std::size_t>(list.count)].clear();
    refused = refused || file.refusedAfterLastLine();
    // A later load that read other bytes than the first is told as a change
    // of the file, not as a fault of the list; a read failure leaves
    // nothing to compare.
    if (refused || !io.pending.held()) {
        if (SystemError changed = file.compareWithFirstReading()) {
            io.holdSystemError(changed, file.name());
            return io.pending.stopIfHeld(openFailure);
        }
    }
    if (refused)
        return io.pending.stopIfHeld(refusal);
    // Not kept open until the next load: a pipe's next writer must not
    // write into this reading end and go, and then be waited for.
    if (!file.close())
        return io.pending.stopIfHeld(openFailure);
    return Outcome::proceed();
}

Outcome loadScoreTable(IoContext& io, TextFile& file, ScoreTable& table)
{
    PendingError& pending = io.pending;
    table.count = 0;
    if (file.refusedBeforeFirstLine())
        return pending.stopIfHeld(stops::tableForm);
    for (;;) {
        bool atEnd = file.atEnd();
        if (auto o = pending.stopIfHeld(stops::tableEndTest); o.endsRun())
            return o;
        if (atEnd) {
            // The blank slot takes part in every pass; nothing of an
            // earlier load may linger in it.
            table.entries[static_cast<std::size_t>(table.count)] = {};
            return file.refusedAfterLastLine() ? pending.stopIfHeld(stops::tableForm)
                                               : Outcome::proceed();
        }
        if (table.count == maxRecords) {
            holdOverLimit(pending, file.name(), "", maxRecords, "records");
            return pending.stopIfHeld(stops::tableTooLong);
        }
        if (auto o =
                readScoreRecord(io, file, table.entries[static_cast<std::size_t>(table.count)]);
            o.endsRun())
            return o;
        ++table.count;
    }
}

} // namespace zyl
