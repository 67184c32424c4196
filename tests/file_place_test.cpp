// SPDX-License-Identifier: MIT
// Where a name leads: the exact name or another case, links followed hop by
// hop where the rule of a shared directory lets them be, and whole runs that
// reach one table through links and under other cases.

#include "case_names.h"
#include "failure/failure.h"
#include "memory_platform.h"
#include "run/run.h"
#include "shared_directory/file_place.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace zyl::testing {
namespace {

struct FindCase {
    const char* name;
    std::function<void(MemoryPlatform&)> arrange;
    // Where the name leads: the path of the file found, or what stops it.
    std::string found;
    std::uint16_t code = 0;
    bool linkRefused = false;
    bool absent = false;
    // The system's error whose words the refusal gives; 0 for none asked.
    int said = 0;
};

void PrintTo(const FindCase& c, std::ostream* out)
{
    *out << c.name;
}

void shared(MemoryPlatform& fs)
{
    fs.here.permissions = 02775;
    fs.here.owner = otherUser + 1;
}

const FindCase findCases[] = {
    {"ExactName", [](MemoryPlatform& fs) { fs.put("zyl.hi", "x"); }, "zyl.hi"},
    {"AnotherCase", [](MemoryPlatform& fs) { fs.put("ZYL.HI", "x"); }, "ZYL.HI"},
    {"Missing", [](MemoryPlatform&) {}, "", 2, false, true},
    {"LinkToAnotherDirectory",
     [](MemoryPlatform& fs) {
         fs.put("club/zyl.hi", "x");
         fs.putLink("zyl.hi", "club/zyl.hi");
     },
     "club/zyl.hi"},
    {"UpperCaseLinkToTheTable",
     [](MemoryPlatform& fs) {
         fs.put("club/zyl.hi", "x");
         fs.putLink("ZYL.HI", "club/zyl.hi");
     },
     "club/zyl.hi"},
    {"LinkToATableOfAnotherCase",
     [](MemoryPlatform& fs) {
         fs.put("club/ZYL.HI", "x");
         fs.putLink("zyl.hi", "club/ZYL.HI");
     },
     "club/ZYL.HI"},
    {"LinkThroughLinks",
     [](MemoryPlatform& fs) {
         fs.put("club/data/zyl.hi", "x");
         fs.putLink("club/zyl.hi", "data/zyl.hi");
         fs.putLink("zyl.hi", "club/zyl.hi");
     },
     "club/data/zyl.hi"},
    {"LinkToNothing", [](MemoryPlatform& fs) { fs.putDanglingLink("zyl.hi"); }, "", 2, false, false,
     ENOENT},
    {"LinkLoop",
     [](MemoryPlatform& fs) {
         fs.putLink("zyl.hi", "other");
         fs.putLink("other", "zyl.hi");
     },
     "", 3, false, false, ELOOP},
    // Two hops whose directories together name a path longer than the
    // system takes, though each target alone fits.
    {"PathLongerThanTheSystemTakes",
     [](MemoryPlatform& fs) {
         const std::string first(600, 'a');
         const std::string second(600, 'b');
         fs.put(first + "/" + second + "/zyl.hi", "x");
         fs.putLink("zyl.hi", first + "/next");
         fs.putLink(first + "/next", second + "/zyl.hi");
     },
     "", 3, false, false, ENAMETOOLONG},
    {"SharedDirectoryOwnLink",
     [](MemoryPlatform& fs) {
         shared(fs);
         fs.put("club/zyl.hi", "x");
         fs.putLink("zyl.hi", "club/zyl.hi");
     },
     "club/zyl.hi"},
    {"SharedDirectoryOwnersLink",
     [](MemoryPlatform& fs) {
         shared(fs);
         fs.put("club/zyl.hi", "x");
         fs.putLink("zyl.hi", "club/zyl.hi", otherUser + 1);
     },
     "club/zyl.hi"},
    {"SharedDirectorySuperusersLink",
     [](MemoryPlatform& fs) {
         shared(fs);
         fs.put("club/zyl.hi", "x");
         fs.putLink("zyl.hi", "club/zyl.hi", Platform::superuser);
     },
     "club/zyl.hi"},
    {"SharedDirectoryAnotherMembersLink",
     [](MemoryPlatform& fs) {
         shared(fs);
         fs.put("club/zyl.hi", "x");
         fs.putLink("zyl.hi", "club/zyl.hi", otherUser);
     },
     "", 5, true},
    {"PrivateDirectoryAnotherUsersLink",
     [](MemoryPlatform& fs) {
         fs.put("club/zyl.hi", "x");
         fs.putLink("zyl.hi", "club/zyl.hi", otherUser);
     },
     "club/zyl.hi"},
    // The rule holds at every hop, in the directory of the link met there.
    {"SharedDirectoryFurtherOn",
     [](MemoryPlatform& fs) {
         fs.put("club/data/zyl.hi", "x");
         fs.files["club"].permissions = 0777;
         fs.putLink("club/zyl.hi", "data/zyl.hi", otherUser);
         fs.putLink("zyl.hi", "club/zyl.hi");
     },
     "", 5, true},
    // The link is judged by the one whose target is read: a member's own
    // link swapped for another member's between the look and the read.
    {"LinkSwappedBeforeItsTargetIsRead",
     [](MemoryPlatform& fs) {
         shared(fs);
         fs.put("club/zyl.hi", "x");
         fs.put("secret/zyl.hi", "y", 0600);
         fs.putLink("zyl.hi", "club/zyl.hi");
         fs.onCall = [&fs, swapped = false](Call call) mutable {
             if (call == Call::readLink && !swapped) {
                 swapped = true;
                 fs.putLink("zyl.hi", "secret/zyl.hi", otherUser);
             }
         };
     },
     "", 5, true},
};

class FindName : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindName, LeadsWhereTheRuleLetsIt)
{
    const FindCase& c = GetParam();
    MemoryPlatform fs;
    c.arrange(fs);
    FilePlace place;
    place.assign("zyl.hi");
    SystemError error = place.find(fs);
    EXPECT_EQ(error.code(), c.code) << fs.describeError(error);
    EXPECT_EQ(error.is(SystemError::Condition::linkNotFollowed), c.linkRefused);
    EXPECT_EQ(error.is(SystemError::Condition::absent), c.absent);
    if (c.code != 0) {
        const std::string said(describeSystemError(fs, error));
        EXPECT_NE(said, std::strerror(0));
        if (c.said != 0) {
            EXPECT_EQ(said, std::strerror(c.said));
        }
    }
    if (c.code == 0) {
        std::array<char, longestPath> shown{};
        EXPECT_EQ(place.shown(place.name(), shown), c.found);
        EXPECT_EQ(place.facts().kind, FileKind::regular);
    }
    place.release(fs);
    EXPECT_EQ(fs.openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindName, ::testing::ValuesIn(findCases),
                         [](const auto& info) { return std::string(info.param.name); });

const std::string attendance = "ANNA\r\nx\r\n";
const std::string oldTable = "ANNA\r\n5\r\n";
const std::string newTable = "ANNA\r\n6\r\n";

// Every run that reaches one table, under any name, case or link, locks
// and sweeps the directory that really holds it, and replaces the table
// there, the link kept.
TEST(FoundTable, LockSweepAndRenameGoWhereTheTableIs)
{
    for (const char* link : {"zyl.hi", "ZYL.HI"}) {
        for (const char* table : {"club/zyl.hi", "club/ZYL.HI"}) {
            SCOPED_TRACE(std::string(link) + " -> " + table);
            MemoryPlatform fs;
            fs.put("WIRKLICH.DA", attendance);
            fs.put(table, oldTable);
            fs.putLink(link, table);
            // A killed run's copy beside the table, and a name of that
            // pattern here that no run of this table made.
            std::string copy = std::string(table) + ".77.tmp";
            std::string stranger = std::string(link) + ".88.tmp";
            fs.put(copy, "half");
            fs.put(stranger, "mine");
            EXPECT_EQ(run(fs), 0);
            EXPECT_EQ(fs.contents(table), newTable);
            EXPECT_EQ(fs.files[link].kind, Node::Kind::link);
            EXPECT_EQ(fs.lockFile(), "club/zyl.hi.lock");
            EXPECT_FALSE(fs.has(copy));
            EXPECT_EQ(fs.contents(stranger), "mine");
            EXPECT_EQ(fs.stderrText,
                      "zyl_hi: " + copy + ": removed this copy left by a run that was cut off\n");
            EXPECT_FALSE(fs.has("club/zyl.hi.lock"));
            EXPECT_EQ(fs.openHandles(), 0);
        }
    }
}

// A table made by a run that held the lock first, while this one looked
// for it (its name listed, though not there when looked at), is found
// again under the lock and updated, not taken for a name that leads to no
// file.
TEST(FoundTable, ATableMadeWhileItWasLookedForIsFoundUnderTheLock)
{
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", attendance);
    fs.onCall = [&fs, made = false](Call call) mutable {
        if (call == Call::list && !made) {
            made = true;
            fs.put("zyl.hi", oldTable);
        }
    };
    EXPECT_EQ(run(fs), 0);
    EXPECT_EQ(fs.contents("zyl.hi"), newTable);
    EXPECT_EQ(fs.stderrText, "");
}

// A link made at the missing name while the run waited for another run's
// lock leads to a table that lock does not guard: the run stops, and the
// table there stays as it was.
TEST(FoundTable, ALinkMadeAtTheMissingNameDuringTheLockWaitIsNotFollowed)
{
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", attendance);
    fs.put("club/zyl.hi", oldTable);
    // The clock moves only while the run waits: the link is made once the
    // first second of the wait is over, the other run still holding on.
    fs.lockBusyUntil = 1500;
    fs.onCall = [&fs](Call) {
        if (fs.clockMilliseconds > 0 && !fs.has("zyl.hi"))
            fs.putLink("zyl.hi", "club/zyl.hi");
    };
    EXPECT_EQ(run(fs), 32);
    EXPECT_EQ(fs.stdoutText, "Runtime error 032 at 0001:0004.\r\n");
    EXPECT_EQ(fs.stderrText,
              "zyl_hi: zyl.hi: waiting for another run to finish\n"
              "zyl_hi: zyl.hi: another program replaced the file during the run; "
              "nothing was changed; run zyl_hi again\n");
    EXPECT_EQ(fs.contents("club/zyl.hi"), oldTable);
    EXPECT_EQ(fs.lockFile(), "zyl.hi.lock");
    EXPECT_TRUE(fs.leftoverTemporaries().empty());
}

// A link put in the table's place after it was found is not followed: one
// that another member made in a shared directory is refused as such.
TEST(FoundTable, ALinkPutInItsPlaceIsNotFollowed)
{
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", attendance);
    fs.put("zyl.hi", oldTable);
    fs.put("secret/zyl.hi", "SECRET\r\n7\r\n", 0600);
    shared(fs);
    fs.onCall = [&fs, swapped = false](Call call) mutable {
        if (call == Call::lock && !swapped) {
            swapped = true;
            fs.putLink("zyl.hi", "secret/zyl.hi", otherUser);
        }
    };
    EXPECT_EQ(run(fs), 5);
    EXPECT_EQ(fs.stdoutText.substr(fs.stdoutText.size() - 33),
              "Runtime error 005 at 0001:0004.\r\n");
    EXPECT_EQ(fs.stderrText,
              "zyl_hi: zyl.hi: a link made by another user in a directory that "
              "others may write; it is not followed\n");
    EXPECT_EQ(fs.contents("secret/zyl.hi"), "SECRET\r\n7\r\n");
    EXPECT_TRUE(fs.leftoverTemporaries().empty());
}

const std::string banner = "ZYL.PPE ORIGINAL FILESIZE : 10364 BYTES\r\n";
const std::string tableStop = "Runtime error 003 at 0001:0004.\r\n";
const std::string attendanceStop =
    "ERROR! WIRKLICH.DA NOT FOUND ... ABORTING ...\r\nRuntime error 003 at 0001:0002.\r\n";

struct HopsCase {
    const char* what;
    // The file reached through the links, and how many links lead to it.
    std::string file;
    int links;
    int status;
    // How the console output ends.
    std::string ending;
};

// A chain of links from the file's name here to the file in club/: the
// first link here, the others in club/, each leading to the next.
void putChain(MemoryPlatform& fs, const std::string& file, int links)
{
    fs.putLink(file, links == 1 ? "club/" + file : "club/hop1");
    for (int hop = 1; hop < links; ++hop)
        fs.putLink("club/hop" + std::to_string(hop),
                   hop + 1 < links ? "hop" + std::to_string(hop + 1) : file);
}

class LinkHops : public ::testing::TestWithParam<HopsCase> {};

// As many hops as the system itself follows, and not one more: a name it
// would open is found, one it would refuse stops the run with 3.
TEST_P(LinkHops, AsManyAsTheSystemFollows)
{
    const HopsCase& c = GetParam();
    MemoryPlatform fs;
    const bool table = c.file == "zyl.hi";
    fs.put(table ? "WIRKLICH.DA" : "zyl.hi", table ? attendance : oldTable);
    fs.put("club/" + c.file, table ? oldTable : attendance);
    putChain(fs, c.file, c.links);
    const std::string tableAt = table ? "club/zyl.hi" : "zyl.hi";
    EXPECT_EQ(run(fs), c.status);
    EXPECT_EQ(endOf(fs.stdoutText, c.ending.size()), c.ending);
    EXPECT_EQ(fs.stderrText,
              c.status == 0 ? "" : "zyl_hi: " + c.file + ": " + std::strerror(ELOOP) + "\n");
    EXPECT_EQ(fs.files[tableAt].bytes, c.status == 0 ? newTable : oldTable);
    EXPECT_TRUE(fs.leftoverTemporaries().empty());
    EXPECT_EQ(fs.openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkHops,
    ::testing::Values(
        HopsCase{"the table through 40 links", "zyl.hi", 40, 0, banner},
        HopsCase{"the table through 41 links", "zyl.hi", 41, 3, tableStop},
        HopsCase{"the attendance list through 40 links", "WIRKLICH.DA", 40, 0, banner},
        HopsCase{"the attendance list through 41 links", "WIRKLICH.DA", 41, 3, attendanceStop}),
    RowName{});

struct LoopCase {
    const char* what;
    // Each link and where it leads.
    std::vector<std::pair<std::string, std::string>> links;
    std::string ending;
};

class LinkLoops : public ::testing::TestWithParam<LoopCase> {};

// A loop is refused within a second even where each call takes a
// millisecond, as on a slow disk, with the lock held: within a thousand
// calls. Past them every call fails, so that a run that goes on round the
// loop ends all the same.
TEST_P(LinkLoops, IsRefusedWithinAThousandCalls)
{
    const LoopCase& c = GetParam();
    constexpr int budget = 1000;
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", attendance);
    fs.put("zyl.hi", oldTable);
    for (const auto& [link, target] : c.links)
        fs.putLink(link, target);
    fs.onCall = [&fs](Call) {
        if (fs.totalCalls() != budget)
            return;
        for (int kind = 0; kind < static_cast<int>(Call::count); ++kind)
            fs.failCall(static_cast<Call>(kind), fs.calls(static_cast<Call>(kind)) + 1, EIO, true);
    };
    EXPECT_EQ(run(fs), 3);
    EXPECT_LT(fs.totalCalls(), budget);
    EXPECT_EQ(endOf(fs.stdoutText, c.ending.size()), c.ending);
    EXPECT_EQ(fs.stderrText,
              "zyl_hi: " + c.links.front().first + ": " + std::strerror(ELOOP) + "\n");
    for (const auto& [link, target] : c.links)
        EXPECT_EQ(fs.files[link].kind, Node::Kind::link) << link;
    EXPECT_TRUE(fs.leftoverTemporaries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkLoops,
    ::testing::Values(
        LoopCase{"the table linked to itself", {{"zyl.hi", "zyl.hi"}}, tableStop},
        LoopCase{"two links to each other", {{"zyl.hi", "other"}, {"other", "zyl.hi"}}, tableStop},
        LoopCase{"a loop through another directory",
                 {{"zyl.hi", "club/zyl.hi"}, {"club/zyl.hi", "../zyl.hi"}},
                 tableStop},
        LoopCase{"the attendance list linked to itself",
                 {{"WIRKLICH.DA", "WIRKLICH.DA"}},
                 attendanceStop}),
    RowName{});

} // namespace
} // namespace zyl::testing
