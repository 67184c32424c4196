// SPDX-License-Identifier: MIT
// What the console shows of a name on a terminal and what it passes to a
// pipe.
#include "case_names.h"
#include "memory_platform.h"
#include "textio/console.h"
#include "textio/text_file.h"

#include <gtest/gtest.h>

#include <string>

namespace zyl::testing {
namespace {

// C1 controls (U+0080-U+009F; 0x9B is an 8-bit CSI) are shown as M-^X:
// UTF-8 encoded ones on every terminal, stray bytes where the terminal
// takes them as controls. Whole UTF-8 characters whose later bytes lie in
// 0x80-0x9F, and pipes, get the bytes as they are.
struct ShownCase {
    const char* what;
    bool terminal;
    bool strayC1Controls;
    std::string name;
    std::string shown;
};

class ConsoleShownName : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ConsoleShownName, C1ControlsNeverReachATerminalAsTheyAre)
{
    const ShownCase& c = GetParam();
    MemoryPlatform fs;
    IoContext io{fs, {}};
    fs.outputIsTerminal = c.terminal;
    fs.strayC1Controls = c.strayC1Controls;
    Console console(io);
    console.writeText(c.name);
    ASSERT_FALSE(console.flush().failed());
    EXPECT_EQ(fs.stdoutText, c.shown);
}

const std::string letters = "M\xc3\xbcller \xc3\x84 \xe2\x82\xac \xf0\x9f\x98\x80";

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleShownName,
    ::testing::Values(ShownCase{"encoded CSI, POSIX terminal", true, true,
                                "A\xc2\x9b"
                                "2JB\xc2\x85",
                                "AM-^[2JBM-^E"},
                      ShownCase{"encoded CSI, console", true, false,
                                "A\xc2\x9b"
                                "2J",
                                "AM-^[2J"},
                      ShownCase{"stray CSI, POSIX terminal", true, true,
                                "A\x9b"
                                "2J\x80\xc2",
                                "AM-^[2JM-^@\xc2"},
                      ShownCase{"stray bytes are letters on a console", true, false, "A\x9b\x81",
                                "A\x9b\x81"},
                      // The ends of the range, and the characters just outside it:
                      // U+007F is DEL, a C0 control, and U+00A0 a no-break space.
                      ShownCase{"encoded U+0080 and U+009F, console", true, false,
                                "\xc2\x80"
                                "A\xc2\x9f",
                                "M-^@AM-^_"},
                      ShownCase{"encoded U+007F and U+00A0, POSIX terminal", true, true,
                                "\x7f"
                                "A\xc2\xa0",
                                "^?A\xc2\xa0"},
                      ShownCase{"stray 0x80 and 0x9F, POSIX terminal", true, true,
                                "\x80"
                                "A\x9f",
                                "M-^@AM-^_"},
                      ShownCase{"stray 0xA0, POSIX terminal", true, true, "A\xa0", "A\xa0"},
                      ShownCase{"letters, POSIX terminal", true, true, letters, letters},
                      ShownCase{"letters, console", true, false, letters, letters},
                      ShownCase{"a pipe takes every byte", false, true, "A\xc2\x9b\x9b\x1b",
                                "A\xc2\x9b\x9b\x1b"}),
    RowName{});

TEST(ConsoleText, OnATerminalControlBytesAreShownAndEveryWriteFlushed)
{
    MemoryPlatform fs;
    IoContext io{fs, {}};
    fs.outputIsTerminal = true;
    Console console(io);
    console.clearScreen();
    console.writeText("A\x1b[2J\x07\x7f"
                      "B");
    console.endLine();
    console.writeChar('.');
    EXPECT_EQ(fs.stdoutText, "\x1b[H\x1b[2JA^[[2J^G^?B\r\n.");
    EXPECT_EQ(fs.calls(Call::writeStream), 4);
}

TEST(ConsoleText, ToAPipeBytesAreRawAndCollected)
{
    MemoryPlatform fs;
    IoContext io{fs, {}};
    Console console(io);
    console.clearScreen();
    for (int i = 0; i < 1000; ++i)
        console.writeChar('.');
    console.writeText("\x1b");
    console.endLine();
    EXPECT_EQ(fs.calls(Call::writeStream), 0);
    ASSERT_FALSE(console.flush().failed());
    EXPECT_EQ(fs.stdoutText, std::string(1000, '.') + "\x1b\r\n");
    EXPECT_EQ(fs.calls(Call::writeStream), 1);
}

} // namespace
} // namespace zyl::testing
