// SPDX-License-Identifier: MIT
#include "records/loaders.h"
#include "records/score_record.h"
#include "textio/form_refusals.h"

namespace zyl {

// Appends records from slot table.count upward until the file ends, then blanks the slot after
// them. The count is not reset here, so the caller must set it to 0 first.
Outcome loadScoreTable(IoContext& io, TextFile& file, ScoreTable& table)
{
    PendingError& pending = io.pending;
    if (refusedBeforeFirstLine(file, pending))
        return pending.stopIfHeld(at::tableForm);
    for (;;) {
        // Testing for the end may itself fail, so a held error is checked before the answer is
        // used.
        bool atEnd = file.atEnd();
        if (auto o = pending.stopIfHeld(at::tableEndTest); o.ends())
            return o;
        if (atEnd) {
            // The blank slot takes part in every pass; nothing of an
            // earlier load may linger in it.
            ScoreEntry& blank = table.entries[static_cast<std::size_t>(table.count)];
            blank.name.clear();
            blank.score = 0;
            return refusedAfterLastLine(file, pending) ? pending.stopIfHeld(at::tableForm)
                                                       : Outcome::proceed();
        }
        // Tested only when more input follows, so exactly 100 records still load and slot 100
        // stays free for the blank.
        if (table.count == maxRecords) {
            holdOverLimit(pending, file.name(), "", maxRecords, "records");
            return pending.stopIfHeld(at::tableTooLong);
        }
        if (auto o =
                readScoreRecord(io, file, table.entries[static_cast<std::size_t>(table.count)]);
            o.ends())
            return o;
        ++table.count;
    }
}

} // namespace zyl
