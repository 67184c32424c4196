/*
 * Composes one-line reports in fixed buffers and writes them straight to the platform's streams,
 * the stop message to output and diagnostics to error. Each report is built whole before writeAll
 * sends it, and callers are not told whether it arrived.
 */
#include "textio/stop_report.h"

#include "textio/text_builder.h"

#include <span>

namespace zyl {

namespace {

template <std::size_t N>
void writeAll(Platform& platform, Stream stream, const TextBuilder<N>& text)
{
    std::string_view rest = text.view();
    while (!rest.empty()) {
        std::size_t put = 0;
        std::span<const std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(rest.data()),
                                          rest.size());
        int error = retryInterrupted([&] { return platform.writeStream(stream, raw, put); });
        // Giving up when nothing was taken keeps the loop from running forever on a stream that
        // accepts no bytes.
        if (error != 0 || put == 0)
            return;
        rest.remove_prefix(put);
    }
}

} // namespace

void writeStopMessage(Platform& platform, Outcome stop)
{
    // Fixed widths make the message 33 bytes long, as in "Runtime error 106 at 0001:00A0." with
    // its line end, so it is never cut.
    TextBuilder<40> message;
    message.add("Runtime error ")
        .addFixedDecimal(stop.code(), 3)
        .add(" at ")
        .addFixedHex(stop.where().part, 4)
        .add(':')
        .addFixedHex(stop.where().step, 4)
        .add(".\r\n");
    writeAll(platform, Stream::output, message);
}

void writeDiagnostic(Platform& platform, std::string_view file, std::string_view reason)
{
    // A longer line loses its end, the line feed included.
    TextBuilder<1024> line;
    line.add(programName).add(": ").add(file).add(": ").add(reason).add('\n');
    writeAll(platform, Stream::error, line);
}

void writeDiagnostic(Platform& platform, const PendingError& failure)
{
    writeDiagnostic(platform, failure.file(), failure.reason());
}

} // namespace zyl
