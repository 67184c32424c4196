// SPDX-License-Identifier: MIT
#include "case_names.h"
#include "memory_platform.h"
#include "ranking/rank_table.h"
#include "textio/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace zyl::testing {
namespace {

struct Ranked {
    std::string order;
    std::size_t dots;
};

// Ranks entries named a, b, c, ... with the given scores; the last score is
// the blank slot's.
Ranked rank(const std::vector<Score>& scores)
{
    MemoryPlatform fs;
    IoContext io{fs, {}};
    Console console(io);
    ScoreTable table;
    table.count = static_cast<std::int16_t>(scores.size() - 1);
    for (std::size_t i = 0; i < scores.size(); ++i) {
        if (i + 1 < scores.size())
            table.entries[i].name.assign(std::string(1, static_cast<char>('a' + i)));
        table.entries[i].score = scores[i];
    }
    EXPECT_FALSE(rankTable(table, console, io.pending).endsRun());
    EXPECT_FALSE(console.flush().failed());
    Ranked result{"", fs.stdoutText.find('\r')};
    for (std::size_t i = 0; i < scores.size(); ++i) {
        std::string_view name = table.entries[i].name.view();
        result.order += name.empty() ? "_" : std::string(name);
    }
    EXPECT_EQ(fs.stdoutText.substr(result.dots), "\r\nSORTiNG FiNiSHED!\r\n");
    EXPECT_EQ(fs.stdoutText.substr(0, result.dots), std::string(result.dots, '.'));
    return result;
}

struct RankCase {
    std::vector<Score> scores;
    std::string order;
    std::size_t dots;
};

// A row is named by its scores: scores_minus3_2_0_2 for -3, 2, 0 and 2.
std::string nameOf(const RankCase& c)
{
    std::string name = "scores";
    for (Score s : c.scores)
        name += (s < 0 ? " minus" : " ") + std::to_string(s < 0 ? -s : s);
    return name;
}

class RankOrder : public ::testing::TestWithParam<RankCase> {};

TEST_P(RankOrder, OrdersHighestFirstWithOneDotPerComparison)
{
    const RankCase& c = GetParam();
    Ranked r = rank(c.scores);
    EXPECT_EQ(r.order, c.order);
    EXPECT_EQ(r.dots, c.dots);
}

INSTANTIATE_TEST_SUITE_P(Cases, RankOrder,
                         ::testing::Values(RankCase{{0}, "_", 0}, RankCase{{5, 7, 1}, "ba_", 2},
                                           RankCase{{9, 8, 7, 0}, "abc_", 3},
                                           RankCase{{1, 2, 3, 1}, "cba_", 4},
                                           RankCase{{4, 4, 4, 0}, "abc_", 3},
                                           RankCase{{-3, 2, 0, 2}, "b_ca", 6},
                                           RankCase{{-32768, 32767, 0}, "b_a", 3}),
                         RowName{});

TEST(RankTable, WorstCaseMakes5050Comparisons)
{
    std::vector<Score> ascending;
    for (Score s = 0; s <= 100; ++s)
        ascending.push_back(s);
    Ranked r = rank(ascending);
    EXPECT_EQ(r.dots, 5050u);
    EXPECT_EQ(r.order.substr(0, 1), "_");
}

// A full table of 255-byte names and scores with many ties, in no order:
// every entry arrives whole in the order of a stable sort, highest first.
TEST(RankTable, MovesWholeEntriesIntoStableOrder)
{
    MemoryPlatform fs;
    IoContext io{fs, {}};
    Console console(io);
    ScoreTable table;
    table.count = maxRecords;
    std::vector<std::pair<std::string, Score>> expected;
    std::uint32_t random = 12345;
    for (std::int16_t i = 0; i <= table.count; ++i) {
        random = random * 1103515245u + 12345u;
        auto score = static_cast<Score>(static_cast<int>((random >> 16) % 21) - 10);
        std::string name = i == table.count
            ? std::string()
            : std::string(252, static_cast<char>('A' + i % 26)) + std::to_string(100 + i);
        auto& entry = table.entries[static_cast<std::size_t>(i)];
        entry.name.assign(name);
        entry.score = score;
        expected.emplace_back(name, score);
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    ASSERT_FALSE(rankTable(table, console, io.pending).endsRun());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table.entries[i].name.view(), expected[i].first) << i;
        EXPECT_EQ(table.entries[i].score, expected[i].second) << i;
    }
}

// On a terminal every pass's row of dots goes out in one write. A write
// that fails stops the sort at the dots with the write's code, and what
// reached the screen is the output up to that row.
TEST(RankTable, FailedRowOfDotsStopsAtTheDots)
{
    auto rankOnTerminal = [](MemoryPlatform& fs, Outcome& outcome) {
        fs.outputIsTerminal = true;
        IoContext io{fs, {}};
        Console console(io);
        ScoreTable table;
        table.count = 4;
        for (std::size_t i = 0; i <= 4; ++i)
            table.entries[i].score = static_cast<Score>(i);
        outcome = rankTable(table, console, io.pending);
    };
    MemoryPlatform clean;
    Outcome outcome = Outcome::proceed();
    rankOnTerminal(clean, outcome);
    ASSERT_FALSE(outcome.endsRun());
    // Four passes of 4, 3, 2 and 1 dots, then the two lines of the end.
    ASSERT_EQ(clean.stdoutText, "..........\r\nSORTiNG FiNiSHED!\r\n");
    // The dots of the rows before each one.
    const std::size_t shownBefore[] = {0, 4, 7, 9};
    const int rows = 4;
    for (int nth = 1; nth <= clean.calls(Call::writeStream); ++nth) {
        MemoryPlatform fs;
        fs.failCall(Call::writeStream, nth, EIO);
        rankOnTerminal(fs, outcome);
        SCOPED_TRACE(nth);
        ASSERT_TRUE(outcome.isStop());
        EXPECT_EQ(outcome.code(), 162); // EIO
        Location want = nth <= rows ? stops::rankingDot : stops::rankingFinished;
        EXPECT_EQ(outcome.where().part, want.part);
        EXPECT_EQ(outcome.where().step, want.step);
        EXPECT_EQ(clean.stdoutText.compare(0, fs.stdoutText.size(), fs.stdoutText), 0);
        if (nth <= rows) {
            EXPECT_EQ(fs.stdoutText, std::string(shownBefore[nth - 1], '.'));
        }
    }
}

} // namespace
} // namespace zyl::testing
