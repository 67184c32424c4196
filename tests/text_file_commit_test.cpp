// SPDX-License-Identifier: MIT
// A new file written through a TextFile: it takes the old one's place whole
// at its commit, or not at all.
#include "case_names.h"
#include "failure/failure.h"
#include "memory_platform.h"
#include "platform/posix_errors.h"
#include "textio/text_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace zyl::testing {
namespace {

// Checks that text written through a TextFile stays away from the assigned name until commit puts
// it there. The tests assign a name, call createForWriting, write and commit, then ask the
// in-memory platform what is left: contents, call counts, temporaries, open handles. The
// parameterized suites build a platform of their own and make one chosen call fail or accept too
// little.
class TextFileCommitTest : public ::testing::Test {
protected:
    MemoryPlatform fs;
    IoContext io{fs, {}};
    TextFile file{io};
};

TEST_F(TextFileCommitTest, NewFileAppearsWholeOnlyWhenCommitted)
{
    fs.put("data", "old", 0600);
    file.assign("data");
    ASSERT_TRUE(file.createForWriting());
    // Two full buffers and 44 bytes over: fed one byte at a time, this causes two writes before
    // the commit, and the commit adds the third for the last 44.
    const std::string text(2 * TextFile::transferSize + 44, 'x');
    for (char c : text)
        file.writeText({&c, 1});
    EXPECT_EQ(fs.contents("data"), "old");
    EXPECT_EQ(fs.calls(Call::write), 2) << "whole transfer buffers only";
    EXPECT_TRUE(file.commit());
    EXPECT_FALSE(io.pending.held());
    EXPECT_EQ(fs.contents("data"), text);
    // The replacement has to keep the mode of the file it displaces.
    EXPECT_EQ(fs.files["data"].permissions, 0600u);
    EXPECT_EQ(fs.calls(Call::write), 3);
    // The new file, then its directory.
    EXPECT_EQ(fs.calls(Call::sync), 2);
    EXPECT_TRUE(fs.leftoverTemporaries().empty());
    EXPECT_EQ(fs.openHandles(), 0);
}

struct CommitCase {
    Call call;
    int error;
    std::uint16_t code;
};

// The error belongs in the name because rename, and write where quotas are known, fill more than
// one row, and test names must differ.
std::string nameOf(const CommitCase& c)
{
    return std::string(callName(c.call)) + "_" + errorName(c.error);
}

std::vector<CommitCase> commitFailures()
{
    std::vector<CommitCase> cases = {CommitCase{Call::write, ENOSPC, 101},
                                     CommitCase{Call::sync, EIO, 162},
                                     CommitCase{Call::close, EIO, 162},
                                     CommitCase{Call::rename, EACCES, 5},
                                     CommitCase{Call::rename, EBUSY, 32}};
    // Not every C library knows of disk quotas.
    if (int quota = quotaExceededError(); quota != 0)
        cases.push_back(CommitCase{Call::write, quota, 101});
    return cases;
}

class TextFileCommit : public ::testing::TestWithParam<CommitCase> {};

TEST_P(TextFileCommit, EveryFailureOfTheCommitLeavesTheOldFile)
{
    const CommitCase& c = GetParam();
    MemoryPlatform os;
    IoContext context{os, {}};
    TextFile f(context);
    os.put("data", "old");
    // Armed before the file is created, yet "new" is too short to fill a buffer, so even a failing
    // write shows only in commit.
    os.failCall(c.call, 1, c.error);
    f.assign("data");
    ASSERT_TRUE(f.createForWriting());
    f.writeText("new");
    EXPECT_FALSE(f.commit());
    EXPECT_EQ(context.pending.code(), c.code);
    EXPECT_EQ(os.contents("data"), "old");
    EXPECT_TRUE(os.leftoverTemporaries().empty());
    EXPECT_EQ(os.openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextFileCommit, ::testing::ValuesIn(commitFailures()), RowName{});

struct ShortWriteCase {
    std::size_t accepted;
    const char* text;
    std::uint16_t code;
};

std::string nameOf(const ShortWriteCase& c)
{
    return std::to_string(c.accepted) + " of " + std::to_string(std::string_view(c.text).size()) +
        " bytes accepted";
}

class TextFileShortWrite : public ::testing::TestWithParam<ShortWriteCase> {};

TEST_P(TextFileShortWrite, WriteAcceptedInPartIsRetriedThenReportedAsDiskFull)
{
    const ShortWriteCase& c = GetParam();
    MemoryPlatform os;
    IoContext context{os, {}};
    TextFile f(context);
    // With 2 bytes of "abcdef" accepted, "cdef" must follow in a further write and the commit
    // succeeds. With 0 accepted the commit must fail with diskFull, though the platform was given
    // no error to report.
    os.shortenWrite(1, c.accepted);
    f.assign("data");
    ASSERT_TRUE(f.createForWriting());
    f.writeText(c.text);
    EXPECT_EQ(f.commit(), c.code == 0);
    EXPECT_EQ(context.pending.code(), c.code);
    // There was no old file, so after a failed commit the name must not exist at all.
    EXPECT_EQ(os.has("data"), c.code == 0);
    if (c.code == 0) {
        EXPECT_EQ(os.contents("data"), c.text);
    }
    EXPECT_TRUE(os.leftoverTemporaries().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, TextFileShortWrite,
                         ::testing::Values(ShortWriteCase{2, "abcdef", 0},
                                           ShortWriteCase{0, "abc", failure::diskFull}),
                         RowName{});

TEST_F(TextFileCommitTest, TemporaryNameLeftByAnEarlierRunIsSkipped)
{
    // This file must outlive the commit unchanged; the new text has to travel under another
    // temporary name.
    fs.put("data.4242.tmp", "stale");
    file.assign("data");
    ASSERT_TRUE(file.createForWriting());
    file.writeText("new");
    EXPECT_TRUE(file.commit());
    EXPECT_EQ(fs.contents("data"), "new");
    EXPECT_EQ(fs.contents("data.4242.tmp"), "stale");
}
} // namespace
} // namespace zyl::testing
