// SPDX-License-Identifier: MIT
#pragma once

#include "platform/platform.h"

#include <optional>
#include <span>

namespace zyl {

// Answers --help, --version or an unknown option without touching a file
// and returns the status; the first such argument counts, "--" ends the
// options. Where '/' starts an option, "/?" is --help and any other "/..."
// is unknown. Returns nothing when the run should go ahead.
std::optional<int> answerInformationRequest(Platform& platform,
                                            std::span<const char* const> arguments);

// One whole run of the program in the current directory: credits every
// attendee, ranks and rewrites the score table, or creates it on the first
// run. Returns the exit status.
int run(Platform& platform);

} // namespace zyl
