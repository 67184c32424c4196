// SPDX-License-Identifier: MIT
// What a real directory may hold that a clean one does not: links to
// nothing, read-only tables, a console that fails after the table is in
// place; and what an interrupt would remove.

#include "case_names.h"
#include "memory_platform.h"
#include "one_member_run.h"
#include "records/records.h"
#include "run/run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace zyl::testing {
namespace {

TEST(InterruptRemoval, ListsTheLockFileAndThenTheNewTableWhileTheyExist)
{
    for (bool firstRun : {false, true}) {
        MemoryPlatform fs;
        fs.putRun(attendance, firstRun ? "<missing>" : oldTable);
        std::vector<std::string> atRead;
        bool read = false;
        std::vector<std::string> atWrite;
        std::vector<std::string> atRename;
        fs.onCall = [&](Call call) {
            if (call == Call::read && !read) {
                atRead = fs.removalsOnInterrupt();
                read = true;
            }
            if (call == Call::write)
                atWrite = fs.removalsOnInterrupt();
            if (call == Call::rename)
                atRename = fs.removalsOnInterrupt();
        };
        EXPECT_EQ(run(fs), 0);
        // The first read is of the attendance file, before the lock.
        EXPECT_TRUE(read);
        EXPECT_TRUE(atRead.empty());
        const std::vector<std::string> both = {lockFileName, "zyl.hi.4242.tmp"};
        EXPECT_EQ(atWrite, both) << firstRun;
        EXPECT_EQ(atRename, both) << firstRun;
        EXPECT_TRUE(fs.removalsOnInterrupt().empty());
    }
}

TEST(TableThatIsThere, IsNeverTakenForAMissingOne)
{
    struct Case {
        const char* what;
        const char* link;
    };
    // A link to nothing, under the exact name or under another case.
    for (Case c : {Case{"exact name", "zyl.hi"}, Case{"other case", "ZYL.HI"}}) {
        MemoryPlatform fs;
        fs.put("WIRKLICH.DA", attendance);
        fs.putDanglingLink(c.link);
        EXPECT_EQ(run(fs), 2) << c.what;
        EXPECT_EQ(fs.stdoutText, "Runtime error 002 at 0001:0004.\r\n") << c.what;
        EXPECT_EQ(fs.stderrText,
                  std::string("zyl_hi: ") + c.link +
                      ": the name is there but leads to no file: No such file "
                      "or directory\n")
            << c.what;
        EXPECT_EQ(fs.files[c.link].kind, Node::Kind::link) << c.what;
        EXPECT_EQ(fs.calls(Call::create), 0) << c.what;
        EXPECT_EQ(fs.files.size(), 2u) << c.what;
    }
}

TEST(TableThatIsThere, ReadOnlyOneIsNotReplaced)
{
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", attendance);
    fs.put("zyl.hi", oldTable, 0444);
    EXPECT_EQ(run(fs), 5);
    const std::string& out = fs.stdoutText;
    const std::string stop =
        "BuBbLeSoRTiNg .\r\nSORTiNG FiNiSHED!\r\nRuntime error 005 at 0005:0008.\r\n";
    EXPECT_EQ(endOf(out, stop.size()), stop);
    EXPECT_EQ(fs.stderrText, "zyl_hi: zyl.hi: cannot replace it: Permission denied\n");
    EXPECT_EQ(fs.contents("zyl.hi"), oldTable);
    EXPECT_EQ(fs.calls(Call::create), 0);
}

TEST(TableReplacement, KeepsOnlyThePermissionBitsAndTheOwner)
{
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", attendance);
    fs.put("zyl.hi", oldTable, 04755);
    fs.files["zyl.hi"].owner = 1000;
    EXPECT_EQ(run(fs), 0);
    EXPECT_EQ(fs.files["zyl.hi"].permissions, 0755u);
    EXPECT_EQ(fs.files["zyl.hi"].owner, 1000u);
}

struct AccessListCase {
    const char* what;
    // The table's access ACL, and the current directory's default one;
    // "<missing>" for no table.
    std::string table;
    std::string directoryDefault;
    // Changing an ACL fails with this error number.
    int refusal;
    int status;
    // The table's ACL afterwards, and whether the table is the new one.
    std::string after;
    bool updated;
};

const std::string list = "LIST OF THE TABLE";
const std::string inherited = "DEFAULT OF THE DIRECTORY";
const std::string tooLong(FileFacts{}.accessList.size() + 1, 'L');

const AccessListCase accessListCases[] = {
    {"kept", list, "", 0, 0, list, true},
    {"kept over the directory's default", list, inherited, 0, 0, list, true},
    {"none kept as none over the directory's default", "", inherited, 0, 0, "", true},
    {"a first run takes the directory's default", "<missing>", inherited, 0, 0, inherited, true},
    {"none needs no change", "", "", EIO, 0, "", true},
    {"one refused stops the run", list, inherited, ENOSPC, 101, list, false},
    {"a default that cannot be removed stops the run", "", inherited, EIO, 162, "", false},
    {"one too long to give stops the run", tooLong, "", 0, 162, tooLong, false},
};

class TableAccessList : public ::testing::TestWithParam<AccessListCase> {};

// The new table gets exactly the old one's access ACL, whatever the
// directory's default would give a new file; one that cannot be given
// stops the run before anything is written, the old table kept.
TEST_P(TableAccessList, IsTheOldTablesOrTheRunStops)
{
    const AccessListCase& c = GetParam();
    MemoryPlatform fs;
    fs.putRun(attendance, c.table == "<missing>" ? c.table : oldTable);
    if (fs.has("zyl.hi"))
        fs.files["zyl.hi"].accessList = c.table;
    fs.here.defaultAccessList = c.directoryDefault;
    fs.accessListRefusal = c.refusal;
    EXPECT_EQ(run(fs), c.status);
    EXPECT_EQ(fs.files["zyl.hi"].accessList, c.after);
    const std::string expected = c.table == "<missing>" ? "ANNA\r\n1\r\n" : newTable;
    EXPECT_EQ(fs.contents("zyl.hi"), c.updated ? expected : oldTable);
    EXPECT_TRUE(fs.leftoverTemporaries().empty());
    if (c.status != 0) {
        char stop[40];
        std::snprintf(stop, sizeof stop, "Runtime error %03d at 0005:0008.\r\n", c.status);
        EXPECT_EQ(endOf(fs.stdoutText, std::strlen(stop)), stop);
        EXPECT_EQ(fs.stderrText,
                  "zyl_hi: zyl.hi.4242.tmp: cannot create the new table: " +
                      std::string(std::strerror(c.refusal != 0 ? c.refusal : E2BIG)) + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TableAccessList, ::testing::ValuesIn(accessListCases), RowName{});

// Where the old table's group cannot be kept, the group's bits go, and the
// ACL is still the old one's: its entries count only as far as those bits.
TEST(TableReplacement, KeepsTheAccessListWhereTheGroupsBitsGo)
{
    MemoryPlatform fs;
    putOneMemberRun(fs);
    fs.files["zyl.hi"].permissions = 0660;
    fs.files["zyl.hi"].group = otherUser;
    fs.files["zyl.hi"].accessList = list;
    fs.here.defaultAccessList = inherited;
    EXPECT_EQ(run(fs), 0);
    EXPECT_EQ(fs.contents("zyl.hi"), newTable);
    EXPECT_EQ(fs.files["zyl.hi"].permissions, 0600u);
    EXPECT_EQ(fs.files["zyl.hi"].accessList, list);
}

TEST(ConsoleFailure, BeforeTheCommitKeepsTheOldTableAfterItSaysTheTableWasUpdated)
{
    struct Case {
        const char* what;
        Call call;
        int nth;
        int error;
        int status;
        const char* stop;
        bool updated;
        std::string diagnostic;
    };
    // EIO in the C library's words, which differ from one C library to another.
    const std::string io = std::strerror(EIO);
    // To a pipe the console output is collected: the first write hands over
    // all of it up to the commit, the second the closing banner.
    for (const Case& c : {
             Case{"console full before the commit", Call::writeStream, 1, ENOSPC, 101,
                  "Runtime error 101 at 0005:000E.\r\n", false,
                  "zyl_hi: standard output: No space left on device\n"},
             Case{"console gone at the banner", Call::writeStream, 2, EPIPE, 162,
                  "Runtime error 162 at 0007:0001.\r\n", true,
                  "zyl_hi: standard output: Broken pipe (zyl.hi was updated)\n"},
             Case{"directory sync failed", Call::sync, 2, EIO, 162,
                  "Runtime error 162 at 0005:000E.\r\n", true,
                  "zyl_hi: zyl.hi: cannot make the new name durable: " + io +
                      " (zyl.hi was updated)\n"},
             Case{"directory cannot be opened for its sync", Call::openDirectory, 1, EIO, 162,
                  "Runtime error 162 at 0005:000E.\r\n", false,
                  "zyl_hi: zyl.hi: cannot open its directory: " + io + "\n"},
         }) {
        MemoryPlatform fs;
        putOneMemberRun(fs);
        fs.failCall(c.call, c.nth, c.error);
        EXPECT_EQ(run(fs), c.status) << c.what;
        const std::string& out = fs.stdoutText;
        EXPECT_EQ(endOf(out, std::strlen(c.stop)), c.stop) << c.what;
        EXPECT_EQ(fs.contents("zyl.hi"), c.updated ? newTable : oldTable) << c.what;
        EXPECT_EQ(fs.stderrText, c.diagnostic) << c.what;
    }
}

// A directory this user may write and search but not read (mode 0333)
// takes the rename; only its sync is left out, which is said, and the run
// succeeds, so that a wrapper that retries on failure counts no day twice.
TEST(DirectorySync, UnreadableDirectoryTakesTheTableWithoutItsSync)
{
    MemoryPlatform fs;
    putOneMemberRun(fs);
    fs.failCall(Call::openDirectory, 1, EACCES);
    EXPECT_EQ(run(fs), 0);
    EXPECT_EQ(fs.contents("zyl.hi"), newTable);
    EXPECT_EQ(fs.stderrText,
              "zyl_hi: zyl.hi: warning: its directory may not be read, so the new "
              "name was not made durable on the disk\n");
    // The new file's sync alone.
    EXPECT_EQ(fs.calls(Call::sync), 1);
    EXPECT_EQ(fs.openHandles(), 0);
}

// A table that is a link (several directories sharing one table) is
// locked, read and replaced where the link points, and the link stays; a
// link that leads to nothing is no missing table.
TEST(LinkedTable, IsUpdatedWhereTheLinkPoints)
{
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", attendance);
    fs.put("club/zyl.hi", oldTable);
    fs.putLink("zyl.hi", "club/zyl.hi");
    EXPECT_EQ(run(fs), 0);
    EXPECT_EQ(fs.contents("club/zyl.hi"), newTable);
    EXPECT_EQ(fs.files["zyl.hi"].kind, Node::Kind::link);
    EXPECT_EQ(fs.files["zyl.hi"].target, "club/zyl.hi");
    EXPECT_EQ(fs.lockFile(), "club/zyl.hi.lock");
    EXPECT_EQ(fs.stderrText, "");
    EXPECT_TRUE(fs.leftoverTemporaries().empty());

    MemoryPlatform dangling;
    dangling.put("WIRKLICH.DA", attendance);
    dangling.putLink("zyl.hi", "club/zyl.hi");
    EXPECT_EQ(run(dangling), 2);
    EXPECT_FALSE(dangling.has("club/zyl.hi"));
    EXPECT_EQ(dangling.lockFile(), "zyl.hi.lock");
}

// A path shown in a diagnostic may hold any byte of a directory's name.
// On a terminal every control in the line but its end shows as \xNN, as
// quoting shows it, so that no ESC or BEL reaches it and a line feed in the
// name ends no line; a pipe gets the bytes as they are.
const std::string controlDirectory = "club\x1b[2J\x07\n";
const std::string shownDirectory = "club\\x1b[2J\\x07\\x0a";

struct ShownPathCase {
    const char* what;
    std::function<void(MemoryPlatform&)> arrange;
    int status;
    // With <dir> where the directory's name stands.
    std::string stderrText;
};

std::string withDirectory(std::string text, const std::string& directory)
{
    const std::string placeholder = "<dir>";
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + directory.size()))
        text.replace(at, placeholder.size(), directory);
    return text;
}

const std::string waitingNotice = "zyl_hi: zyl.hi: waiting for another run to finish\n";

class LinkedTableShownPath : public ::testing::TestWithParam<ShownPathCase> {};

TEST_P(LinkedTableShownPath, ReachesATerminalWithoutItsControls)
{
    const ShownPathCase& c = GetParam();
    for (bool terminal : {true, false}) {
        SCOPED_TRACE(terminal ? "standard error a terminal" : "standard error a pipe");
        MemoryPlatform fs;
        fs.errorIsTerminal = terminal;
        fs.put("WIRKLICH.DA", attendance);
        fs.put(controlDirectory + "/zyl.hi", oldTable);
        fs.putLink("zyl.hi", controlDirectory + "/zyl.hi");
        c.arrange(fs);
        EXPECT_EQ(run(fs), c.status);
        EXPECT_EQ(fs.stderrText,
                  withDirectory(c.stderrText, terminal ? shownDirectory : controlDirectory));
        if (terminal) {
            EXPECT_EQ(fs.stderrText.find_first_of("\x1b\x07"), std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkedTableShownPath,
    ::testing::Values(
        ShownPathCase{"a leftover copy is removed",
                      [](MemoryPlatform& fs) { fs.put(controlDirectory + "/zyl.hi.77.tmp", ""); },
                      0,
                      "zyl_hi: <dir>/zyl.hi.77.tmp: removed this copy left by a run that was cut "
                      "off\n"},
        ShownPathCase{"the lock file may not be opened",
                      [](MemoryPlatform& fs) {
                          fs.lockRefusedUntil = MemoryPlatform::lockedForEver;
                      },
                      32,
                      waitingNotice +
                          "zyl_hi: <dir>/zyl.hi.lock: this user may not open the lock file, and it "
                          "has stayed for 30 seconds; nothing was changed; ask its owner or an "
                          "administrator to remove it, or to let everyone who may write zyl.hi "
                          "read and write it\n"},
        ShownPathCase{"the lock cannot be taken",
                      [](MemoryPlatform& fs) { fs.failCall(Call::lock, 1, ENOLCK); }, 162,
                      "zyl_hi: <dir>/zyl.hi.lock: cannot lock the table: No locks available\n"},
        // The held lock's message names the table as the run was given it.
        ShownPathCase{"the lock is held",
                      [](MemoryPlatform& fs) { fs.lockBusyUntil = MemoryPlatform::lockedForEver; },
                      32,
                      waitingNotice +
                          "zyl_hi: zyl.hi: another run has kept the table locked for 30 seconds; "
                          "nothing was changed\n"}),
    RowName{});

} // namespace
} // namespace zyl::testing
