// SPDX-License-Identifier: MIT
#pragma once

#include "failure/outcome.h"
#include "failure/pending_error.h"
#include "platform/platform.h"
#include "text/text_builder.h"

namespace zyl {

inline constexpr std::string_view programName = "zyl_hi";

// Writes all of the text to the stream; returns the error that stopped it
// (writeTookNothing when the stream took nothing more).
SystemError writeToStream(Platform& platform, Stream stream, std::string_view text);

// Writes the text, each of its lines ending in the line end of the
// system's own messages in place of the '\n' it has here.
SystemError writeMessageLines(Platform& platform, Stream stream, std::string_view text);

// Writes "Runtime error NNN at PPPP:SSSS." and a line end to standard
// output, where the run's own output went.
void writeStopMessage(Platform& platform, Outcome stop);

// The line "zyl_hi: FILE: reason" and its line end.
TextBuilder<1024> diagnosticLine(std::string_view file, std::string_view reason,
                                 std::string_view lineEnd = "\n");

// Writes "zyl_hi: FILE: reason" to standard error.
void writeDiagnostic(Platform& platform, std::string_view file, std::string_view reason);
void writeDiagnostic(Platform& platform, const PendingError& failure);
// Writes "zyl_hi: FILE: DOING: the system's words" to standard error.
void writeDiagnostic(Platform& platform, std::string_view file, std::string_view doing,
                     SystemError error);

} // namespace zyl
