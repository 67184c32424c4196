// SPDX-License-Identifier: MIT
#include "records/name_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zyl::testing {
namespace {

// The slots the index gives for a name, in the order it gives them.
std::vector<int> slotsOf(const NameIndex& index, const std::string& wanted)
{
    ShortText name;
    name.assign(wanted);
    std::vector<int> slots;
    for (std::int16_t j = index.first(name); j != NameIndex::none; j = index.next(name, j))
        slots.push_back(j);
    return slots;
}

TEST(NameIndex, GivesEverySlotWithAnEqualNameAndNoOther)
{
    // Names that share their last eight bytes, their length or both, so
    // that they share a number and only the bytes tell them apart.
    const std::string same(240, 'x');
    const std::vector<std::string> names = {
        "ANNA", same + "MEMBER 17", "", "ANNA", "A" + same + "EMBER 17", "B" + same.substr(1) +
        "MEMBER 17", same + "MEMBER 18", "ANN", "ANNA ", "anna", "ANNA",
    };
    ScoreTable table;
    for (std::size_t j = 0; j < names.size(); ++j)
        table.entries[j].name.assign(names[j]);
    // The slot after the last record is blank and is looked up like one.
    table.count = static_cast<std::int16_t>(names.size() - 1);
    const NameIndex index(table);

    struct Case {
        std::string name;
        std::vector<int> slots;
    };
    for (const Case& c : {
             Case{"ANNA", {0, 3, 10}},
             Case{same + "MEMBER 17", {1}},
             Case{"", {2}},
             Case{"A" + same + "EMBER 17", {4}},
             Case{"B" + same.substr(1) + "MEMBER 17", {5}},
             Case{same + "MEMBER 18", {6}},
             Case{"ANN", {7}},
             Case{"ANNA ", {8}},
             Case{"anna", {9}},
             Case{"BERT", {}},
             Case{same + "MEMBER 19", {}},
             Case{"C" + same.substr(1) + "MEMBER 17", {}},
         })
        EXPECT_EQ(slotsOf(index, c.name), c.slots) << c.name.size() << " bytes: " << c.name;
}

TEST(NameIndex, CoversTheBlankSlotAfterAFullTable)
{
    ScoreTable table;
    for (std::int16_t j = 0; j < maxRecords; ++j)
        table.entries[static_cast<std::size_t>(j)].name.assign("U" + std::to_string(j % 50));
    table.count = maxRecords;
    const NameIndex index(table);
    EXPECT_EQ(slotsOf(index, ""), std::vector<int>{maxRecords});
    EXPECT_EQ(slotsOf(index, "U7"), (std::vector<int>{7, 57}));
    EXPECT_EQ(slotsOf(index, "U49"), (std::vector<int>{49, 99}));
}

} // namespace
} // namespace zyl::testing
