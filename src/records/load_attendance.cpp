// SPDX-License-Identifier: MIT
#include "records/loaders.h"

#include "failure/failure_codes.h"
#include "failure/stop_report.h"
#include "failure/text_builder.h"

namespace zyl {

namespace {

constexpr std::string_view notFoundNotice = "ERROR! WIRKLICH.DA NOT FOUND ... ABORTING ...";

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
                       Location openFailure)
{
    file.assign(attendanceFileName);
    if (!file.openForReading()) {
        // The notice shows whatever kept the file from being read. Only a
        // file that is not there when the run begins is a normal end; one
        // that went away since, or a name that leads nowhere, would drop
        // the day's raises without a word, so the run stops with it.
        PendingError cause = io.pending;
        // A file that another program changed since the first load is
        // there, and in a removed directory nothing is; the notice would
        // say otherwise.
        if (file.changed() || file.directoryRemoved())
            return io.pending.check(openFailure);
        io.pending.take();
        console.writeText(notFoundNotice);
        console.endLine();
        bool firstLoad = openFailure.part == at::startAttendance.part &&
            openFailure.step == at::startAttendance.step;
        if (cause.code() == failure::fileNotFound && file.absent() && firstLoad) {
            writeDiagnostic(io.platform, cause);
            return Outcome::finished();
        }
        io.pending = cause;
        if (cause.code() == failure::fileNotFound && file.absent()) {
            TextBuilder<320> reason;
            reason.add("gone since the run began: ").add(cause.reason());
            io.pending.hold(cause.code(), cause.file(), reason.view());
        }
        return io.pending.check(openFailure);
    }

    // A later load may find fewer names than an earlier one; none of the
    // earlier ones may linger in the blank slot. The slots above it are
    // never visited, so only the blank slot is cleared, not the whole list.
    list.count = 0;
    // Checked at every load: the file may have been replaced since the last.
    if (file.refusedBeforeFirstLine()) {
        list.names[0].clear();
        return io.pending.check(at::attendanceForm);
    }
    while (!file.atEnd()) {
        if (list.count == maxAttendees) {
            list.names[static_cast<std::size_t>(list.count)].clear();
            holdOverLimit(io.pending, file.name(), "", maxAttendees, "names");
            return io.pending.check(at::attendanceTooLong);
        }
        std::uint32_t line = file.lineNumber();
        file.readLine(list.names[static_cast<std::size_t>(list.count)]);
        warnIfNameCut(file, line);
        file.skipLine();
        // The second line of the pair is passed over as a whole, as reading
        // its first 255 bytes and skipping the rest would.
        file.skipLine();
        ++list.count;
    }
    list.names[static_cast<std::size_t>(list.count)].clear();
    if (file.refusedAfterLastLine())
        return io.pending.check(at::attendanceForm);
    if (!file.unchangedSinceFirstOpen())
        return io.pending.check(openFailure);
    // Not kept open until the next load: a pipe's next writer must not
    // write into this reading end and go, and then be waited for.
    if (!file.close())
        return io.pending.check(openFailure);
    return Outcome::proceed();
}

} // namespace zyl
