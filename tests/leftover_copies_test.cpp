// SPDX-License-Identifier: MIT
// The sweep of the copies that runs cut off left beside the table: only
// the program's own names, under the table's own case, one listing however
// many there are, regular files only, ten names shown.

#include "memory_platform.h"
#include "one_member_run.h"
#include "run/run.h"
#include "shared_directory/file_replacement.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>
#include <string>

namespace zyl::testing {
namespace {

std::string leftover(int n)
{
    return "zyl.hi." + std::to_string(n) + ".tmp";
}

// How many times a run lists the directory, with the leftovers given.
int listingsOfARun(MemoryPlatform& fs)
{
    putOneMemberRun(fs);
    EXPECT_EQ(run(fs), 0);
    EXPECT_EQ(fs.contents("zyl.hi"), newTable);
    return fs.calls(Call::list);
}

TEST(LeftoverCopies, OnlyTheProgramsOwnNamesAreOnes)
{
    struct Case {
        const char* name;
        bool ours;
    };
    for (Case c :
         {Case{"zyl.hi.77.tmp", true}, Case{"zyl.hi.77-3.tmp", true}, Case{"zyl.hi.4242.tmp", true},
          Case{"zyl.hi.bak", false}, Case{"zyl.hi.notes.tmp", false}, Case{"zyl.hi..tmp", false},
          Case{"zyl.hi.7-.tmp", false}, Case{"zyl.hi.-7.tmp", false}, Case{"zyl.hi.7.tmp.x", false},
          Case{"zyl.hi.7.TMP", false}, Case{"ZYL.HI.7.tmp", false}, Case{"zyl.hi7.tmp", false},
          Case{"zyl.hi.tmp", false}, Case{"zyl.hi.1-2-3.tmp", false},
          // The process id and the try as a run writes them: decimal
          // without a leading zero, neither 0 nor past the largest a
          // system gives, the try within the tries a run makes.
          Case{"zyl.hi.1.tmp", true}, Case{"zyl.hi.4294967295.tmp", true},
          Case{"zyl.hi.1-1.tmp", true}, Case{"zyl.hi.5-7.tmp", true}, Case{"zyl.hi.0.tmp", false},
          Case{"zyl.hi.00123.tmp", false}, Case{"zyl.hi.4294967296.tmp", false},
          Case{"zyl.hi.10000000000.tmp", false}, Case{"zyl.hi.99999999999999999999.tmp", false},
          Case{"zyl.hi.0-1.tmp", false}, Case{"zyl.hi.5-0.tmp", false},
          Case{"zyl.hi.5-08.tmp", false}, Case{"zyl.hi.5-8.tmp", false},
          Case{"zyl.hi.5-18446744073709551617.tmp", false}}) {
        EXPECT_EQ(isTemporaryNameOf("zyl.hi", c.name), c.ours) << c.name;
    }
    TemporaryName name{};
    for (unsigned long id : {1UL, 4242UL, 4294967295UL}) {
        for (int attempt = 0; attempt < changingNameTries; ++attempt) {
            temporaryName("zyl.hi", id, static_cast<unsigned>(attempt), name);
            EXPECT_TRUE(isTemporaryNameOf("zyl.hi", name.data())) << name.data();
        }
    }
}

TEST(LeftoverCopies, AreRemovedUnderTheLockAndNothingElseIsTouched)
{
    // Names like a copy's that no run makes, a user's own files.
    const char* const kept[] = {"zyl.hi.bak",       "zyl.hi.notes.tmp",
                                "ZYL.HI.9.tmp",     "zyl.hi.0.tmp",
                                "zyl.hi.00123.tmp", "zyl.hi.99999999999999999999.tmp",
                                "zyl.hi.5-0.tmp",   "zyl.hi.5-08.tmp"};
    for (bool firstRun : {false, true}) {
        MemoryPlatform fs;
        fs.putRun(attendance, firstRun ? "<missing>" : oldTable);
        for (const char* other : kept)
            fs.put(other, "keep");
        fs.put("zyl.hi.77.tmp", "ANNA\r\n");
        fs.put("zyl.hi.4242.tmp", "half");
        fs.put("zyl.hi.77-3.tmp", "");
        EXPECT_EQ(run(fs), 0);
        for (const char* gone : {"zyl.hi.77.tmp", "zyl.hi.4242.tmp", "zyl.hi.77-3.tmp"}) {
            EXPECT_FALSE(fs.has(gone)) << gone;
            EXPECT_EQ(occurrences(fs.stderrText,
                                  std::string("zyl_hi: ") + gone +
                                      ": removed this copy left by a run that "
                                      "was cut off\n"),
                      1u)
                << fs.stderrText;
        }
        for (const char* other : kept)
            EXPECT_EQ(fs.contents(other), "keep") << other;
        EXPECT_EQ(fs.contents("zyl.hi"), firstRun ? "ANNA\r\n1\r\n" : newTable);
        EXPECT_EQ(fs.files.size(), 2 + std::size(kept));
    }
}

TEST(LeftoverCopies, OfATableUnderAnotherCaseGoByThatName)
{
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", attendance);
    fs.put("ZYL.HI", oldTable);
    fs.put("ZYL.HI.5.tmp", "");
    fs.put("zyl.hi.5.tmp", "keep");
    EXPECT_EQ(run(fs), 0);
    EXPECT_FALSE(fs.has("ZYL.HI.5.tmp"));
    EXPECT_EQ(fs.contents("zyl.hi.5.tmp"), "keep");
    EXPECT_EQ(fs.contents("ZYL.HI"), newTable);
}

TEST(LeftoverCopies, ThatCannotBeRemovedAreNamedAndTheRunGoesOn)
{
    MemoryPlatform fs;
    putOneMemberRun(fs);
    fs.put("zyl.hi.77.tmp", "");
    fs.failCall(Call::remove, 1, EACCES);
    EXPECT_EQ(run(fs), 0);
    EXPECT_EQ(fs.stderrText,
              "zyl_hi: zyl.hi.77.tmp: cannot remove this copy left by a run "
              "that was cut off: Permission denied\n");
    EXPECT_EQ(fs.contents("zyl.hi"), newTable);
}

// 40,000 names that cannot go cost the run no more listings than none:
// the sweep is one pass, and standard error shows ten names and a count.
TEST(LeftoverCopies, FortyThousandNamesTakeOneListing)
{
    MemoryPlatform none;
    const int plain = listingsOfARun(none);
    MemoryPlatform fs;
    for (int i = 1; i <= 40000; ++i)
        fs.putDirectory(leftover(i));
    EXPECT_EQ(listingsOfARun(fs), plain);
    EXPECT_EQ(occurrences(fs.stderrText, "\n"), 11u);
    EXPECT_NE(fs.stderrText.find("zyl_hi: zyl.hi: 39990 more names of copies left by runs that "
                                 "were cut off: 0 removed, 39990 left\n"),
              std::string::npos);
    EXPECT_EQ(fs.files.size(), 40002u);
}

// More leftovers than fit in any batch, listed out of order, with a link,
// a pipe and a folder under such names among them: every regular copy
// goes, the others are named and stay, a failed removal is named too.
TEST(LeftoverCopies, RegularCopiesGoTheRestIsNamedAndStays)
{
    MemoryPlatform fs;
    fs.listsOutOfOrder = true;
    for (int i = 10; i < 50; ++i)
        fs.put(leftover(i), "x");
    fs.putDirectory(leftover(7));
    fs.putKind(leftover(8), Node::Kind::pipe);
    fs.putDanglingLink(leftover(9));
    fs.putPlantedLink(leftover(90), "secret");
    fs.failCall(Call::remove, 3, EACCES);
    listingsOfARun(fs);
    for (int i : {7, 8, 9, 90})
        EXPECT_TRUE(fs.has(leftover(i))) << i;
    int kept = 0;
    for (int i = 10; i < 50; ++i)
        kept += fs.has(leftover(i)) ? 1 : 0;
    EXPECT_EQ(kept, 1);
    // Reverse byte order: 90, 9, 8, 7, 49, ...; only regular files are
    // removed, and the third removal fails.
    const std::string shown =
        "zyl_hi: zyl.hi.90.tmp: not a regular file, so no copy left by a run that was cut off; "
        "it stays\n"
        "zyl_hi: zyl.hi.9.tmp: not a regular file, so no copy left by a run that was cut off; "
        "it stays\n"
        "zyl_hi: zyl.hi.8.tmp: not a regular file, so no copy left by a run that was cut off; "
        "it stays\n"
        "zyl_hi: zyl.hi.7.tmp: not a regular file, so no copy left by a run that was cut off; "
        "it stays\n"
        "zyl_hi: zyl.hi.49.tmp: removed this copy left by a run that was cut off\n"
        "zyl_hi: zyl.hi.48.tmp: removed this copy left by a run that was cut off\n"
        "zyl_hi: zyl.hi.47.tmp: cannot remove this copy left by a run that was cut off: "
        "Permission denied\n"
        "zyl_hi: zyl.hi.46.tmp: removed this copy left by a run that was cut off\n"
        "zyl_hi: zyl.hi.45.tmp: removed this copy left by a run that was cut off\n"
        "zyl_hi: zyl.hi.44.tmp: removed this copy left by a run that was cut off\n"
        "zyl_hi: zyl.hi: 34 more names of copies left by runs that were cut off: 34 removed, "
        "0 left\n";
    EXPECT_EQ(fs.stderrText, shown);
}

// A name as long as the sweep's buffer is no name this program gives and
// is left alone; one byte shorter is a copy. Under the sanitizers a guard
// that lets the longer one in writes past the buffer. Only the copies of a
// table with a long name come so long: one reached through a link.
TEST(LeftoverCopies, NamesAsLongAsTheBuffer)
{
    const std::size_t buffer = TemporaryName{}.size();
    const std::string table(buffer - std::string(".1234567.tmp").size() - 1, 'T');
    auto named = [&table](std::size_t length) {
        return table + "." + std::string(length - table.size() - 5, '7') + ".tmp";
    };
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", attendance);
    fs.put(table, oldTable);
    fs.putLink("zyl.hi", table);
    fs.put(named(buffer), "x");
    fs.put(named(buffer - 1), "x");
    EXPECT_EQ(run(fs), 0);
    EXPECT_EQ(fs.contents(table), newTable);
    EXPECT_TRUE(fs.has(named(buffer)));
    EXPECT_FALSE(fs.has(named(buffer - 1)));
    EXPECT_EQ(occurrences(fs.stderrText, "\n"), 1u);
}

} // namespace
} // namespace zyl::testing
