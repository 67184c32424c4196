// SPDX-License-Identifier: MIT
#include "failure/failure_codes.h"
#include "memory_platform.h"
#include "platform/posix_errors.h"
#include "textio/text_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace zyl::testing {
namespace {

class TextFileTest : public ::testing::Test {
protected:
    MemoryPlatform fs;
    IoContext io{fs, {}};
    TextFile file{io};

    void openWith(const std::string& bytes)
    {
        fs.put("data", bytes);
        file.assign("data");
        ASSERT_TRUE(file.openForReading());
    }

    std::string nextLine()
    {
        ShortText line;
        file.readLine(line);
        file.skipLine();
        return std::string(line.view());
    }
};

TEST_F(TextFileTest, LinesEndAtACarriageReturnAndKeepTheirFirst255Bytes)
{
    struct Case {
        const char* what;
        std::size_t readChunk;
        std::string bytes;
        std::vector<std::string> lines;
    };
    for (const Case& c : {
             Case{"only a carriage return ends a line",
                  65536,
                  "A\nB\nC\rD\r\nE",
                  {"A\nB\nC", "D", "E"}},
             Case{"a line feed after a carriage return is consumed across refills",
                  1,
                  "A\r\n\nB\r\n",
                  {"A", "\nB"}},
             Case{"a long line yields its first 255 bytes and the rest is skipped",
                  65536,
                  std::string(255, 'a') + std::string(45, 'b') + "\r\nNEXT\r\n",
                  {std::string(255, 'a'), "NEXT"}},
         }) {
        fs.readChunk = c.readChunk;
        openWith(c.bytes);
        for (const std::string& line : c.lines) {
            EXPECT_FALSE(file.atEnd()) << c.what;
            EXPECT_EQ(nextLine(), line) << c.what;
        }
        EXPECT_TRUE(file.atEnd()) << c.what;
        EXPECT_FALSE(io.pending.held()) << c.what;
    }
}

TEST_F(TextFileTest, EndOfFileMarkEndsTheDataForEveryReader)
{
    // The mark in the first transfer, in a later one, and at a transfer's
    // first or last byte; every reader stops before it in each.
    for (std::size_t chunk :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{65536}}) {
        fs.readChunk = chunk;
        openWith("NAME\r\n"
                 "AB\x1a"
                 "CD\r\n12\r\n");
        EXPECT_EQ(nextLine(), "NAME") << chunk;
        EXPECT_EQ(nextLine(), "AB") << chunk;
        EXPECT_TRUE(file.atEnd());
        file.skipLine();
        EXPECT_EQ(file.readInteger(), 0);
        ShortText line;
        file.readLine(line);
        EXPECT_TRUE(line.empty()) << chunk;
        EXPECT_TRUE(file.atEnd());
        EXPECT_FALSE(io.pending.held());
    }
}

TEST_F(TextFileTest, ReadFailureIsHeldAndGatesEverything)
{
    fs.readChunk = 4;
    fs.failCall(Call::read, 2, EIO);
    openWith("ABCDEFGH\r\n");
    ShortText line;
    file.readLine(line);
    EXPECT_EQ(line.view(), "ABCD");
    EXPECT_EQ(io.pending.code(), failure::generalFailure);
    EXPECT_TRUE(file.atEnd());
    EXPECT_EQ(file.readInteger(), 0);
    EXPECT_EQ(io.pending.take(), failure::generalFailure);
    EXPECT_FALSE(io.pending.held());
}

TEST_F(TextFileTest, HeldFailureSilencesWritesUntilTaken)
{
    TextFile console(io, BindToConsole{});
    io.pending.hold(5, "x", "denied");
    console.writeText("lost");
    console.endLine();
    EXPECT_TRUE(file.atEnd());
    io.pending.take();
    console.writeText("kept");
    ASSERT_FALSE(console.flushConsole().failed());
    EXPECT_EQ(fs.stdoutText, "kept");
}

TEST_F(TextFileTest, MisuseHoldsItsCode)
{
    file.assign("data");
    file.close();
    EXPECT_EQ(io.pending.take(), failure::fileNotOpen);
    EXPECT_TRUE(file.atEnd());
    EXPECT_EQ(io.pending.take(), failure::notOpenForReading);
    openWith("x");
    file.writeText("y");
    EXPECT_EQ(io.pending.take(), failure::notOpenForWriting);
}

TEST_F(TextFileTest, FailedOpenHoldsTheMappedCodeAndReplacesAnEarlierOne)
{
    struct Case {
        int error;
        std::uint16_t code;
    };
    for (Case c :
         {Case{ENOENT, 2}, Case{ENOTDIR, 3}, Case{ELOOP, 3}, Case{EMFILE, 4}, Case{EACCES, 5},
          Case{EISDIR, 5}, Case{EROFS, 150}, Case{ENXIO, 152}, Case{EIO, 162}, Case{ENOSPC, 101}}) {
        MemoryPlatform os;
        IoContext context{os, {}};
        TextFile f(context);
        os.put("data", "x");
        os.failCall(Call::open, 1, c.error);
        context.pending.hold(106, "earlier", "earlier");
        f.assign("data");
        EXPECT_FALSE(f.openForReading());
        EXPECT_EQ(context.pending.code(), c.code) << "errno " << c.error;
        EXPECT_EQ(context.pending.file(), "data");
    }
}

TEST_F(TextFileTest, NewFileAppearsWholeOnlyWhenCommitted)
{
    fs.put("data", "old", 0600);
    file.assign("data");
    ASSERT_TRUE(file.createForWriting());
    const std::string text(2 * TextFile::transferSize + 44, 'x');
    for (char c : text)
        file.writeChar(c);
    EXPECT_EQ(fs.contents("data"), "old");
    EXPECT_EQ(fs.calls(Call::write), 2) << "whole transfer buffers only";
    EXPECT_TRUE(file.commit());
    EXPECT_FALSE(io.pending.held());
    EXPECT_EQ(fs.contents("data"), text);
    EXPECT_EQ(fs.files["data"].permissions, 0600u);
    EXPECT_EQ(fs.calls(Call::write), 3);
    // The new file, then its directory.
    EXPECT_EQ(fs.calls(Call::sync), 2);
    EXPECT_TRUE(fs.leftoverTemporaries().empty());
    EXPECT_EQ(fs.openHandles(), 0);
}

TEST_F(TextFileTest, EveryFailureOfTheCommitLeavesTheOldFile)
{
    struct Case {
        Call call;
        int error;
        std::uint16_t code;
    };
    std::vector<Case> cases = {Case{Call::write, ENOSPC, 101}, Case{Call::sync, EIO, 162},
                               Case{Call::close, EIO, 162}, Case{Call::rename, EACCES, 5},
                               Case{Call::rename, EBUSY, 32}};
    // Not every C library knows of disk quotas.
    if (int quota = quotaExceededError(); quota != 0)
        cases.push_back(Case{Call::write, quota, 101});
    for (Case c : cases) {
        MemoryPlatform os;
        IoContext context{os, {}};
        TextFile f(context);
        os.put("data", "old");
        os.failCall(c.call, 1, c.error);
        f.assign("data");
        ASSERT_TRUE(f.createForWriting());
        f.writeText("new");
        EXPECT_FALSE(f.commit()) << callName(c.call);
        EXPECT_EQ(context.pending.code(), c.code) << callName(c.call);
        EXPECT_EQ(os.contents("data"), "old") << callName(c.call);
        EXPECT_TRUE(os.leftoverTemporaries().empty()) << callName(c.call);
        EXPECT_EQ(os.openHandles(), 0) << callName(c.call);
    }
}

TEST_F(TextFileTest, WriteAcceptedInPartIsRetriedThenReportedAsDiskFull)
{
    struct Case {
        std::size_t accepted;
        const char* text;
        std::uint16_t code;
    };
    for (Case c : {Case{2, "abcdef", 0}, Case{0, "abc", failure::diskFull}}) {
        MemoryPlatform os;
        IoContext context{os, {}};
        TextFile f(context);
        os.shortenWrite(1, c.accepted);
        f.assign("data");
        ASSERT_TRUE(f.createForWriting());
        f.writeText(c.text);
        EXPECT_EQ(f.commit(), c.code == 0) << c.accepted;
        EXPECT_EQ(context.pending.code(), c.code) << c.accepted;
        EXPECT_EQ(os.has("data"), c.code == 0) << c.accepted;
        if (c.code == 0) {
            EXPECT_EQ(os.contents("data"), c.text);
        }
        EXPECT_TRUE(os.leftoverTemporaries().empty()) << c.accepted;
    }
}

TEST_F(TextFileTest, TemporaryNameLeftByAnEarlierRunIsSkipped)
{
    fs.put("data.4242.tmp", "stale");
    file.assign("data");
    ASSERT_TRUE(file.createForWriting());
    file.writeText("new");
    EXPECT_TRUE(file.commit());
    EXPECT_EQ(fs.contents("data"), "new");
    EXPECT_EQ(fs.contents("data.4242.tmp"), "stale");
}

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
    EXPECT_EQ(file.name(), "ZYL.HI") << "first in byte order";
    EXPECT_EQ(nextLine(), "upper");

    fs.files.clear();
    fs.put("zyl.hix", "longer");
    file.assign("zyl.hi");
    EXPECT_FALSE(file.openForReading());
    EXPECT_EQ(io.pending.take(), failure::fileNotFound);
}

TEST_F(TextFileTest, NumbersAreWrittenInShortestDecimal)
{
    TextFile console(io, BindToConsole{});
    for (std::int32_t v : {0, 7, -1, 32767, -32768, 2147483647, -2147483647 - 1}) {
        console.writeInteger(v);
        console.writeChar(' ');
    }
    ASSERT_FALSE(console.flushConsole().failed());
    EXPECT_EQ(fs.stdoutText, "0 7 -1 32767 -32768 2147483647 -2147483648 ");
}

} // namespace
} // namespace zyl::testing
