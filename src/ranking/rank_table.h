// SPDX-License-Identifier: MIT
#pragma once

#include "failure/failure.h"
#include "failure/step_locations.h"
#include "records/records.h"
#include "textio/text_file.h"

namespace zyl {

// Orders slots 0 to count inclusive by score, highest first, keeping the
// order of equal scores. Shows one dot on the console per comparison.
Outcome rankTable(ScoreTable& table, TextFile& console, const PendingError& pending);

} // namespace zyl
