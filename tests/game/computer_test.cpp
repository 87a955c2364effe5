// The computer's choice of a jump on board values, with its random draws; and how the board
// screen shows the choice, with its pauses.
#include "game/computer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "board_text.h"
#include "fakes.h"
#include "game/board_screen.h"
#include "game_rig.h"
#include "virtual_screen.h"

namespace {

using game::Board;
using game::Cell;
using game::Move;
using game::Side;
using testing_support::board_of;
using testing_support::BoardRows;
using testing_support::cell_operations;
using testing_support::FakeRandom;
using testing_support::GameRig;
using testing_support::rows_of;
using testing_support::VirtualScreen;

// Red (0,0) can take the lone Blue (1,0); Red (5,4) can take (6,3) or (6,4), each of whose
// blocks holds three Blue pieces.
const BoardRows NEAR_AND_FAR = {
    "RB......", "........", "........", "......B.", ".....RBB", "........",
};

// A target is worth 1 for its first Blue piece plus 1 for each draw that passes. The scripts show
// how a draw is judged: divided by 11, 13 leaves 2 and fails at level 1, while 12 leaves 1 and
// passes. With draws 13, 11, 13, 13 on NEAR_AND_FAR, (6,3) is worth 2 and (6,4) 1, so (6,3) beats
// the lone (1,0). With 14, 14, 2, 2 at level 2 they are worth 1 and 3, so (6,4) wins.
TEST(ComputerMove, ChoosesByValueAndFirstInScanOrder) {
    struct Case {
        const char* what;
        BoardRows board;
        int level;
        std::deque<int> script;  // empty: the generator's own numbers
        Move move;
        // Depends on the board alone, not on the level or on which draws pass. On NEAR_AND_FAR the
        // lone (1,0) costs none and (6,3) and (6,4) cost two each, which makes 4.
        int draws;
    };
    // Scripted numbers are used up in scan order, source by source and target by target, so their
    // position decides which target they count for. Changing a board means recounting both the
    // script and the draws.
    const Case cases[] = {
        {"more pieces win wherever they lie", NEAR_AND_FAR, 10, {}, {{5, 4}, {6, 3}}, 4},
        {"above level 10 every draw passes", NEAR_AND_FAR, 25, {}, {{5, 4}, {6, 3}}, 4},
        {"at level 1 a remainder of 2 fails",
         NEAR_AND_FAR,
         1,
         {13, 13, 13, 13},
         {{0, 0}, {1, 0}},
         4},
        {"at level 1 a remainder of 1 passes",
         NEAR_AND_FAR,
         1,
         {12, 12, 12, 12},
         {{5, 4}, {6, 3}},
         4},
        {"one passing draw is enough to beat a lone target",
         NEAR_AND_FAR,
         1,
         {13, 11, 13, 13},
         {{5, 4}, {6, 3}},
         4},
        {"a later target must be strictly better",
         NEAR_AND_FAR,
         1,
         {11, 13, 13, 12},
         {{5, 4}, {6, 3}},
         4},
        {"a later better target replaces the first",
         NEAR_AND_FAR,
         2,
         {14, 14, 2, 2},
         {{5, 4}, {6, 4}},
         4},
        {"equal values: the source first in whole-board order",
         {"..R.....", "..BB....", "........", "........", ".....RB.", "......B."},
         10,
         {},
         {{2, 0}, {2, 1}},
         4},
        {"equal values: the target first in block order",
         {"........", "........", "..B.....", "...R....", "....B...", "........"},
         10,
         {},
         {{3, 3}, {2, 2}},
         0},
        {"a better target later in block order",
         {"........", "........", "..B.....", "...R....", "....B...", ".....B.."},
         10,
         {},
         {{3, 3}, {4, 4}},
         1},
        {"a target touching two Red pieces is valued afresh for each",
         {"R.R.....", ".B......", ".BB.....", "........", "........", "........"},
         1,
         {13, 13, 12, 12},
         {{2, 0}, {1, 1}},
         4},
        {"the same target twice, equal values: the first source",
         {"R.R.....", ".B......", ".BB.....", "........", "........", "........"},
         1,
         {12, 13, 13, 12},
         {{0, 0}, {1, 1}},
         4},
        {"a lone target costs no draw",
         {"........", "...B....", "...R....", "........", "........", "........"},
         0,
         {},
         {{3, 2}, {3, 1}},
         0},
    };
    for (const Case& c : cases) {
        // A new generator for each case keeps draw counts and leftover script numbers from
        // reaching the next one.
        FakeRandom random;
        random.script = c.script;
        EXPECT_EQ(game::computer_move(board_of(c.board), c.level, random), c.move) << c.what;
        EXPECT_EQ(random.draws, c.draws) << c.what;
        // A number left over would mean that a target was skipped or valued with too few draws.
        EXPECT_TRUE(random.script.empty()) << c.what;
    }
}

TEST(ComputerMove, ASingleRedPieceIsTheSourceAtAnyLevel) {
    const Board board =
        board_of({"BBBBBBBB", "BBBBBBBB", "BBBBBBBB", "BBBRBBBB", "BBBBBBBB", "BBBBBBBB"});
    // Level 0 lets the fewest draws pass, and 10 and above let all of them pass; the source must
    // come out the same at both ends.
    for (const int level : {0, 1, 5, 10, 30}) {
        for (const unsigned seed : {1u, 9u, 1234u}) {
            FakeRandom random;
            random.seed(seed);
            const Move move = game::computer_move(board, level, random);
            EXPECT_EQ(move.from, (Cell{3, 3})) << "level " << level << ", seed " << seed;
            EXPECT_LE(std::abs(move.to.col - 3), 1);
            EXPECT_LE(std::abs(move.to.row - 3), 1);
            EXPECT_TRUE(game::is_legal_jump(board, move, Side::red));
        }
    }
}

// Over many dealt boards at every level: the choice is a legal jump, the random draws are one
// for every Blue piece after the first around each candidate target, and from level 10 on the
// choice is the first jump in scan order among those that convert the most pieces.
TEST(ComputerMove, ChoiceIsLegalAndGreedyOnDealtBoards) {
    // The seed also sets the number of opening jumps and the level. Seed 23, for example, plays up
    // to 3 jumps and then chooses at level 10.
    for (unsigned seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        FakeRandom random;
        random.seed(seed);
        Board board = game::deal_board(random).board;
        // A few jumps first, so that boards with empty cells are tried too.
        const int moves = static_cast<int>(seed % 20);
        for (int m = 0; m < moves && !game::game_is_over(board); ++m) {
            game::apply_jump(board, game::computer_move(board, 10, random), Side::red, 10);
            // computer_move takes no side and chooses for Red, so the colours are swapped after
            // each jump to let the other side move as Red. Swapping in place works because a
            // cell's new colour depends on its own old one; empty cells stay empty.
            for (const Cell cell : game::board_order()) {
                if (const std::optional<Side> held = board.at(cell)) {
                    board.set(cell, game::opponent_of(*held));
                }
            }
        }
        if (game::game_is_over(board)) {
            continue;
        }
        // Runs from 0 to 12, so it falls on both sides of level 10, where the choice stops
        // depending on the draws.
        const int level = static_cast<int>(seed % 13);
        // Dealing and the opening jumps used the same generator, so the draws of the choice under
        // test are measured as a difference.
        const int draws_before = random.draws;
        const Move move = game::computer_move(board, level, random);

        // A failed ASSERT leaves the whole test, so the remaining seeds are not tried.
        ASSERT_EQ(board.at(move.from), Side::red);
        ASSERT_EQ(board.at(move.to), Side::blue);
        ASSERT_LE(std::abs(move.from.col - move.to.col), 1);
        ASSERT_LE(std::abs(move.from.row - move.to.row), 1);

        int expected_draws = 0;
        std::size_t best = 0;
        // Starts off the board; the first target found replaces it, because its count is at least
        // 1.
        Move best_move{{-1, -1}, {-1, -1}};
        for (const Cell from : game::board_order()) {
            if (board.at(from) != Side::red) {
                continue;
            }
            for (const Cell to : game::block_of(from)) {
                if (board.at(to) != Side::blue) {
                    continue;
                }
                const std::size_t n = game::cells_converted(board, Side::red, to).size();
                // The target's own piece is among those converted, so n is at least 1 and a lone
                // target adds nothing.
                expected_draws += static_cast<int>(n) - 1;
                // Strictly greater, so that a tie keeps the earlier jump, as the choice itself
                // must.
                if (n > best) {
                    best = n;
                    best_move = {from, to};
                }
            }
        }
        EXPECT_EQ(random.draws - draws_before, expected_draws);
        // Below level 10 a draw may fail and hide the larger block, so the greedy answer is not
        // required there.
        if (level >= 10) {
            EXPECT_EQ(move, best_move);
        }

        // Taken before the jump is applied, while the target's block still holds its Blue pieces.
        const std::vector<Cell> converted = game::cells_converted(board, Side::red, move.to);
        EXPECT_FALSE(converted.empty());
        game::apply_jump(board, move, Side::red, level);
        for (const Cell cell : game::block_of(move.to)) {
            EXPECT_NE(board.at(cell), Side::blue);
        }
    }
}

// ---- showing the choice

TEST(ShowComputerMove, ThreeStagesWithAPauseBeforeEach) {
    GameRig rig;
    rig.set_board(NEAR_AND_FAR);
    game::draw_board_screen(rig.board_screen, rig.settings);
    // Drops the board's own drawing, so that the stages below hold nothing but what showing the
    // choice writes.
    rig.forget_output();
    std::vector<BoardRows> stages;
    // Runs at each sleep and records what has reached the device by then. The bytes are replayed
    // from the start on a new screen, so the stages add up: the third still lists the source's
    // frame.
    rig.clock.on_sleep = [&] {
        EXPECT_TRUE(rig.term.pending.empty()) << "flushed before the pause";
        VirtualScreen seen;
        seen.feed(rig.output.bytes());
        stages.push_back(cell_operations(seen.log, false));
    };
    const Move move = game::computer_move(rig.g.standing.board, 10, rig.random);
    EXPECT_TRUE(rig.clock.sleeps.empty()) << "the choice itself takes no time";
    game::show_computer_move(rig.board_screen, move);
    EXPECT_EQ(rig.clock.sleeps, (std::vector<int>{200, 200, 200}));
    ASSERT_EQ(stages.size(), 3u);
    // The first pause comes before anything is drawn.
    EXPECT_EQ(stages[0], BoardRows{});
    EXPECT_EQ(stages[1], BoardRows{"frame 15 5,4"});
    EXPECT_EQ(stages[2], (BoardRows{"frame 15 5,4", "frame 14 6,3"}));
    VirtualScreen seen;
    seen.feed(rig.written());
    EXPECT_EQ(cell_operations(seen.log, false),
              (BoardRows{"frame 15 5,4", "frame 14 6,3", "R 6,3"}));
    // The pauses neither read nor poll the keyboard.
    EXPECT_EQ(rig.console.reads + rig.console.polls, 0);
}

TEST(ShowComputerMove, SpeedModeShowsAtOnceWithMarkers) {
    GameRig rig;
    rig.board_screen.speed_mode = true;
    game::show_computer_move(rig.board_screen, {{5, 4}, {6, 3}});
    EXPECT_TRUE(rig.clock.sleeps.empty());
    EXPECT_EQ(cell_operations(rig.screen().log, true),
              (BoardRows{"mark 15 5,4", "mark 14 6,3", "R 6,3"}));
    // cell_operations leaves out writes it does not recognise, so the raw count is needed to show
    // that nothing else was written.
    EXPECT_EQ(rig.screen().log.size(), 3u);
}

TEST(ShowComputerMove, ThenTheJumpConvertsTheTargetsBlockAndResetsBothFrames) {
    GameRig rig;
    rig.set_board(NEAR_AND_FAR);
    game::redraw_board_screen(rig.board_screen, rig.settings, rig.g.standing);
    const Move move = game::computer_move(rig.g.standing.board, 10, rig.random);
    game::show_computer_move(rig.board_screen, move);
    // This changes the rig's own board, which board_rows() reads at the end. The source (5,4) is
    // emptied and (6,3), (6,4) and (7,4) turn Red: three pieces, 60 points at level 10.
    const game::Jump jump = game::apply_jump(rig.g.standing.board, move, Side::red, 10);
    EXPECT_EQ(rows_of(rig.g.standing.board),
              (BoardRows{"RB......", "........", "........", "......R.", "......RR", "........"}));
    EXPECT_EQ(jump.points, 60);
    game::show_jump(rig.board_screen, jump, Side::red);
    // The source's white frame and the target's yellow one are gone again.
    auto& s = rig.screen();
    // A frame's top-left corner lies two columns left of the cell's centre and one row above it; 8
    // is the colour it returns to.
    EXPECT_EQ(s.colour(game::cell_x(5) - 2, game::cell_y(4) - 1), 8);
    EXPECT_EQ(s.colour(game::cell_x(6) - 2, game::cell_y(3) - 1), 8);
    EXPECT_EQ(rig.board_on_screen(), rig.board_rows());
}

// ---- the pauses

TEST(Pauses, FlushThenSleepTenMillisecondsAStep) {
    GameRig rig;
    // Left unflushed on purpose, so that the hook can tell whether the delay sends it before
    // sleeping.
    terminal::send(rig.term, "x");
    bool flushed_first = false;
    rig.clock.on_sleep = [&] { flushed_first = rig.output.bytes() == "x"; };
    game::busy_delay(rig.board_screen, 20);
    EXPECT_EQ(rig.clock.sleeps, std::vector<int>{200});
    EXPECT_TRUE(flushed_first);

    game::busy_delay(rig.board_screen, 1);
    // Zero steps must not sleep at all: the list below gains the 10 of the single step and no
    // entry of 0.
    game::busy_delay(rig.board_screen, 0);
    EXPECT_EQ(rig.clock.sleeps, (std::vector<int>{200, 10}));
}

TEST(Pauses, SpeedModeSkipsThem) {
    GameRig rig;
    rig.board_screen.speed_mode = true;
    game::pause_unless_speed(rig.board_screen, 20);
    EXPECT_TRUE(rig.clock.sleeps.empty());
    // The same screen and the same step count now do sleep, so the flag is looked at on each call
    // and alone makes the difference.
    rig.board_screen.speed_mode = false;
    game::pause_unless_speed(rig.board_screen, 20);
    EXPECT_EQ(rig.clock.sleeps, std::vector<int>{200});
}

}  // namespace
