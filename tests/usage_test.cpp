// SPDX-License-Identifier: MIT
#include "case_names.h"
#include "memory_platform.h"
#include "run/run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

namespace zyl::testing {
namespace {

std::optional<int> ask(MemoryPlatform& fs, std::vector<const char*> arguments)
{
    return answerInformationRequest(fs, arguments);
}

// The arguments as the name of a row: an option's dashes left out, "--",
// '/' and '?' in words.
std::string argumentWords(const std::vector<const char*>& arguments)
{
    std::string words;
    for (std::string_view argument : arguments) {
        if (argument == "--") {
            words += " end of options";
            continue;
        }
        while (argument.starts_with('-'))
            argument.remove_prefix(1);
        words += ' ';
        for (char c : argument)
            words += c == '/' ? std::string(" slash ")
                : c == '?'    ? " question mark "
                              : std::string(1, c);
    }
    return words;
}

template <class Row> std::string nameOf(const Row& row) requires requires
{
    row.arguments;
}
{
    return argumentWords(row.arguments);
}

struct AnswerCase {
    std::vector<const char*> arguments;
    const char* start;
    const char* within;
};

std::vector<AnswerCase> answers(){return {
    AnswerCase{{"x", "--help"},
               "Usage: zyl_hi [OPTION]...\n",
#ifdef ZYL_BUG_ADDRESS
               "\n\nReport bugs to: " ZYL_BUG_ADDRESS "\n"},
#else
               "See zyl_hi(1).\n"},
#endif
    AnswerCase{{"--version", "--help"},
               "zyl_hi (zyl-hi) " ZYL_VERSION "\nCopyright (C) ",
               "\nThere is NO WARRANTY"},
};
} // namespace

class UsageAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(UsageAnswer, HelpAndVersionAnswerWithoutTouchingAnyFile)
{
    const AnswerCase& c = GetParam();
    MemoryPlatform fs;
    EXPECT_EQ(ask(fs, c.arguments), 0);
    EXPECT_EQ(fs.stdoutText.rfind(c.start, 0), 0u) << fs.stdoutText;
    EXPECT_NE(fs.stdoutText.find(c.within), std::string::npos) << fs.stdoutText;
    EXPECT_EQ(fs.totalCalls(), fs.calls(Call::writeStream));
    EXPECT_EQ(fs.stderrText, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, UsageAnswer, ::testing::ValuesIn(answers()), RowName{});

struct UnknownCase {
    std::vector<const char*> arguments;
    const char* complaint;
};

class UsageUnknownOption : public ::testing::TestWithParam<UnknownCase> {};

TEST_P(UsageUnknownOption, UnknownOptionIsAUsageErrorThatTouchesNothing)
{
    const UnknownCase& c = GetParam();
    MemoryPlatform fs;
    EXPECT_EQ(ask(fs, c.arguments), 64);
    EXPECT_EQ(fs.stderrText,
              std::string(c.complaint) + "Try 'zyl_hi --help' for more information.\n");
    EXPECT_EQ(fs.stdoutText, "");
    EXPECT_EQ(fs.totalCalls(), fs.calls(Call::writeStream));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageUnknownOption,
    ::testing::Values(UnknownCase{{"--bogus"}, "zyl_hi: unrecognized option '--bogus'\n"},
                      UnknownCase{{"--hlep", "--help"}, "zyl_hi: unrecognized option '--hlep'\n"},
                      UnknownCase{{"-h"}, "zyl_hi: invalid option -- 'h'\n"},
                      UnknownCase{{"launcher-word", "-xyz"}, "zyl_hi: invalid option -- 'x'\n"}),
    RowName{});

TEST(Usage, OtherArgumentsLetTheRunGoAhead)
{
    MemoryPlatform fs;
    EXPECT_EQ(ask(fs, {}), std::nullopt);
    EXPECT_EQ(ask(fs, {"help", "-", "node7"}), std::nullopt);
    EXPECT_EQ(ask(fs, {"--", "--bogus", "--help"}), std::nullopt);
    EXPECT_EQ(fs.totalCalls(), 0);
}

struct SlashCase {
    std::vector<const char*> arguments;
    // What comes of them where '/' starts an option, and elsewhere.
    std::optional<int> status;
    const char* complaint;
    std::optional<int> posixStatus;
};

class UsageSlash : public ::testing::TestWithParam<SlashCase> {};

// "/?" and "/x" are options only where the platform says '/' starts one.
TEST_P(UsageSlash, SlashStartsAnOptionOnlyWhereThePlatformSaysSo)
{
    const SlashCase& c = GetParam();
    MemoryPlatform windows;
    windows.slashOptions = true;
    EXPECT_EQ(ask(windows, c.arguments), c.status);
    std::string complaint = *c.complaint == '\0'
        ? std::string()
        : c.complaint + std::string("Try 'zyl_hi --help' for more information.\n");
    EXPECT_EQ(windows.stderrText, complaint);
    EXPECT_EQ(windows.stdoutText.rfind("Usage: zyl_hi", 0) == 0, c.status == 0);
    EXPECT_EQ(windows.totalCalls(), windows.calls(Call::writeStream));

    MemoryPlatform posix;
    EXPECT_EQ(ask(posix, c.arguments), c.posixStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageSlash,
    ::testing::Values(
        SlashCase{{"/?"}, 0, "", std::nullopt}, SlashCase{{"node7", "/?", "--bogus"}, 0, "", 64},
        SlashCase{{"/x"}, 64, "zyl_hi: unrecognized option '/x'\n", std::nullopt},
        SlashCase{{"/help"}, 64, "zyl_hi: unrecognized option '/help'\n", std::nullopt},
        SlashCase{{"/"}, 64, "zyl_hi: unrecognized option '/'\n", std::nullopt},
        SlashCase{{"/tmp/zyl", "--help"}, 64, "zyl_hi: unrecognized option '/tmp/zyl'\n", 0},
        SlashCase{{"--", "/?"}, std::nullopt, "", std::nullopt}),
    RowName{});

class UsageHelpPointer : public ::testing::TestWithParam<bool> {};

// The help lists "/?" where it is an option, and ends by pointing to the
// whole account: the manual page, or
// where '/' starts an option (Windows) the README that comes with the zip.
TEST_P(UsageHelpPointer, HelpPointsToTheManualPageOrWhereSlashStartsOptionsToTheReadme)
{
    const bool slashOptions = GetParam();
    MemoryPlatform fs;
    fs.slashOptions = slashOptions;
    EXPECT_EQ(ask(fs, {"--help"}), 0);
    std::string pointer = slashOptions ? "See README.txt.\n" : "See zyl_hi(1).\n";
    std::size_t at = fs.stdoutText.find("\"Runtime error\" line. " + pointer);
    EXPECT_NE(at, std::string::npos) << fs.stdoutText;
    EXPECT_EQ(fs.stdoutText.find(slashOptions ? "zyl_hi(1)" : "README"), std::string::npos)
        << fs.stdoutText;
    // "/?" is listed with --help only where it is an option.
    std::string helpLine = slashOptions ? "\n  /?, --help     display this help and exit\n"
                                        : "\n      --help     display this help and exit\n";
    EXPECT_NE(fs.stdoutText.find(helpLine), std::string::npos) << fs.stdoutText;
    EXPECT_EQ(fs.stdoutText.find("/?") == std::string::npos, !slashOptions) << fs.stdoutText;
    EXPECT_EQ(fs.calls(Call::writeStream), 1) << fs.stdoutText;
}

INSTANTIATE_TEST_SUITE_P(Cases, UsageHelpPointer, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "where_slash_starts_options"
                                                           : "where_only_dashes_start_options");
                         });

class UsageLineEnds : public ::testing::TestWithParam<std::vector<const char*>> {};

// The help, the version and the complaints end their lines as the system's
// own messages do, every line, the last one too.
TEST_P(UsageLineEnds, LinesEndAsThePlatformEndsThem)
{
    const std::vector<const char*>& arguments = GetParam();
    MemoryPlatform fs;
    fs.messageLineEnd = "\r\n";
    (void)ask(fs, arguments);
    std::string said = fs.stdoutText + fs.stderrText;
    ASSERT_GT(said.size(), 2u);
    EXPECT_EQ(said.substr(said.size() - 2), "\r\n");
    std::size_t lineFeeds = 0;
    for (std::size_t i = 0; i < said.size(); ++i) {
        if (said[i] != '\n')
            continue;
        ++lineFeeds;
        EXPECT_TRUE(i > 0 && said[i - 1] == '\r') << "at " << i;
    }
    EXPECT_GE(lineFeeds, 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, UsageLineEnds,
                         ::testing::Values(std::vector<const char*>{"--help"},
                                           std::vector<const char*>{"--version"},
                                           std::vector<const char*>{"--bogus"}),
                         [](const ::testing::TestParamInfo<std::vector<const char*>>& info) {
                             return testName(argumentWords(info.param));
                         });

TEST(Usage, FailedWriteIsReported)
{
    MemoryPlatform fs;
    fs.failCall(Call::writeStream, 1, ENOSPC);
    EXPECT_EQ(ask(fs, {"--help"}), 101);
    EXPECT_EQ(fs.stderrText, "zyl_hi: standard output: No space left on device\n");
}

} // namespace zyl::testing
} // namespace zyl::testing
