// SPDX-License-Identifier: MIT
#include "memory_platform.h"
#include "ranking/rank_table.h"

#include <gtest/gtest.h>

#include <string>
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
    TextFile console(io, BindToConsole{});
    ScoreTable table;
    table.count = static_cast<std::int16_t>(scores.size() - 1);
    for (std::size_t i = 0; i < scores.size(); ++i) {
        if (i + 1 < scores.size())
            table.entries[i].name.assign(std::string(1, static_cast<char>('a' + i)));
        table.entries[i].score = scores[i];
    }
    EXPECT_FALSE(rankTable(table, console, io.pending).ends());
    EXPECT_FALSE(console.flushConsole().failed());
    Ranked result{"", fs.stdoutText.find('\r')};
    for (std::size_t i = 0; i < scores.size(); ++i) {
        std::string_view name = table.entries[i].name.view();
        result.order += name.empty() ? "_" : std::string(name);
    }
    EXPECT_EQ(fs.stdoutText.substr(result.dots), "\r\nSORTiNG FiNiSHED!\r\n");
    EXPECT_EQ(fs.stdoutText.substr(0, result.dots), std::string(result.dots, '.'));
    return result;
}

TEST(RankTable, OrdersHighestFirstWithOneDotPerComparison)
{
    struct Case {
        std::vector<Score> scores;
        std::string order;
        std::size_t dots;
    };
    for (const Case& c : std::vector<Case>{
             {{0}, "_", 0},
             {{5, 7, 1}, "ba_", 2},
             {{9, 8, 7, 0}, "abc_", 3},
             {{1, 2, 3, 1}, "cba_", 4},
             {{4, 4, 4, 0}, "abc_", 3},
             {{-3, 2, 0, 2}, "b_ca", 6},
             {{-32768, 32767, 0}, "b_a", 3},
         }) {
        Ranked r = rank(c.scores);
        EXPECT_EQ(r.order, c.order);
        EXPECT_EQ(r.dots, c.dots) << c.order;
    }
}

TEST(RankTable, WorstCaseMakes5050Comparisons)
{
    std::vector<Score> ascending;
    for (Score s = 0; s <= 100; ++s)
        ascending.push_back(s);
    Ranked r = rank(ascending);
    EXPECT_EQ(r.dots, 5050u);
    EXPECT_EQ(r.order.substr(0, 1), "_");
}

} // namespace
} // namespace zyl::testing
