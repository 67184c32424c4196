// SPDX-License-Identifier: MIT
// A signal that ends a run at any one of its calls, carried out by the walk
// of the interrupt plan: the old table or the whole new one, no copy left,
// standard output a prefix of the run's output with nothing twice, and the
// notice once the table was replaced.

#include "case_names.h"
#include "memory_platform.h"
#include "one_member_run.h"
#include "records/records.h"
#include "run/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace zyl::testing {
namespace {

struct InterruptCase {
    const char* what;
    bool firstRun;
    bool terminal;
    // Standard output takes nothing without waiting: its reader has stopped.
    bool stuck;
    // Another run's lock file is there, left by a run that was killed.
    bool lockFileLeft = false;
};

const InterruptCase interruptCases[] = {
    {"update run to a pipe", false, false, false},
    {"first run to a pipe", true, false, false},
    {"update run on a terminal", false, true, false},
    {"update run to a pipe nobody reads", false, false, true},
    {"update run with a lock file another run left", false, false, false, true},
};

void putRunOf(MemoryPlatform& fs, const InterruptCase& c)
{
    fs.putRun(attendance, c.firstRun ? "<missing>" : oldTable);
    fs.outputIsTerminal = c.terminal;
    if (c.lockFileLeft)
        fs.put(lockFileName, "");
}

// A lock file, under its own name or one a run makes it under first.
bool anyLockFileIn(const std::map<std::string, Node>& files)
{
    return std::any_of(files.begin(), files.end(),
                       [](const auto& file) { return file.first.starts_with(lockFileName); });
}

std::string tableIn(const std::map<std::string, Node>& files)
{
    auto table = files.find("zyl.hi");
    return table == files.end() ? "<missing>" : table->second.bytes;
}

bool anyCopyIn(const std::map<std::string, Node>& files)
{
    return std::any_of(files.begin(), files.end(),
                       [](const auto& file) { return file.first.ends_with(".tmp"); });
}

class InterruptAtAnyCall : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptAtAnyCall, LeavesATableWholeAndAPrefixOfTheOutput)
{
    const InterruptCase& c = GetParam();
    MemoryPlatform clean;
    putRunOf(clean, c);
    ASSERT_EQ(run(clean), 0);
    ASSERT_EQ(clean.stderrText, "");
    const std::string old = c.firstRun ? "<missing>" : oldTable;
    const std::string notice = "zyl_hi: zyl.hi: interrupted (zyl.hi was updated)\n";
    for (int nth = 1; nth <= clean.totalCalls(); ++nth) {
        MemoryPlatform fs;
        putRunOf(fs, c);
        int calls = 0;
        Call at = Call::count;
        bool lockThere = false;
        bool lockListed = false;
        bool lockOwned = false;
        fs.onCall = [&](Call call) {
            if (++calls != nth)
                return;
            at = call;
            std::vector<std::string> listed = fs.removalsOnInterrupt();
            lockThere = fs.has(lockFileName);
            lockListed = std::find(listed.begin(), listed.end(), lockFileName) != listed.end();
            lockOwned = fs.lockHeld() && fs.lockFile() == lockFileName;
            fs.outputRoom = c.stuck ? 0 : fs.outputRoom;
            fs.interrupt();
        };
        (void)run(fs);
        SCOPED_TRACE(std::string("interrupted at call ") + std::to_string(nth) + ", " +
                     callName(at));
        ASSERT_TRUE(fs.ending.has_value());
        const MemoryPlatform::Ending& end = *fs.ending;
        const std::string table = tableIn(end.files);
        const bool replaced = table != old;
        EXPECT_TRUE(table == old || table == clean.contents("zyl.hi")) << table;
        EXPECT_FALSE(anyCopyIn(end.files));
        // No lock file the run made stays; another run's goes only once
        // this run holds its lock.
        if (c.lockFileLeft) {
            EXPECT_TRUE(!lockListed || lockOwned);
            EXPECT_EQ(end.files.count(lockFileName) != 0, lockThere && !lockListed);
        } else {
            EXPECT_FALSE(anyLockFileIn(end.files));
        }
        EXPECT_EQ(clean.stdoutText.substr(0, end.stdoutText.size()), end.stdoutText);
        EXPECT_EQ(end.stdoutText, end.outputBefore + (c.stuck ? "" : end.offered));
        // What a console write carries is never offered again.
        if (at == Call::writeStream) {
            EXPECT_EQ(end.offered, "");
        }
        EXPECT_EQ(end.stderrText, replaced ? notice : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, InterruptAtAnyCall, ::testing::ValuesIn(interruptCases), RowName());

} // namespace
} // namespace zyl::testing
