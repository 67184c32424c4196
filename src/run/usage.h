// SPDX-License-Identifier: MIT
#pragma once

#include "failure/failure_codes.h"
#include "platform/platform.h"

#include <optional>
#include <span>
#include <string_view>

namespace zyl {

// The status of a command line with an option the program does not know.
inline constexpr int usageErrorStatus = failure::unknownOption;

// Answers --help or --version, or an option it does not know, without
// touching any file, and returns the exit status; the first of them in the
// order given counts, and "--" ends the options. Where the platform says
// that '/' starts an option, "/?" is --help and any other argument that
// starts with '/' is an option it does not know; elsewhere such an
// argument is a path. Returns nothing when the run should go ahead: every
// other argument is ignored.
std::optional<int> answerInformationRequest(Platform& platform,
                                            std::span<const char* const> arguments);

} // namespace zyl
