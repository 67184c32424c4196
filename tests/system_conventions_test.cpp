// SPDX-License-Identifier: MIT
// What a run does as the system it runs on would have it: the line ends of
// the program's own messages, and a terminal that does not take the
// clearing sequence, which the system clears itself.

#include "case_names.h"
#include "memory_platform.h"
#include "one_member_run.h"
#include "run/run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <tuple>

namespace zyl::testing {
namespace {

const std::string clearSequence = "\x1b[H\x1b[2J";

// Every line feed of the text comes right after a carriage return, and
// none comes after two.
bool everyLineEndsInCrLf(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r' || (i > 1 && text[i - 2] == '\r')))
            return false;
    }
    return true;
}

struct DiagnosticCase {
    const char* what;
    bool lockedForEver;
    unsigned permissions;
    int status;
    const char* diagnostic;
};

// A row, and the line end of the system's own messages.
class SystemLineEnds : public ::testing::TestWithParam<std::tuple<DiagnosticCase, const char*>> {};

// The diagnostics and notices end their lines as the system's own
// messages do; the console texts and the stop line already end in CR LF
// and are left as they are.
TEST_P(SystemLineEnds, DiagnosticsEndTheirLinesAsThePlatformDoes)
{
    const auto& [c, lineEnd] = GetParam();
    MemoryPlatform fs;
    fs.messageLineEnd = lineEnd;
    fs.put("WIRKLICH.DA", attendance);
    fs.put("zyl.hi", oldTable, c.permissions);
    fs.lockBusyUntil = c.lockedForEver ? MemoryPlatform::lockedForEver : 0;
    EXPECT_EQ(run(fs), c.status);
    std::string expected = c.diagnostic;
    if (std::string(lineEnd) == "\r\n") {
        for (std::size_t at = expected.find('\n'); at != std::string::npos;
             at = expected.find('\n', at + 2))
            expected.insert(at, "\r");
    }
    EXPECT_EQ(fs.stderrText, expected);
    EXPECT_TRUE(everyLineEndsInCrLf(fs.stdoutText)) << fs.stdoutText;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SystemLineEnds,
    ::testing::Combine(
        ::testing::Values(
            DiagnosticCase{"read-only table", false, 0444, 5,
                           "zyl_hi: zyl.hi: cannot replace it: Permission denied\n"},
            DiagnosticCase{"lock held for ever", true, 0644, 32,
                           "zyl_hi: zyl.hi: waiting for another run to finish\n"
                           "zyl_hi: zyl.hi: another run has kept the table locked for 30 seconds; "
                           "nothing was changed\n"}),
        ::testing::Values("\n", "\r\n")),
    [](const ::testing::TestParamInfo<std::tuple<DiagnosticCase, const char*>>& info) {
        std::string lineEnd = std::get<1>(info.param);
        return testName(std::get<0>(info.param).what +
                        std::string(lineEnd == "\n" ? " LF" : " CR LF"));
    });

struct ClearCase {
    const char* what;
    bool terminal;
    bool clearsItself;
    bool clearFails;
    int status;
    const char* start;
    int clears;
};

class SystemClear : public ::testing::TestWithParam<ClearCase> {};

TEST_P(SystemClear, ATerminalWithoutTheSequenceIsClearedByTheSystem)
{
    const ClearCase& c = GetParam();
    MemoryPlatform fs;
    putOneMemberRun(fs);
    fs.outputIsTerminal = c.terminal;
    fs.clearsTerminalItself = c.clearsItself;
    if (c.clearFails)
        fs.failCall(Call::clearTerminal, 1, EIO);
    EXPECT_EQ(run(fs), c.status);
    EXPECT_EQ(fs.stdoutText.rfind(c.start, 0), 0u) << fs.stdoutText;
    bool sequenceWritten = fs.stdoutText.find(clearSequence) != std::string::npos;
    EXPECT_EQ(sequenceWritten, c.terminal && !c.clearsItself);
    EXPECT_EQ(fs.terminalClears, c.clears);
    EXPECT_EQ(fs.calls(Call::clearTerminal), c.terminal ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SystemClear,
    ::testing::Values(ClearCase{"terminal that takes the sequence", true, false, false, 0,
                                "\x1b[H\x1b[2J", 0},
                      ClearCase{"older console", true, true, false, 0, "INCREASING", 1},
                      // As when the sequence cannot be written: the run stops where
                      // it first looks at what went wrong.
                      ClearCase{"console that cannot be cleared", true, true, true, 162,
                                "Runtime error 162 at 0004:0001.\r\n", 0},
                      ClearCase{"pipe", false, true, false, 0, "INCREASING", 0}),
    RowName{});

} // namespace
} // namespace zyl::testing
