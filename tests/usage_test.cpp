// SPDX-License-Identifier: MIT
#include "memory_platform.h"
#include "run/usage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace zyl::testing {
namespace {

std::optional<int> ask(MemoryPlatform& fs, std::vector<const char*> arguments)
{
    return answerInformationRequest(fs, arguments);
}

TEST(Usage, HelpAndVersionAnswerWithoutTouchingAnyFile)
{
    MemoryPlatform fs;
    EXPECT_EQ(ask(fs, {"x", "--help"}), 0);
    EXPECT_EQ(fs.stdoutText.rfind("Usage: zyl_hi [OPTION]...\n", 0), 0u);
    EXPECT_NE(fs.stdoutText.find("\nReport bugs to: " ZYL_BUG_ADDRESS "\n"), std::string::npos);
    EXPECT_EQ(fs.totalCalls(), fs.calls(Call::writeStream));
    EXPECT_EQ(fs.stderrText, "");

    MemoryPlatform other;
    EXPECT_EQ(ask(other, {"--version", "--help"}), 0);
    EXPECT_EQ(other.stdoutText.rfind("zyl_hi (zyl-hi) " ZYL_VERSION "\nCopyright (C) ", 0), 0u);
    EXPECT_NE(other.stdoutText.find("\nThere is NO WARRANTY"), std::string::npos);
}

TEST(Usage, UnknownOptionIsAUsageErrorThatTouchesNothing)
{
    struct Case {
        std::vector<const char*> arguments;
        const char* complaint;
    };
    for (const Case& c : {
             Case{{"--bogus"}, "zyl_hi: unrecognized option '--bogus'\n"},
             Case{{"--hlep", "--help"}, "zyl_hi: unrecognized option '--hlep'\n"},
             Case{{"-h"}, "zyl_hi: invalid option -- 'h'\n"},
             Case{{"launcher-word", "-xyz"}, "zyl_hi: invalid option -- 'x'\n"},
         }) {
        MemoryPlatform fs;
        EXPECT_EQ(ask(fs, c.arguments), 64) << c.complaint;
        EXPECT_EQ(fs.stderrText,
                  std::string(c.complaint) + "Try 'zyl_hi --help' for more information.\n");
        EXPECT_EQ(fs.stdoutText, "");
        EXPECT_EQ(fs.totalCalls(), fs.calls(Call::writeStream));
    }
}

TEST(Usage, OtherArgumentsLetTheRunGoAhead)
{
    MemoryPlatform fs;
    EXPECT_EQ(ask(fs, {}), std::nullopt);
    EXPECT_EQ(ask(fs, {"help", "-", "node7"}), std::nullopt);
    EXPECT_EQ(ask(fs, {"--", "--bogus", "--help"}), std::nullopt);
    EXPECT_EQ(fs.totalCalls(), 0);
}

TEST(Usage, FailedWriteIsReported)
{
    MemoryPlatform fs;
    fs.failCall(Call::writeStream, 1, ENOSPC);
    EXPECT_EQ(ask(fs, {"--help"}), 101);
    EXPECT_EQ(fs.stderrText, "zyl_hi: standard output: No space left on device\n");
}

} // namespace
} // namespace zyl::testing
