// SPDX-License-Identifier: MIT
#include "failure/stop_report.h"

#include "failure/text_builder.h"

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

// The stop message and the diagnostic are the last words of a failing run;
// if even they cannot be written, the exit status still tells.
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

TextBuilder<1024> diagnosticLine(std::string_view file, std::string_view reason)
{
    TextBuilder<1024> line;
    line.add(programName).add(": ").add(file).add(": ").add(reason).add('\n');
    return line;
}

void writeDiagnostic(Platform& platform, std::string_view file, std::string_view reason)
{
    (void)writeToStream(platform, Stream::error, diagnosticLine(file, reason).view());
}

void writeDiagnostic(Platform& platform, const PendingError& failure)
{
    writeDiagnostic(platform, failure.file(), failure.reason());
}

} // namespace zyl
