// SPDX-License-Identifier: MIT
#pragma once

#include "failure/failure.h"
#include "failure/step_locations.h"
#include "records/records.h"
#include "textio/text_file.h"

namespace zyl {

// Holds the stop of a list that would pass its limit, in the one wording
// of every limit: "LEADmore than LIMIT WHAT; the limit is LIMIT".
void holdOverLimit(PendingError& pending, std::string_view file, std::string_view lead,
                   std::int16_t limit, std::string_view what);

// Tells once per file that a name line was longer than a name may be.
void warnIfNameCut(TextFile& file, std::uint32_t line);

// Which load of the attendance file this is: only at the first is a
// missing file a normal end of the run; later it means the file went away.
enum class AttendanceLoad : std::uint8_t { first, again };

// Loads the attendance file from its first line. A file that cannot be
// opened is announced on the console; one missing at the first load ends
// the run, anything else stops it at the location given. A read failure
// stays held with the names read so far, for the next checked step to
// report. The slot after the last name is left blank.
Outcome loadAttendance(IoContext& io, TextFile& file, TextFile& console, AttendanceList& list,
                       AttendanceLoad load, Location openFailure);

// Reads the records of the score table file, already open for reading,
// into the table from slot 0, and leaves the slot after the last record
// blank (an empty name, score 0). Every step is checked.
Outcome loadScoreTable(IoContext& io, TextFile& file, ScoreTable& table);

} // namespace zyl
