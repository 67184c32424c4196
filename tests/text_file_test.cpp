// SPDX-License-Identifier: MIT
#include "case_names.h"
#include "failure/failure.h"
#include "memory_platform.h"
#include "textio/console.h"
#include "textio/text_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace zyl::testing {
namespace {

// Feeds chosen bytes to a TextFile through an in-memory platform and checks the lines, numbers,
// end state and failure codes that come back. A test puts the bytes in place, assigns the name,
// opens and reads; openWith and nextLine shorten that path. Failures land in io.pending, which
// file and any Console on the same io share, and a held one stops further reading and writing
// until take clears it.
class TextFileTest : public ::testing::Test {
protected:
    MemoryPlatform fs;
    IoContext io{fs, {}};
    TextFile file{io};

    // ASSERT_TRUE needs a void function and leaves only this one, so a test goes on after a failed
    // open.
    void openWith(const std::string& bytes)
    {
        fs.put("data", bytes);
        file.assign("data");
        ASSERT_TRUE(file.openForReading());
    }

    // readLine stops before the line end, or once the ShortText is full; skipLine then drops what
    // is left and the line end itself. The result is copied because the view refers to the local
    // line.
    std::string nextLine()
    {
        ShortText line;
        file.readLine(line);
        file.skipLine();
        return std::string(line.view());
    }
};

struct LineCase {
    const char* what;
    std::size_t readChunk;
    std::string bytes;
    std::vector<std::string> lines;
};

// TextFileTest already derives from Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class TextFileLines : public TextFileTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(TextFileLines, LinesEndAtACarriageReturnAndKeepTheirFirst255Bytes)
{
    const LineCase& c = GetParam();
    fs.readChunk = c.readChunk;
    openWith(c.bytes);
    for (const std::string& line : c.lines) {
        EXPECT_FALSE(file.atEnd());
        EXPECT_EQ(nextLine(), line);
    }
    EXPECT_TRUE(file.atEnd());
    EXPECT_FALSE(io.pending.held());
}

// A lone line feed is data, and "E" counts as a line without a line end. In the second row each
// read yields one byte, so the carriage return and its line feed arrive apart; only one line feed
// is swallowed, and the next opens "\nB". The third row's line is 255 + 45 = 300 bytes, of which
// 45 are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextFileLines,
    ::testing::Values(LineCase{"only a carriage return ends a line",
                               65536,
                               "A\nB\nC\rD\r\nE",
                               {"A\nB\nC", "D", "E"}},
                      LineCase{"a line feed after a carriage return is consumed across refills",
                               1,
                               "A\r\n\nB\r\n",
                               {"A", "\nB"}},
                      LineCase{"a long line yields its first 255 bytes and the rest is skipped",
                               65536,
                               std::string(255, 'a') + std::string(45, 'b') + "\r\nNEXT\r\n",
                               {std::string(255, 'a'), "NEXT"}}),
    RowName{});

class TextFileEndMark : public TextFileTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(TextFileEndMark, EndOfFileMarkEndsTheDataForEveryReader)
{
    fs.readChunk = GetParam();
    // The literal is split after \x1a because C and D are hex digits and would be read as part of
    // the escape. The mark is the ninth byte: the last of the third read with chunks of 3, the
    // first of the fifth with chunks of 2.
    openWith("NAME\r\n"
             "AB\x1a"
             "CD\r\n12\r\n");
    EXPECT_EQ(nextLine(), "NAME");
    EXPECT_EQ(nextLine(), "AB");
    EXPECT_TRUE(file.atEnd());
    // Skipping must not step over the mark, or the readers below would find "CD" or 12.
    file.skipLine();
    EXPECT_EQ(file.readInteger(), 0);
    ShortText line;
    file.readLine(line);
    EXPECT_TRUE(line.empty());
    EXPECT_TRUE(file.atEnd());
    EXPECT_FALSE(io.pending.held());
}

// The mark in the first transfer, in a later one, and at a transfer's
// first or last byte; every reader stops before it in each.
INSTANTIATE_TEST_SUITE_P(Cases, TextFileEndMark, ::testing::Values(1, 2, 3, 7, 65536),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return "reads_of_" + std::to_string(info.param) + "_bytes";
                         });

TEST_F(TextFileTest, ReadFailureIsHeldAndGatesEverything)
{
    fs.readChunk = 4;
    // The first read delivers "ABCD" and the second fails, so the line keeps the bytes that came
    // before the failure.
    fs.failCall(Call::read, 2, EIO);
    openWith("ABCDEFGH\r\n");
    ShortText line;
    file.readLine(line);
    EXPECT_EQ(line.view(), "ABCD");
    EXPECT_EQ(io.pending.code(), failure::generalFailure);
    // A held failure makes atEnd true, so a loop that reads until the end still stops.
    EXPECT_TRUE(file.atEnd());
    EXPECT_EQ(file.readInteger(), 0);
    EXPECT_EQ(io.pending.take(), failure::generalFailure);
    EXPECT_FALSE(io.pending.held());
}

TEST_F(TextFileTest, HeldFailureSilencesWritesUntilTaken)
{
    Console console(io);
    io.pending.hold(5, "x", "denied");
    // Text written while a failure is held is dropped, not delayed: after take, only "kept" comes
    // out.
    console.writeText("lost");
    console.endLine();
    EXPECT_TRUE(file.atEnd());
    io.pending.take();
    console.writeText("kept");
    ASSERT_FALSE(console.flush().failed());
    EXPECT_EQ(fs.stdoutText, "kept");
}

TEST_F(TextFileTest, MisuseHoldsItsCode)
{
    file.assign("data");
    file.close();
    // Each code is taken before the next misuse, as a failure still held would get in the way of
    // the next check.
    EXPECT_EQ(io.pending.take(), failure::fileNotOpen);
    EXPECT_TRUE(file.atEnd());
    EXPECT_EQ(io.pending.take(), failure::notOpenForReading);
    openWith("x");
    file.writeText("y");
    EXPECT_EQ(io.pending.take(), failure::notOpenForWriting);
}

struct OpenCase {
    int error;
    std::uint16_t code;
};

// Named by error, not code, since several errors share one: ENOTDIR and ELOOP both give 3.
std::string nameOf(const OpenCase& c)
{
    return errorName(c.error);
}

class TextFileOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(TextFileOpen, FailedOpenHoldsTheMappedCodeAndReplacesAnEarlierOne)
{
    const OpenCase& c = GetParam();
    MemoryPlatform os;
    IoContext context{os, {}};
    TextFile f(context);
    os.put("data", "x");
    os.failCall(Call::open, 1, c.error);
    // A failed open must overwrite both the code and the file name of this one.
    context.pending.hold(106, "earlier", "earlier");
    f.assign("data");
    EXPECT_FALSE(f.openForReading());
    EXPECT_EQ(context.pending.code(), c.code);
    EXPECT_EQ(context.pending.file(), "data");
}

INSTANTIATE_TEST_SUITE_P(Cases, TextFileOpen,
                         ::testing::Values(OpenCase{ENOENT, 2}, OpenCase{ENOTDIR, 3},
                                           OpenCase{ELOOP, 3}, OpenCase{EMFILE, 4},
                                           OpenCase{EACCES, 5}, OpenCase{EISDIR, 5},
                                           OpenCase{EROFS, 150}, OpenCase{ENXIO, 152},
                                           OpenCase{EIO, 162}, OpenCase{ENOSPC, 101}),
                         RowName{});

TEST_F(TextFileTest, FileIsFoundRegardlessOfCaseWhenTheExactNameIsMissing)
{
    fs.put("zyl.hi", "exact");
    fs.put("ZYL.HI", "upper");
    file.assign("zyl.hi");
    ASSERT_TRUE(file.openForReading());
    EXPECT_EQ(file.name(), "zyl.hi");

    fs.files.erase("zyl.hi");
    fs.put("Zyl.Hi", "mixed");
    file.assign("zyl.hi");
    ASSERT_TRUE(file.openForReading());
    // Both remaining names match when case is ignored; 'Y' sorts before 'y', so "ZYL.HI" wins, and
    // name() now gives the name found rather than the one assigned.
    EXPECT_EQ(file.name(), "ZYL.HI") << "first in byte order";
    EXPECT_EQ(nextLine(), "upper");

    fs.files.clear();
    // A name that merely begins with the one sought is no match.
    fs.put("zyl.hix", "longer");
    file.assign("zyl.hi");
    EXPECT_FALSE(file.openForReading());
    EXPECT_EQ(io.pending.take(), failure::fileNotFound);
}

TEST_F(TextFileTest, NumbersAreWrittenInShortestDecimal)
{
    file.assign("data");
    ASSERT_TRUE(file.createForWriting());
    // The lowest value is spelled as a subtraction because 2147483648 does not fit an int, and a
    // list of mixed types would not compile. Its magnitude has no positive 32-bit counterpart, so
    // plain negation would overflow.
    for (std::int32_t v : {0, 7, -1, 32767, -32768, 2147483647, -2147483647 - 1}) {
        file.writeInteger(v);
        file.writeText(" ");
    }
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(fs.contents("data"), "0 7 -1 32767 -32768 2147483647 -2147483648 ");
}

} // namespace
} // namespace zyl::testing
