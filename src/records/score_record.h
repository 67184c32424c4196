// SPDX-License-Identifier: MIT
#pragma once

#include "failure/failure.h"
#include "records/records.h"
#include "textio/text_file.h"

#include <string_view>

namespace zyl {

// A record of the score table is a name line and a score line, each ending
// in CR LF; these two are the only places that know it.
void writeScoreRecord(TextFile& file, std::string_view name, Score score);

// Reads the next record into the entry, checking the name line and then the
// score line. The score is the number's low 16 bits.
Outcome readScoreRecord(IoContext& io, TextFile& file, ScoreEntry& entry);

} // namespace zyl
