// SPDX-License-Identifier: MIT
#include "memory_platform.h"
#include "textio/text_file.h"

#include <gtest/gtest.h>

#include <string>

namespace zyl::testing {
namespace {

// Checks how TextFile::readInteger turns text into a 32-bit number and what it leaves behind in
// the file and in io.pending. Each case is put into a MemoryPlatform as a file, read, and compared
// with the expected value, code and following line. A malformed or too large number gives 0 with
// code 106, while a file without a number gives 0 with code 0. Two tests outside the table cover
// the limit of 32 bytes and the wording of the error.
struct NumberCase {
    const char* text;
    std::int32_t value;
    std::uint16_t code;
    const char* rest; // the next line after the number's own
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NumberCase; without it a failing case would be shown as raw bytes.
void PrintTo(const NumberCase& c, std::ostream* out)
{
    *out << ::testing::PrintToString(std::string(c.text)) << " reads as " << c.value;
}

class NumberReaderTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberReaderTest, ReadsTheTokenAsOneNumber)
{
    const NumberCase& c = GetParam();
    MemoryPlatform fs;
    IoContext io{fs, {}};
    TextFile file(io);
    fs.put("n", c.text);
    file.assign("n");
    ASSERT_TRUE(file.openForReading());
    EXPECT_EQ(file.readInteger(), c.value);
    EXPECT_EQ(io.pending.take(), c.code);
    // Drops what the read left of the number's line, such as " points" after 12, so the next line
    // is "X" for good and malformed numbers alike.
    file.skipLine();
    ShortText line;
    file.readLine(line);
    EXPECT_EQ(line.view(), c.rest);
}

// Eight hexadecimal digits may fill all 32 bits, so $FFFFFFFF is -1, while decimal 2147483648 is
// out of range. The byte 0x1a ends the text, so the 5 after it is not read; its literal is split
// because "\x1a5" would be taken as one escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberReaderTest,
    ::testing::Values(
        NumberCase{"  -17  \r\nX", -17, 0, "X"}, NumberCase{"+5\r\nX", 5, 0, "X"},
        NumberCase{"-$10\r\nX", -16, 0, "X"}, NumberCase{"007\r\nX", 7, 0, "X"},
        NumberCase{"$FFFFFFFF\r\nX", -1, 0, "X"}, NumberCase{"$0000000000ff\r\nX", 255, 0, "X"},
        NumberCase{"$7fffffff\r\nX", 2147483647, 0, "X"},
        NumberCase{"-2147483648\r\nX", -2147483647 - 1, 0, "X"},
        NumberCase{"2147483647\r\nX", 2147483647, 0, "X"}, NumberCase{"12 points\r\nX", 12, 0, "X"},
        NumberCase{"\r\n\r\n\t42\r\nX", 42, 0, "X"}, NumberCase{"12abc\r\nX", 0, 106, "X"},
        NumberCase{"+\r\nX", 0, 106, "X"}, NumberCase{"$\r\nX", 0, 106, "X"},
        NumberCase{"-$\r\nX", 0, 106, "X"}, NumberCase{"$1G\r\nX", 0, 106, "X"},
        NumberCase{"$100000000\r\nX", 0, 106, "X"}, NumberCase{"2147483648\r\nX", 0, 106, "X"},
        NumberCase{"-2147483649\r\nX", 0, 106, "X"}, NumberCase{"--1\r\nX", 0, 106, "X"},
        NumberCase{"", 0, 0, ""}, NumberCase{"   \r\n", 0, 0, ""},
        NumberCase{" \x1a"
                   "5\r\nX",
                   0, 0, ""}),
    // A name a person can read, that stays the same from build to build.
    [](const ::testing::TestParamInfo<NumberCase>& info) {
        // GoogleTest wants unique names of letters, digits and underscores; the index makes them
        // unique. The first case becomes "0_minus17_X".
        std::string name = std::to_string(info.index) + "_";
        for (const char* p = info.param.text; *p != '\0'; ++p) {
            char c = *p;
            if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                name += c;
            else if (c == '-')
                name += "minus";
            else if (c == '+')
                name += "plus";
            else if (c == '$')
                name += "hex";
            else if (name.back() != '_')
                name += '_';
        }
        return name;
    });

TEST(NumberReader, TakesAtMost32BytesAndLeavesTheRest)
{
    MemoryPlatform fs;
    IoContext io{fs, {}};
    TextFile file(io);
    // The token just fits the limit, but 32 ones are far too large for 32 bits.
    fs.put("n", std::string(32, '1') + "\r\n");
    file.assign("n");
    ASSERT_TRUE(file.openForReading());
    EXPECT_EQ(file.readInteger(), 0);
    EXPECT_EQ(io.pending.take(), 106);

    // 33 digits without a separator: only the limit ends the first number, and the second read
    // starts at the 2.
    fs.put("n", std::string(31, '0') + "12");
    file.assign("n");
    ASSERT_TRUE(file.openForReading());
    EXPECT_EQ(file.readInteger(), 1) << "32 bytes taken: 31 zeros and a 1";
    EXPECT_EQ(file.readInteger(), 2);
}

TEST(NumberReader, MalformedNumberNamesTheLineAndTheTextEscaped)
{
    MemoryPlatform fs;
    IoContext io{fs, {}};
    TextFile file(io);
    fs.put("n", "A\r\n\r\n12x\x7f\"\r\n");
    file.assign("n");
    ASSERT_TRUE(file.openForReading());
    file.skipLine();
    EXPECT_EQ(file.readInteger(), 0);
    EXPECT_EQ(io.pending.code(), 106);
    EXPECT_EQ(io.pending.reason(), "not a number: \"12x\\x7f\\\"\"");
    EXPECT_EQ(io.pending.file(), "n:3");
}

} // namespace
} // namespace zyl::testing
