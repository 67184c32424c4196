// SPDX-License-Identifier: MIT
#pragma once

#include "failure/step_locations.h"
#include "textio/console.h"
#include "textio/text_file.h"

#include <array>
#include <cstdint>
#include <string_view>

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

enum class AttendanceLoad : std::uint8_t { first, again };

// Loads the attendance file. One that cannot be opened is announced on the
// console and, but for one missing at the first load, stops the run at
// openFailure, as does a later load that reads other bytes than the first.
// A read failure stays held, with the names read, for the next checked step.
Outcome loadAttendance(IoContext& io, TextFile& file, Console& console, AttendanceList& list,
                       AttendanceLoad load, Location openFailure);

// Reads the score table, already open for reading, into slot 0 on.
Outcome loadScoreTable(IoContext& io, TextFile& file, ScoreTable& table);

// A record of the score table is a name line and a score line, each ending
// in CR LF; this and the table's loader are the only places that know it.
void writeScoreRecord(TextFile& file, std::string_view name, Score score);

// Holds the stop of a list that would pass its limit, in the one wording
// of every limit: "LEADmore than LIMIT WHAT; the limit is LIMIT".
void holdOverLimit(PendingError& pending, std::string_view file, std::string_view lead,
                   std::int16_t limit, std::string_view what);

} // namespace zyl
