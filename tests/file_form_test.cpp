// SPDX-License-Identifier: MIT
// Files the line rules would read without complaint but not as they were
// meant (Unix line ends, text after a byte 26, UTF-16) stop the run at the
// load that meets them, with nothing changed; what only looks odd is read
// as before; a UTF-8 byte-order mark is passed over.

#include "case_names.h"
#include "loader_fixture.h"
#include "run/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zyl::testing {
namespace {

using namespace std::string_literals;

// Feeds attendance and table files of unusual form to a whole run, and to the two loaders alone,
// and checks whether each is refused or read. A refusal must end with status 106, leave both files
// as they were and print one exact diagnostic. A file that is only odd must give the expected new
// table, with at most one warning for each file. The functions below build the expected messages;
// FormCase rows carry them to the two parameterized tests. The loader tests then repeat the rules
// with one-byte reads and with files longer than a transfer, where a verdict could come too late.
const std::string missing = "<missing>";
// The place in the stop tells which load met the file: 0003:0005 for the attendance list,
// 0004:0005 for the table. The loader tests pass the same pairs to stoppedAt as 3, 5 and 4, 5.
const std::string attendanceStop = "Runtime error 106 at 0003:0005.\r\n";
const std::string tableStop = "Runtime error 106 at 0004:0005.\r\n";

// The name goes in twice, the second time as the argument of the command, so it must be the name
// the file really has in the directory.
std::string unixEnds(const std::string& name)
{
    return "zyl_hi: " + name +
        ": its lines end in a line feed alone, so the whole file would read as one line; "
        "nothing was changed; lines must end in CR LF: convert the file with unix2dos " +
        name + " (from the dos2unix package)\n";
}

// Where unix2dos is not to be had: PowerShell, keeping every byte.
std::string unixEndsInPowerShell(const std::string& name)
{
    return "zyl_hi: " + name +
        ": its lines end in a line feed alone, so the whole file would read as one line; "
        "nothing was changed; lines must end in CR LF: convert the file in PowerShell with "
        "$f = (Get-Item " +
        name +
        ").FullName; $l = [Text.Encoding]::GetEncoding(28591); [IO.File]::WriteAllText($f, "
        "$l.GetString([IO.File]::ReadAllBytes($f)).Replace(\"`n\", \"`r`n\"), $l)\n";
}

std::string textAfterMark(const std::string& where)
{
    return "zyl_hi: " + where +
        ": text follows a byte 26 (Ctrl+Z), which ends the data, so the lines after it "
        "would be lost; nothing was changed; remove that byte 26, or the text after it, in "
        "an editor\n";
}

std::string utf16(const std::string& name)
{
    return "zyl_hi: " + name +
        ": the file is UTF-16 text (it begins with a UTF-16 byte-order mark), not text of one "
        "byte per character; nothing was changed; convert it in PowerShell with (Get-Content " +
        name + ") | Set-Content -Encoding oem " + name +
        ", or -Encoding utf8 where the table's names are in UTF-8; before the next run, check "
        "with Format-Hex that a name with a letter outside ASCII has the same bytes in both "
        "files\n";
}

// A warning, unlike the refusals above, goes with a run that still ends with status 0 and writes
// the table.
std::string lineFeedWarning(const std::string& where)
{
    return "zyl_hi: " + where +
        ": warning: a line feed without a carriage return before it is part of the line; lines "
        "must end in CR LF (unix2dos converts a file with other line ends)\n";
}

std::string carriageReturnWarning(const std::string& where)
{
    return "zyl_hi: " + where +
        ": warning: a carriage return without a line feed after it ends the line there; lines "
        "must end in CR LF\n";
}

// The text as UTF-16 with its byte-order mark, as PowerShell's > writes it.
std::string inUtf16(const std::string& text, bool bigEndian)
{
    // The mark gives the byte order: FE FF puts the high byte first, FF FE the low byte.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // Each character gains a zero byte, before it in big-endian order and after it otherwise: "AN"
    // becomes FF FE 41 00 4E 00 in little-endian form. This holds for the plain ASCII texts used
    // here.
    for (char c : text)
        bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
}

// Kept as a string of its own and joined with +, because a hex escape takes in every hex digit
// after it: written in one literal, the first A of ANNA would become part of the last escape.
const std::string bom = "\xEF\xBB\xBF";

// One row for either test. A refusal leaves out the last field, since its table must stay as
// given; an accepted file needs it, since its table is rewritten.
struct FormCase {
    const char* what;
    std::string attendance;
    std::string table; // missing: a first run
    int status;
    std::string stdoutText; // a refusal's whole output
    std::string stderrText;
    std::string after = {}; // the table after a run that ends normally
};

// Each rule for both files in both kinds of run.
std::vector<FormCase> refusals()
{
    // An attendance list is pairs of lines, a name and a line that is ignored; the table is pairs
    // of a name and a score.
    const std::string names = "ANNA\r\nx\r\nBERT\r\nx\r\n";
    const std::string table = "BERT\r\n5\r\n";
    return {
        FormCase{"first run, attendance with Unix line ends", "ANNA\nx\nBERT\nx\n", missing, 106,
                 attendanceStop, unixEnds("WIRKLICH.DA")},
        FormCase{"update, attendance with Unix line ends", "ANNA\nx\n", table, 106, attendanceStop,
                 unixEnds("WIRKLICH.DA")},
        FormCase{"update, table with Unix line ends", names, "ANNA\n5\nBERT\n3\n", 106, tableStop,
                 unixEnds("zyl.hi")},
        FormCase{"line feeds before the byte 26, a CR only after it", "ANNA\nx\n\x1a\r\n", missing,
                 106, attendanceStop, unixEnds("WIRKLICH.DA")},
        FormCase{"first run, names after a byte 26", "ANNA\r\nx\r\n\x1a" + names, missing, 106,
                 attendanceStop, textAfterMark("WIRKLICH.DA:3")},
        FormCase{"update, a byte 26 inside a line of the attendance", "ANNA\r\nx\x1a\r\nBERT\r\n",
                 table, 106, attendanceStop, textAfterMark("WIRKLICH.DA:2")},
        FormCase{"update, records after a byte 26 in the table", names,
                 table + "\x1a\r\nCARL\r\n7\r\n", 106, tableStop, textAfterMark("zyl.hi:3")},
        FormCase{"a byte above 127 after the byte 26", names, table + "\x1a\xA0", 106, tableStop,
                 textAfterMark("zyl.hi:3")},
        FormCase{"first run, UTF-16 attendance", inUtf16(names, false), missing, 106,
                 attendanceStop, utf16("WIRKLICH.DA")},
        FormCase{"update, big-endian UTF-16 attendance", inUtf16(names, true), table, 106,
                 attendanceStop, utf16("WIRKLICH.DA")},
        FormCase{"update, UTF-16 table", names, inUtf16(table, false), 106, tableStop,
                 utf16("zyl.hi")},
        FormCase{"a UTF-8 mark before Unix line ends", bom + "ANNA\nx\n", missing, 106,
                 attendanceStop, unixEnds("WIRKLICH.DA")},
    };
}

class FileFormRefusal : public ::testing::TestWithParam<FormCase> {};

// The output texts are compared whole, so a refusal that came after some console output or a
// warning would fail here.
TEST_P(FileFormRefusal, EachRuleForBothFilesInBothKindsOfRun)
{
    const FormCase& c = GetParam();
    MemoryPlatform fs;
    fs.putRun(c.attendance, c.table);
    EXPECT_EQ(run(fs), c.status);
    EXPECT_EQ(fs.stdoutText, c.stdoutText);
    EXPECT_EQ(fs.stderrText, c.stderrText);
    EXPECT_EQ(fs.contents("WIRKLICH.DA"), c.attendance);
    // Serves first runs too: contents gives "<missing>" for a file that is not there, so an absent
    // table must stay absent.
    EXPECT_EQ(fs.contents("zyl.hi"), c.table);
    // Counting the files also catches a lock file or a temporary copy left behind.
    EXPECT_EQ(fs.files.size(), c.table == missing ? 1u : 2u);
    EXPECT_EQ(fs.openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileFormRefusal, ::testing::ValuesIn(refusals()), RowName{});

class FileFormOdd : public ::testing::TestWithParam<FormCase> {};

TEST_P(FileFormOdd, WhatOnlyLooksOddIsReadAsBefore)
{
    const FormCase& c = GetParam();
    MemoryPlatform fs;
    fs.putRun(c.attendance, c.table);
    EXPECT_EQ(run(fs), 0);
    EXPECT_EQ(fs.contents("zyl.hi"), c.after);
    EXPECT_EQ(fs.stderrText, c.stderrText);
    EXPECT_EQ(fs.stdoutText.find("Runtime error"), std::string::npos);
}

// New names go after the old records, and the table is written with CR LF and without a byte 26 or
// a leading mark, whatever it had before. With "BERT\r5\r" and both names present, BERT goes from
// 5 to 6 and ANNA follows with 1. Texts holding a NUL need the s suffix, or they would be cut at
// that byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileFormOdd,
    ::testing::Values(
        FormCase{"a trailing byte 26, padded after it", "ANNA\r\nx\r\n\x1a\x1a\r\n\0 \t\x1a"s,
                 "BERT\r\n5\r\n\x1a", 0, "", "", "BERT\r\n5\r\nANNA\r\n1\r\n"},
        FormCase{"first run, a trailing byte 26", "ANNA\r\nx\r\n\x1a", missing, 0, "", "",
                 "ANNA\r\n1\r\n"},
        FormCase{"lines ending in a carriage return alone", "ANNA\rx\rBERT\rx\r", "BERT\r5\r", 0,
                 "", carriageReturnWarning("WIRKLICH.DA:1") + carriageReturnWarning("zyl.hi:1"),
                 "BERT\r\n6\r\nANNA\r\n1\r\n"},
        FormCase{"NUL bytes in names", "AN\0NA\r\nx\r\nB\0B\r\nx\r\n"s, "B\0B\r\n2\r\n"s, 0, "", "",
                 "B\0B\r\n3\r\nAN\0NA\r\n1\r\n"s},
        FormCase{"last lines without a line end", "ANNA\r\nx\r\nBERT", "BERT\r\n5", 0, "", "",
                 "BERT\r\n6\r\nANNA\r\n1\r\n"},
        FormCase{"empty files", "", "", 0, "", "", ""},
        FormCase{"first run, an empty attendance file", "", missing, 0, "", "", ""},
        FormCase{"a lone line feed inside CR LF files", "AN\nNA\r\nx\r\n", "BERT\r\n\n5\r\n", 0, "",
                 lineFeedWarning("WIRKLICH.DA:1") + lineFeedWarning("zyl.hi:2"),
                 "BERT\r\n5\r\nAN\nNA\r\n1\r\n"},
        FormCase{"first run, a lone line feed", "ANNA\r\nx\ny\r\n", missing, 0, "",
                 lineFeedWarning("WIRKLICH.DA:2"), "ANNA\r\n1\r\n"},
        FormCase{"first run, a UTF-8 mark", bom + "ANNA\r\nx\r\n", missing, 0, "", "",
                 "ANNA\r\n1\r\n"},
        FormCase{"update, a UTF-8 mark on both files", bom + "ANNA\r\nx\r\n",
                 bom + "ANNA\r\n4\r\nBERT\r\n2\r\n", 0, "", "", "ANNA\r\n5\r\nBERT\r\n2\r\n"},
        FormCase{"a UTF-8 mark later in the file is part of a name",
                 "ANNA\r\nx\r\n" + bom + "ANNA\r\nx\r\n", "ANNA\r\n1\r\n", 0, "", "",
                 "ANNA\r\n2\r\n" + bom + "ANNA\r\n1\r\n"}),
    RowName{});

// Each file, in the run that meets it: the advice is the same but for the
// tool.
TEST(FileForm, UnixLineEndsAreConvertedInPowerShellWhereThatIsTheWay)
{
    for (const bool update : {false, true}) {
        SCOPED_TRACE(update ? "update, table with Unix line ends" : "first run, attendance");
        MemoryPlatform fs;
        fs.convertsInPowerShell = true;
        fs.putRun(update ? "ANNA\r\nx\r\n" : "ANNA\nx\n", update ? "ANNA\n5\n" : missing);
        EXPECT_EQ(run(fs), 106);
        EXPECT_EQ(fs.stdoutText, update ? tableStop : attendanceStop);
        EXPECT_EQ(fs.stderrText, unixEndsInPowerShell(update ? "zyl.hi" : "WIRKLICH.DA"));
    }
}

TEST(FileForm, TableFoundUnderAnotherNameIsNamedSo)
{
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", "ANNA\r\nx\r\n");
    fs.put("ZYL.HI", "ANNA\n5\n");
    EXPECT_EQ(run(fs), 106);
    // The message must give the upper-case name found in the directory, or the command in it would
    // name no file on a system that tells case apart.
    EXPECT_EQ(fs.stderrText, unixEnds("ZYL.HI"));
    EXPECT_EQ(fs.contents("ZYL.HI"), "ANNA\n5\n");
}

// The loaders on their own: files read in small parts, and files larger
// than one transfer, judged on every byte.
class FormLoadTest : public LoaderFixture {
protected:
    // Empties the list and drops an error held from an earlier load, so one test can load several
    // files in turn and each count belongs to the last of them.
    Outcome attendance(const std::string& bytes)
    {
        fs.put("WIRKLICH.DA", bytes);
        list = {};
        io.pending.take();
        return loadList();
    }

    // Each case starts from a blank table and no error held.
    Outcome scores(const std::string& bytes)
    {
        table = {};
        io.pending.take();
        return loadTable(bytes);
    }
};

// The code and place are asked for only once the outcome is known to be a stop; the order of the
// tests matters.
bool stoppedAt(Outcome o, std::uint16_t part, std::uint16_t step)
{
    return o.isStop() && o.code() == 106 && o.where().part == part && o.where().step == step;
}

TEST_F(FormLoadTest, ReadInSmallPartsTheFileIsStillJudgedBeforeItsFirstLine)
{
    fs.readChunk = 1;
    EXPECT_TRUE(stoppedAt(attendance(inUtf16("ANNA\r\nx\r\n", false)), 3, 5));
    EXPECT_EQ(list.count, 0);
    EXPECT_TRUE(stoppedAt(attendance("ANNA\r\nx\r\n\x1aZED\r\n"), 3, 5));
    EXPECT_EQ(list.count, 0);
    EXPECT_TRUE(stoppedAt(scores("A\n1\n"), 4, 5));
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(fs.stderrText, "") << "no warning comes before a refusal";

    ASSERT_FALSE(attendance(bom + "ANNA\r\nx\r\n").endsRun());
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.names[0].view(), "ANNA");
    // The byte 26 that ends the data comes in a later part than the lines.
    ASSERT_FALSE(attendance("ANNA\r\nx\r\n\x1a").endsRun());
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.names[0].view(), "ANNA");
    ASSERT_FALSE(scores(bom + "A\r\n1\r\n").endsRun());
    EXPECT_EQ(table.entries[0].name.view(), "A");
    // Too short to be the mark: taken as the bytes they are.
    ASSERT_FALSE(attendance("\xEF\xBB").endsRun());
    EXPECT_EQ(list.names[0].view(), "\xEF\xBB");
}

TEST_F(FormLoadTest, FileLargerThanOneTransferIsJudgedOnAllOfItsBytes)
{
    const std::string padding(TextFile::transferSize + 1000, ' ');
    // What the first transfer proves is refused before the first line.
    EXPECT_TRUE(stoppedAt(attendance("ANNA\nx\n\x1a" + padding), 3, 5));
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(fs.stderrText, "");
    EXPECT_TRUE(stoppedAt(attendance("ANNA\r\nx\r\n\x1a" + padding + "BERT\r\nx\r\n"), 3, 5));
    EXPECT_EQ(io.pending.file(), "WIRKLICH.DA:3");
    ASSERT_FALSE(attendance("ANNA\r\nx\r\n\x1a" + padding + "\x1a\r\n").endsRun());
    EXPECT_EQ(list.count, 1);

    EXPECT_TRUE(stoppedAt(scores("A\r\n1\r\n\x1a" + padding + "B\r\n2\r\n"), 4, 5));
    // A first line longer than a transfer: a carriage return after it
    // makes the file one of CR LF lines, with line feeds inside a line.
    const std::string longLine = "ANNA\n" + std::string(TextFile::transferSize, 'n');
    EXPECT_TRUE(stoppedAt(scores(longLine + "\n5\n"), 4, 5));
    EXPECT_EQ(io.pending.reason().substr(0, 34), "its lines end in a line feed alone");
    ASSERT_FALSE(scores(longLine + "\r\n5\r\n").endsRun());
    ASSERT_EQ(table.count, 1);
    EXPECT_EQ(table.entries[0].score, 5);

    // A long ignored line of a pair: the names on both sides of it count.
    ASSERT_FALSE(
        attendance("ANNA\r\n" + std::string(TextFile::transferSize, 'x') + "\r\nBERT\r\nx\r\n")
            .endsRun());
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.names[1].view(), "BERT");
}

} // namespace
} // namespace zyl::testing
