// The numbers a board has taken, with their gaps, and the league table's order and bounds, each
// read back from its text.
#include <gtest/gtest.h>

#include <string>

#include "league/league_state.h"
#include "league/league_table.h"

namespace {

using league::NumberRange;
using league::NumberSet;

TEST(Numbers, JoinIntoRangesAndShowTheirGaps) {
    NumberSet set;
    // Out of order, so that ranges start, grow at either end and stay sorted: 5 stands alone, 1
    // goes before it, 2 extends 1 to 1-2, 4 makes 4-5, and 8 joins the 9 already there as 8-9.
    for (const std::uint64_t n : {5u, 1u, 2u, 9u, 4u, 8u}) {
        EXPECT_TRUE(league::insert(set, n)) << n;
    }
    EXPECT_FALSE(league::insert(set, 4)) << "taken twice";
    // Numbers start at 1, so 0 is refused like one already taken.
    EXPECT_FALSE(league::insert(set, 0));
    EXPECT_EQ(set, (NumberSet{{1, 2}, {4, 5}, {8, 9}}));
    // Gaps lie only between ranges: 3 alone, then 6 to 7. Nothing after 9 counts as missing.
    EXPECT_EQ(league::gaps(set), (NumberSet{{3, 3}, {6, 7}}));
    EXPECT_EQ(league::count(set), 6u);
    // 3 touches both neighbours, so 1-2 and 4-5 close up into the one range 1-5.
    EXPECT_TRUE(league::insert(set, 3));
    EXPECT_EQ(set, (NumberSet{{1, 5}, {8, 9}}));
    EXPECT_TRUE(league::contains(set, 5));
    EXPECT_FALSE(league::contains(set, 6));
    EXPECT_FALSE(league::contains(set, 10));
}

TEST(State, ReadsBackItsTextAndRefusesAnythingElse) {
    league::LeagueState state;
    state.season = 3;
    state.next_own = 12;
    state.taken[1] = {{1, 11}};
    // The range 5 to 5 is written as a plain 5 in the text below.
    state.taken[2] = {{1, 3}, {5, 5}, {7, 20}};
    const std::string text = league::state_text(state);
    EXPECT_EQ(text, "tangoryl league state\nseason 3\nnext 12\ntaken 1 1-11\ntaken 2 1-3,5,7-20\n");
    EXPECT_EQ(league::parse_state(text), state);
    // A set has one spelling only. Ranges may not run backwards, overlap or merely touch: 1-3,4 is
    // refused because it would be 1-4. A board may have one taken line, and the last line needs
    // its line end.
    for (const char* bad :
         {"", "tangoryl league stat\n", "tangoryl league state\nnext 0\n",
          "tangoryl league state\ntaken 2 3-1\n", "tangoryl league state\ntaken 2 1-3,3-5\n",
          "tangoryl league state\ntaken 2 1-3,4\n", "tangoryl league state\ntaken 2 0\n",
          "tangoryl league state\ntaken 2 1\ntaken 2 5\n", "tangoryl league state\nnext 5",
          "tangoryl league state\ntaken 2 \n", "tangoryl league state\nsent \n"}) {
        EXPECT_FALSE(league::parse_state(bad)) << bad;
    }
}

league::TableEntry entry(std::uint32_t board, std::uint64_t sequence, std::int16_t total,
                         std::int64_t date) {
    return league::TableEntry{
        board, std::string(1, 'B').append(std::to_string(board)), sequence, "Ann", total, 2, date};
}

TEST(Table, KeepsTheBestFirstOnceEachAndReadsBack) {
    std::vector<league::TableEntry> table;
    // Higher totals come first and equal totals go by date. The order becomes 500, then board 2's
    // 300 of date 50, then board 1's 300 of date 100.
    EXPECT_TRUE(league::enter(table, entry(1, 1, 300, 100)));
    EXPECT_TRUE(league::enter(table, entry(2, 1, 500, 200)));
    EXPECT_TRUE(league::enter(table, entry(2, 2, 300, 50)));
    EXPECT_FALSE(league::enter(table, entry(2, 2, 300, 50))) << "the same record twice";
    EXPECT_FALSE(league::enter(table, entry(3, 1, 0, 10))) << "a total of nothing";
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].total, 500);
    EXPECT_EQ(table[1].board, 2u) << "an equal total: the earlier first";
    EXPECT_EQ(league::shown_name(table[0]), "Ann@B2");
    EXPECT_EQ(league::parse_table(league::table_text(table)), table);
    // An entry line with six values is refused, where an entry has seven fields.
    EXPECT_FALSE(league::parse_table("tangoryl league table\n1 B1 1 300 2 100\n"));
    EXPECT_FALSE(league::parse_table("tangoryl league tablet\n"));
}

TEST(Table, KeepsItsBoundDroppingTheLowest) {
    std::vector<league::TableEntry> table;
    for (std::uint64_t i = 1; i <= league::MAX_TABLE_ENTRIES; ++i) {
        // The totals run within 10 to 1009, so each is above zero and fits 16 bits. The result is
        // not checked here; the size asserted below shows that every entry went in.
        league::enter(table, entry(1, i, static_cast<std::int16_t>(10 + i % 1000), 0));
    }
    ASSERT_EQ(table.size(), league::MAX_TABLE_ENTRIES);
    // The table is full and a total of 1 is below all it holds, so the entry is turned away. The
    // 30000 that follows goes in and pushes another out, leaving the size as it was.
    EXPECT_FALSE(league::enter(table, entry(2, 1, 1, 0)));
    EXPECT_TRUE(league::enter(table, entry(2, 2, 30000, 0)));
    EXPECT_EQ(table.size(), league::MAX_TABLE_ENTRIES);
    EXPECT_EQ(table.front().total, 30000);
    EXPECT_EQ(league::parse_table(league::table_text(table)), table);
}

}  // namespace
