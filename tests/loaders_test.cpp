// SPDX-License-Identifier: MIT
#include "loader_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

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

TEST_F(LoadersTest, AttendanceTakesNameLinesAndIgnoresTheSecondLineOfEachPair)
{
    fs.put("WIRKLICH.DA", "ANNA\r\nanything\r\n\r\n\r\nBERT");
    ASSERT_FALSE(loadAttendance(io, file, console, list, Location{0x0001, 0x0002}).ends());
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list.names[0].view(), "ANNA");
    EXPECT_EQ(list.names[1].view(), "");
    EXPECT_EQ(list.names[2].view(), "BERT");
    EXPECT_TRUE(list.names[3].empty());
}

TEST_F(LoadersTest, EmptyAttendanceFileGivesNoNames)
{
    fs.put("WIRKLICH.DA", "");
    ASSERT_FALSE(loadAttendance(io, file, console, list, Location{0x0001, 0x0002}).ends());
    EXPECT_EQ(list.count, 0);
}

TEST_F(LoadersTest, ReloadClearsNamesOfAnEarlierLongerLoad)
{
    fs.put("WIRKLICH.DA", pairs(3));
    ASSERT_FALSE(loadAttendance(io, file, console, list, Location{0x0001, 0x0002}).ends());
    fs.put("WIRKLICH.DA", pairs(1));
    ASSERT_FALSE(loadAttendance(io, file, console, list, Location{0x0001, 0x0002}).ends());
    EXPECT_EQ(list.count, 1);
    EXPECT_TRUE(list.names[1].empty());
    EXPECT_EQ(fs.openHandles(), 0) << "each load lets go of the file";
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

TEST_F(LoadersTest, MissingAttendanceFileEndsTheRunWithTheNotice)
{
    Outcome o = loadAttendance(io, file, console, list, Location{0x0001, 0x0002});
    EXPECT_TRUE(o.ends());
    EXPECT_FALSE(o.isStop());
    EXPECT_FALSE(io.pending.held());
    EXPECT_EQ(shown(), "ERROR! WIRKLICH.DA NOT FOUND ... ABORTING ...\r\n");
}

TEST_F(LoadersTest, AttendanceFileIsFoundInAnyCase)
{
    fs.put("wirklich.da", "ANNA\r\nx\r\n");
    ASSERT_FALSE(loadAttendance(io, file, console, list, Location{0x0001, 0x0002}).ends());
    EXPECT_EQ(list.count, 1);
}

TEST_F(LoadersTest, AttendanceReadFailureKeepsTheNamesReadAndStaysHeld)
{
    // The first transfer is read whole before the first line is taken, so
    // a read that fails after names were taken is one of a larger file.
    fs.failCall(Call::read, 2, EIO);
    fs.put("WIRKLICH.DA",
           "ANNA\r\n" + std::string(TextFile::transferSize, 'x') + "\r\nBERT\r\nx\r\n");
    ASSERT_FALSE(loadAttendance(io, file, console, list, Location{0x0001, 0x0002}).ends());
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
    ASSERT_FALSE(
        loadAttendance(context, attendance, console, list, Location{0x0001, 0x0002}).ends());
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(context.pending.code(), 162);
}

TEST_F(LoadersTest, AttendanceOf99PairsLoadsAndOneMoreStops)
{
    fs.put("WIRKLICH.DA", pairs(99));
    ASSERT_FALSE(loadAttendance(io, file, console, list, Location{0x0001, 0x0002}).ends());
    EXPECT_EQ(list.count, 99);
    EXPECT_TRUE(list.names[99].empty());

    fs.put("WIRKLICH.DA", pairs(100));
    Outcome o = loadAttendance(io, file, console, list, Location{0x0001, 0x0002});
    ASSERT_TRUE(o.isStop());
    EXPECT_EQ(o.code(), 201);
    EXPECT_EQ(io.pending.reason(), "more than 99 names; the limit is 99");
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
    ASSERT_FALSE(loadTable("").ends());
    EXPECT_EQ(table.count, 0);

    table = {};
    ASSERT_FALSE(loadTable("LAST").ends());
    ASSERT_EQ(table.count, 1);
    EXPECT_EQ(table.entries[0].name.view(), "LAST");
    EXPECT_EQ(table.entries[0].score, 0);

    table = {};
    ASSERT_FALSE(loadTable(std::string(300, 'n') + "\r\n3\r\n").ends());
    EXPECT_EQ(table.entries[0].name.view(), std::string(255, 'n'));
    EXPECT_EQ(table.entries[0].score, 3);

    // An empty score line takes the next line's number; the rest of that
    // line is skipped.
    table = {};
    ASSERT_FALSE(loadTable("A\r\n\r\n7 B\r\nC\r\n1\r\n").ends());
    ASSERT_EQ(table.count, 2);
    EXPECT_EQ(table.entries[0].score, 7);
    EXPECT_EQ(table.entries[1].name.view(), "C");
}

TEST_F(LoadersTest, MalformedScoreStopsAtTheScoreStepNamingTheLine)
{
    Outcome o = loadTable("A\r\n1\r\nB\r\n\r\nC\r\n2\r\n");
    ASSERT_TRUE(o.isStop());
    EXPECT_EQ(o.code(), 106);
    EXPECT_EQ(o.where().part, 4);
    EXPECT_EQ(o.where().step, 3);
    EXPECT_EQ(io.pending.reason(), "not a number: \"C\"");
    EXPECT_EQ(io.pending.file(), "zyl.hi:5");
}

TEST_F(LoadersTest, TableReadFailureStops)
{
    fs.readChunk = 4;
    fs.failCall(Call::read, 3, EIO);
    Outcome o = loadTable("ANNA\r\n1\r\nBERT\r\n2\r\n");
    ASSERT_TRUE(o.isStop());
    EXPECT_EQ(o.code(), 162);
}

TEST_F(LoadersTest, TableOf100RecordsLoadsAndOneMoreStops)
{
    std::string records;
    for (int i = 0; i < 100; ++i)
        records += "U" + std::to_string(i) + "\r\n1\r\n";
    ASSERT_FALSE(loadTable(records).ends());
    EXPECT_EQ(table.count, 100);

    table = {};
    Outcome o = loadTable(records + "ONE MORE\r\n1\r\n");
    ASSERT_TRUE(o.isStop());
    EXPECT_EQ(o.code(), 201);
    EXPECT_EQ(table.count, 100);
}

} // namespace
} // namespace zyl::testing
