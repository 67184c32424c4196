// SPDX-License-Identifier: MIT
#include "failure/failure.h"

#include "text/terminal_escape.h"

#include <span>

namespace zyl {

namespace {

TextBuilder<512> systemErrorReason(Platform& platform, SystemError error, std::string_view doing)
{
    TextBuilder<512> reason;
    if (!doing.empty())
        reason.add(doing).add(": ");
    reason.add(describeSystemError(platform, error));
    return reason;
}

// Until the stream takes nothing more.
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

// A message goes out in one write where it fits, so that the lines of runs
// that share a stream do not mix. A pipe or a file gets the bytes as they
// are.
class MessageWriter {
public:
    MessageWriter(Platform& platform, Stream stream)
        : platform_(platform), stream_(stream), terminal_(platform.isTerminal(stream))
    {
    }

    void addLine(std::string_view text, bool ended)
    {
        if (terminal_) {
            showOnTerminal(
                text, platform_.conventions().strayC1BytesAreControls,
                [this](std::string_view piece) { add(piece); }, ControlForm::escaped);
        } else {
            add(text);
        }
        if (ended)
            add(platform_.conventions().lineEnd);
    }

    SystemError finish()
    {
        if (!error_)
            error_ = writeToStream(platform_, stream_, {buffer_, used_});
        return error_;
    }

private:
    void add(std::string_view piece)
    {
        while (!piece.empty() && !error_) {
            if (used_ == sizeof buffer_) {
                error_ = writeToStream(platform_, stream_, {buffer_, used_});
                used_ = 0;
            }
            std::size_t taken = piece.copy(buffer_ + used_, sizeof buffer_ - used_);
            used_ += taken;
            piece.remove_prefix(taken);
        }
    }

    static inline char buffer_[2048];
    Platform& platform_;
    Stream stream_;
    bool terminal_;
    std::size_t used_ = 0;
    SystemError error_;
};

// Cut where too long, so that the line end always fits.
TextBuilder<1024 - 2> diagnosticText(std::string_view file, std::string_view reason)
{
    TextBuilder<1024 - 2> text;
    text.add(programName).add(": ").add(file).add(": ").add(reason);
    return text;
}

} // namespace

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
    if (error.is(linkNotFollowed))
        return "a link made by another user in a directory that others may write; it is not "
               "followed";
    return platform.describeError(error);
}

void PendingError::holdSystemError(Platform& platform, SystemError error, std::string_view file,
                                   std::string_view doing)
{
    hold(error.code(), file, systemErrorReason(platform, error, doing).view());
}

TextBuilder<1024> diagnosticLine(std::string_view file, std::string_view reason,
                                 std::string_view lineEnd)
{
    TextBuilder<1024> line;
    line.add(diagnosticText(file, reason).view()).add(lineEnd);
    return line;
}

SystemError writeMessageLines(Platform& platform, Stream stream, std::string_view text)
{
    MessageWriter out(platform, stream);
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        out.addLine(text.substr(0, end), end != std::string_view::npos);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return out.finish();
}

// If these last words cannot be written, the exit status still tells.
void writeStopMessage(Platform& platform, Outcome stop)
{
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

void writeDiagnostic(Platform& platform, std::string_view file, std::string_view reason)
{
    MessageWriter out(platform, Stream::error);
    out.addLine(diagnosticText(file, reason).view(), true);
    (void)out.finish();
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
