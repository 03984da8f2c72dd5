// The fields a user's thematic layer may classify by are the coded integer
// columns of the forest queries' field table from the land district on, with
// the same captions: the two tables are kept apart by the order of building.
#include "forest/ui/zaqvka.h"
#include "shell/ui/newmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

TEST(ThemeFields, AreTheQueriesCodedColumnsFromTheLandDistrictOn)
{
    std::vector<std::string> expected, offered;
    const std::vector<tdefsql> &table = tdefssql();
    for (size_t i = 5; i < table.size(); ++i)
        if (table[i].kind == 1)
            expected.push_back(table[i].field + "=" + table[i].caption);
    for (const tthemefield &f : themefields())
        offered.push_back(std::string(f.field) + "=" + f.caption);
    EXPECT_EQ(offered, expected);
    EXPECT_EQ(offered.size(), 58u);
}

} // namespace
