#include "game/computer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "game/board_screen.h"
#include "game/rules.h"
#include "game_rig.h"
#include "virtual_screen.h"

namespace {

using game::Cell;
using game::PLAYER_BLUE;
using game::PLAYER_RED;
using testing_support::cell_operations;
using testing_support::GameRig;
using testing_support::VirtualScreen;
using Rows = std::vector<std::string>;

void set_rows(GameRig& rig, const Rows& rows) {
    rig.set_board({rows[0], rows[1], rows[2], rows[3], rows[4], rows[5]});
}

// Red (0,0) can take the lone Blue (1,0); Red (5,4) can take (6,3) or (6,4), each of whose
// blocks holds three Blue pieces.
const Rows NEAR_AND_FAR = {
    "RB......", "........", "........", "......B.", ".....RBB", "........",
};

TEST(ComputerMove, ChoosesByValueAndFirstInScanOrder) {
    struct Case {
        const char* what;
        Rows board;
        int level;
        std::deque<int> script;  // empty: the seeded generator
        Cell from, to;
        int draws;
    };
    const Case cases[] = {
        {"more pieces win wherever they lie", NEAR_AND_FAR, 10, {}, {5, 4}, {6, 3}, 4},
        {"above level 10 every draw passes", NEAR_AND_FAR, 25, {}, {5, 4}, {6, 3}, 4},
        {"at level 1 a remainder of 2 fails", NEAR_AND_FAR, 1, {13, 13, 13, 13}, {0, 0}, {1, 0}, 4},
        {"at level 1 a remainder of 1 passes",
         NEAR_AND_FAR,
         1,
         {12, 12, 12, 12},
         {5, 4},
         {6, 3},
         4},
        {"one passing draw is enough to beat a lone target",
         NEAR_AND_FAR,
         1,
         {13, 11, 13, 13},
         {5, 4},
         {6, 3},
         4},
        {"a later target must be strictly better",
         NEAR_AND_FAR,
         1,
         {11, 13, 13, 12},
         {5, 4},
         {6, 3},
         4},
        {"a later better target replaces the first",
         NEAR_AND_FAR,
         2,
         {14, 14, 2, 2},
         {5, 4},
         {6, 4},
         4},
        {"equal values: the source first in whole-board order",
         {"..R.....", "..BB....", "........", "........", ".....RB.", "......B."},
         10,
         {},
         {2, 0},
         {2, 1},
         4},
        {"equal values: the target first in block order",
         {"........", "........", "..B.....", "...R....", "....B...", "........"},
         10,
         {},
         {3, 3},
         {2, 2},
         0},
        {"a better target later in block order",
         {"........", "........", "..B.....", "...R....", "....B...", ".....B.."},
         10,
         {},
         {3, 3},
         {4, 4},
         1},
        {"a target touching two Red pieces is valued afresh for each",
         {"R.R.....", ".B......", ".BB.....", "........", "........", "........"},
         1,
         {13, 13, 12, 12},
         {2, 0},
         {1, 1},
         4},
        {"the same target twice, equal values: the first source",
         {"R.R.....", ".B......", ".BB.....", "........", "........", "........"},
         1,
         {12, 13, 13, 12},
         {0, 0},
         {1, 1},
         4},
        {"a lone target costs no draw",
         {"........", "...B....", "...R....", "........", "........", "........"},
         0,
         {},
         {3, 2},
         {3, 1},
         0},
    };
    for (const Case& c : cases) {
        GameRig rig;
        set_rows(rig, c.board);
        rig.g.level = static_cast<std::int16_t>(c.level);
        rig.random.script = c.script;
        rig.g.cursor_col = 6;
        rig.g.cursor_row = 1;
        game::computer_move(rig.g);
        EXPECT_EQ(rig.g.from_col, c.from.col) << c.what;
        EXPECT_EQ(rig.g.from_row, c.from.row) << c.what;
        EXPECT_EQ(rig.g.to_col, c.to.col) << c.what;
        EXPECT_EQ(rig.g.to_row, c.to.row) << c.what;
        EXPECT_EQ(rig.random.draws, c.draws) << c.what;
        EXPECT_TRUE(rig.random.script.empty()) << c.what;
        EXPECT_EQ(rig.g.cursor_col, 6) << c.what;
        EXPECT_EQ(rig.g.cursor_row, 1) << c.what;
        EXPECT_EQ(rig.board_rows(), c.board) << c.what << ": the board is not changed";
    }
}

TEST(ComputerMove, ASingleRedPieceIsTheSourceAtAnyLevel) {
    const Rows board = {"BBBBBBBB", "BBBBBBBB", "BBBBBBBB", "BBBRBBBB", "BBBBBBBB", "BBBBBBBB"};
    for (const int level : {0, 1, 5, 10, 30}) {
        for (const unsigned seed : {1u, 9u, 1234u}) {
            GameRig rig;
            set_rows(rig, board);
            rig.random.seed(seed);
            rig.g.level = static_cast<std::int16_t>(level);
            game::computer_move(rig.g);
            EXPECT_EQ(rig.g.from_col, 3);
            EXPECT_EQ(rig.g.from_row, 3);
            EXPECT_LE(std::abs(rig.g.to_col - 3), 1);
            EXPECT_LE(std::abs(rig.g.to_row - 3), 1);
        }
    }
}

TEST(ComputerMove, ShowsTheChoiceInThreeStagesWithAPauseBeforeEach) {
    GameRig rig;
    set_rows(rig, NEAR_AND_FAR);
    rig.g.level = 10;
    game::draw_board_screen(rig.g);
    rig.forget_output();
    std::vector<Rows> stages;
    rig.clock.on_sleep = [&] {
        EXPECT_TRUE(rig.term.pending.empty()) << "flushed before the pause";
        VirtualScreen seen;
        seen.feed(rig.output.bytes());
        stages.push_back(cell_operations(seen.log, false));
    };
    game::computer_move(rig.g);
    EXPECT_EQ(rig.clock.sleeps, (std::vector<int>{200, 200, 200}));
    ASSERT_EQ(stages.size(), 3u);
    EXPECT_EQ(stages[0], Rows{});
    EXPECT_EQ(stages[1], Rows{"frame 15 5,4"});
    EXPECT_EQ(stages[2], (Rows{"frame 15 5,4", "frame 14 6,3"}));
    VirtualScreen seen;
    seen.feed(rig.written());
    EXPECT_EQ(cell_operations(seen.log, false), (Rows{"frame 15 5,4", "frame 14 6,3", "R 6,3"}));
}

TEST(ComputerMove, SpeedModeShowsAtOnceWithMarkers) {
    GameRig rig;
    set_rows(rig, NEAR_AND_FAR);
    rig.g.level = 10;
    rig.g.speed_mode = 1;
    game::computer_move(rig.g);
    EXPECT_TRUE(rig.clock.sleeps.empty());
    EXPECT_EQ(cell_operations(rig.screen().log, true),
              (Rows{"mark 15 5,4", "mark 14 6,3", "R 6,3"}));
    EXPECT_EQ(rig.screen().log.size(), 3u);
}

TEST(ComputerMove, ThenTheJumpConvertsTheTargetsBlock) {
    GameRig rig;
    set_rows(rig, NEAR_AND_FAR);
    rig.g.level = 10;
    game::computer_move(rig.g);
    game::apply_jump(rig.g, PLAYER_RED);
    EXPECT_EQ(rig.board_rows(),
              (Rows{"RB......", "........", "........", "......R.", "......RR", "........"}));
    EXPECT_EQ(rig.g.score[PLAYER_RED], 60);
    // The source's white frame and the target's yellow one are gone again.
    auto& s = rig.screen();
    EXPECT_EQ(s.colour(game::cell_x(5) - 2, game::cell_y(4) - 1), 8);
    EXPECT_EQ(s.colour(game::cell_x(6) - 2, game::cell_y(3) - 1), 8);
}

// Over many dealt boards at every level: the choice is a legal jump, and from level 10 on it is
// the first jump in scan order among those that convert the most pieces.
TEST(ComputerMove, ChoiceIsLegalAndGreedyOnDealtBoards) {
    for (unsigned seed = 1; seed <= 150; ++seed) {
        GameRig rig;
        rig.random.seed(seed);
        rig.g.speed_mode = 1;
        game::setup_board(rig.g);
        // A few random jumps first, so that boards with empty cells are tried too.
        const int moves = static_cast<int>(seed % 20);
        for (int m = 0; m < moves && game::game_is_over(rig.g) == 0; ++m) {
            rig.g.level = 10;
            game::computer_move(rig.g);
            game::apply_jump(rig.g, PLAYER_RED);
            for (auto& column : rig.g.board) {
                for (std::int16_t& cell : column) {
                    cell = cell == PLAYER_RED    ? PLAYER_BLUE
                           : cell == PLAYER_BLUE ? PLAYER_RED
                                                 : cell;
                }
            }
        }
        if (game::game_is_over(rig.g) != 0) {
            continue;
        }
        const int level = static_cast<int>(seed % 13);
        rig.g.level = static_cast<std::int16_t>(level);
        game::computer_move(rig.g);
        const Cell from{rig.g.from_col, rig.g.from_row};
        const Cell to{rig.g.to_col, rig.g.to_row};
        ASSERT_EQ(rig.g.board[from.col][from.row], PLAYER_RED) << "seed " << seed;
        ASSERT_EQ(rig.g.board[to.col][to.row], PLAYER_BLUE) << "seed " << seed;
        ASSERT_LE(std::abs(from.col - to.col), 1);
        ASSERT_LE(std::abs(from.row - to.row), 1);
        if (level >= 10) {
            std::size_t best = 0;
            Cell best_from{-1, -1};
            Cell best_to{-1, -1};
            for (int row = 0; row < game::BOARD_ROWS; ++row) {
                for (int col = 0; col < game::BOARD_COLS; ++col) {
                    if (rig.g.board[col][row] != PLAYER_RED) {
                        continue;
                    }
                    for (const Cell target : game::block_of(col, row)) {
                        if (rig.g.board[target.col][target.row] != PLAYER_BLUE) {
                            continue;
                        }
                        const std::size_t n =
                            game::cells_converted(rig.g, PLAYER_RED, target.col, target.row).size();
                        if (n > best) {
                            best = n;
                            best_from = {col, row};
                            best_to = target;
                        }
                    }
                }
            }
            EXPECT_EQ(from, best_from) << "seed " << seed;
            EXPECT_EQ(to, best_to) << "seed " << seed;
        }
        const std::vector<Cell> converted =
            game::cells_converted(rig.g, PLAYER_RED, to.col, to.row);
        game::apply_jump(rig.g, PLAYER_RED);
        for (const Cell cell : game::block_of(to.col, to.row)) {
            EXPECT_NE(rig.g.board[cell.col][cell.row], PLAYER_BLUE) << "seed " << seed;
        }
        EXPECT_FALSE(converted.empty());
    }
}

// ---- the pauses

TEST(Pauses, FlushThenSleepTenMillisecondsAStep) {
    GameRig rig;
    terminal::send(rig.term, "x");
    bool flushed_first = false;
    rig.clock.on_sleep = [&] { flushed_first = rig.output.bytes() == "x"; };
    game::busy_delay(rig.g, 20);
    EXPECT_EQ(rig.clock.sleeps, std::vector<int>{200});
    EXPECT_TRUE(flushed_first);

    game::busy_delay(rig.g, 1);
    game::busy_delay(rig.g, 0);
    EXPECT_EQ(rig.clock.sleeps, (std::vector<int>{200, 10}));
}

TEST(Pauses, SpeedModeSkipsThem) {
    GameRig rig;
    rig.g.speed_mode = 1;
    game::pause_unless_speed(rig.g, 20);
    EXPECT_TRUE(rig.clock.sleeps.empty());
    rig.g.speed_mode = 0;
    game::pause_unless_speed(rig.g, 20);
    EXPECT_EQ(rig.clock.sleeps, std::vector<int>{200});
}

}  // namespace
