// SPDX-License-Identifier: MIT
// The version is written once, in CMakeLists.txt; the manual page, the
// package's change log and NEWS each name it too and must agree with it,
// and the first two carry the date of NEWS's entry.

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

TEST(Version, TheManualPageAndTheChangeLogCarryTheDateOfTheNewsEntry)
{
    // "Version 1.1.0 (2026-12-26)": NEWS is where a release is dated.
    std::string news = firstLineStartingWith("NEWS", "Version ");
    std::size_t open = news.find('(');
    ASSERT_NE(open, std::string::npos) << news;
    std::string date = news.substr(open + 1, news.find(')', open) - open - 1);
    ASSERT_EQ(date.size(), 10U) << news;
    std::string page = firstLineStartingWith("doc/zyl_hi.1", ".TH ");
    EXPECT_NE(page.find(" " + date + " \"zyl_hi "), std::string::npos) << page;
    // The change log's " -- NAME  Wed, 23 Dec 2026 12:00:00 +0000".
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int day = std::stoi(date.substr(8, 2));
    std::string month = months[std::stoi(date.substr(5, 2)) - 1];
    std::string stamp = " " + std::to_string(day) + " " + month + " " + date.substr(0, 4) + " ";
    std::string trailer = firstLineStartingWith("packaging/changelog", " -- ");
    EXPECT_NE(trailer.find(stamp), std::string::npos) << trailer << " against " << date;
}

} // namespace
} // namespace zyl::testing
