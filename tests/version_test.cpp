// SPDX-License-Identifier: MIT
// The version is written once, in CMakeLists.txt; the manual page, the
// package's change log and NEWS each name it too and must agree with it.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>

namespace zyl::testing {
namespace {

// The first line of the file that begins with the given text.
std::string firstLineStartingWith(const std::string& file, std::string_view start)
{
    std::ifstream in(std::string(ZYL_SOURCE_DIR) + "/" + file);
    EXPECT_TRUE(in.good()) << file;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(start))
            return line;
    }
    return "no line starting with " + std::string(start) + " in " + file;
}

TEST(Version, EveryFileThatNamesItNamesTheProjectVersion)
{
    const std::string version = ZYL_VERSION;
    std::string page = firstLineStartingWith("doc/zyl_hi.1", ".TH ");
    EXPECT_NE(page.find(" \"zyl_hi " + version + "\" "), std::string::npos) << page;
    std::string changes = firstLineStartingWith("packaging/changelog", "zyl-hi (");
    EXPECT_TRUE(changes.starts_with("zyl-hi (" + version + ") ")) << changes;
    std::string news = firstLineStartingWith("NEWS", "Version ");
    EXPECT_TRUE(news.starts_with("Version " + version + " (")) << news;
}

} // namespace
} // namespace zyl::testing
