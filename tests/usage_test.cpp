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
    struct Case {
        std::vector<const char*> arguments;
        const char* start;
        const char* within;
    };
    for (const Case& c : {
             Case{{"x", "--help"},
                  "Usage: zyl_hi [OPTION]...\n",
#ifdef ZYL_BUG_ADDRESS
                  "\n\nReport bugs to: " ZYL_BUG_ADDRESS "\n"},
#else
                  "See zyl_hi(1).\n"},
#endif
             Case{{"--version", "--help"},
                  "zyl_hi (zyl-hi) " ZYL_VERSION "\nCopyright (C) ",
                  "\nThere is NO WARRANTY"},
         }) {
        MemoryPlatform fs;
        EXPECT_EQ(ask(fs, c.arguments), 0) << c.start;
        EXPECT_EQ(fs.stdoutText.rfind(c.start, 0), 0u) << fs.stdoutText;
        EXPECT_NE(fs.stdoutText.find(c.within), std::string::npos) << fs.stdoutText;
        EXPECT_EQ(fs.totalCalls(), fs.calls(Call::writeStream)) << c.start;
        EXPECT_EQ(fs.stderrText, "") << c.start;
    }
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

// "/?" and "/x" are options only where the platform says '/' starts one.
TEST(Usage, SlashStartsAnOptionOnlyWhereThePlatformSaysSo)
{
    struct Case {
        std::vector<const char*> arguments;
        // What comes of them where '/' starts an option, and elsewhere.
        std::optional<int> status;
        const char* complaint;
        std::optional<int> posixStatus;
    };
    for (const Case& c : {
             Case{{"/?"}, 0, "", std::nullopt},
             Case{{"node7", "/?", "--bogus"}, 0, "", 64},
             Case{{"/x"}, 64, "zyl_hi: unrecognized option '/x'\n", std::nullopt},
             Case{{"/help"}, 64, "zyl_hi: unrecognized option '/help'\n", std::nullopt},
             Case{{"/"}, 64, "zyl_hi: unrecognized option '/'\n", std::nullopt},
             Case{{"/tmp/zyl", "--help"}, 64, "zyl_hi: unrecognized option '/tmp/zyl'\n", 0},
             Case{{"--", "/?"}, std::nullopt, "", std::nullopt},
         }) {
        MemoryPlatform windows;
        windows.slashOptions = true;
        EXPECT_EQ(ask(windows, c.arguments), c.status) << c.arguments[0];
        std::string complaint = *c.complaint == '\0'
            ? std::string()
            : c.complaint + std::string("Try 'zyl_hi --help' for more information.\n");
        EXPECT_EQ(windows.stderrText, complaint);
        EXPECT_EQ(windows.stdoutText.rfind("Usage: zyl_hi", 0) == 0, c.status == 0)
            << c.arguments[0];
        EXPECT_EQ(windows.totalCalls(), windows.calls(Call::writeStream));

        MemoryPlatform posix;
        EXPECT_EQ(ask(posix, c.arguments), c.posixStatus) << c.arguments[0];
    }
}

// The help ends by pointing to the whole account: the manual page, or
// where '/' starts an option (Windows) the README that comes with the zip.
TEST(Usage, HelpPointsToTheManualPageOrWhereSlashStartsOptionsToTheReadme)
{
    for (bool slashOptions : {false, true}) {
        MemoryPlatform fs;
        fs.slashOptions = slashOptions;
        EXPECT_EQ(ask(fs, {"--help"}), 0);
        std::string pointer = slashOptions ? "See README.txt.\n" : "See zyl_hi(1).\n";
        std::size_t at = fs.stdoutText.find("\"Runtime error\" line. " + pointer);
        EXPECT_NE(at, std::string::npos) << fs.stdoutText;
        EXPECT_EQ(fs.stdoutText.find(slashOptions ? "zyl_hi(1)" : "README"), std::string::npos)
            << fs.stdoutText;
        EXPECT_EQ(fs.calls(Call::writeStream), 1) << fs.stdoutText;
    }
}

// The help, the version and the complaints end their lines as the system's
// own messages do, every line, the last one too.
TEST(Usage, LinesEndAsThePlatformEndsThem)
{
    for (std::vector<const char*> arguments :
         {std::vector<const char*>{"--help"}, {"--version"}, {"--bogus"}}) {
        MemoryPlatform fs;
        fs.messageLineEnd = "\r\n";
        (void)ask(fs, arguments);
        std::string said = fs.stdoutText + fs.stderrText;
        ASSERT_GT(said.size(), 2u);
        EXPECT_EQ(said.substr(said.size() - 2), "\r\n") << arguments[0];
        std::size_t lineFeeds = 0;
        for (std::size_t i = 0; i < said.size(); ++i) {
            if (said[i] != '\n')
                continue;
            ++lineFeeds;
            EXPECT_TRUE(i > 0 && said[i - 1] == '\r') << arguments[0] << " at " << i;
        }
        EXPECT_GE(lineFeeds, 2u);
    }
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
