// SPDX-License-Identifier: MIT
#include "failure/stop_report.h"

#include "text/text_builder.h"

#include "text/c1_controls.h"

#include <array>
#include <span>

namespace zyl {

SystemError writeToStream(Platform& platform, Stream stream, std::string_view text)
{
    while (!text.empty()) {
        std::size_t put = 0;
        std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
        SystemError error = platform.writeStream(stream, bytes, put, Wait::forRoom);
        if (!error && put == 0)
            error = SystemError::writeTookNothing();
        if (error)
            return error;
        text.remove_prefix(put);
    }
    return {};
}

namespace {

// What goes out for the bytes at the offset, and how many it stands for.
// A C1 control in a quoted name goes to a terminal as \xNN, the way the
// quoting shows the C0 ones; a pipe or a file gets the bytes as they are.
struct MessageForm {
    std::string_view lineEnd;
    bool terminal = false;
    bool strayC1Controls = false;
};

std::string_view pieceAt(std::string_view text, std::size_t at, const MessageForm& form,
                         std::span<char, 8> escaped, std::size_t& taken)
{
    taken = 1;
    if (text[at] == '\n')
        return form.lineEnd;
    if (!form.terminal || static_cast<std::uint8_t>(text[at]) < 0x80)
        return text.substr(at, 1);
    HighBytes high = highBytesAt(text, at, form.strayC1Controls);
    taken = high.length;
    if (!high.control)
        return text.substr(at, high.length);
    static constexpr char hex[] = "0123456789abcdef";
    std::size_t length = 0;
    for (std::size_t i = 0; i < high.length; ++i) {
        auto byte = static_cast<std::uint8_t>(text[at + i]);
        for (char c : {'\\', 'x', hex[byte >> 4], hex[byte & 15]})
            escaped[length++] = c;
    }
    return {escaped.data(), length};
}

} // namespace

// Each message goes out in one write where it fits, so that the lines of
// runs that share a stream do not mix.
SystemError writeMessageLines(Platform& platform, Stream stream, std::string_view text)
{
    static char converted[2048];
    ProcessFacts process = platform.process();
    bool terminal = stream == Stream::output ? process.outputIsTerminal : process.errorIsTerminal;
    MessageForm form{platform.conventions().lineEnd, terminal, false};
    form.strayC1Controls = form.terminal && platform.conventions().strayC1BytesAreControls;
    std::array<char, 8> escaped{};
    std::size_t used = 0;
    for (std::size_t at = 0, taken = 0; at < text.size(); at += taken) {
        std::string_view piece = pieceAt(text, at, form, escaped, taken);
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
    // A text too long is cut, but the line always ends.
    TextBuilder<1024 - 2> text;
    text.add(programName).add(": ").add(file).add(": ").add(reason);
    TextBuilder<1024> line;
    line.add(text.view()).add(lineEnd);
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
