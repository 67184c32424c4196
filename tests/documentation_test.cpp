// SPDX-License-Identifier: MIT
// The README, the manual page and the Windows README each list the places
// a run can stop; they must list exactly the program's own, in its order.

#include "textio/step_locations.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string_view>
#include <algorithm>
#include <string>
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
    for (Location where : at::all) {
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

} // namespace
} // namespace zyl::testing
