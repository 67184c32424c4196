#include "memory_platform.h"
#include "run/usage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace zyl::testing {
namespace {

std::optional<int> ask(MemoryPlatform& fs, std::vector<std::string_view> arguments)
{
    return answerInformationRequest(fs, arguments);
}

TEST(Usage, HelpAndVersionAnswerWithoutTouchingAnyFile)
{
    MemoryPlatform fs;
    EXPECT_EQ(ask(fs, {"x", "--help"}), 0);
    EXPECT_EQ(fs.stdoutText.rfind("usage: zyl_hi [--help | --version]\n", 0), 0u);
    EXPECT_EQ(fs.totalCalls(), fs.calls(Call::writeStream));

    MemoryPlatform other;
    EXPECT_EQ(ask(other, {"--version", "--help"}), 0);
    EXPECT_EQ(other.stdoutText, "zyl_hi " ZYL_VERSION "\n");
}

TEST(Usage, OtherArgumentsLetTheRunGoAhead)
{
    MemoryPlatform fs;
    EXPECT_EQ(ask(fs, {}), std::nullopt);
    EXPECT_EQ(ask(fs, {"-h", "help", "--helpme", "-"}), std::nullopt);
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
