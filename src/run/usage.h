// SPDX-License-Identifier: MIT
#pragma once

#include "failure/failure.h"
#include "platform/platform.h"

#include <optional>
#include <span>
#include <string_view>

namespace zyl {

// The status of a command line with an option the program does not know.
inline constexpr int usageErrorStatus = failure::unknownOption;

// Answers --help, --version or an unknown option without touching a file
// and returns the status; the first such argument counts, "--" ends the
// options. Where '/' starts an option, "/?" is --help and any other "/..."
// is unknown. Returns nothing when the run should go ahead.
std::optional<int> answerInformationRequest(Platform& platform,
                                            std::span<const char* const> arguments);

} // namespace zyl
