// SPDX-License-Identifier: MIT
#include "failure/stop_report.h"

#include "text/text_builder.h"

#include <span>

namespace zyl {

SystemError writeToStream(Platform& platform, Stream stream, std::string_view text)
{
    while (!text.empty()) {
        std::size_t put = 0;
        std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
        SystemError error = platform.writeStream(stream, bytes, put);
        if (!error && put == 0)
            error = SystemError::writeTookNothing();
        if (error)
            return error;
        text.remove_prefix(put);
    }
    return {};
}

// Each message goes out in one write where it fits, so that the lines of
// runs that share a stream do not mix.
SystemError writeMessageLines(Platform& platform, Stream stream, std::string_view text)
{
    static char converted[2048];
    std::string_view lineEnd = platform.lineEnd();
    std::size_t used = 0;
    for (char c : text) {
        std::string_view piece = c == '\n' ? lineEnd : std::string_view(&c, 1);
        if (used + piece.size() > sizeof converted) {
            if (SystemError error = writeToStream(platform, stream, {converted, used}))
                return error;
            used = 0;
        }
        piece.copy(converted + used, piece.size());
        used += piece.size();
    }
    return writeToStream(platform, stream, {converted, used});
}

// The last words of a failing run; if they cannot be written, the exit
// status still tells.
void writeStopMessage(Platform& platform, Outcome stop)
{
    TextBuilder<40> message;
    message.add("Runtime error ")
        .addFixedDecimal(stop.code(), 3)
        .add(" at ")
        .addFixedHex(stop.where().part, 4)
        .add(':')
        .addFixedHex(stop.where().step, 4)
        .add(".\r\n");
    (void)writeToStream(platform, Stream::output, message.view());
}

TextBuilder<1024> diagnosticLine(std::string_view file, std::string_view reason,
                                 std::string_view lineEnd)
{
    TextBuilder<1024> line;
    line.add(programName).add(": ").add(file).add(": ").add(reason).add(lineEnd);
    return line;
}

void writeDiagnostic(Platform& platform, std::string_view file, std::string_view reason)
{
    (void)writeMessageLines(platform, Stream::error, diagnosticLine(file, reason).view());
}

void writeDiagnostic(Platform& platform, const PendingError& failure)
{
    writeDiagnostic(platform, failure.file(), failure.reason());
}

void writeDiagnostic(Platform& platform, std::string_view file, std::string_view doing,
                     SystemError error)
{
    writeDiagnostic(platform, file, systemErrorReason(platform, error, doing).view());
}

} // namespace zyl
