// SPDX-License-Identifier: MIT
#pragma once

#include "textio/short_text.h"

#include <array>
#include <cstdint>

namespace zyl {

using Score = std::int16_t;

inline constexpr std::string_view attendanceFileName = "WIRKLICH.DA";
inline constexpr std::string_view scoreTableFileName = "zyl.hi";
// The file whose lock lets one run at a time work on the table.
inline constexpr const char* lockFileName = "zyl.hi.lock";

// Every pass visits slots 0 to count inclusive, the blank slot after the
// last entry too, so a list of N slots holds at most N - 1 entries.
inline constexpr std::int16_t attendanceSlots = 100;
inline constexpr std::int16_t maxAttendees = attendanceSlots - 1;
inline constexpr std::int16_t tableSlots = 101;
inline constexpr std::int16_t maxRecords = tableSlots - 1;

struct AttendanceList {
    std::array<ShortText, attendanceSlots> names{};
    std::int16_t count = 0;
};

struct ScoreEntry {
    ShortText name;
    Score score = 0;
};

struct ScoreTable {
    std::array<ScoreEntry, tableSlots> entries{};
    std::int16_t count = 0;
};

} // namespace zyl
