// SPDX-License-Identifier: MIT
#include "failure/failure.h"

#include "text/terminal_escape.h"

#include <algorithm>
#include <span>

namespace zyl {

namespace {

// An empty doing leaves out its colon too, so the system's words stand alone. The builder goes
// back by value, and a caller's view of it lasts only as long as that builder.
TextBuilder<512> systemErrorReason(Platform& platform, SystemError error, std::string_view doing)
{
    TextBuilder<512> reason;
    if (!doing.empty())
        reason.add(doing).add(": ");
    reason.add(describeSystemError(platform, error));
    return reason;
}

} // namespace

// An empty text makes no call to the platform and counts as success.
SystemError writeToStream(Platform& platform, Stream stream, std::string_view text)
{
    while (!text.empty()) {
        std::size_t put = 0;
        std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
        SystemError error = platform.writeStream(stream, bytes, put, Wait::forRoom);
        // Without this a write that reports success but takes nothing would leave the text as it
        // was, and the loop would never end.
        if (!error && put == 0)
            error = SystemError::writeTookNothing();
        if (error)
            return error;
        // A short write goes on where it stopped: of 10 bytes with 4 taken, the next pass offers
        // the last 6.
        text.remove_prefix(put);
    }
    return {};
}

std::string_view describeSystemError(Platform& platform, SystemError error)
{
    using enum SystemError::Condition;
    if (error.is(writeCutShort))
        return "the system accepted only part of a write";
    if (error.is(isDirectory))
        return "Is a directory";
    if (error.is(replacedMeanwhile))
        return "another program replaced the file during the run; nothing was changed; run "
               "zyl_hi again";
    if (error.is(notRegularFile))
        return "not a regular file; it is not read";
    if (error.is(directoryRemoved))
        return "the directory the run was started in has been removed; change to the club's "
               "directory and run zyl_hi again";
    if (error.is(readingsDiffer))
        return "another program replaced or wrote the file during the run; nothing was changed; "
               "run zyl_hi again";
    if (error.is(linkNotFollowed))
        return "a link made by another user in a directory that others may write; it is not "
               "followed";
    return platform.describeError(error);
}

void IoContext::holdSystemError(SystemError error, std::string_view file, std::string_view doing)
{
    // The reason is a view into a temporary that dies with this statement; hold() puts the text
    // into its own builder before that. A code of 0 would count as nothing held.
    pending.hold(error.code(), file, systemErrorReason(platform, error, doing).view());
}

TextBuilder<1024> diagnosticLine(std::string_view file, std::string_view reason,
                                 std::string_view lineEnd)
{
    // Cut where too long, so that the line end always fits.
    TextBuilder<1024 - 2> text;
    // This builder has 1022 bytes, which leaves 2 of the 1024 below for a line end such as CR LF.
    text.add(programName).add(": ").add(file).add(": ").add(reason);
    TextBuilder<1024> line;
    line.add(text.view()).add(lineEnd);
    return line;
}

// One write, so that the lines of runs that share a stream do not mix: the
// help fits whole, and a diagnostic even with each of its bytes escaped.
SystemError writeMessageLines(Platform& platform, Stream stream, std::string_view text,
                              bool oneLine)
{
    // The buffer outlives the call, so it is emptied first, or the last message would go out
    // again.
    static TextBuilder<4096> out;
    out.clear();
    const ProcessFacts process = platform.process();
    const bool terminal =
        stream == Stream::output ? process.outputIsTerminal : process.errorIsTerminal;
    const Conventions& conventions = platform.conventions();
    while (!text.empty()) {
        // Without a '\n', find gives npos and the minimum takes the rest of the text.
        const std::size_t end = oneLine ? text.size() : std::min(text.find('\n'), text.size());
        if (terminal) {
            showOnTerminal(
                text.substr(0, end), conventions.strayC1BytesAreControls,
                [](std::string_view piece) { out.add(piece); }, ControlForm::escaped);
        } else {
            out.add(text.substr(0, end));
        }
        // "a\nb" gets one line end, after a; a last piece without '\n' gets one only when oneLine
        // is set.
        if (oneLine || end < text.size())
            out.add(conventions.lineEnd);
        // Steps over the '\n' as well; the minimum keeps the last piece, where end + 1 is past the
        // size, within bounds.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return writeToStream(platform, stream, out.view());
}

// If these last words cannot be written, the exit status still tells.
void writeStopMessage(Platform& platform, Outcome stop)
{
    // Code 106 at part 18, step 52 reads "Runtime error 106 at 0012:0034." and takes 33 of the 40
    // bytes with its line end.
    TextBuilder<40> message;
    message.add("Runtime error ")
        .addFixed(stop.code(), 3, 10)
        .add(" at ")
        .addFixed(stop.where().part, 4, 16)
        .add(':')
        .addFixed(stop.where().step, 4, 16)
        .add(".\r\n");
    (void)writeToStream(platform, Stream::output, message.view());
}

// The line is built with no end of its own, because writeMessageLines adds the platform's. A
// failed write is dropped, so the caller never learns of it.
void writeDiagnostic(Platform& platform, std::string_view file, std::string_view reason)
{
    (void)writeMessageLines(platform, Stream::error, diagnosticLine(file, reason, {}).view(), true);
}

void writeDiagnostic(Platform& platform, std::string_view file, std::string_view doing,
                     SystemError error)
{
    writeDiagnostic(platform, file, systemErrorReason(platform, error, doing).view());
}

} // namespace zyl
