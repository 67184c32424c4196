// SPDX-License-Identifier: MIT
#include "records/loaders.h"

#include "failure/failure_codes.h"
#include "failure/text_builder.h"

namespace zyl {

namespace {

void warnOutOfRange(TextFile& file, std::int32_t number, Score score)
{
    if (file.warned(Warning::scoreOutOfRange))
        return;
    TextBuilder<160> text;
    text.add("the score ")
        .addDecimal(number)
        .add(" lies outside -32768..32767; its low 16 ")
        .add("bits are kept, so it reads as ")
        .addDecimal(score);
    file.warnOnce(Warning::scoreOutOfRange, file.position(file.numberLine()).view(), text.view());
}

} // namespace

Outcome loadScoreTable(IoContext& io, TextFile& file, ScoreTable& table)
{
    PendingError& pending = io.pending;
    if (file.refusedBeforeFirstLine())
        return pending.check(at::tableForm);
    for (;;) {
        bool atEnd = file.atEnd();
        if (auto o = pending.check(at::tableEndTest); o.ends())
            return o;
        if (atEnd) {
            // The blank slot after the last record takes part in every pass
            // like a record; nothing of an earlier load may linger in it.
            ScoreEntry& blank = table.entries[static_cast<std::size_t>(table.count)];
            blank.name.clear();
            blank.score = 0;
            return file.refusedAfterLastLine() ? pending.check(at::tableForm) : Outcome::proceed();
        }
        if (table.count == maxRecords) {
            holdOverLimit(pending, file.name(), "", maxRecords, "records");
            return pending.check(at::tableTooLong);
        }
        ScoreEntry& entry = table.entries[static_cast<std::size_t>(table.count)];
        std::uint32_t line = file.lineNumber();
        file.readLine(entry.name);
        warnIfNameCut(file, line);
        file.skipLine();
        if (auto o = pending.check(at::tableName); o.ends())
            return o;
        // The score is the low 16 bits of the number, as a signed value.
        std::int32_t number = file.readInteger();
        entry.score =
            static_cast<Score>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(number)));
        if (number != entry.score)
            warnOutOfRange(file, number, entry.score);
        file.skipLine();
        if (auto o = pending.check(at::tableScore); o.ends())
            return o;
        ++table.count;
    }
}

} // namespace zyl
