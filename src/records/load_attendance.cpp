// SPDX-License-Identifier: MIT
#include "records/loaders.h"

#include "failure/failure.h"
#include "text/text_builder.h"
#include "textio/form_refusals.h"

namespace zyl {

namespace {

constexpr std::string_view notFoundNotice = "ERROR! WIRKLICH.DA NOT FOUND ... ABORTING ...";

// A later load of a file that the first one read without complaint has read
// other bytes, unless it is a pipe: that is told as a change of the file,
// not as a fault of the list.
Outcome stopRefused(IoContext& io, TextFile& file, AttendanceLoad load, Location refusal,
                    Location openFailure)
{
    if (load == AttendanceLoad::again) {
        PendingError refused = io.pending;
        io.pending.take();
        if (!file.sameBytesAsFirstReading())
            return io.pending.stopIfHeld(openFailure);
        io.pending = refused;
    }
    return io.pending.stopIfHeld(refusal);
}

} // namespace

void warnIfNameCut(TextFile& file, std::uint32_t line)
{
    if (!file.lineWasCut() || file.warned(Warning::longName))
        return;
    TextBuilder<128> text;
    text.add("a name line longer than ")
        .addDecimal(ShortText::capacity)
        .add(" bytes; only its first ")
        .addDecimal(ShortText::capacity)
        .add(" count");
    file.warnOnce(Warning::longName, file.position(line).view(), text.view());
}

Outcome loadAttendance(IoContext& io, TextFile& file, TextFile& console, AttendanceList& list,
                       AttendanceLoad load, Location openFailure)
{
    file.assign(attendanceFileName);
    if (!file.openForReading()) {
        // Only a file missing at the first load ends the run normally; one
        // gone since, or a name that leads nowhere, would drop the day's
        // raises unseen, so it stops the run.
        PendingError cause = io.pending;
        // A file that another program changed since the first load is
        // there, and in a removed directory nothing is; the notice would
        // say otherwise.
        if (file.changed() || file.directoryRemoved())
            return io.pending.stopIfHeld(openFailure);
        io.pending.take();
        console.writeText(notFoundNotice);
        console.endLine();
        bool missing = cause.code() == failure::fileNotFound && file.absent();
        if (missing && load == AttendanceLoad::first) {
            writeDiagnostic(io.platform, cause);
            return Outcome::finished();
        }
        io.pending = cause;
        if (missing) {
            TextBuilder<320> reason;
            reason.add("gone since the run began: ").add(cause.reason());
            io.pending.hold(cause.code(), cause.file(), reason.view());
        }
        return io.pending.stopIfHeld(openFailure);
    }

    // A shorter reload must not leave an old name in the blank slot; no pass
    // visits the slots above it, so they stay as they are.
    list.count = 0;
    // Checked at every load: the file may have been replaced since the last.
    if (refusedBeforeFirstLine(file, io.pending)) {
        list.names[0].clear();
        return stopRefused(io, file, load, at::attendanceForm, openFailure);
    }
    while (!file.atEnd()) {
        if (list.count == maxAttendees) {
            list.names[static_cast<std::size_t>(list.count)].clear();
            holdOverLimit(io.pending, file.name(), "", maxAttendees, "names");
            return stopRefused(io, file, load, at::attendanceTooLong, openFailure);
        }
        std::uint32_t line = file.lineNumber();
        file.readLine(list.names[static_cast<std::size_t>(list.count)]);
        warnIfNameCut(file, line);
        file.skipLine();
        // The second line of the pair is skipped whole.
        file.skipLine();
        ++list.count;
    }
    list.names[static_cast<std::size_t>(list.count)].clear();
    if (refusedAfterLastLine(file, io.pending))
        return stopRefused(io, file, load, at::attendanceForm, openFailure);
    if (!file.sameBytesAsFirstReading())
        return io.pending.stopIfHeld(openFailure);
    // Not kept open until the next load: a pipe's next writer must not
    // write into this reading end and go, and then be waited for.
    if (!file.close())
        return io.pending.stopIfHeld(openFailure);
    return Outcome::proceed();
}

} // namespace zyl
