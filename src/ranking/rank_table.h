#pragma once

#include "records/records.h"
#include "textio/outcome.h"
#include "textio/text_file.h"

namespace zyl {

namespace at {
inline constexpr Location rankingDot{0x0006, 0x0001};
inline constexpr Location rankingFinished{0x0006, 0x0002};
} // namespace at

// Orders slots 0 to count inclusive by score, highest first, keeping the
// order of equal scores. Shows one dot on the console per comparison.
Outcome rankTable(ScoreTable& table, TextFile& console, const PendingError& pending);

} // namespace zyl
