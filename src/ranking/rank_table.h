// SPDX-License-Identifier: MIT
#pragma once

#include "records/records.h"

namespace zyl {

// Orders slots 0 to count inclusive by score, highest first, keeping the
// order of equal scores. Shows one dot on the console per comparison.
Outcome rankTable(ScoreTable& table, Console& console, const PendingError& pending);

} // namespace zyl
