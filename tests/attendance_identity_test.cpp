// SPDX-License-Identifier: MIT
// The attendance file's readings in one run are one list: each later one
// repeats the bytes of the first.
#include "case_names.h"
#include "memory_platform.h"
#include "run/run.h"

#include <gtest/gtest.h>

#include <string>

namespace zyl::testing {
namespace {

const std::string missing = "<missing>";
const std::string box = "o----------------------------------o\r\n"
                        "| ZYL.HI NOT FOUND ... CREATING ...|\r\n"
                        "o----------------------------------o\r\n";

const std::string good = "ANNA\r\nx\r\n";
const std::string table = "BERT\r\n5\r\n";
const std::string updateUpToPass2 =
    "INCREASING USERS' SCORE ....\r\nBuBbLeSoRTiNg .\r\nSORTiNG FiNiSHED!\r\n\r\n"
    "o------------------------------o\r\n| UPDATING ZYL.HI, PLEASE WAIT |\r\n"
    "o------------------------------o\r\nPASS 1 ..\r\nPASS 2 ";

struct ChangeCase {
    const char* what;
    bool firstRun;
    int opening;
    bool inPlace;
    std::string bytes;
    std::string expectedOut;
    // The list as the run begins.
    std::string first = good;
};

// One name whose second line runs well past the 64 KiB of a first reading
// kept byte for byte; swapped, two of its bytes there change places, which
// leaves the bytes' sum as it was.
std::string pastTheKeptBytes(bool swapped)
{
    std::string line(70000, 'x');
    line.replace(68000, 2, swapped ? "yx" : "xy");
    return "ANNA\r\n" + line + "\r\n";
}

class AttendanceChanged : public ::testing::TestWithParam<ChangeCase> {};

// The attendance file is read once by a first run's start and its own
// load, and three times by an update. A list saved between the reads, as an
// editor saves (a new file renamed over the old one), or written where it
// stands, would mix two lists: the run stops at that load with 32, the
// table as it was.
TEST_P(AttendanceChanged, ChangedBetweenItsReadsStopsTheRun)
{
    const ChangeCase& c = GetParam();
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", c.first);
    if (!c.firstRun)
        fs.put("zyl.hi", table);
    if (c.inPlace)
        fs.rewriteBeforeOpening("WIRKLICH.DA", c.opening, c.bytes);
    else
        fs.replaceBeforeOpening("WIRKLICH.DA", c.opening, c.bytes);
    EXPECT_EQ(run(fs), 32);
    EXPECT_EQ(fs.stdoutText, c.expectedOut);
    EXPECT_EQ(fs.stderrText,
              "zyl_hi: WIRKLICH.DA: another program replaced or wrote the "
              "file during the run; nothing was changed; run zyl_hi again\n");
    EXPECT_EQ(fs.contents("zyl.hi"), c.firstRun ? missing : table);
    EXPECT_TRUE(fs.leftoverTemporaries().empty());
    EXPECT_EQ(fs.openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AttendanceChanged,
    ::testing::Values(ChangeCase{"first run, its own load", true, 2, false, "ANNA\nx\n",
                                 box + "Runtime error 032 at 0002:0003.\r\n"},
                      ChangeCase{"update, raising the scores", false, 2, false, "BERT\r\nx\r\n",
                                 "Runtime error 032 at 0005:0002.\r\n"},
                      ChangeCase{"update, more names than a list may hold", false, 2, false,
                                 [] {
                                     std::string many;
                                     for (int i = 0; i < 100; ++i)
                                         many += "N" + std::to_string(i) + "\r\nx\r\n";
                                     return many;
                                 }(),
                                 "Runtime error 032 at 0005:0002.\r\n"},
                      ChangeCase{"update, appending newcomers", false, 3, false, "CARL\r\nx\r\n",
                                 updateUpToPass2 + "Runtime error 032 at 0005:000C.\r\n"},
                      ChangeCase{"update, appended to where it stands", false, 3, true,
                                 good + "CARL\r\nx\r\n",
                                 updateUpToPass2 + "Runtime error 032 at 0005:000C.\r\n"},
                      ChangeCase{"first run, cut short where it stands", true, 2, true, "",
                                 box + "Runtime error 032 at 0002:0003.\r\n"},
                      ChangeCase{"first run, two bytes swapped past 64 KiB", true, 2, true,
                                 pastTheKeptBytes(true),
                                 box + "Runtime error 032 at 0002:0003.\r\n",
                                 pastTheKeptBytes(false)},
                      ChangeCase{"update, two bytes swapped past 64 KiB before raising the scores",
                                 false, 2, true, pastTheKeptBytes(true),
                                 "Runtime error 032 at 0005:0002.\r\n", pastTheKeptBytes(false)},
                      ChangeCase{"update, two bytes swapped past 64 KiB before appending newcomers",
                                 false, 3, true, pastTheKeptBytes(true),
                                 updateUpToPass2 + "Runtime error 032 at 0005:000C.\r\n",
                                 pastTheKeptBytes(false)}),
    RowName{});

// The bytes decide, not the file's identity or times: an overwrite of the
// same size with its time set back stops the run; an editor's save of the
// same bytes (a new file renamed over the old one) does not.
TEST(AttendanceIdentity, TheBytesDecide)
{
    MemoryPlatform overwritten;
    overwritten.put("WIRKLICH.DA", good);
    overwritten.put("zyl.hi", table);
    overwritten.onCall = [&overwritten, opened = 0](Call call) mutable {
        // Written where it stands, size and time as they were.
        if (call == Call::open && ++opened == 3)
            overwritten.files["WIRKLICH.DA"].bytes = "BERT\r\nx\r\n";
    };
    EXPECT_EQ(run(overwritten), 32);
    EXPECT_EQ(overwritten.stdoutText, "Runtime error 032 at 0005:0002.\r\n");
    EXPECT_EQ(overwritten.contents("zyl.hi"), table);

    MemoryPlatform saved;
    saved.put("WIRKLICH.DA", good);
    saved.put("zyl.hi", table);
    saved.replaceBeforeOpening("WIRKLICH.DA", 2, good);
    saved.replaceBeforeOpening("WIRKLICH.DA", 3, good);
    EXPECT_EQ(run(saved), 0);
    EXPECT_EQ(saved.contents("zyl.hi"), "BERT\r\n5\r\nANNA\r\n1\r\n");
    EXPECT_EQ(saved.stderrText, "");
}

// The same file read again, unchanged, is no change.
TEST(AttendanceIdentity, UnchangedReadsAsBefore)
{
    MemoryPlatform fs;
    fs.put("WIRKLICH.DA", "ANNA\r\nx\r\n");
    fs.put("zyl.hi", "BERT\r\n5\r\n");
    fs.replaceBeforeOpening("zyl.hi", 2, "BERT\r\n5\r\n");
    EXPECT_EQ(run(fs), 0);
    EXPECT_EQ(fs.contents("zyl.hi"), "BERT\r\n5\r\nANNA\r\n1\r\n");
}

struct KindCase {
    const char* what;
    // The kind of the list as the run begins, and what takes its place
    // before the given reading of an update.
    Node::Kind first;
    int reading;
    Node::Kind later;
    std::string laterBytes;
    int status;
    std::string table;
    std::string expectedOut;
};

class AttendanceKind : public ::testing::TestWithParam<KindCase> {};

// A pipe is compared with the first reading as a file is: a list is the
// same list only in the same kind and bytes, so that a file saved between
// the readings cannot pass for a pipe that feeds it, nor the reverse.
TEST_P(AttendanceKind, EveryReadingIsOfTheFirstKindAndBytes)
{
    const KindCase& c = GetParam();
    MemoryPlatform fs;
    fs.putKind("WIRKLICH.DA", c.first, good);
    fs.put("zyl.hi", table);
    fs.replaceBeforeOpening("WIRKLICH.DA", c.reading, c.laterBytes, c.later);
    EXPECT_EQ(run(fs), c.status);
    EXPECT_EQ(endOf(fs.stdoutText, c.expectedOut.size()), c.expectedOut);
    EXPECT_EQ(fs.stderrText,
              c.status == 0 ? ""
                            : "zyl_hi: WIRKLICH.DA: another program replaced or wrote the "
                              "file during the run; nothing was changed; run zyl_hi again\n");
    EXPECT_EQ(fs.contents("zyl.hi"), c.table);
    EXPECT_TRUE(fs.leftoverTemporaries().empty());
    EXPECT_EQ(fs.openHandles(), 0);
}

using Kind = Node::Kind;
const std::string updated = "BERT\r\n5\r\nANNA\r\n1\r\n";
const std::string banner = "ZYL.PPE ORIGINAL FILESIZE : 10364 BYTES\r\n";
const std::string stopRaising = "Runtime error 032 at 0005:0002.\r\n";
const std::string stopAppending = "Runtime error 032 at 0005:000C.\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, AttendanceKind,
    ::testing::Values(KindCase{"a file then a file of the same bytes", Kind::regular, 3,
                               Kind::regular, good, 0, updated, banner},
                      KindCase{"a file then a pipe of the same bytes", Kind::regular, 3, Kind::pipe,
                               good, 32, table, stopAppending},
                      KindCase{"a file then a pipe before raising the scores", Kind::regular, 2,
                               Kind::pipe, good, 32, table, stopRaising},
                      KindCase{"a pipe then a file of the same bytes", Kind::pipe, 2, Kind::regular,
                               good, 32, table, stopRaising},
                      KindCase{"a pipe fed another list", Kind::pipe, 3, Kind::pipe,
                               "CARL\r\nx\r\n", 32, table, stopAppending},
                      KindCase{"a pipe fed the same list", Kind::pipe, 3, Kind::pipe, good, 0,
                               updated, banner}),
    RowName{});

} // namespace
} // namespace zyl::testing
