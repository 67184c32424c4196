// SPDX-License-Identifier: MIT
#include "loader_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace zyl::testing {
namespace {

class LoadersTest : public LoaderFixture {};

std::string pairs(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "U" + std::to_string(i) + "\r\nx\r\n";
    return text;
}

std::vector<std::string> names(int n)
{
    std::vector<std::string> all;
    for (int i = 0; i < n; ++i)
        all.push_back("U" + std::to_string(i));
    return all;
}

TEST_F(LoadersTest, AttendanceTakesTheNameLineOfEachPair)
{
    struct Case {
        const char* what;
        const char* fileName;
        std::string bytes;
        std::vector<std::string> names;
    };
    for (const Case& c : {
             Case{"second line of each pair ignored",
                  "WIRKLICH.DA",
                  "ANNA\r\nanything\r\n\r\n\r\nBERT",
                  {"ANNA", "", "BERT"}},
             Case{"empty file", "WIRKLICH.DA", "", {}},
             Case{"found in another case", "wirklich.da", "ANNA\r\nx\r\n", {"ANNA"}},
             Case{"99 pairs, the most there may be", "WIRKLICH.DA", pairs(99), names(99)},
         }) {
        fs.files.clear();
        fs.put(c.fileName, c.bytes);
        list = {};
        ASSERT_FALSE(loadList().ends()) << c.what;
        ASSERT_EQ(list.count, static_cast<std::int16_t>(c.names.size())) << c.what;
        for (std::size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(list.names[i].view(), c.names[i]) << c.what;
        EXPECT_TRUE(list.names[c.names.size()].empty()) << c.what;
    }
}

TEST_F(LoadersTest, ReloadClearsNamesOfAnEarlierLongerLoad)
{
    fs.put("WIRKLICH.DA", pairs(3));
    ASSERT_FALSE(loadList().ends());
    fs.put("WIRKLICH.DA", pairs(1));
    ASSERT_FALSE(loadList(AttendanceLoad::again).ends());
    EXPECT_EQ(list.count, 1);
    EXPECT_TRUE(list.names[1].empty());
    EXPECT_EQ(fs.openHandles(), 0) << "each load lets go of the file";
}

// Only at the first load is a missing file the normal end of a run; at a
// later one the file went away, and the day's raises must not be dropped
// without a stop.
TEST_F(LoadersTest, MissingAttendanceFileEndsTheFirstLoadAndStopsALaterOne)
{
    for (AttendanceLoad load : {AttendanceLoad::first, AttendanceLoad::again}) {
        bool first = load == AttendanceLoad::first;
        fs.stdoutText.clear();
        io.pending.take();
        Outcome o = loadList(load);
        EXPECT_TRUE(o.ends());
        EXPECT_EQ(o.isStop(), !first);
        EXPECT_EQ(io.pending.held(), !first);
        EXPECT_EQ(o.code(), first ? 0 : 2);
        EXPECT_EQ(shown(), "ERROR! WIRKLICH.DA NOT FOUND ... ABORTING ...\r\n");
        if (!first) {
            EXPECT_EQ(io.pending.reason().rfind("gone since the run began: ", 0), 0u)
                << io.pending.reason();
        }
    }
}

TEST_F(LoadersTest, AttendanceReadFailureKeepsTheNamesReadAndStaysHeld)
{
    // The first transfer is read whole before the first line is taken, so
    // a read that fails after names were taken is one of a larger file.
    fs.failCall(Call::read, 2, EIO);
    fs.put("WIRKLICH.DA",
           "ANNA\r\n" + std::string(TextFile::transferSize, 'x') + "\r\nBERT\r\nx\r\n");
    ASSERT_FALSE(loadList().ends());
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.names[0].view(), "ANNA");
    EXPECT_EQ(io.pending.code(), 162);

    // One that fails within the first transfer fails before any name.
    MemoryPlatform small;
    IoContext context{small, {}};
    TextFile attendance(context);
    small.readChunk = 8;
    small.failCall(Call::read, 2, EIO);
    small.put("WIRKLICH.DA", pairs(5));
    ASSERT_FALSE(loadAttendance(context, attendance, console, list, AttendanceLoad::first,
                                at::startAttendance)
                     .ends());
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(context.pending.code(), 162);
}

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
    table.entries[1].name.assign("EARLIER");
    table.entries[1].score = 9;
    ASSERT_FALSE(loadTable("ANNA\r\n3\r\n").ends());
    EXPECT_EQ(table.count, 1);
    EXPECT_TRUE(table.entries[1].name.empty());
    EXPECT_EQ(table.entries[1].score, 0);
}

TEST_F(LoadersTest, ScoreIsTheLow16BitsOfTheNumber)
{
    ASSERT_FALSE(loadTable("A\r\n70000\r\nB\r\n40000\r\nC\r\n$FFFF\r\nD\r\n12 points\r\n"
                           "E\r\n-32768\r\n")
                     .ends());
    ASSERT_EQ(table.count, 5);
    EXPECT_EQ(table.entries[0].score, 4464);
    EXPECT_EQ(table.entries[1].score, -25536);
    EXPECT_EQ(table.entries[2].score, -1);
    EXPECT_EQ(table.entries[3].score, 12);
    EXPECT_EQ(table.entries[4].score, -32768);
    EXPECT_TRUE(table.entries[5].name.empty());
    EXPECT_EQ(table.entries[5].score, 0);
}

TEST_F(LoadersTest, TableEdgeShapes)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::int16_t count;
        std::string firstName;
        Score firstScore;
    };
    std::string records;
    for (int i = 0; i < 100; ++i)
        records += "U" + std::to_string(i) + "\r\n1\r\n";
    for (const Case& c : {
             Case{"empty file", "", 0, "", 0},
             Case{"a name without a score line", "LAST", 1, "LAST", 0},
             Case{"a long name, cut", std::string(300, 'n') + "\r\n3\r\n", 1, std::string(255, 'n'),
                  3},
             // The score is the next line's number; the rest of it is skipped.
             Case{"an empty score line", "A\r\n\r\n7 B\r\nC\r\n1\r\n", 2, "A", 7},
             Case{"100 records, the most there may be", records, 100, "U0", 1},
         }) {
        table = {};
        ASSERT_FALSE(loadTable(c.bytes).ends()) << c.what;
        ASSERT_EQ(table.count, c.count) << c.what;
        EXPECT_EQ(table.entries[0].name.view(), c.firstName) << c.what;
        EXPECT_EQ(table.entries[0].score, c.firstScore) << c.what;
    }
    EXPECT_EQ(table.entries[1].name.view(), "U1");
}

TEST_F(LoadersTest, TableLoadStops)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t readChunk;
        int failingRead;
        std::uint16_t code;
        Location where;
        const char* file;
        const char* reason;
    };
    std::string records;
    for (int i = 0; i < 100; ++i)
        records += "U" + std::to_string(i) + "\r\n1\r\n";
    for (const Case& c : {
             Case{"malformed score", "A\r\n1\r\nB\r\n\r\nC\r\n2\r\n", 0, 0, 106, at::tableScore,
                  "zyl.hi:5", "not a number: \"C\""},
             Case{"read failure", "ANNA\r\n1\r\nBERT\r\n2\r\n", 4, 3, 162, at::tableEndTest,
                  nullptr, nullptr},
             Case{"one record more than 100", records + "ONE MORE\r\n1\r\n", 0, 0, 201,
                  at::tableTooLong, "zyl.hi", "more than 100 records; the limit is 100"},
         }) {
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
        ASSERT_TRUE(tableFile.openForReading()) << c.what;
        Outcome o = loadScoreTable(context, tableFile, loaded);
        ASSERT_TRUE(o.isStop()) << c.what;
        EXPECT_EQ(o.code(), c.code) << c.what;
        EXPECT_EQ(o.where().part, c.where.part) << c.what;
        EXPECT_EQ(o.where().step, c.where.step) << c.what;
        if (c.file != nullptr) {
            EXPECT_EQ(context.pending.file(), c.file) << c.what;
        }
        if (c.reason != nullptr) {
            EXPECT_EQ(context.pending.reason(), c.reason) << c.what;
        }
        if (c.code == 201) {
            EXPECT_EQ(loaded.count, 100) << c.what;
        }
    }
}

} // namespace
} // namespace zyl::testing
