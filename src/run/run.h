// SPDX-License-Identifier: MIT
#pragma once

#include "platform/platform.h"

namespace zyl {

// One whole run of the program in the current directory: credits every
// attendee, ranks and rewrites the score table, or creates it on the first
// run. Returns the exit status.
int run(Platform& platform);

} // namespace zyl
