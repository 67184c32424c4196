// SPDX-License-Identifier: MIT
// The run lock: one run at a time works on the table, a waiter says so
// once and wakes when the holder ends, and the lock file is one that
// whoever may write the table may open.

#include "case_names.h"
#include "memory_platform.h"
#include "one_member_run.h"
#include "records/records.h"
#include "run/run.h"
#include "shared_directory/file_replacement.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace zyl::testing {
namespace {

const std::string waiting = "zyl_hi: zyl.hi: waiting for another run to finish\n";

TEST(RunLock, WaitsForAnotherRunSilentlyAtFirstThenSaysSoOnceAndWakesWhenItEnds)
{
    struct Case {
        std::uint64_t busyUntil;
        std::size_t notices;
        int lockCalls;
    };
    // A try, a wait up to the notice, a wait up to the giving up: the run
    // goes on the moment the other run lets go, not a poll later. A try
    // that meets another run's lock file makes one of its own (a lock call)
    // and then locks the one there; once that is gone, its own goes in
    // place (one more).
    for (Case c :
         {Case{0, 0, 1}, Case{500, 0, 4}, Case{1000, 0, 4}, Case{1500, 1, 5}, Case{29999, 1, 5}}) {
        MemoryPlatform fs;
        putOneMemberRun(fs);
        fs.lockBusyUntil = c.busyUntil;
        EXPECT_EQ(run(fs), 0) << c.busyUntil;
        EXPECT_EQ(occurrences(fs.stderrText, waiting), c.notices) << c.busyUntil;
        EXPECT_EQ(fs.clockMilliseconds, c.busyUntil);
        EXPECT_EQ(fs.calls(Call::lock), c.lockCalls) << c.busyUntil;
        EXPECT_EQ(fs.contents("zyl.hi"), newTable) << c.busyUntil;
        EXPECT_FALSE(fs.has(lockFileName));
        EXPECT_FALSE(fs.lockHeld());
    }
}

TEST(RunLock, GivesUpAfterThirtySecondsWithNothingChanged)
{
    const std::string keptLocked = "zyl_hi: zyl.hi: another run has kept the table locked for 30 "
                                   "seconds; nothing was changed\n";
    const std::string refused =
        "zyl_hi: zyl.hi.lock: this user may not open the lock file, and it has stayed for 30 "
        "seconds; nothing was changed; ask its owner or an administrator to remove it, or to let "
        "everyone who may write zyl.hi read and write it\n";
    for (bool firstRun : {false, true}) {
        // A lock file that may not be opened counts as held.
        for (bool mayNotOpen : {false, true}) {
            SCOPED_TRACE(std::to_string(firstRun) + std::to_string(mayNotOpen));
            MemoryPlatform fs;
            fs.putRun(attendance, firstRun ? "<missing>" : oldTable);
            (mayNotOpen ? fs.lockRefusedUntil : fs.lockBusyUntil) = MemoryPlatform::lockedForEver;
            EXPECT_EQ(run(fs), 32);
            EXPECT_EQ(fs.stdoutText, "Runtime error 032 at 0001:0003.\r\n");
            EXPECT_EQ(fs.stderrText, waiting + (mayNotOpen ? refused : keptLocked));
            EXPECT_GE(fs.clockMilliseconds, 30000u);
            EXPECT_LT(fs.clockMilliseconds, 30100u);
            EXPECT_EQ(fs.contents("zyl.hi"), firstRun ? "<missing>" : oldTable);
            EXPECT_EQ(fs.calls(Call::create), 0);
            EXPECT_EQ(fs.calls(Call::open), 1) << "the table is not opened without the lock";
        }
    }
}

TEST(RunLock, ALockFileThatMayNotBeOpenedIsWaitedForUntilItCanBe)
{
    for (std::uint64_t refusedUntil : {std::uint64_t{300}, std::uint64_t{2000}}) {
        MemoryPlatform fs;
        putOneMemberRun(fs);
        fs.lockRefusedUntil = refusedUntil;
        EXPECT_EQ(run(fs), 0);
        EXPECT_EQ(occurrences(fs.stderrText, waiting), refusedUntil > 1000 ? 1u : 0u);
        EXPECT_EQ(fs.stderrText.size(), refusedUntil > 1000 ? waiting.size() : 0u);
        EXPECT_GE(fs.clockMilliseconds, refusedUntil);
        EXPECT_LE(fs.clockMilliseconds, refusedUntil + 10);
        EXPECT_EQ(fs.contents("zyl.hi"), newTable);
        EXPECT_FALSE(fs.has(lockFileName));
    }
}

TEST(RunLock, ALockFileMadeByTheRunGetsTheReadAndWriteBitsAndOwnerOfTheTable)
{
    struct Case {
        bool table;
        unsigned tableBits;
        unsigned lockBits;
    };
    // Without a table the lock file keeps the default bits. The superuser
    // gives it the table's owner too.
    for (Case c : {Case{true, 0664, 0664}, Case{true, 0600, 0600}, Case{true, 0775, 0664},
                   Case{true, 0666, 0666}, Case{false, 0, 0644}}) {
        MemoryPlatform fs;
        fs.processUser = Platform::superuser;
        fs.put("WIRKLICH.DA", attendance);
        if (c.table) {
            fs.put("zyl.hi", oldTable, c.tableBits);
            fs.files["zyl.hi"].owner = 1001;
        }
        unsigned seenBits = 0;
        std::uint32_t seenOwner = 0;
        fs.onCall = [&](Call call) {
            if (call == Call::create && fs.has(lockFileName)) {
                seenBits = fs.files[lockFileName].permissions;
                seenOwner = fs.files[lockFileName].owner;
            }
        };
        EXPECT_EQ(run(fs), 0) << c.tableBits;
        EXPECT_EQ(seenBits, c.lockBits) << std::oct << c.tableBits;
        EXPECT_EQ(seenOwner, c.table ? 1001u : 0u);
        EXPECT_FALSE(fs.has(lockFileName));
    }
}

// A lock call that fails once the lock file another run left is open
// leaves the file, says so, and the next run takes that file's lock and
// removes it; one that fails on the file the run made removes it; one that
// fails before (the file may not be made) leaves nothing and says nothing
// of a file.
struct FailedLockCase {
    const char* what;
    int error;
    // A lock file another run left is there.
    bool leftBefore;
    int status;
    bool left;
};

class FailedLock : public ::testing::TestWithParam<FailedLockCase> {};

TEST_P(FailedLock, SaysWhetherItLeftTheLockFile)
{
    const FailedLockCase& c = GetParam();
    MemoryPlatform fs;
    putOneMemberRun(fs);
    if (c.leftBefore)
        fs.put(lockFileName, "");
    // The lock call on the lock file that is there comes second.
    fs.failCall(Call::lock, c.leftBefore ? 2 : 1, c.error);
    EXPECT_EQ(run(fs), c.status);
    EXPECT_EQ(fs.stdoutText,
              c.status == 162 ? "Runtime error 162 at 0001:0003.\r\n"
                              : "Runtime error 005 at 0001:0003.\r\n");
    EXPECT_EQ(fs.stderrText,
              "zyl_hi: zyl.hi.lock: cannot lock the table: " + std::string(std::strerror(c.error)) +
                  (c.left ? "; the lock file was left, and the next run "
                            "removes it\n"
                          : "\n"));
    EXPECT_EQ(fs.has(lockFileName), c.left);
    EXPECT_TRUE(fs.leftoverTemporaries().empty());
    EXPECT_EQ(fs.contents("zyl.hi"), oldTable);
    fs.stdoutText.clear();
    fs.stderrText.clear();
    EXPECT_EQ(run(fs), 0);
    EXPECT_EQ(fs.stderrText, "");
    EXPECT_EQ(fs.contents("zyl.hi"), newTable);
    EXPECT_FALSE(fs.has(lockFileName));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedLock,
    ::testing::Values(FailedLockCase{"ENOLCK on the one left", ENOLCK, true, 162, true},
                      FailedLockCase{"EIO on the one left", EIO, true, 162, true},
                      FailedLockCase{"ENOLCK on its own", ENOLCK, false, 162, false},
                      FailedLockCase{"EIO on its own", EIO, false, 162, false},
                      FailedLockCase{"EACCES", EACCES, false, 5, false}),
    RowName{});

// A lock won on a file that is no longer under the name (its holder
// removed it and another run made a new one) counts for nothing: the name
// is locked again.
TEST(RunLock, ALockFileReplacedAsItIsWonIsLockedAgain)
{
    MemoryPlatform fs;
    putOneMemberRun(fs);
    // Left by another run: it is locked where it is, not made.
    fs.put(lockFileName, "");
    bool replaced = false;
    fs.onCall = [&](Call call) {
        if (call == Call::facts && fs.lockHeld() && !replaced) {
            fs.put(lockFileName, "");
            replaced = true;
        }
    };
    EXPECT_EQ(run(fs), 0);
    EXPECT_TRUE(replaced);
    // Its own made and removed, the one there locked; the same again.
    EXPECT_EQ(fs.calls(Call::lock), 4);
    EXPECT_EQ(fs.contents("zyl.hi"), newTable);
    EXPECT_FALSE(fs.has(lockFileName));
    EXPECT_EQ(fs.stderrText, "");
}

TEST(RunLock, IsTakenBeforeTheTableIsOpenedAndKeptToTheEnd)
{
    // The first run creates the table under the lock; a run that then gets
    // the lock finds it and updates it.
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", attendance);
    EXPECT_EQ(run(fs), 0);
    EXPECT_FALSE(fs.lockHeld());
    EXPECT_EQ(run(fs), 0);
    EXPECT_FALSE(fs.lockHeld());
    EXPECT_EQ(fs.contents("zyl.hi"), "ANNA\r\n2\r\n");
    EXPECT_EQ(fs.calls(Call::lock), 2);
    EXPECT_EQ(fs.files.size(), 2u);
}

} // namespace
} // namespace zyl::testing
