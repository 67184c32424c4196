// SPDX-License-Identifier: MIT
#pragma once

#include "failure/outcome.h"
#include "failure/step_locations.h"
#include "records/records.h"
#include "textio/console.h"

namespace zyl {

// Orders slots 0 to count inclusive by score, highest first, keeping the
// order of equal scores. Shows one dot on the console per comparison.
Outcome rankTable(ScoreTable& table, Console& console, const PendingError& pending);

} // namespace zyl
