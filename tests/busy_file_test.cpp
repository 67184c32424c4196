// SPDX-License-Identifier: MIT
// Another program that has the table or the new file open for a moment
// (a virus scanner, an indexer, a sync client): the run waits it out under
// the lock, for about two seconds with pauses that double, and then stops
// with a sharing violation, the old table kept and nothing left behind.

#include "memory_platform.h"
#include "one_member_run.h"
#include "records/records.h"
#include "run/run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zyl::testing {
namespace {

const std::string temporary = "zyl.hi.4242.tmp";

// The table, the new file or the rename meets the other program; set at
// the first call of that kind, so that what goes before is not in its way.
struct Meeting {
    const char* what;
    Call call;
    std::string name;
};
const Meeting meetings[] = {
    {"opening the table", Call::open, "zyl.hi"},
    {"creating the new table", Call::create, temporary},
    {"putting the new table in place", Call::rename, "zyl.hi"},
};

// Makes the name busy for that many meetings from the first call of the
// kind once the lock file is in place (for the table's opening: its first
// opening after the lock; for the rename: the table's), and notes whether
// the lock was held at every call that met it busy.
void busyFrom(MemoryPlatform& fs, const Meeting& m, int meetingsBusy, bool& lockedThroughout)
{
    lockedThroughout = true;
    fs.onCall = [&fs, &m, meetingsBusy, &lockedThroughout, armed = false](Call call) mutable {
        if (call == m.call && !armed && fs.has(lockFileName)) {
            fs.busyFor[m.name] = meetingsBusy;
            armed = true;
        }
        if (call == m.call && fs.busyFor[m.name] > 0 && !fs.lockHeld())
            lockedThroughout = false;
    };
}

TEST(BusyFile, HeldForAMomentIsWaitedForWithPausesThatDouble)
{
    struct Case {
        int meetingsBusy;
        // The clock after the run: 10, 20, 40, ... milliseconds of pauses,
        // none longer than a quarter of a second.
        std::uint64_t waited;
    };
    for (const Meeting& m : meetings) {
        for (Case c : {Case{0, 0}, Case{1, 10}, Case{3, 70}, Case{5, 310}, Case{7, 810}}) {
            MemoryPlatform fs;
            putOneMemberRun(fs);
            bool locked = false;
            busyFrom(fs, m, c.meetingsBusy, locked);
            EXPECT_EQ(run(fs), 0) << m.what << ", busy " << c.meetingsBusy;
            EXPECT_EQ(fs.clockMilliseconds, c.waited) << m.what << ", busy " << c.meetingsBusy;
            EXPECT_TRUE(locked) << m.what;
            EXPECT_EQ(fs.contents("zyl.hi"), newTable) << m.what;
            EXPECT_EQ(fs.stderrText, "") << m.what;
            EXPECT_EQ(fs.files.size(), 2u) << m.what;
        }
    }
}

TEST(BusyFile, HeldForLongerStopsWithASharingViolationAndKeepsTheOldTable)
{
    struct Case {
        const Meeting& meeting;
        const char* stop;
        const char* diagnostic;
    };
    // EBUSY in the C library's words, which differ from one C library to another.
    const std::string busy = std::string(std::strerror(EBUSY)) + "\n";
    for (const Case& c : {
             Case{meetings[0], "Runtime error 032 at 0001:0004.\r\n", "zyl_hi: zyl.hi: "},
             Case{meetings[1], "Runtime error 032 at 0005:0008.\r\n",
                  "zyl_hi: zyl.hi.4242.tmp: cannot create the new table: "},
             Case{meetings[2], "Runtime error 032 at 0005:000E.\r\n",
                  "zyl_hi: zyl.hi: cannot put the new table in its place: "},
         }) {
        const char* what = c.meeting.what;
        MemoryPlatform fs;
        putOneMemberRun(fs);
        bool locked = false;
        busyFrom(fs, c.meeting, 1000, locked);
        EXPECT_EQ(run(fs), 32) << what;
        const std::string& out = fs.stdoutText;
        std::string stop = c.stop;
        EXPECT_EQ(endOf(out, stop.size()), stop) << what;
        EXPECT_EQ(fs.stderrText, c.diagnostic + busy) << what;
        // About two seconds, the last pause cut to what is left of them.
        EXPECT_EQ(fs.clockMilliseconds, 2000u) << what;
        EXPECT_TRUE(locked) << what;
        EXPECT_EQ(fs.contents("zyl.hi"), oldTable) << what;
        EXPECT_FALSE(fs.has(temporary)) << what;
        EXPECT_FALSE(fs.has(lockFileName)) << what;
        EXPECT_FALSE(fs.lockHeld()) << what;
        EXPECT_EQ(fs.openHandles(), 0) << what;
    }
}

// A refusal that is not another program's moment is not waited for.
TEST(BusyFile, OtherRefusalsStopAtOnce)
{
    for (Call call : {Call::open, Call::create, Call::rename}) {
        MemoryPlatform fs;
        putOneMemberRun(fs);
        // The attendance file is the first opening; the table the second.
        fs.failCall(call, call == Call::open ? 2 : 1, EACCES);
        EXPECT_EQ(run(fs), 5) << callName(call);
        EXPECT_EQ(fs.clockMilliseconds, 0u) << callName(call);
        EXPECT_EQ(fs.calls(call), call == Call::open ? 2 : 1) << callName(call);
        EXPECT_EQ(fs.contents("zyl.hi"), oldTable) << callName(call);
    }
}

} // namespace
} // namespace zyl::testing
