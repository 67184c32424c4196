// SPDX-License-Identifier: MIT
#include "records/loaders.h"

#include "textio/failure_codes.h"
#include "textio/stop_report.h"
#include "textio/text_builder.h"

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
        // The notice shows whatever kept the file from being read; only a
        // file that is not there is a normal end. Any other reason must not
        // pass for one: the run stops with it.
        PendingError cause = io.pending;
        io.pending.take();
        console.writeText(notFoundNotice);
        console.endLine();
        if (cause.code() != failure::fileNotFound) {
            io.pending = cause;
            return io.pending.check(openFailure);
        }
        writeDiagnostic(io.platform, cause);
        return Outcome::finished();
    }

    // A later load may find fewer names than an earlier one; none of the
    // earlier ones may linger in the blank slot. The slots above it are
    // never visited, so only the blank slot is cleared, not the whole list.
    list.count = 0;
    while (!file.atEnd()) {
        if (list.count == maxAttendees) {
            list.names[static_cast<std::size_t>(list.count)].clear();
            TextBuilder<96> reason;
            reason.add("more than ")
                .addDecimal(maxAttendees)
                .add(" names; the limit is ")
                .addDecimal(maxAttendees);
            io.pending.hold(failure::tooManyEntries, file.name(), reason.view());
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
    return Outcome::proceed();
}

} // namespace zyl
