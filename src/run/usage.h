#pragma once

#include "platform/platform.h"

#include <optional>
#include <span>
#include <string_view>

namespace zyl {

// Answers --help or --version given anywhere among the arguments, without
// touching any file, and returns the exit status; returns nothing when the
// run should go ahead. Every other argument is ignored.
std::optional<int> answerInformationRequest(Platform& platform,
                                            std::span<const std::string_view> arguments);

} // namespace zyl
