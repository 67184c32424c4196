// SPDX-License-Identifier: MIT
// The README, the manual page and the Windows README each list the places
// a run can stop, and the README and the manual page the statuses it can
// end with; they must list exactly the program's own, the places in the
// program's order. The example session of the README and of the Windows
// README is examples/club and what a run makes of it.

#include "case_names.h"
#include "failure/failure.h"
#include "failure/step_locations.h"
#include "memory_platform.h"
#include "run/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace zyl::testing {
namespace {

bool isLocation(std::string_view text)
{
    if (text.size() != 9 || text[4] != ':')
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (i != 4 && !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// The locations that begin the lines of a table: after the given text at
// the start of a line, an id PPPP:SSSS, then the given text again.
std::vector<std::string> listedLocations(const std::string& file, std::string_view before,
                                         std::string_view after)
{
    std::ifstream in(std::string(ZYL_SOURCE_DIR) + "/" + file);
    EXPECT_TRUE(in.good()) << file;
    std::vector<std::string> found;
    for (std::string line; std::getline(in, line);) {
        std::string_view rest(line);
        if (!rest.starts_with(before))
            continue;
        rest.remove_prefix(before.size());
        if (rest.size() >= 9 && isLocation(rest.substr(0, 9)) && rest.substr(9).starts_with(after))
            found.emplace_back(rest.substr(0, 9));
    }
    return found;
}

std::vector<std::string> programLocations()
{
    std::vector<std::string> ids;
    for (Location where : stops::all) {
        char id[10];
        std::snprintf(id, sizeof id, "%04X:%04X", where.part, where.step);
        ids.push_back(id);
    }
    return ids;
}

TEST(Documentation, ListsEveryStopLocationInOrder)
{
    std::vector<std::string> ids = programLocations();
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "a location twice";
    EXPECT_EQ(listedLocations("README.md", "| ", " |"), ids);
    EXPECT_EQ(listedLocations("doc/zyl_hi.1", "", "  "), ids);
    EXPECT_EQ(listedLocations("packaging/README-windows.txt", "", "  "), ids);
}

// The numbers of a list such as "103, 104, 105", or none when the text is
// anything else.
std::vector<int> numbersOf(std::string_view text)
{
    std::vector<int> numbers;
    while (!text.empty()) {
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
            ++digits;
        if (digits == 0)
            return {};
        numbers.push_back(std::stoi(std::string(text.substr(0, digits))));
        text.remove_prefix(digits);
        if (text.starts_with(", "))
            text.remove_prefix(2);
        else if (!text.empty())
            return {};
    }
    return numbers;
}

// The statuses of the README's table: "| 2, 3 | meaning |".
std::vector<int> readmeStatuses()
{
    std::ifstream in(std::string(ZYL_SOURCE_DIR) + "/README.md");
    EXPECT_TRUE(in.good());
    std::vector<int> found;
    for (std::string line; std::getline(in, line);) {
        std::string_view rest(line);
        if (!rest.starts_with("| "))
            continue;
        rest.remove_prefix(2);
        std::size_t end = rest.find(" |");
        if (end == std::string_view::npos)
            continue;
        for (int n : numbersOf(rest.substr(0, end)))
            found.push_back(n);
    }
    return found;
}

// The statuses the manual page's EXIT STATUS section gives in bold.
std::vector<int> manualStatuses()
{
    std::ifstream in(std::string(ZYL_SOURCE_DIR) + "/doc/zyl_hi.1");
    EXPECT_TRUE(in.good());
    std::vector<int> found;
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        std::string_view rest(line);
        if (rest.starts_with(".SH "))
            inSection = rest == ".SH EXIT STATUS";
        if (inSection && rest.starts_with(".B ")) {
            for (int n : numbersOf(rest.substr(3)))
                found.push_back(n);
        }
    }
    return found;
}

TEST(Documentation, ListsEveryFailureCodeOnce)
{
    // Success, and every failure code of the program.
    std::vector<int> codes{0};
    codes.insert(codes.end(), std::begin(failure::all), std::end(failure::all));
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    // In the order of their numbers, as a reader looks one up.
    EXPECT_EQ(readmeStatuses(), codes);
    EXPECT_EQ(manualStatuses(), codes);
}

std::string sourceText(const std::string& file)
{
    std::ifstream in(std::string(ZYL_SOURCE_DIR) + "/" + file, std::ios::binary);
    EXPECT_TRUE(in.good()) << file;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A README and how its examples are set off: in code blocks, or indented.
struct Readme {
    const char* what;
    std::string file;
    std::string indent;
    // The first lines of the example's files and of its console session.
    std::string filesStart;
    std::string consoleStart;
};

// The lines of the example that begins with the given text, without their
// indent: to the end of its code block, or as long as they are indented
// (or empty).
std::vector<std::string> blockFrom(const Readme& readme, std::string_view start)
{
    std::vector<std::string> block;
    std::istringstream in(sourceText(readme.file));
    for (std::string line; std::getline(in, line);) {
        if (block.empty() &&
            !(line.starts_with(readme.indent) &&
              std::string_view(line).substr(readme.indent.size()).starts_with(start)))
            continue;
        if (line == "```" || (!line.empty() && !line.starts_with(readme.indent)))
            break;
        block.push_back(line.substr(std::min(readme.indent.size(), line.size())));
    }
    while (!block.empty() && block.back().empty())
        block.pop_back();
    EXPECT_FALSE(block.empty()) << readme.file << ": " << start;
    return block;
}

// The example's three columns, each as the lines of its file: a cell such
// as "BERT   late, counted twice" is the name and the line after it.
std::vector<std::string> exampleColumn(const std::vector<std::string>& block, std::size_t column)
{
    const std::string& heading = block.front();
    std::size_t starts[] = {0, heading.find("zyl.hi before"), heading.find("zyl.hi after"),
                            std::string::npos};
    std::vector<std::string> lines;
    for (std::size_t row = 1; row < block.size(); ++row) {
        std::string cell = block[row].substr(std::min(starts[column], block[row].size()),
                                             starts[column + 1] - starts[column]);
        cell.erase(cell.find_last_not_of(' ') + 1);
        if (cell.empty())
            continue;
        std::size_t gap = cell.find(' ');
        lines.push_back(cell.substr(0, gap));
        lines.push_back(cell.substr(cell.find_first_not_of(' ', gap)));
    }
    return lines;
}

std::string crlfLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

class DocumentationExample : public ::testing::TestWithParam<Readme> {};

TEST_P(DocumentationExample, IsExamplesClubAndWhatARunMakesOfIt)
{
    const Readme& readme = GetParam();
    std::vector<std::string> files = blockFrom(readme, readme.filesStart);
    ASSERT_GT(files.size(), 1U);
    std::string attendance = sourceText("examples/club/WIRKLICH.DA");
    std::string table = sourceText("examples/club/zyl.hi");
    EXPECT_EQ(crlfLines(exampleColumn(files, 0)), attendance);
    EXPECT_EQ(crlfLines(exampleColumn(files, 1)), table);

    MemoryPlatform fs;
    fs.putRun(attendance, table);
    EXPECT_EQ(run(fs), 0) << fs.stderrText;
    EXPECT_EQ(crlfLines(exampleColumn(files, 2)), fs.contents("zyl.hi"));
    std::vector<std::string> console = blockFrom(readme, readme.consoleStart);
    ASSERT_FALSE(console.empty());
    console.erase(console.begin());
    EXPECT_EQ(crlfLines(console), fs.stdoutText);
}

INSTANTIATE_TEST_SUITE_P(
    Readmes, DocumentationExample,
    ::testing::Values(Readme{"README", "README.md", "", "WIRKLICH.DA ", "$ zyl_hi"},
                      Readme{"Windows README", "packaging/README-windows.txt", "    ",
                             "WIRKLICH.DA ", "...\\example>..\\zyl_hi"}),
    RowName{});

} // namespace
} // namespace zyl::testing
