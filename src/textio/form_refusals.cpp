// SPDX-License-Identifier: MIT
#include "textio/form_refusals.h"

#include "failure/failure.h"
#include "text/text_builder.h"

namespace zyl {

namespace {

// Turns a fault in a file's form into a held failure that names the place, says what is wrong and
// tells how to put it right. Both checks ask the file for its fault at their own moment and leave
// the rest to holdRefusal, which picks the message. With no fault nothing is held and the answer
// is false, so the caller can go on.
bool holdRefusal(TextFile& file, FormatFault fault, PendingError& pending)
{
    // The file name alone says where, unless the fault belongs to one line.
    TextBuilder<TextFile::nameCapacity + 12> where;
    where.add(file.name());
    TextBuilder<512> reason;
    switch (fault) {
    case FormatFault::none:
        return false;
    case FormatFault::utf16:
        reason
            .add("the file is UTF-16 text (it begins with a UTF-16 byte-order mark), not text "
                 "of one byte per character; nothing was changed; convert it in PowerShell "
                 "with (Get-Content ")
            .add(file.name())
            .add(") | Set-Content -Encoding ascii ")
            .add(file.name());
        break;
    case FormatFault::lineFeedEnds:
        reason
            .add("its lines end in a line feed alone, so the whole file would read as one "
                 "line; nothing was changed; lines must end in CR LF: convert the file with "
                 "unix2dos ")
            .add(file.name())
            .add(" (from the dos2unix package)");
        break;
    // This fault has a line of its own, so the position of the mark's line replaces the bare file
    // name.
    case FormatFault::textAfterMark:
        where = file.position(file.markLine());
        reason.add("text follows a byte 26 (Ctrl+Z), which ends the data, so the lines after "
                   "it would be lost; nothing was changed; remove that byte 26, or the text "
                   "after it, in an editor");
        break;
    }
    // The status of a bad score: either way the file cannot be read as meant.
    pending.hold(failure::malformedNumber, where.view(), reason.view());
    return true;
}

} // namespace

bool refusedBeforeFirstLine(TextFile& file, PendingError& pending)
{
    return holdRefusal(file, file.formBeforeFirstLine(), pending);
}

bool refusedAfterLastLine(TextFile& file, PendingError& pending)
{
    return holdRefusal(file, file.formAfterLastLine(), pending);
}

} // namespace zyl
