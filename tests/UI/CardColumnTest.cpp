#include "UI/CardColumn.h"

#include <gtest/gtest.h>

using namespace velquist;

// Rows 40 tall, each card 20 below the last (their 10-line margins overlap): row n covers lines
// 20n to 20n + 39 of a column without padding.
TEST(CardColumnTest, FindsTheRowsOverlappingALineRange)
{
    CardColumn column;
    column.setGap(-20);
    column.setHeights(std::vector<int>(10, 40));
    const struct
    {
        int top, bottom;
        std::size_t first, end;
    } cases[] = {
        {0, 0, 0, 1},      {0, 19, 0, 1},     {0, 20, 0, 2},      {39, 40, 0, 3},  {100, 139, 4, 7},
        {199, 500, 8, 10}, {219, 219, 9, 10}, {220, 230, 10, 10}, {-50, -1, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(column.rowsWithin(c.top, c.bottom), std::pair(c.first, c.end)) << c.top << ".." << c.bottom;
    EXPECT_EQ(column.contentHeight(), 9 * 20 + 40);
}

// The list's padding and spacing, with cards that keep a glow margin: a row that grows moves only
// the rows below it.
TEST(CardColumnTest, ARowThatGrowsMovesTheRowsBelowIt)
{
    CardColumn column;
    column.setPadding(8 - 13, 16 - 13);
    column.setGap(7 - 2 * 13);
    EXPECT_EQ(column.contentHeight(), 0) << "no rows: no height, whatever the padding";
    column.setHeights({86, 86, 86});
    EXPECT_EQ(column.top(0), -5);
    EXPECT_EQ(column.top(2), -5 + 2 * (86 - 19));
    EXPECT_EQ(column.contentHeight(), 8 + 3 * 60 + 2 * 7 + 16);

    column.setHeight(1, 126);
    EXPECT_EQ(column.top(0), -5);
    EXPECT_EQ(column.top(1), -5 + 67);
    EXPECT_EQ(column.top(2), -5 + 67 + 126 - 19);
    EXPECT_EQ(column.contentHeight(), 8 + 2 * 60 + 100 + 2 * 7 + 16);
    EXPECT_EQ(column.rowsWithin(column.top(2), column.top(2)), std::pair(std::size_t(1), std::size_t(3)))
        << "the glow margins of neighbours overlap";
}
