// SPDX-License-Identifier: MIT
#include "case_names.h"
#include "memory_platform.h"
#include "run/run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace zyl::testing {
namespace {

// Checks what run() does when zyl.hi is absent, and that a table which exists but is empty or
// cannot be opened is not mistaken for an absent one. Each test sets up an in-memory platform, may
// arm one failure with failCall before calling run(), then compares the exit status, the console
// text and the files left behind. The parameterised suites keep their rows in plain structs, and
// nameOf labels the rows that carry no text of their own.
const std::string box = "o----------------------------------o\r\n"
                        "| ZYL.HI NOT FOUND ... CREATING ...|\r\n"
                        "o----------------------------------o\r\n";

struct FirstRunCase {
    const char* what;
    std::string attendance;
    std::string console;
    std::string table;
    // Compared with the whole of standard error, so a row that leaves it out demands a run without
    // a single warning.
    std::string warnings = {};
};

class FirstRunTable : public ::testing::TestWithParam<FirstRunCase> {};

TEST_P(FirstRunTable, CreatesTheTableFromTheAttendanceList)
{
    const FirstRunCase& c = GetParam();
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", c.attendance);
    EXPECT_EQ(run(fs), 0);
    EXPECT_EQ(fs.stdoutText, c.console);
    EXPECT_EQ(fs.contents("zyl.hi"), c.table);
    // Two files are the attendance list and the new table; a lock file or temporary copy left
    // behind would raise the count.
    EXPECT_EQ(fs.files.size(), 2u);
    EXPECT_EQ(fs.stderrText, c.warnings);
    EXPECT_EQ(fs.openHandles(), 0);
}

// Names stand on every other line, and the line after a name never reaches the table. Each name
// starts at 1, a repeated name keeps both entries, and a blank name is echoed but not stored. In
// the last row "x\nBERT" is one line, the partner of ANNA, so BERT is not taken as a name.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstRunTable,
    ::testing::Values(
        FirstRunCase{"two names", "ANNA\r\nx\r\nBERT\r\ny\r\n", box + "ANNA\r\nBERT\r\n\r\n",
                     "ANNA\r\n1\r\nBERT\r\n1\r\n"},
        FirstRunCase{"a name twice", "ANNA\r\nx\r\nANNA\r\nx\r\n", box + "ANNA\r\nANNA\r\n\r\n",
                     "ANNA\r\n1\r\nANNA\r\n1\r\n"},
        FirstRunCase{"a blank name line", "ANNA\r\nx\r\n\r\nx\r\nBERT\r\n",
                     box + "ANNA\r\n\r\nBERT\r\n\r\n", "ANNA\r\n1\r\nBERT\r\n1\r\n"},
        FirstRunCase{"an empty attendance file", "", box + "\r\n", ""},
        FirstRunCase{"a line feed alone inside a line", "ANNA\r\nx\nBERT\r\n", box + "ANNA\r\n\r\n",
                     "ANNA\r\n1\r\n",
                     "zyl_hi: WIRKLICH.DA:2: warning: a line feed without a carriage return "
                     "before it is part of the line; lines must end in CR LF (unix2dos "
                     "converts a file with other line ends)\n"}),
    RowName{});

TEST(FirstRun, MissingAttendanceFileTouchesNothing)
{
    MemoryPlatform fs;
    EXPECT_EQ(run(fs), 0);
    EXPECT_EQ(fs.stdoutText, "ERROR! WIRKLICH.DA NOT FOUND ... ABORTING ...\r\n");
    EXPECT_EQ(fs.stderrText, "zyl_hi: WIRKLICH.DA: No such file or directory\n");
    EXPECT_TRUE(fs.files.empty());
    // The empty file list shows only the state at the end; the count also catches a file that was
    // created and removed again.
    EXPECT_EQ(fs.calls(Call::create), 0);
}

// Whether the table exists decides the path, not whether it holds anything. The resulting table is
// the same as on a first run, so the absent NOT FOUND text is what tells the two apart.
TEST(FirstRun, EmptyExistingTableIsUpdatedNotCreated)
{
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", "ANNA\r\nx\r\n");
    fs.put("zyl.hi", "");
    EXPECT_EQ(run(fs), 0);
    EXPECT_EQ(fs.stdoutText.find("NOT FOUND"), std::string::npos);
    EXPECT_EQ(fs.contents("zyl.hi"), "ANNA\r\n1\r\n");
}

struct UnopenedCase {
    int error;
    int code;
};

// EACCES and EISDIR both end in code 5, so the error is what keeps the row names unique, as
// GoogleTest requires.
std::string nameOf(const UnopenedCase& c)
{
    return errorName(c.error);
}

class FirstRunUnopenedTable : public ::testing::TestWithParam<UnopenedCase> {};

TEST_P(FirstRunUnopenedTable, TableThatCannotBeOpenedIsNeverReplaced)
{
    const UnopenedCase& c = GetParam();
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", "ANNA\r\nx\r\n");
    fs.put("zyl.hi", "BERT\r\n5\r\n");
    // The first open is that of the attendance file, the second that of the table, hence the stop
    // at 0001:0004.
    fs.failCall(Call::open, 2, c.error);
    EXPECT_EQ(run(fs), c.code);
    char expected[40];
    std::snprintf(expected, sizeof expected, "Runtime error %03d at 0001:0004.\r\n", c.code);
    EXPECT_EQ(fs.stdoutText, expected);
    EXPECT_EQ(fs.contents("zyl.hi"), "BERT\r\n5\r\n");
    EXPECT_EQ(fs.calls(Call::create), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstRunUnopenedTable,
                         ::testing::Values(UnopenedCase{EACCES, 5}, UnopenedCase{EISDIR, 5},
                                           UnopenedCase{EMFILE, 4}, UnopenedCase{EIO, 162}),
                         RowName{});

// Here the error comes from the kind of the node itself, not from an armed failure, and must end
// in the same code 5 as the EISDIR row above.
TEST(FirstRun, DirectoryInPlaceOfTheTableIsNeverReplaced)
{
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", "ANNA\r\nx\r\n");
    fs.putDirectory("zyl.hi");
    EXPECT_EQ(run(fs), 5);
    EXPECT_EQ(fs.stderrText, "zyl_hi: zyl.hi: Is a directory\n");
    EXPECT_EQ(fs.files["zyl.hi"].kind, Node::Kind::directory);
}

// nth counts from 1 among calls of the same kind, whichever file they concern; where is the
// location printed in the stop message.
struct FailureCase {
    Call call;
    int nth;
    int error;
    int code;
    const char* where;
};

// All three parts are needed: two rows fail the first create and differ only in the error.
std::string nameOf(const FailureCase& c)
{
    return std::string(callName(c.call)) + " " + std::to_string(c.nth) + " " + errorName(c.error);
}

class FirstRunFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FirstRunFailure, FailuresStopTheRunAndLeaveNoTable)
{
    const FailureCase& c = GetParam();
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", "ANNA\r\nx\r\nBERT\r\ny\r\n");
    fs.failCall(c.call, c.nth, c.error);
    EXPECT_EQ(run(fs), c.code);
    // Adding 1000 and dropping the first digit pads the code to three places: 5 becomes 1005, then
    // "005". This holds for codes from 0 to 999.
    std::string stop =
        "Runtime error " + std::to_string(1000 + c.code).substr(1) + " at " + c.where + ".\r\n";
    // Must come before the subtraction below, which would wrap around on shorter output and make
    // substr throw; ASSERT leaves the test at once.
    ASSERT_GE(fs.stdoutText.size(), stop.size());
    EXPECT_EQ(fs.stdoutText.substr(fs.stdoutText.size() - stop.size()), stop);
    EXPECT_FALSE(fs.has("zyl.hi"));
    EXPECT_EQ(fs.files.size(), 1u);
    EXPECT_EQ(fs.openHandles(), 0);
}

// The rows follow a first run from reading to the final rename, and write, sync, close and rename
// share the location 0002:0006. With no table present, the second open fails at 0002:0003 instead
// of 0001:0004.
INSTANTIATE_TEST_SUITE_P(Cases, FirstRunFailure,
                         ::testing::Values(FailureCase{Call::read, 3, EIO, 162, "0002:0003"},
                                           FailureCase{Call::open, 2, EMFILE, 4, "0002:0003"},
                                           FailureCase{Call::create, 1, EACCES, 5, "0002:0004"},
                                           FailureCase{Call::create, 1, EROFS, 150, "0002:0004"},
                                           FailureCase{Call::write, 1, ENOSPC, 101, "0002:0006"},
                                           FailureCase{Call::sync, 1, EIO, 162, "0002:0006"},
                                           FailureCase{Call::close, 3, EIO, 162, "0002:0006"},
                                           // The first rename puts the lock file in place.
                                           FailureCase{Call::rename, 2, EACCES, 5, "0002:0006"}),
                         RowName{});

struct DiagnosticCase {
    Call call;
    int error;
    int status;
    const char* diagnostic;
};

std::string nameOf(const DiagnosticCase& c)
{
    return std::string(callName(c.call)) + " " + errorName(c.error);
}

class FirstRunDiagnostic : public ::testing::TestWithParam<DiagnosticCase> {};

// Unlike the suite above, this compares standard error in full, and it always fails the first call
// of the given kind.
TEST_P(FirstRunDiagnostic, StopDiagnosticNamesTheFileAndReason)
{
    const DiagnosticCase& c = GetParam();
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", "ANNA\r\nx\r\n");
    fs.failCall(c.call, 1, c.error);
    EXPECT_EQ(run(fs), c.status);
    EXPECT_EQ(fs.stderrText, c.diagnostic);
    EXPECT_FALSE(fs.has("zyl.hi"));
}

// The console output collected for a pipe reaches the system before the
// table is put in place, so a console that cannot take it leaves none.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstRunDiagnostic,
    ::testing::Values(
        DiagnosticCase{Call::write, ENOSPC, 101, "zyl_hi: zyl.hi: No space left on device\n"},
        DiagnosticCase{Call::writeStream, EPIPE, 162, "zyl_hi: standard output: Broken pipe\n"},
        DiagnosticCase{Call::create, EACCES, 5,
                       "zyl_hi: zyl.hi.4242.tmp: cannot create the new table: "
                       "Permission denied\n"}),
    RowName{});

// U0 to U99 make 100 names, one more than the limit. The stop message is the entire console
// output, so the limit must be found before the box is printed.
TEST(FirstRun, TooLongAttendanceStopsBeforeAnythingIsWritten)
{
    std::string names;
    for (int i = 0; i < 100; ++i)
        names += "U" + std::to_string(i) + "\r\nx\r\n";
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", names);
    EXPECT_EQ(run(fs), 201);
    EXPECT_EQ(fs.stdoutText, "Runtime error 201 at 0003:0004.\r\n");
    EXPECT_EQ(fs.stderrText, "zyl_hi: WIRKLICH.DA: more than 99 names; the limit is 99\n");
    EXPECT_EQ(fs.files.size(), 1u);
}

// In a directory removed since the run was started nothing can be found;
// that is said, not that the attendance file is missing.
TEST(FirstRun, InARemovedDirectorySaysSo)
{
    MemoryPlatform fs;
    fs.directoryRemoved = true;
    EXPECT_EQ(run(fs), 3);
    EXPECT_EQ(fs.stdoutText, "Runtime error 003 at 0001:0002.\r\n");
    EXPECT_EQ(fs.stderrText,
              "zyl_hi: WIRKLICH.DA: the directory the run was started in has been "
              "removed; change to the club's directory and run zyl_hi again\n");
    EXPECT_TRUE(fs.files.empty());
}

} // namespace
} // namespace zyl::testing
