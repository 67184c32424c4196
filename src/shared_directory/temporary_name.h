// SPDX-License-Identifier: MIT
#pragma once

#include "platform/platform.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace zyl {

// The name a new copy of a file is written under before it takes the
// file's place: the file's name, the process number, a count of earlier
// names that were taken (from the second try on), and ".tmp".
using TemporaryName = std::array<char, longestPath>;

void temporaryName(std::string_view file, unsigned long processId, unsigned attempt,
                   TemporaryName& into);

// Whether the name is one that temporaryName gives for the file, for some
// process and count: FILE.PID.tmp or FILE.PID-N.tmp.
bool isTemporaryNameOf(std::string_view file, std::string_view name);

} // namespace zyl
