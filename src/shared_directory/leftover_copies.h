// SPDX-License-Identifier: MIT
#pragma once

#include "platform/platform.h"

#include <string_view>

namespace zyl {

// Removes the copies of the file that runs cut off before their end (a
// kill that cannot be caught, a power loss) left beside it, each named on
// standard error. Sound only under the run lock: then no other run can
// still be writing one. Every other file stays as it is.
void removeLeftoverCopies(Platform& platform, std::string_view file);

} // namespace zyl
