// SPDX-License-Identifier: MIT
// Input the file format takes literally but its writer most likely did not
// mean: one warning per kind and file on standard error, and nothing else
// of the run changes.

#include "case_names.h"
#include "memory_platform.h"
#include "run/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zyl::testing {
namespace {

// These texts leave out the leading "zyl_hi: FILE:LINE: ", which each row adds, and end in a line
// feed so that two warnings can be joined. A lone line feed does not end a line, so "AN\nNA" stays
// one name.
const std::string unixEnds = "warning: a line feed without a carriage return before it is part "
                             "of the line; lines must end in CR LF (unix2dos converts a file "
                             "with other line ends)\n";
// Unlike a lone line feed, a lone carriage return does split the line: "ZED\r3\r\n" reads as the
// name ZED and the score 3.
const std::string loneReturn = "warning: a carriage return without a line feed after it ends "
                               "the line there; lines must end in CR LF\n";
const std::string longName = "warning: a name line longer than 255 bytes; only its first 255 "
                             "count\n";
// The score 0 is a real starting value: in the row where LAST also attends, it is written back
// with 1.
const std::string noScoreLine = "warning: the table ends after this name line, so the record "
                                "gets the score 0\n";

// The score is the one read for the skipped record, or 0 if the table ends right after the empty
// name. In that last case this warning stands alone, without noScoreLine.
std::string emptyName(int score)
{
    return "warning: this name line is empty, so the record and its score " +
        std::to_string(score) + " are left out of the new table\n";
}

struct WarningCase {
    const char* what;
    std::string attendance;
    std::string table; // "<missing>" for a first run
    // The exact bytes expected in zyl.hi after the run, in ranked order, highest score first.
    std::string after;
    // All that standard error may hold, so an empty string means that the run must stay silent.
    std::string warnings;
};

std::vector<WarningCase> warned()
{
    // 300 bytes is past the limit of 255, so the X that one row appends is cut off and both
    // attendance names become equal. Each of the two then raises both matching records, 2 to 4 and
    // 1 to 3.
    const std::string tooLong(300, 'L');
    return {
        // The attendance file is read three times in an update.
        WarningCase{"attendance with line feeds inside its lines",
                    "AN\nNA\r\nx\nx\r\nB\nB\r\nx\r\n", "ZED\r\n3\r\n",
                    "ZED\r\n3\r\nAN\nNA\r\n1\r\nB\nB\r\n1\r\n",
                    "zyl_hi: WIRKLICH.DA:1: " + unixEnds},
        WarningCase{"a lone line feed before a score", "ZED\r\nx\r\n", "ZED\r\n\n3\r\nAL\r\n1\r\n",
                    "ZED\r\n4\r\nAL\r\n1\r\n", "zyl_hi: zyl.hi:2: " + unixEnds},
        WarningCase{"two long names in each file", tooLong + "\r\nx\r\n" + tooLong + "X\r\nx\r\n",
                    "ZED\r\n3\r\n" + tooLong + "\r\n2\r\n" + tooLong + "\r\n1\r\n",
                    tooLong.substr(0, 255) + "\r\n4\r\nZED\r\n3\r\n" + tooLong.substr(0, 255) +
                        "\r\n3\r\n",
                    "zyl_hi: WIRKLICH.DA:1: " + longName + "zyl_hi: zyl.hi:3: " + longName},
        WarningCase{"scores outside 16 bits", "", "A\r\n40000\r\nB\r\n-40000\r\n",
                    "B\r\n25536\r\nA\r\n-25536\r\n",
                    "zyl_hi: zyl.hi:2: warning: the score 40000 lies outside -32768..32767; its "
                    "low 16 bits are kept, so it reads as -25536\n"},
        WarningCase{"a score held at the highest, twice", "TOP\r\nx\r\nTOP\r\nx\r\n",
                    "TOP\r\n32766\r\n", "TOP\r\n32767\r\n",
                    "zyl_hi: zyl.hi: warning: the score of \"TOP\" stays at 32767: it cannot rise "
                    "further\n"},
        WarningCase{"a first run with a carriage return inside a line", "A\rx\r\nB\r\nx\rC\r\n",
                    "<missing>", "A\r\n1\r\nB\r\n1\r\nC\r\n1\r\n",
                    "zyl_hi: WIRKLICH.DA:1: " + loneReturn},
        WarningCase{"a carriage return alone before a score, and after", "",
                    "ZED\r3\r\nAL\r\n\r2\r\n", "ZED\r\n3\r\nAL\r\n2\r\n",
                    "zyl_hi: zyl.hi:1: " + loneReturn},
        WarningCase{"a first run with a line feed inside a line", "ANNA\r\nx\r\nB\nB\r\nx\r\n",
                    "<missing>", "ANNA\r\n1\r\nB\nB\r\n1\r\n",
                    "zyl_hi: WIRKLICH.DA:3: " + unixEnds},
        // The ranked write leaves records with an empty name out.
        WarningCase{"two empty name lines", "ZED\r\nx\r\n",
                    "ZED\r\n3\r\n\r\n9\r\nAL\r\n1\r\n\r\n4\r\n", "ZED\r\n4\r\nAL\r\n1\r\n",
                    "zyl_hi: zyl.hi:3: " + emptyName(9)},
        // An empty name line with no score after it is said only once.
        WarningCase{"an empty line at the end", "", "ZED\r\n3\r\n\r\n", "ZED\r\n3\r\n",
                    "zyl_hi: zyl.hi:3: " + emptyName(0)},
        WarningCase{"a table that ends after a name line", "LAST\r\nx\r\n", "ZED\r\n3\r\nLAST\r\n",
                    "ZED\r\n3\r\nLAST\r\n1\r\n", "zyl_hi: zyl.hi:3: " + noScoreLine},
        WarningCase{"a last name line without its line end", "", "ZED\r\n3\r\nLAST",
                    "ZED\r\n3\r\nLAST\r\n0\r\n", "zyl_hi: zyl.hi:3: " + noScoreLine},
        WarningCase{"a name line before a byte 26", "", "ZED\r\n3\r\nLAST\r\n\x1a",
                    "ZED\r\n3\r\nLAST\r\n0\r\n", "zyl_hi: zyl.hi:3: " + noScoreLine},
        WarningCase{"a last score of 0 without its line end", "", "ZED\r\n3\r\nAL\r\n0",
                    "ZED\r\n3\r\nAL\r\n0\r\n", ""},
    };
}

class WarningsOnePerKind : public ::testing::TestWithParam<WarningCase> {};

TEST_P(WarningsOnePerKind, OnePerKindAndFileWhateverTheRunReads)
{
    const WarningCase& c = GetParam();
    MemoryPlatform fs;
    fs.putRun(c.attendance, c.table);
    // Warnings leave the exit status at 0.
    EXPECT_EQ(run(fs), 0);
    EXPECT_EQ(fs.contents("zyl.hi"), c.after);
    // Comparing the whole stream also catches a warning repeated when a file is read again.
    EXPECT_EQ(fs.stderrText, c.warnings);
    EXPECT_EQ(fs.stdoutText.find("warning"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, WarningsOnePerKind, ::testing::ValuesIn(warned()), RowName{});

// A warning that quotes a name escapes its C1 controls on a terminal as it
// does the C0 ones; a pipe gets the name's bytes as they are.
const std::string nameWithControls = "T\xc2\x9b"
                                     "2J\x9bP\xc3\x84";
// The ends of the range, encoded and stray, and U+00A0 and 0xA0 just
// above it (U+007F below it is a C0 control, escaped everywhere).
const std::string rangeEdges = "\xc2\x80\xc2\x9f\xc2\xa0\x7f\x80\x9f\xa0";

struct QuotedCase {
    bool terminal;
    // Whether a single byte 0x80 to 0x9f outside a UTF-8 sequence counts as a control on this
    // terminal. The encoded form, 0xc2 and then such a byte, is escaped on a terminal either way.
    bool strayC1Controls;
    std::string name;
    // The bytes expected between the quotation marks, where an escaped byte appears as a
    // backslash, x and two hex digits.
    std::string quoted;
};

// GoogleTest needs distinct names within a suite. This label ignores strayC1Controls for a pipe
// and tells only rangeEdges from other names, so a new row may need a new wording here.
std::string nameOf(const QuotedCase& c)
{
    std::string where = !c.terminal ? "pipe" : c.strayC1Controls ? "POSIX terminal" : "console";
    return where + (c.name == rangeEdges ? ", the edges of the range" : ", a name with controls");
}

class WarningsQuotedName : public ::testing::TestWithParam<QuotedCase> {};

// A score already at 32767 and one attendance provoke the warning that quotes the name.
TEST_P(WarningsQuotedName, QuotedNameKeepsC1ControlsFromATerminal)
{
    const QuotedCase& c = GetParam();
    const std::string said = "zyl_hi: zyl.hi: warning: the score of ";
    // Starts with the closing quotation mark; the opening one is added in the comparison below.
    const std::string after = "\" stays at 32767: it cannot rise further\n";
    MemoryPlatform fs;
    fs.errorIsTerminal = c.terminal;
    fs.strayC1Controls = c.strayC1Controls;
    // The same raw bytes go into both files, since the attendance must match the record for its
    // score to be held.
    fs.put("WIRKLICH.DA", c.name + "\r\nx\r\n");
    fs.put("zyl.hi", c.name + "\r\n32767\r\n");
    EXPECT_EQ(run(fs), 0);
    EXPECT_EQ(fs.stderrText, said + "\"" + c.quoted + after);
    // Escaping concerns the message only; the table keeps the name's raw bytes.
    EXPECT_EQ(fs.contents("zyl.hi"), c.name + "\r\n32767\r\n");
}

// In nameWithControls the encoded 0x9b is escaped on both kinds of terminal, the stray one only
// where strayC1Controls is set. The 0x84 after 0xc3 lies in the same range but belongs to a
// letter, so it must stay. In rangeEdges 0x7f is escaped even for a pipe, while 0xa0 passes
// everywhere, encoded or stray.
INSTANTIATE_TEST_SUITE_P(
    Cases, WarningsQuotedName,
    ::testing::Values(
        QuotedCase{true, true, nameWithControls, "T\\xc2\\x9b2J\\x9bP\xc3\x84"},
        QuotedCase{true, false, nameWithControls, "T\\xc2\\x9b2J\x9bP\xc3\x84"},
        QuotedCase{false, true, nameWithControls, nameWithControls},
        QuotedCase{true, true, rangeEdges, "\\xc2\\x80\\xc2\\x9f\xc2\xa0\\x7f\\x80\\x9f\xa0"},
        QuotedCase{true, false, rangeEdges, "\\xc2\\x80\\xc2\\x9f\xc2\xa0\\x7f\x80\x9f\xa0"},
        QuotedCase{false, true, rangeEdges, "\xc2\x80\xc2\x9f\xc2\xa0\\x7f\x80\x9f\xa0"}),
    RowName{});

} // namespace
} // namespace zyl::testing
