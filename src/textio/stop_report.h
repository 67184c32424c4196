#pragma once

#include "platform/platform.h"
#include "textio/outcome.h"
#include "textio/pending_error.h"

namespace zyl {

inline constexpr std::string_view programName = "zyl_hi";

// Writes "Runtime error NNN at PPPP:SSSS." and a line end to standard
// output, where the run's own output went.
void writeStopMessage(Platform& platform, Outcome stop);

// Writes "zyl_hi: FILE: reason" to standard error.
void writeDiagnostic(Platform& platform, std::string_view file, std::string_view reason);
void writeDiagnostic(Platform& platform, const PendingError& failure);

} // namespace zyl
