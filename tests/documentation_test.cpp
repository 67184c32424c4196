// SPDX-License-Identifier: MIT
// The README and the manual page each list the places a run can stop; they
// must list exactly the program's own, in its order.

#include "textio/step_locations.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace zyl::testing {
namespace {

std::vector<std::string> listedLocations(const std::string& file, const std::regex& row)
{
    std::ifstream in(std::string(ZYL_SOURCE_DIR) + "/" + file);
    EXPECT_TRUE(in.good()) << file;
    std::vector<std::string> found;
    std::smatch match;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_search(line, match, row))
            found.push_back(match[1]);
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
    EXPECT_EQ(listedLocations("README.md", std::regex("^\\| ([0-9A-F]{4}:[0-9A-F]{4}) \\|")), ids);
    EXPECT_EQ(listedLocations("doc/zyl_hi.1", std::regex("^([0-9A-F]{4}:[0-9A-F]{4})  ")), ids);
}

} // namespace
} // namespace zyl::testing
