// SPDX-License-Identifier: MIT
#include "case_names.h"
#include "loader_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace zyl::testing {
namespace {

// Loads attendance files and score tables from the in-memory platform and checks the records, the
// blank slot behind them and the way a load ends. A case puts bytes, calls a loader and looks at
// two results: the Outcome, which tells whether the run ends, and the pending failure in the
// IoContext, which can be held although the Outcome lets the run go on. The list and the table
// stay as they are between loads of one test, so what an earlier load left behind would show.
class LoadersTest : public LoaderFixture {};

// The names are numbered so that a lost or swapped one shows: pairs(2) holds the lines U0, x, U1,
// x, seven bytes a pair while the number has one digit.
std::string pairs(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "U" + std::to_string(i) + "\r\nx\r\n";
    return text;
}

// Must spell and number the names as pairs does, since the case of 99 pairs compares the two one
// by one.
std::vector<std::string> names(int n)
{
    std::vector<std::string> all;
    for (int i = 0; i < n; ++i)
        all.push_back("U" + std::to_string(i));
    return all;
}

// The bytes are put under fileName, which may differ in case from the name the loader asks for.
// The size of names is also the count expected.
struct AttendanceCase {
    const char* what;
    const char* fileName;
    std::string bytes;
    std::vector<std::string> names;
};

class AttendanceLoads : public LoaderFixture,
                        public ::testing::WithParamInterface<AttendanceCase> {};

TEST_P(AttendanceLoads, AttendanceTakesTheNameLineOfEachPair)
{
    const AttendanceCase& c = GetParam();
    fs.files.clear();
    fs.put(c.fileName, c.bytes);
    list = {};
    ASSERT_FALSE(loadList().endsRun());
    ASSERT_EQ(list.count, static_cast<std::int16_t>(c.names.size()));
    for (std::size_t i = 0; i < c.names.size(); ++i)
        EXPECT_EQ(list.names[i].view(), c.names[i]) << "name " << i;
    // The slot after the last name must exist and be blank even at the limit: with 99 pairs this
    // reads index 99, the hundredth slot.
    EXPECT_TRUE(list.names[c.names.size()].empty());
}

// The first case holds three pairs: ANNA, an empty name with an empty second line, and BERT, whose
// second line is cut off by the end of the file. An empty name counts like any other, so the count
// is 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttendanceLoads,
    ::testing::Values(
        AttendanceCase{"second line of each pair ignored",
                       "WIRKLICH.DA",
                       "ANNA\r\nanything\r\n\r\n\r\nBERT",
                       {"ANNA", "", "BERT"}},
        AttendanceCase{"empty file", "WIRKLICH.DA", "", {}},
        AttendanceCase{"found in another case", "wirklich.da", "ANNA\r\nx\r\n", {"ANNA"}},
        AttendanceCase{"99 pairs, the most there may be", "WIRKLICH.DA", pairs(99), names(99)}),
    RowName{});

TEST_F(LoadersTest, ReloadClearsNamesOfAnEarlierLongerLoad)
{
    fs.put("WIRKLICH.DA", pairs(3));
    ASSERT_FALSE(loadList().endsRun());
    // This file gives only U0. A loader that just set the count would leave U1 of the first load
    // in slot 1.
    fs.put("WIRKLICH.DA", pairs(1));
    ASSERT_FALSE(loadList(AttendanceLoad::again).endsRun());
    EXPECT_EQ(list.count, 1);
    EXPECT_TRUE(list.names[1].empty());
    EXPECT_EQ(fs.openHandles(), 0) << "each load lets go of the file";
}

class MissingAttendance : public LoaderFixture,
                          public ::testing::WithParamInterface<AttendanceLoad> {};

// Only at the first load is a missing file the normal end of a run; at a
// later one the file went away, and the day's raises must not be dropped
// without a stop.
TEST_P(MissingAttendance, MissingAttendanceFileEndsTheFirstLoadAndStopsALaterOne)
{
    AttendanceLoad load = GetParam();
    bool first = load == AttendanceLoad::first;
    fs.stdoutText.clear();
    io.pending.take();
    Outcome o = loadList(load);
    EXPECT_TRUE(o.endsRun());
    // At the first load the run ends with code 0 and nothing held; at a later one it is a stop
    // with code 2 and a held reason. The console line is the same for both.
    EXPECT_EQ(o.isStop(), !first);
    EXPECT_EQ(io.pending.held(), !first);
    EXPECT_EQ(o.code(), first ? 0 : 2);
    EXPECT_EQ(shown(), "ERROR! WIRKLICH.DA NOT FOUND ... ABORTING ...\r\n");
    if (!first) {
        EXPECT_EQ(io.pending.reason().rfind("gone since the run began: ", 0), 0u)
            << io.pending.reason();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MissingAttendance,
                         ::testing::Values(AttendanceLoad::first, AttendanceLoad::again),
                         [](const ::testing::TestParamInfo<AttendanceLoad>& info) {
                             // gtest builds test names from these strings and takes no blanks in
                             // them, hence the underscores.
                             return info.param == AttendanceLoad::first ? "at_the_first_load"
                                                                        : "at_a_later_load";
                         });

TEST_F(LoadersTest, AttendanceReadFailureKeepsTheNamesReadAndStaysHeld)
{
    // The first transfer is read whole before the first line is taken, so
    // a read that fails after names were taken is one of a larger file.
    fs.failCall(Call::read, 2, EIO);
    // The line of x alone is as long as a transfer, so after the six bytes of ANNA's line it runs
    // past the first one. Skipping it needs the second read, which fails when ANNA is already in
    // the list.
    fs.put("WIRKLICH.DA",
           "ANNA\r\n" + std::string(TextFile::transferSize, 'x') + "\r\nBERT\r\nx\r\n");
    ASSERT_FALSE(loadList().endsRun());
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.names[0].view(), "ANNA");
    EXPECT_EQ(io.pending.code(), 162);

    // One that fails within the first transfer fails before any name.
    MemoryPlatform small;
    IoContext context{small, {}};
    TextFile attendance(context);
    // The file has 35 bytes. The first read brings the pair of U0 and one byte more, the second
    // fails; though a whole name has arrived, none is taken, and the count drops from the 1 of the
    // load above to 0.
    small.readChunk = 8;
    small.failCall(Call::read, 2, EIO);
    small.put("WIRKLICH.DA", pairs(5));
    ASSERT_FALSE(loadAttendance(context, attendance, console, list, AttendanceLoad::first,
                                stops::startAttendance)
                     .endsRun());
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(context.pending.code(), 162);
}

// Together with the case of 99 pairs this pins the limit from both sides. Unlike a read failure, a
// name too many stops the run at once.
TEST_F(LoadersTest, AttendanceOfOneMoreThan99PairsStops)
{
    fs.put("WIRKLICH.DA", pairs(100));
    Outcome o = loadList();
    ASSERT_TRUE(o.isStop());
    EXPECT_EQ(o.code(), 201);
    EXPECT_EQ(io.pending.reason(), "more than 99 names; the limit is 99");
}

TEST_F(LoadersTest, TableLoadLeavesTheSlotAfterTheLastRecordBlank)
{
    // Fills the slot that will follow the only record loaded; if the loader skipped it, EARLIER
    // and 9 would still be there.
    table.entries[1].name.assign("EARLIER");
    table.entries[1].score = 9;
    ASSERT_FALSE(loadTable("ANNA\r\n3\r\n").endsRun());
    EXPECT_EQ(table.count, 1);
    EXPECT_TRUE(table.entries[1].name.empty());
    EXPECT_EQ(table.entries[1].score, 0);
}

TEST_F(LoadersTest, ScoreIsTheLow16BitsOfTheNumber)
{
    ASSERT_FALSE(loadTable("A\r\n70000\r\nB\r\n40000\r\nC\r\n$FFFF\r\nD\r\n12 points\r\n"
                           "E\r\n-32768\r\n")
                     .endsRun());
    ASSERT_EQ(table.count, 5);
    // 70000 - 65536 is 4464 and 40000 - 65536 is -25536. $FFFF is hexadecimal for 65535, which is
    // -1 in 16 signed bits, and the number in "12 points" ends at the blank.
    EXPECT_EQ(table.entries[0].score, 4464);
    EXPECT_EQ(table.entries[1].score, -25536);
    EXPECT_EQ(table.entries[2].score, -1);
    EXPECT_EQ(table.entries[3].score, 12);
    EXPECT_EQ(table.entries[4].score, -32768);
    EXPECT_TRUE(table.entries[5].name.empty());
    EXPECT_EQ(table.entries[5].score, 0);
}

// Only the count and the first record are compared, plus the second name when the table is full.
struct TableShape {
    const char* what;
    std::string bytes;
    std::int16_t count;
    std::string firstName;
    Score firstScore;
};

// As many records as a table may hold, U0 to U99, each of score 1.
std::string fullTable()
{
    std::string records;
    for (int i = 0; i < 100; ++i)
        records += "U" + std::to_string(i) + "\r\n1\r\n";
    return records;
}

class TableShapes : public LoaderFixture, public ::testing::WithParamInterface<TableShape> {};

TEST_P(TableShapes, TableEdgeShapes)
{
    const TableShape& c = GetParam();
    table = {};
    ASSERT_FALSE(loadTable(c.bytes).endsRun());
    ASSERT_EQ(table.count, c.count);
    EXPECT_EQ(table.entries[0].name.view(), c.firstName);
    EXPECT_EQ(table.entries[0].score, c.firstScore);
    if (c.count == 100) {
        EXPECT_EQ(table.entries[1].name.view(), "U1");
    }
}

// LAST has no score line and is still a record, with score 0. The long name keeps 255 of its 300
// characters, and the rest is dropped with its line, so the 3 below is still read as the score.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableShapes,
    ::testing::Values(TableShape{"empty file", "", 0, "", 0},
                      TableShape{"a name without a score line", "LAST", 1, "LAST", 0},
                      TableShape{"a long name, cut", std::string(300, 'n') + "\r\n3\r\n", 1,
                                 std::string(255, 'n'), 3},
                      // The score is the next line's number; the rest of it is skipped.
                      TableShape{"an empty score line", "A\r\n\r\n7 B\r\nC\r\n1\r\n", 2, "A", 7},
                      TableShape{"100 records, the most there may be", fullTable(), 100, "U0", 1}),
    RowName{});

// A readChunk or failingRead of 0 leaves the platform's reads as they are, and a null file or
// reason is not compared.
struct TableStop {
    const char* what;
    std::string bytes;
    std::size_t readChunk;
    int failingRead;
    std::uint16_t code;
    Location where;
    const char* file;
    const char* reason;
};

class TableStops : public ::testing::TestWithParam<TableStop> {};

TEST_P(TableStops, TableLoadStops)
{
    const TableStop& c = GetParam();
    MemoryPlatform own;
    IoContext context{own, {}};
    TextFile tableFile(context);
    ScoreTable loaded;
    if (c.readChunk != 0)
        own.readChunk = c.readChunk;
    if (c.failingRead != 0)
        own.failCall(Call::read, c.failingRead, EIO);
    own.put("zyl.hi", c.bytes);
    tableFile.assign("zyl.hi");
    ASSERT_TRUE(tableFile.openForReading());
    Outcome o = loadScoreTable(context, tableFile, loaded);
    ASSERT_TRUE(o.isStop());
    EXPECT_EQ(o.code(), c.code);
    EXPECT_EQ(o.where().part, c.where.part);
    EXPECT_EQ(o.where().step, c.where.step);
    if (c.file != nullptr) {
        EXPECT_EQ(context.pending.file(), c.file);
    }
    if (c.reason != nullptr) {
        EXPECT_EQ(context.pending.reason(), c.reason);
    }
    // The 100 records that fit stay loaded; the one too many is not counted.
    if (c.code == 201) {
        EXPECT_EQ(loaded.count, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableStops,
    ::testing::Values(TableStop{"malformed score", "A\r\n1\r\nB\r\n\r\nC\r\n2\r\n", 0, 0, 106,
                                stops::tableScore, "zyl.hi:5", "not a number: \"C\""},
                      TableStop{"read failure", "ANNA\r\n1\r\nBERT\r\n2\r\n", 4, 3, 162,
                                stops::tableEndTest, nullptr, nullptr},
                      TableStop{"one record more than 100", fullTable() + "ONE MORE\r\n1\r\n", 0, 0,
                                201, stops::tableTooLong, "zyl.hi",
                                "more than 100 records; the limit is 100"}),
    RowName{});

} // namespace
} // namespace zyl::testing
