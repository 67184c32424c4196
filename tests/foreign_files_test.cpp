// SPDX-License-Identifier: MIT
// What others may put in the directory or do to its files while a run goes
// on: links planted by another user, files that are no files, an attendance
// file that goes away, a table replaced behind the run's back, leftover
// copies by the hundred; and what an interrupt after the commit says.

#include "memory_platform.h"
#include "one_member_run.h"
#include "run/run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zyl::testing {
namespace {

const std::string notice = "ERROR! WIRKLICH.DA NOT FOUND ... ABORTING ...\r\n";

// Neither a table nor an attendance file that is no regular file, nor one
// reached through a planted link, is read; a pipe is an attendance file.
TEST(ForeignFiles, OnlyRegularFilesAndAttendancePipesAreRead)
{
    using Kind = Node::Kind;
    struct Case {
        const char* what;
        const char* name;
        Kind kind;
        bool planted;
        const char* output;
        const char* diagnostic;
    };
    const char* notRegular = ": not a regular file; it is not read\n";
    const char* planted =
        ": a link made by another user in a directory that others may write; it is not "
        "followed\n";
    for (const Case& c : {
             Case{"table is a pipe", "zyl.hi", Kind::pipe, false,
                  "Runtime error 005 at 0001:0004.\r\n", notRegular},
             Case{"table is a device", "zyl.hi", Kind::device, false,
                  "Runtime error 005 at 0001:0004.\r\n", notRegular},
             Case{"table is a planted link", "zyl.hi", Kind::regular, true,
                  "Runtime error 005 at 0001:0004.\r\n", planted},
             Case{"attendance is a device", "WIRKLICH.DA", Kind::device, false,
                  "ERROR! WIRKLICH.DA NOT FOUND ... ABORTING ...\r\n"
                  "Runtime error 005 at 0001:0002.\r\n",
                  notRegular},
             Case{"attendance is a planted link", "WIRKLICH.DA", Kind::regular, true,
                  "ERROR! WIRKLICH.DA NOT FOUND ... ABORTING ...\r\n"
                  "Runtime error 005 at 0001:0002.\r\n",
                  planted},
         }) {
        MemoryPlatform fs;
        putOneMemberRun(fs);
        if (c.planted)
            fs.putPlantedLink(c.name, c.name == std::string("zyl.hi") ? oldTable : attendance);
        else
            fs.putKind(c.name, c.kind, c.name == std::string("zyl.hi") ? oldTable : attendance);
        EXPECT_EQ(run(fs), 5) << c.what;
        EXPECT_EQ(fs.stdoutText, c.output) << c.what;
        EXPECT_EQ(fs.stderrText, std::string("zyl_hi: ") + c.name + c.diagnostic) << c.what;
        EXPECT_EQ(fs.calls(Call::create), 0) << c.what;
        EXPECT_EQ(fs.contents("zyl.hi"), oldTable) << c.what;
    }

    MemoryPlatform fs;
    fs.putKind("WIRKLICH.DA", Kind::pipe, attendance);
    fs.put("zyl.hi", oldTable);
    EXPECT_EQ(run(fs), 0);
    EXPECT_EQ(fs.contents("zyl.hi"), newTable);
}

// Only a file missing when the run begins is the quiet end; one that went
// away since, or a name that leads nowhere, stops the run.
TEST(ForeignFiles, AttendanceFileGoneAfterTheStartStopsTheRun)
{
    struct Case {
        const char* what;
        bool table;
        int goneAtOpening; // the nth opening of the attendance file
        bool dangling;
        int status;
        const char* stop;
    };
    for (const Case& c : {
             Case{"missing at the start", true, 1, false, 0, ""},
             Case{"gone at the load of the update", true, 2, false, 2,
                  "Runtime error 002 at 0005:0002.\r\n"},
             Case{"gone at the last load", true, 3, false, 2,
                  "Runtime error 002 at 0005:000C.\r\n"},
             Case{"gone at the load of a first run", false, 2, false, 2,
                  "Runtime error 002 at 0002:0003.\r\n"},
             Case{"a link to nothing at the start", true, 1, true, 2,
                  "Runtime error 002 at 0001:0002.\r\n"},
             Case{"a link to nothing later", true, 3, true, 2,
                  "Runtime error 002 at 0005:000C.\r\n"},
         }) {
        MemoryPlatform fs;
        fs.put("WIRKLICH.DA", attendance);
        if (c.table)
            fs.put("zyl.hi", oldTable);
        fs.goneBeforeOpening("WIRKLICH.DA", c.goneAtOpening, c.dangling);
        EXPECT_EQ(run(fs), c.status) << c.what;
        std::string end = notice + c.stop;
        EXPECT_EQ(endOf(fs.stdoutText, end.size()), end) << c.what;
        const char* why = c.dangling ? "the name is there but leads to no file: "
                                     : (c.goneAtOpening == 1 ? "" : "gone since the run began: ");
        EXPECT_EQ(fs.stderrText,
                  std::string("zyl_hi: WIRKLICH.DA: ") + why + "No such file or directory\n")
            << c.what;
        EXPECT_EQ(fs.contents("zyl.hi"), c.table ? oldTable : "<missing>") << c.what;
        EXPECT_TRUE(fs.leftoverTemporaries().empty()) << c.what;
    }
}

// The replacement keeps the permission bits and the owner of the file that
// was read, whatever the name stands for when the replacement is made; if
// they cannot be learnt, nothing is replaced.
TEST(ForeignFiles, ReplacementTakesTheFactsOfTheFileThatWasRead)
{
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", attendance);
    fs.put("zyl.hi", oldTable, 0640);
    // The superuser, who may replace any file and gives the new one the
    // owner of the old.
    fs.processUser = Platform::superuser;
    // Once the table is open under the lock (its first read), another file
    // of other bits and another owner takes its name.
    bool replaced = false;
    fs.onCall = [&](Call call) {
        if (call == Call::read && fs.lockHeld() && !replaced) {
            fs.put("zyl.hi", oldTable, 0600);
            fs.files["zyl.hi"].owner = 0;
            replaced = true;
        }
    };
    EXPECT_EQ(run(fs), 0);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(fs.files["zyl.hi"].permissions, 0640u);
    EXPECT_EQ(fs.files["zyl.hi"].owner, memberUser);

    MemoryPlatform failing;
    putOneMemberRun(failing);
    // The look at the table just opened under the lock fails.
    failing.onCall = [&failing, armed = false](Call call) mutable {
        if (call == Call::open && failing.lockHeld() && !armed) {
            failing.failCall(Call::facts, failing.calls(Call::facts) + 1, EIO);
            armed = true;
        }
    };
    EXPECT_EQ(run(failing), 162);
    EXPECT_EQ(failing.stdoutText, "Runtime error 162 at 0001:0004.\r\n");
    EXPECT_EQ(failing.stderrText,
              "zyl_hi: zyl.hi: cannot learn its permission bits and owner: " +
                  std::string(std::strerror(EIO)) + "\n");
    EXPECT_EQ(failing.contents("zyl.hi"), oldTable);
    EXPECT_EQ(failing.calls(Call::create), 0);
    EXPECT_EQ(failing.openHandles(), 0);
}

// From the rename on, an interrupt says that the table was updated; before
// it, and when the rename fails, it says nothing.
TEST(ForeignFiles, InterruptAfterTheRenameSaysTheTableWasUpdated)
{
    for (const char* table : {"zyl.hi", "ZYL.HI", ""}) {
        MemoryPlatform fs;
        fs.put("WIRKLICH.DA", attendance);
        if (*table != '\0')
            fs.put(table, oldTable);
        std::string before = "unset";
        fs.onCall = [&](Call call) {
            if (call == Call::rename)
                before = fs.interruptNotice();
        };
        EXPECT_EQ(run(fs), 0) << table;
        EXPECT_EQ(before, "") << table;
        std::string name = *table != '\0' ? table : "zyl.hi";
        EXPECT_EQ(fs.interruptNotice(),
                  "zyl_hi: " + name + ": interrupted (" + name + " was updated)\n")
            << table;
    }

    MemoryPlatform fs;
    putOneMemberRun(fs);
    fs.failCall(Call::rename, 1, EIO);
    EXPECT_EQ(run(fs), 162);
    EXPECT_EQ(fs.interruptNotice(), "");
}

} // namespace
} // namespace zyl::testing
