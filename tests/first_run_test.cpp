// SPDX-License-Identifier: MIT
#include "memory_platform.h"
#include "run/run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace zyl::testing {
namespace {

const std::string box = "o----------------------------------o\r\n"
                        "| ZYL.HI NOT FOUND ... CREATING ...|\r\n"
                        "o----------------------------------o\r\n";

struct FirstRunCase {
    const char* what;
    std::string attendance;
    std::string console;
    std::string table;
    std::string warnings = {};
};

TEST(FirstRun, CreatesTheTableFromTheAttendanceList)
{
    for (const FirstRunCase& c : {
             FirstRunCase{"two names", "ANNA\r\nx\r\nBERT\r\ny\r\n", box + "ANNA\r\nBERT\r\n\r\n",
                          "ANNA\r\n1\r\nBERT\r\n1\r\n"},
             FirstRunCase{"a name twice", "ANNA\r\nx\r\nANNA\r\nx\r\n",
                          box + "ANNA\r\nANNA\r\n\r\n", "ANNA\r\n1\r\nANNA\r\n1\r\n"},
             FirstRunCase{"a blank name line", "ANNA\r\nx\r\n\r\nx\r\nBERT\r\n",
                          box + "ANNA\r\n\r\nBERT\r\n\r\n", "ANNA\r\n1\r\nBERT\r\n1\r\n"},
             FirstRunCase{"an empty attendance file", "", box + "\r\n", ""},
             FirstRunCase{"a line feed alone inside a line", "ANNA\r\nx\nBERT\r\n",
                          box + "ANNA\r\n\r\n", "ANNA\r\n1\r\n",
                          "zyl_hi: WIRKLICH.DA:2: warning: a line feed without a carriage return "
                          "before it is part of the line; lines must end in CR LF (unix2dos "
                          "converts a file with other line ends)\n"},
         }) {
        MemoryPlatform fs;
        fs.put("WIRKLICH.DA", c.attendance);
        EXPECT_EQ(run(fs), 0) << c.what;
        EXPECT_EQ(fs.stdoutText, c.console) << c.what;
        EXPECT_EQ(fs.contents("zyl.hi"), c.table) << c.what;
        EXPECT_EQ(fs.files.size(), 2u) << c.what;
        EXPECT_EQ(fs.stderrText, c.warnings) << c.what;
        EXPECT_EQ(fs.openHandles(), 0) << c.what;
    }
}

TEST(FirstRun, MissingAttendanceFileTouchesNothing)
{
    MemoryPlatform fs;
    EXPECT_EQ(run(fs), 0);
    EXPECT_EQ(fs.stdoutText, "ERROR! WIRKLICH.DA NOT FOUND ... ABORTING ...\r\n");
    EXPECT_EQ(fs.stderrText, "zyl_hi: WIRKLICH.DA: No such file or directory\n");
    EXPECT_TRUE(fs.files.empty());
    EXPECT_EQ(fs.calls(Call::create), 0);
}

TEST(FirstRun, EmptyExistingTableIsUpdatedNotCreated)
{
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", "ANNA\r\nx\r\n");
    fs.put("zyl.hi", "");
    EXPECT_EQ(run(fs), 0);
    EXPECT_EQ(fs.stdoutText.find("NOT FOUND"), std::string::npos);
    EXPECT_EQ(fs.contents("zyl.hi"), "ANNA\r\n1\r\n");
}

TEST(FirstRun, TableThatCannotBeOpenedIsNeverReplaced)
{
    struct Case {
        int error;
        int code;
    };
    for (Case c : {Case{EACCES, 5}, Case{EISDIR, 5}, Case{EMFILE, 4}, Case{EIO, 162}}) {
        MemoryPlatform fs;
        fs.put("WIRKLICH.DA", "ANNA\r\nx\r\n");
        fs.put("zyl.hi", "BERT\r\n5\r\n");
        fs.failCall(Call::open, 2, c.error);
        EXPECT_EQ(run(fs), c.code);
        char expected[40];
        std::snprintf(expected, sizeof expected, "Runtime error %03d at 0001:0004.\r\n", c.code);
        EXPECT_EQ(fs.stdoutText, expected);
        EXPECT_EQ(fs.contents("zyl.hi"), "BERT\r\n5\r\n");
        EXPECT_EQ(fs.calls(Call::create), 0);
    }
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", "ANNA\r\nx\r\n");
    fs.putDirectory("zyl.hi");
    EXPECT_EQ(run(fs), 5);
    EXPECT_EQ(fs.stderrText, "zyl_hi: zyl.hi: Is a directory\n");
    EXPECT_EQ(fs.files["zyl.hi"].kind, Node::Kind::directory);
}

TEST(FirstRun, FailuresStopTheRunAndLeaveNoTable)
{
    struct Case {
        Call call;
        int nth;
        int error;
        int code;
        const char* where;
    };
    for (Case c :
         {Case{Call::read, 3, EIO, 162, "0002:0003"}, Case{Call::open, 2, EMFILE, 4, "0002:0003"},
          Case{Call::create, 1, EACCES, 5, "0002:0004"},
          Case{Call::create, 1, EROFS, 150, "0002:0004"},
          Case{Call::write, 1, ENOSPC, 101, "0002:0006"},
          Case{Call::sync, 1, EIO, 162, "0002:0006"}, Case{Call::close, 3, EIO, 162, "0002:0006"},
          Case{Call::rename, 1, EACCES, 5, "0002:0006"}}) {
        MemoryPlatform fs;
        fs.put("WIRKLICH.DA", "ANNA\r\nx\r\nBERT\r\ny\r\n");
        fs.failCall(c.call, c.nth, c.error);
        EXPECT_EQ(run(fs), c.code) << callName(c.call);
        std::string stop =
            "Runtime error " + std::to_string(1000 + c.code).substr(1) + " at " + c.where + ".\r\n";
        ASSERT_GE(fs.stdoutText.size(), stop.size());
        EXPECT_EQ(fs.stdoutText.substr(fs.stdoutText.size() - stop.size()), stop)
            << callName(c.call);
        EXPECT_FALSE(fs.has("zyl.hi")) << callName(c.call);
        EXPECT_EQ(fs.files.size(), 1u) << callName(c.call);
        EXPECT_EQ(fs.openHandles(), 0) << callName(c.call);
    }
}

TEST(FirstRun, StopDiagnosticNamesTheFileAndReason)
{
    struct Case {
        Call call;
        int error;
        int status;
        const char* diagnostic;
    };
    // The console output collected for a pipe reaches the system before the
    // table is put in place, so a console that cannot take it leaves none.
    for (Case c : {Case{Call::write, ENOSPC, 101, "zyl_hi: zyl.hi: No space left on device\n"},
                   Case{Call::writeStream, EPIPE, 162, "zyl_hi: standard output: Broken pipe\n"},
                   Case{Call::create, EACCES, 5,
                        "zyl_hi: zyl.hi.4242.tmp: cannot create the new table: "
                        "Permission denied\n"}}) {
        MemoryPlatform fs;
        fs.put("WIRKLICH.DA", "ANNA\r\nx\r\n");
        fs.failCall(c.call, 1, c.error);
        EXPECT_EQ(run(fs), c.status) << callName(c.call);
        EXPECT_EQ(fs.stderrText, c.diagnostic) << callName(c.call);
        EXPECT_FALSE(fs.has("zyl.hi")) << callName(c.call);
    }
}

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
