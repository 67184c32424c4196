// SPDX-License-Identifier: MIT
#include "records/score_record.h"

#include "failure/step_locations.h"
#include "records/loaders.h"
#include "text/text_builder.h"

namespace zyl {

namespace {

// Reads and writes the name and score pairs of the table file, and answers odd records with
// warnings instead of stops. readScoreRecord takes the name line, then the number, and returns
// early only when io.pending holds an error. The warning functions report through the file being
// read, at the line concerned.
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

// The ranked write leaves a record with an empty name out.
void warnEmptyName(TextFile& file, std::uint32_t nameLine, Score score)
{
    if (file.warned(Warning::emptyName))
        return;
    TextBuilder<128> text;
    text.add("this name line is empty, so the record and its score ")
        .addDecimal(score)
        .add(" are left out of the new table");
    file.warnOnce(Warning::emptyName, file.position(nameLine).view(), text.view());
}

void warnScoreLineMissing(TextFile& file, std::uint32_t nameLine)
{
    file.warnOnce(Warning::scoreLineMissing, file.position(nameLine).view(),
                  "the table ends after this name line, so the record gets the score 0");
}

} // namespace

// Write errors are left for the caller's next stopIfHeld. An empty name is written like any other,
// so keeping those out is the caller's task.
void writeScoreRecord(TextFile& file, std::string_view name, Score score)
{
    file.writeText(name);
    file.endLine();
    file.writeInteger(score);
    file.endLine();
}

Outcome readScoreRecord(IoContext& io, TextFile& file, ScoreEntry& entry)
{
    // Taken before reading moves on, so that the warnings below point at the name line and not at
    // the score line.
    std::uint32_t line = file.lineNumber();
    file.readLine(entry.name);
    warnIfNameCut(file, line);
    file.skipLine();
    if (auto o = io.pending.stopIfHeld(at::tableName); o.ends())
        return o;
    // A failed read here is held and stops the record at its score.
    bool scoreLineMissing = file.atEnd();
    std::int32_t number = file.readInteger();
    // Going through unsigned types keeps the low 16 bits: 40000 becomes -25536 and 70000 becomes
    // 4464. A number within -32768..32767 comes out unchanged, so the comparison below finds just
    // the others.
    entry.score =
        static_cast<Score>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(number)));
    if (number != entry.score)
        warnOutOfRange(file, number, entry.score);
    file.skipLine();
    if (auto o = io.pending.stopIfHeld(at::tableScore); o.ends())
        return o;
    // A record that is left out needs no word on its missing score.
    if (entry.name.empty())
        warnEmptyName(file, line, entry.score);
    else if (scoreLineMissing)
        warnScoreLineMissing(file, line);
    return Outcome::proceed();
}

} // namespace zyl
