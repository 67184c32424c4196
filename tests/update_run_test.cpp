// SPDX-License-Identifier: MIT
#include "case_names.h"
#include "memory_platform.h"
#include "run/run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace zyl::testing {
namespace {

// Runs the whole update on an in-memory platform and checks the exit status, the table, the
// console text and the diagnostics. Each test puts an attendance file and a table in place, may
// arrange for one call to fail, and then calls run. A successful run raises listed users, ranks
// the old records and appends newcomers; a stopped one must leave the old table as it was. Small
// builders make the inputs, and the dots expected on the console count the steps of each phase.
std::string dots(std::size_t n)
{
    return std::string(n, '.');
}

// Attendance entries take two lines, the name and a filler "x"; an empty name makes a blank entry,
// which adds no record.
std::string pairs(std::initializer_list<const char*> names)
{
    std::string text;
    for (const char* name : names)
        text += std::string(name) + "\r\nx\r\n";
    return text;
}

// Names run from U0 to U(n-1), all with the same score, so ranking leaves them in order and the
// same text can serve as the expected table.
std::string records(int n, int firstScore = 1)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "U" + std::to_string(i) + "\r\n" + std::to_string(firstScore) + "\r\n";
    return text;
}

// Closes the output of a run that ends normally; the edge cases compare just this tail, so their
// dots are not counted.
const std::string banner =
    "FiNiSHED!\r\n"
    "\r\n"
    "NOW YOU SHOULD DELETE ZYL.WHO AND WIRKLICH.DA - YOUR UT IS OVER :)\r\n" +
    std::string(66, '-') + "\r\n" +
    "ZYL_HI.EXE ORIGINAL FILESIZE : 8032 BYTES\r\n"
    "ZYL.PPE ORIGINAL FILESIZE : 10364 BYTES\r\n";

TEST(UpdateRun, WorkedExampleByteForByte)
{
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", "ANNA\r\nx\r\nBERT\r\ny\r\n");
    fs.put("zyl.hi", "BERT\r\n5\r\nCARL\r\n7\r\n", 0640);
    EXPECT_EQ(run(fs), 0);
    // The dots follow from the slots, where each list has one blank slot besides its entries. Two
    // names and two records give 3 x 3 = 9 for the raise; ranking 3 slots takes 2 comparisons;
    // pass 1 shows one dot for each of 3 slots; pass 2 shows 3 x 3 and a closing dot, 10.
    EXPECT_EQ(fs.stdoutText,
              "INCREASING USERS' SCORE " + dots(9) + "\r\n" + "BuBbLeSoRTiNg " + dots(2) + "\r\n" +
                  "SORTiNG FiNiSHED!\r\n"
                  "\r\n"
                  "o------------------------------o\r\n"
                  "| UPDATING ZYL.HI, PLEASE WAIT |\r\n"
                  "o------------------------------o\r\n"
                  "PASS 1 " +
                  dots(3) + "\r\n" + "PASS 2 " + dots(10) + "\r\n" + banner);
    // BERT is listed and goes from 5 to 6, CARL is not and keeps 7, and ANNA is new and comes last
    // with 1.
    EXPECT_EQ(fs.contents("zyl.hi"), "CARL\r\n7\r\nBERT\r\n6\r\nANNA\r\n1\r\n");
    EXPECT_EQ(fs.files["zyl.hi"].permissions, 0640u);
    EXPECT_EQ(fs.files.size(), 2u);
    EXPECT_EQ(fs.stderrText, "");
    EXPECT_EQ(fs.openHandles(), 0);
}

// Rows with status 0 are held to the exact warnings and ignore lastLine; rows that stop are held
// to lastLine, and their diagnostic only has to be there.
struct UpdateCase {
    const char* what;
    std::string attendance;
    std::string table;
    int status;
    std::string after; // the table afterwards; empty for unchanged
    std::string lastLine;
    std::string warnings = {}; // standard error of a run that ends normally
};

class UpdateRunEdge : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(UpdateRunEdge, EdgeCases)
{
    const UpdateCase& c = GetParam();
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", c.attendance);
    fs.put("zyl.hi", c.table);
    EXPECT_EQ(run(fs), c.status);
    EXPECT_EQ(fs.contents("zyl.hi"), c.after.empty() ? c.table : c.after);
    EXPECT_EQ(fs.files.size(), 2u);
    const std::string& out = fs.stdoutText;
    if (c.status == 0) {
        EXPECT_EQ(endOf(out, banner.size()), banner);
        EXPECT_EQ(fs.stderrText, c.warnings);
    } else {
        EXPECT_EQ(endOf(out, c.lastLine.size()), c.lastLine);
        EXPECT_NE(fs.stderrText, "");
    }
}

// Newcomers are appended after the ranking, so NEW with 1 stands below ZERO with 0 and LOW with
// -4. They are looked up among the old records only: an unknown ANNA listed twice yields two
// records of 1, whereas a known BERT listed twice goes from 2 to 4. The table holds 100 records:
// 99 and a newcomer fit, 101 stop the run while the table is loaded, and 100 with a newcomer stop
// it at the append. A score at 32767 stays there with a warning.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateRunEdge,
    ::testing::Values(
        UpdateCase{"newcomer twice, blank pair, empty-named record dropped",
                   pairs({"ANNA", "ANNA", ""}), "BERT\r\n0\r\n\r\n9\r\n", 0,
                   "BERT\r\n0\r\nANNA\r\n1\r\nANNA\r\n1\r\n", "",
                   "zyl_hi: zyl.hi:3: warning: this name line is empty, so the record and "
                   "its score 9 are left out of the new table\n"},
        UpdateCase{"known user listed twice gains two", pairs({"BERT", "BERT"}),
                   "CARL\r\n3\r\nBERT\r\n2\r\n", 0, "BERT\r\n4\r\nCARL\r\n3\r\n", ""},
        UpdateCase{"old records of score 0 or below stay before newcomers", pairs({"NEW"}),
                   "LOW\r\n-4\r\nZERO\r\n0\r\n", 0, "ZERO\r\n0\r\nLOW\r\n-4\r\nNEW\r\n1\r\n", ""},
        UpdateCase{"empty existing table", pairs({"B", "", "A"}), "", 0, "B\r\n1\r\nA\r\n1\r\n",
                   ""},
        UpdateCase{"the highest score does not turn over", pairs({"TOP"}),
                   "MID\r\n100\r\nTOP\r\n32767\r\n", 0, "TOP\r\n32767\r\nMID\r\n100\r\n", "",
                   "zyl_hi: zyl.hi: warning: the score of \"TOP\" stays at 32767: it "
                   "cannot rise further\n"},
        UpdateCase{"case and blanks count in names", pairs({"anna", "ANNA "}), "ANNA\r\n2\r\n", 0,
                   "ANNA\r\n2\r\nanna\r\n1\r\nANNA \r\n1\r\n", ""},
        UpdateCase{"malformed score", pairs({"A"}), "A\r\n1\r\nB\r\nlots\r\n", 106, "",
                   "Runtime error 106 at 0004:0003.\r\n"},
        UpdateCase{"table too long", pairs({"U0"}), records(101), 201, "",
                   "Runtime error 201 at 0004:0004.\r\n"},
        UpdateCase{"100 records after the append", pairs({"NEW"}), records(99), 0,
                   records(99) + "NEW\r\n1\r\n", ""},
        UpdateCase{"a newcomer would be the 101st record", pairs({"U0", "NEW"}), records(100, 5),
                   201, "", "Runtime error 201 at 0005:000D.\r\n"}),
    RowName{});

// Every record of a listed name gains, a name alike in all but one byte
// does not, and the table's blank slot gains from the list's blank slot:
// raised to 1, it sinks less far below the record at 0, in 7 comparisons
// rather than 5.
TEST(UpdateRun, RaiseCreditsEverySlotOfAnEqualNameAndNoOther)
{
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", pairs({"ANNA"}));
    // After the raise the slots hold 2, 1, 4, 0 and 1 for the blank one. The first pass makes 4
    // comparisons and exchanges last at the final pair, so the second makes 3, and its only
    // exchange is at the first pair, which leaves nothing to compare: 7. With the blank slot at 0
    // the first pass would exchange last at the second pair, leaving 1 comparison: 5.
    fs.put("zyl.hi", "ANNA\r\n1\r\nBNNA\r\n1\r\nANNA\r\n3\r\nANN\r\n0\r\n");
    EXPECT_EQ(run(fs), 0);
    EXPECT_EQ(fs.contents("zyl.hi"), "ANNA\r\n4\r\nANNA\r\n2\r\nBNNA\r\n1\r\nANN\r\n0\r\n");
    const std::string rank = "BuBbLeSoRTiNg ";
    std::size_t at = fs.stdoutText.find(rank);
    ASSERT_NE(at, std::string::npos) << fs.stdoutText;
    // The 9 bytes are 7 dots and the line end, so one dot more or less fails.
    EXPECT_EQ(fs.stdoutText.substr(at, rank.size() + 9), rank + dots(7) + "\r\n");
}

TEST(UpdateRun, MalformedScoreDiagnosticShowsLineAndText)
{
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", pairs({"A"}));
    // Leading digits do not make a score: "12abc" is refused whole. The 4 in the message counts
    // lines of the file, not records.
    fs.put("zyl.hi", "A\r\n1\r\nB\r\n12abc\r\n");
    EXPECT_EQ(run(fs), 106);
    EXPECT_EQ(fs.stderrText, "zyl_hi: zyl.hi:4: not a number: \"12abc\"\n");
}

TEST(UpdateRun, TableFoundInAnotherCaseIsRewrittenUnderItsOwnName)
{
    MemoryPlatform fs;
    fs.put("wirklich.da", pairs({"ANNA"}));
    fs.put("ZYL.HI", "ANNA\r\n1\r\n");
    EXPECT_EQ(run(fs), 0);
    EXPECT_EQ(fs.contents("ZYL.HI"), "ANNA\r\n2\r\n");
    // A second table under the exact name would be preferred by the next run, and the one in
    // capitals would no longer be updated.
    EXPECT_FALSE(fs.has("zyl.hi"));
}

// Fails the write calls of the new table one after another; the old table
// must be whole after each, and no temporary file may be left behind.
TEST(UpdateRun, FullDiskAtAnyWriteLeavesTheOldTable)
{
    std::string attendance;
    // At no more than 218 bytes a name stays below the 255 a line keeps, and 40 newcomers with 30
    // old records stay below the limit of 100, so the full disk is the only thing that can stop
    // the run.
    for (int i = 0; i < 40; ++i)
        attendance += "NEWCOMER NUMBER " + std::to_string(i) + std::string(200, '-') + "\r\nx\r\n";
    const std::string table = records(30);
    // The loop has no bound of its own: it ends at the first run that makes fewer than nth writes.
    // Each round starts from a fresh platform, so call counts begin again at zero.
    for (int nth = 1;; ++nth) {
        MemoryPlatform fs;
        fs.put("WIRKLICH.DA", attendance);
        fs.put("zyl.hi", table);
        fs.failCall(Call::write, nth, ENOSPC);
        int status = run(fs);
        // The arranged failure was never reached, so this run must succeed; nth above 1 shows that
        // at least one earlier round did fail a write.
        if (fs.calls(Call::write) < nth) {
            EXPECT_EQ(status, 0);
            EXPECT_GT(nth, 1);
            break;
        }
        EXPECT_EQ(status, 101) << nth;
        EXPECT_EQ(fs.contents("zyl.hi"), table) << nth;
        EXPECT_TRUE(fs.leftoverTemporaries().empty()) << nth;
        EXPECT_EQ(fs.files.size(), 2u) << nth;
        const std::string stop = "Runtime error 101 at 0005:";
        EXPECT_NE(fs.stdoutText.find(stop), std::string::npos) << nth;
    }
}

// creates tells how far the run got: 0 when it stopped before the new table was begun, 1 when a
// temporary file existed and had to be removed.
struct AttendanceFailure {
    const char* what;
    Call call;
    int nth;
    int error;
    int status;
    std::string output; // the end of standard output
    int creates;
};

class UpdateRunAttendance : public ::testing::TestWithParam<AttendanceFailure> {};

// Failures of the attendance file at the first and at the last load: the
// old table stays whole either way, and nothing is left behind.
TEST_P(UpdateRunAttendance, AttendanceFailuresLeaveTheOldTable)
{
    const AttendanceFailure& c = GetParam();
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", pairs({"ANNA"}));
    fs.put("zyl.hi", "ANNA\r\n1\r\n");
    // Calls are counted over the whole run. Open 4 is the attendance before the append; read 7 is
    // the first read of that same load, after two each for the attendance, the table and the
    // attendance again.
    fs.failCall(c.call, c.nth, c.error);
    EXPECT_EQ(run(fs), c.status);
    const std::string& out = fs.stdoutText;
    EXPECT_EQ(endOf(out, c.output.size()), c.output);
    if (c.creates == 0) {
        EXPECT_EQ(out, c.output) << "nothing shown before the stop";
    }
    EXPECT_EQ(fs.calls(Call::create), c.creates);
    EXPECT_EQ(fs.contents("zyl.hi"), "ANNA\r\n1\r\n");
    EXPECT_TRUE(fs.leftoverTemporaries().empty());
    if (c.status != 0) {
        EXPECT_NE(fs.stderrText, "");
    }
}

// Opens: attendance, table, attendance, attendance. Reads: two for each
// load of the attendance and two for the table.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateRunAttendance,
    ::testing::Values(
        // Gone since the run began: the notice, then a stop, never 0.
        AttendanceFailure{"gone before the append", Call::open, 4, ENOENT, 2,
                          "PASS 2 ERROR! WIRKLICH.DA NOT FOUND ... ABORTING ...\r\n"
                          "Runtime error 002 at 0005:000C.\r\n",
                          1},
        AttendanceFailure{"read failure of the last load", Call::read, 7, EIO, 162,
                          "PASS 2 Runtime error 162 at 0005:000D.\r\n", 1},
        AttendanceFailure{"read failure held from the first load", Call::read, 1, EIO, 162,
                          "Runtime error 162 at 0004:0001.\r\n", 0},
        // There but not to be opened: the notice, then a stop, never 0.
        AttendanceFailure{"denied at the start", Call::open, 1, EACCES, 5,
                          "ERROR! WIRKLICH.DA NOT FOUND ... ABORTING ...\r\n"
                          "Runtime error 005 at 0001:0002.\r\n",
                          0},
        AttendanceFailure{"denied at the load of the update", Call::open, 3, EACCES, 5,
                          "ERROR! WIRKLICH.DA NOT FOUND ... ABORTING ...\r\n"
                          "Runtime error 005 at 0005:0002.\r\n",
                          0},
        AttendanceFailure{"too many open files before the append", Call::open, 4, EMFILE, 4,
                          "PASS 2 ERROR! WIRKLICH.DA NOT FOUND ... ABORTING ...\r\n"
                          "Runtime error 004 at 0005:000C.\r\n",
                          1},
        AttendanceFailure{"a loop of links before the append", Call::open, 4, ELOOP, 3,
                          "PASS 2 ERROR! WIRKLICH.DA NOT FOUND ... ABORTING ...\r\n"
                          "Runtime error 003 at 0005:000C.\r\n",
                          1}),
    RowName{});

TEST(UpdateRun, LargestTableRunsAndCountsItsDots)
{
    std::string attendance;
    std::string table;
    // The names end at U98 while the table goes on to U99, so one record is not raised, and no
    // newcomer pushes the full table past 100.
    for (int i = 0; i < 99; ++i)
        attendance += "U" + std::to_string(i) + "\r\nx\r\n";
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", attendance);
    fs.put("zyl.hi", records(100, 3));
    EXPECT_EQ(run(fs), 0);
    std::size_t shown = 0;
    for (char c : fs.stdoutText)
        shown += c == '.' ? 1 : 0;
    // Raise 100 x 101, no exchange in one ranking pass of 100 (all at 4,
    // one U99 at 3, the blank slot at 1), pass 1 101, pass 2 100 x 101
    // and the closing dot; five more stand in the file names of the texts.
    EXPECT_EQ(shown, 10100u + 100u + 101u + 10100u + 1u + 5u);
    // More than 20000 dots in at most 6 writes: the console text must be collected, not sent dot
    // by dot.
    EXPECT_LE(fs.calls(Call::writeStream), 6);
}

} // namespace
} // namespace zyl::testing
